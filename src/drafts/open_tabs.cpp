/*
 * Converts the editor's open tabs to and from JSON and plans which tabs a start opens from the
 * last quit's tabs and the gathered drafts. open_tabs_from_json tolerates damage by passing over
 * bad entries. plan_open_tabs pairs each old tab with at most one draft and appends the drafts no
 * tab claimed. tab_start turns a planned tab into what its page opens.
 */
#include "drafts/open_tabs.h"

#include <algorithm>
#include <set>

namespace penwick {
namespace {

std::optional<std::string> optional_text(const Json& entry, const char* key) {
  const auto found = entry.find(key);
  // A missing key, a JSON null or any non-string reads as none.
  if (found == entry.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json open_tabs_to_json(const OpenTabs& open) {
  Json tabs = Json::array();
  for (const OpenTab& tab : open.tabs)
    tabs.push_back(Json{{"path", optional_json(tab.path)}, {"draft", optional_json(tab.draft)}, {"place", tab.place}});
  return Json{{"tabs", std::move(tabs)}, {"active", open.active}};
}

OpenTabs open_tabs_from_json(const Json& value) {
  OpenTabs open;
  if (!value.is_object() || !value.contains("tabs") || !value["tabs"].is_array()) return open;
  for (const Json& entry : value["tabs"]) {
    if (!entry.is_object()) continue;
    OpenTab tab{optional_text(entry, "path"), optional_text(entry, "draft"), Json::object()};
    if (const auto place = entry.find("place"); place != entry.end() && place->is_object()) tab.place = *place;
    open.tabs.push_back(std::move(tab));
  }
  if (const auto active = value.find("active"); active != value.end() && active->is_number_unsigned())
    open.active = std::min<std::size_t>(active->get<std::size_t>(), open.tabs.empty() ? 0 : open.tabs.size() - 1);
  return open;
}

OpenTabs plan_open_tabs(const OpenTabs& last, const std::vector<StoredDraft>& drafts) {
  std::vector<const StoredDraft*> open_drafts;
  for (const StoredDraft& stored : drafts)
    if (!stored.draft.replaced && !stored.draft.id.empty()) open_drafts.push_back(&stored);
  std::set<std::string> taken;
  const auto find_draft = [&](const OpenTab& tab) -> const StoredDraft* {
    for (const StoredDraft* stored : open_drafts) {
      // Each draft goes to one tab at most; a tab with a draft matches by id, and otherwise a file
      // tab matches a draft of the same path.
      if (taken.contains(stored->draft.id)) continue;
      if (tab.draft ? stored->draft.id == *tab.draft : tab.path && stored->draft.path == tab.path) return stored;
    }
    return nullptr;
  };

  OpenTabs plan;
  for (std::size_t i = 0; i < last.tabs.size(); ++i) {
    OpenTab tab = last.tabs[i];
    const StoredDraft* stored = find_draft(tab);
    // A draft named but gone was saved or thrown away: the file, if any, opens as it is on disk.
    if (stored == nullptr && tab.draft && tab.path) stored = find_draft(OpenTab{tab.path, std::nullopt, {}});
    tab.draft = stored ? std::optional<std::string>(stored->draft.id) : std::nullopt;
    if (stored) taken.insert(stored->draft.id);
    // A tab left with neither file nor draft, such as a new document whose draft is gone, is
    // dropped.
    if (!tab.draft && !tab.path) continue;
    // The active index follows its tab to its new position; if the active tab is dropped,
    // plan.active stays 0.
    if (i == last.active) plan.active = plan.tabs.size();
    plan.tabs.push_back(std::move(tab));
  }
  std::vector<const StoredDraft*> rest;
  for (const StoredDraft* stored : open_drafts)
    if (!taken.contains(stored->draft.id)) rest.push_back(stored);
  std::stable_sort(rest.begin(), rest.end(),
                   [](const StoredDraft* a, const StoredDraft* b) { return a->saved_ms < b->saved_ms; });
  for (const StoredDraft* stored : rest) plan.tabs.push_back(OpenTab{stored->draft.path, stored->draft.id, Json::object()});
  // With no remembered tabs, the last appended tab, the newest draft, is made active.
  if (last.tabs.empty() && !plan.tabs.empty()) plan.active = plan.tabs.size() - 1;
  return plan;
}

Json tab_start(const OpenTab& tab) {
  Json start{{"place", tab.place}};
  if (tab.draft)
    start["draft"] = *tab.draft;
  else
    start["path"] = optional_json(tab.path);
  return start;
}

}  // namespace penwick
