/*
 * Converts Draft records to and from JSON and keeps per-page state for the window shell. Reading
 * checks each member in turn through small helpers, which return the first error prefixed with the
 * member's name. Writing always emits every member, with null for absent optionals, so a written
 * record reads back as the same Draft. DraftStore guards its maps of drafts, loss counts and
 * planned starts with one mutex.
 */
#include "drafts/draft.h"

#include "core/json_mismatch.h"
#include "drafts/draft_folder.h"

namespace penwick {
namespace {

// For example, member_error("body", "missing") gives "draft member `body`: missing".
std::string member_error(std::string_view key, const std::string& what) {
  return "draft member `" + std::string(key) + "`: " + what;
}

Result<std::string> string_member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return fail(member_error(key, "missing"));
  if (!found->is_string()) return fail(member_error(key, invalid_type(*found, "a string")));
  return found->get<std::string>();
}

Result<bool> bool_member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return fail(member_error(key, "missing"));
  if (!found->is_boolean()) return fail(member_error(key, invalid_type(*found, "a boolean")));
  return found->get<bool>();
}

Result<std::vector<std::string>> lines_member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return fail(member_error(key, "missing"));
  if (!found->is_array()) return fail(member_error(key, invalid_type(*found, "a sequence")));
  std::vector<std::string> lines;
  for (const Json& line : *found) {
    if (!line.is_string()) return fail(member_error(key, invalid_type(line, "a string")));
    lines.push_back(line.get<std::string>());
  }
  return lines;
}

Result<std::optional<std::string>> optional_string_member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  // Absent and null both read as none; any other value that is not a string is an error.
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail(member_error(key, invalid_type(*found, "a string")));
  return std::optional<std::string>(found->get<std::string>());
}

}  // namespace

Result<Draft> draft_from_json(const Json& value) {
  if (!value.is_object()) return fail("draft: " + invalid_type(value, "a map"));
  Draft draft;
  // path and disk_hash are optional; a wrong type stops reading with that member's error.
  for (auto [key, target] : {std::pair{"path", &draft.path}, std::pair{"disk_hash", &draft.disk_hash}}) {
    Result<std::optional<std::string>> text = optional_string_member(value, key);
    if (!text) return fail(text.error());
    *target = std::move(*text);
  }
  if (Result<std::optional<std::string>> id = optional_string_member(value, "id"); !id) {
    return fail(id.error());
  } else if (*id) {
    // value.at is safe here because the member was just found as a string.
    if (!is_draft_id(**id)) return fail(member_error("id", invalid_value(value.at("id"), "letters, digits, - or _")));
    draft.id = std::move(**id);
  }
  // When absent, replaced keeps the Draft default of false.
  if (const auto replaced = value.find("replaced"); replaced != value.end()) {
    if (!replaced->is_boolean()) return fail(member_error("replaced", invalid_type(*replaced, "a boolean")));
    draft.replaced = replaced->get<bool>();
  }
  for (auto [key, target] :
       {std::pair{"name", &draft.name}, std::pair{"description", &draft.description}, std::pair{"block", &draft.block},
        std::pair{"line_break", &draft.line_break}, std::pair{"body", &draft.body}}) {
    Result<std::string> text = string_member(value, key);
    if (!text) return fail(text.error());
    *target = std::move(*text);
  }
  // Checked after reading so that the error shows the value as given; for example, "\r" fails as
  // an invalid value.
  if (draft.line_break != "\n" && draft.line_break != "\r\n")
    return fail(member_error("line_break", invalid_value(value.at("line_break"), "\"\\n\" or \"\\r\\n\"")));
  Result<std::vector<std::string>> lines = lines_member(value, "other_lines");
  if (!lines) return fail(lines.error());
  draft.other_lines = std::move(*lines);
  // An absent or null "lines" leaves none, which marks a page that kept only the fields.
  if (const auto edited = value.find("lines"); edited != value.end() && !edited->is_null()) {
    Result<std::vector<std::string>> block_lines = lines_member(value, "lines");
    if (!block_lines) return fail(block_lines.error());
    draft.lines = std::move(*block_lines);
  }
  for (auto [key, target] : {std::pair{"had_frontmatter", &draft.had_frontmatter}, std::pair{"dirty", &draft.dirty}}) {
    Result<bool> flag = bool_member(value, key);
    if (!flag) return fail(flag.error());
    *target = *flag;
  }
  return draft;
}

Json draft_to_json(const Draft& draft) {
  Json json = Json::object();
  json["id"] = draft.id;
  // Null is written where path is none, which optional_string_member reads back as none.
  json["path"] = draft.path ? Json(*draft.path) : Json(nullptr);
  json["name"] = draft.name;
  json["description"] = draft.description;
  json["block"] = draft.block;
  json["other_lines"] = draft.other_lines;
  json["lines"] = draft.lines ? Json(*draft.lines) : Json(nullptr);
  json["had_frontmatter"] = draft.had_frontmatter;
  json["line_break"] = draft.line_break;
  json["body"] = draft.body;
  json["dirty"] = draft.dirty;
  json["replaced"] = draft.replaced;
  json["disk_hash"] = draft.disk_hash ? Json(*draft.disk_hash) : Json(nullptr);
  return json;
}

DraftStore::DraftStore() = default;

DraftStore::DraftStore(std::shared_ptr<DraftFolder> folder) : m_folder(std::move(folder)) {}

void DraftStore::keep(const std::string& page, std::optional<Draft> draft) {
  const std::lock_guard lock(m_mutex);
  // Assigning replaces any earlier draft. None erases it, and erasing an unknown page does
  // nothing.
  if (draft)
    m_drafts[page] = std::move(*draft);
  else
    m_drafts.erase(page);
}

std::optional<Draft> DraftStore::latest(const std::string& page) const {
  const std::lock_guard lock(m_mutex);
  const auto found = m_drafts.find(page);
  if (found == m_drafts.end()) return std::nullopt;
  // Returns a copy, so the page's kept draft stays until keep replaces it.
  return found->second;
}

void DraftStore::note_lost(const std::string& page) {
  const std::lock_guard lock(m_mutex);
  // A first loss starts from the map's default zero, so the count becomes 1.
  ++m_losses[page];
}

int DraftStore::times_lost(const std::string& page) const {
  const std::lock_guard lock(m_mutex);
  const auto found = m_losses.find(page);
  return found == m_losses.end() ? 0 : found->second;
}

void DraftStore::plan_start(const std::string& page, Json start) {
  const std::lock_guard lock(m_mutex);
  // Only a string "draft" member is listed. A path start or a malformed value is stored but not
  // listed, and a draft planned twice is listed twice.
  if (start.is_object() && start.contains("draft") && start["draft"].is_string())
    m_planned.push_back(start["draft"].get<std::string>());
  m_starts[page] = std::move(start);
}

std::optional<Json> DraftStore::take_start(const std::string& page) {
  const std::lock_guard lock(m_mutex);
  const auto found = m_starts.find(page);
  if (found == m_starts.end()) return std::nullopt;
  Json start = std::move(found->second);
  // Erased so that a second take for the same page returns none.
  m_starts.erase(found);
  return start;
}

std::vector<std::string> DraftStore::planned_drafts() const {
  const std::lock_guard lock(m_mutex);
  // take_start never removes entries from this list, so a planned draft stays listed after its
  // page opens.
  return m_planned;
}

bool DraftStore::offers_set_aside(const std::string& page) {
  const std::lock_guard lock(m_mutex);
  // The first caller is remembered for good, so later calls return true only for that same page.
  if (!m_offering_page) m_offering_page = page;
  return *m_offering_page == page;
}

}  // namespace penwick
