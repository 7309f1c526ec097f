/*
 * Keeps the editor's text size and its body and code font families as one JSON object under
 * "editor_text" in the view file. Loading and changing both check values the same way: the size
 * must be one of kTextSizes, and a family must pass font_problem. Every change, whether from
 * set_editor_view or from zooming, loads the whole view, applies the members present, saves it,
 * and announces the whole view to the pages.
 */
#include "settings/editor_view.h"

#include <algorithm>
#include <iterator>

#include "settings/view_file.h"

namespace penwick {

namespace {

constexpr const char* kEditorMember = "editor_text";
constexpr std::size_t kLongestFamily = 200;

// The size, when it is one of kTextSizes; 0 otherwise.
int text_size_of(long long value) {
  // Only an exact match counts. A kept 105 gives 0, so the view keeps its default of 100.
  for (const int size : kTextSizes)
    if (value == size) return size;
  return 0;
}

// The empty family passes, and empty means the page's own font.
std::optional<std::string> font_problem(const std::string& family) {
  if (family.size() > kLongestFamily) return "a font family name is at most 200 bytes";
  for (const char c : family) {
    const auto byte = static_cast<unsigned char>(c);
    // The page writes the family into a style rule as a quoted name.
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\' || c == ';' || c == '{' || c == '}')
      return "a font family name holds no quotes, backslashes, semicolons, braces or control characters";
  }
  return std::nullopt;
}

// A missing, non-string or refused family loads as empty, so the page falls back to its own font.
std::string kept_font(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  std::string family = found->get<std::string>();
  return font_problem(family) ? std::string() : family;
}

}  // namespace

EditorView load_editor_view() {
  EditorView view;
  const std::optional<Json> kept = load_view_value(kEditorMember);
  if (!kept || !kept->is_object()) return view;
  if (const auto size = kept->find("text_size"); size != kept->end() && size->is_number_integer()) {
    if (const int known = text_size_of(size->get<long long>())) view.text_size = known;
  }
  view.body_font = kept_font(*kept, "body_font");
  view.code_font = kept_font(*kept, "code_font");
  return view;
}

Json editor_view_to_json(const EditorView& view) {
  return Json{{"text_size", view.text_size}, {"body_font", view.body_font}, {"code_font", view.code_font}};
}

Status save_editor_view(const EditorView& view) { return save_view_value(kEditorMember, editor_view_to_json(view)); }

// Any unknown or invalid member refuses the whole change. Absent members stay unset and are left
// alone by change_editor_view, so an empty object changes nothing.
Result<EditorViewChange> editor_view_change_from_json(const Json& value) {
  if (!value.is_object()) return fail("expected an object");
  EditorViewChange change;
  for (const auto& [key, member] : value.items()) {
    if (key == "text_size") {
      const int size = member.is_number_integer() ? text_size_of(member.get<long long>()) : 0;
      if (size == 0) return fail("text_size is not one of the editor's text sizes");
      change.text_size = size;
    } else if (key == "body_font" || key == "code_font") {
      if (!member.is_string()) return fail(key + " must be a string");
      std::string family = member.get<std::string>();
      if (const std::optional<std::string> problem = font_problem(family)) return fail(*problem);
      (key == "body_font" ? change.body_font : change.code_font) = std::move(family);
    } else {
      return fail("unknown member: " + key);
    }
  }
  return change;
}

// The announcement's result is dropped, so pages hear the new view even when the save fails. Only
// the save's status is returned.
Status change_editor_view(Host& host, const EditorViewChange& change) {
  EditorView view = load_editor_view();
  if (change.text_size) view.text_size = *change.text_size;
  if (change.body_font) view.body_font = *change.body_font;
  if (change.code_font) view.code_font = *change.code_font;
  const Status saved = save_editor_view(view);
  (void)host.emit("editor-view-changed", editor_view_to_json(view));
  return saved;
}

Status zoom_editor(Host& host, int step) {
  const int size = load_editor_view().text_size;
  EditorViewChange change;
  if (step == 0) {
    change.text_size = 100;
  } else if (step > 0) {
    // The next size up: from 100 this finds 110. At 300 there is nothing greater, so the size
    // stays. Both searches rely on kTextSizes being in ascending order.
    const auto* next = std::ranges::upper_bound(kTextSizes, size);
    change.text_size = next == std::end(kTextSizes) ? size : *next;
  } else {
    // lower_bound lands on the current size, which loading keeps within kTextSizes. The entry
    // before it is the next size down, so 100 gives 90, and 50 stays at 50.
    const auto* below = std::ranges::lower_bound(kTextSizes, size);
    change.text_size = below == std::begin(kTextSizes) ? size : *std::prev(below);
  }
  return change_editor_view(host, change);
}

std::vector<CommandDef> editor_view_commands() {
  return {
      {"get_editor_view", {}, [](Args&, CallContext&) -> Outcome {
         Json view = editor_view_to_json(load_editor_view());
         // The answer adds the list of allowed sizes so a page can offer them.
         view["text_sizes"] = kTextSizes;
         return Answer(std::move(view));
       }},
      {"set_editor_view",
       {record_arg("view", &editor_view_change_from_json)},
       [](Args& args, CallContext& context) -> Outcome {
         // Answers null on success, or the save's error otherwise.
         return null_or_error(change_editor_view(context.host, args.record<EditorViewChange>(0)));
       }},
      {"list_font_families", {}, [](Args&, CallContext& context) -> Outcome {
         Json families = Json::array();
         // The families are whatever the host reports, in its order.
         for (const std::string& family : context.host.font_families()) families.push_back(family);
         return Answer(std::move(families));
       }},
  };
}

}  // namespace penwick
