/*
 * Keeps the side panel's shown flag and chosen view as two members of view.json and offers them as
 * commands. Each read goes back to the file, so nothing is cached between calls, and a missing or
 * wrongly typed member falls back to hidden or to the folder view. Showing or hiding saves the
 * flag, announces the settings again so the menus are rebuilt, and emits set_side_panel to the
 * pages, in that order.
 */
#include "settings/side_panel.h"

#include "core/json_mismatch.h"
#include "settings/settings.h"
#include "settings/view_file.h"

namespace penwick {

namespace {

constexpr const char* kShownMember = "side_panel";
constexpr const char* kViewMember = "side_panel_view";

bool is_view(const std::string& view) { return view == kFolderView || view == kOutlineView; }

Result<bool> read_flag(const Json& value) {
  // A "shown" argument that is not a boolean is refused with the JSON reader's mismatch message;
  // it is not converted.
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

}  // namespace

bool side_panel_shown() {
  const std::optional<Json> shown = load_view_value(kShownMember);
  // A kept member that is not a boolean, such as the text "true", reads as hidden.
  return shown && shown->is_boolean() && shown->get<bool>();
}

std::string side_panel_view() {
  const std::optional<std::string> view = load_view_member(kViewMember);
  return view && is_view(*view) ? *view : kFolderView;
}

Status show_side_panel(Host& host, bool shown) {
  // The save's result is held and returned last, so the announcement and the event still go out
  // when the save fails.
  const Status saved = save_view_value(kShownMember, Json(shown));
  (void)announce_settings(host, load_settings());
  (void)host.emit("set_side_panel", Json(shown));
  return saved;
}

void show_folder_in_side_panel(Host& host) {
  (void)save_view_member(kViewMember, kFolderView);
  (void)host.emit("side-panel-view", Json(kFolderView));
  // show_side_panel is called only when the panel is hidden, so a panel already shown gets no
  // second set_side_panel event and no menu rebuild.
  if (!side_panel_shown()) (void)show_side_panel(host, true);
}

std::vector<CommandDef> side_panel_commands() {
  return {
      {"get_side_panel", {},
       [](Args&, CallContext&) -> Outcome {
         return Answer(Json{{"shown", side_panel_shown()}, {"view", side_panel_view()}});
       }},
      {"set_side_panel",
       {record_arg("shown", &read_flag)},
       [](Args& args, CallContext& context) -> Outcome {
         return null_or_error(show_side_panel(context.host, args.record<bool>(0)));
       }},
      {"set_side_panel_view",
       {{"view", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome {
         const std::string& view = args.string(0);
         // The view is checked before it is saved, so an unknown name never reaches view.json.
         if (!is_view(view)) return Answer(fail("unknown side panel view: " + view));
         return null_or_error(save_view_member(kViewMember, view));
       }},
  };
}

}  // namespace penwick
