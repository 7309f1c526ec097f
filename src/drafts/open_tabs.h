#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "drafts/draft_folder.h"

namespace penwick {

// One of the editor's tabs as the program keeps it between runs: its file (none for a new
// document), the draft of its unsaved changes (none when it has none) and where it was shown
// (the page's own record: mode, scroll, caret).
struct OpenTab {
  std::optional<std::string> path;
  std::optional<std::string> draft;
  Json place = Json::object();

  bool operator==(const OpenTab&) const = default;
};

struct OpenTabs {
  std::vector<OpenTab> tabs;
  std::size_t active = 0;

  bool operator==(const OpenTabs&) const = default;
};

// {"tabs":[{"path":…,"draft":…,"place":{…}}],"active":n}
Json open_tabs_to_json(const OpenTabs& open);

// Reads what open_tabs_to_json wrote; an entry that is not a tab is passed over, and anything else
// damaged reads as no tabs, since the tabs are a convenience and the drafts keep the text.
OpenTabs open_tabs_from_json(const Json& value);

// The tabs a start opens: the tabs open at the last quit, each with its draft where its unsaved
// changes were left (matched by the draft, else by the file), then every other document that was
// open unsaved when the last run ended (a kill, a crash), oldest first. Documents set aside stay
// set aside. A new document without a draft is not opened again.
OpenTabs plan_open_tabs(const OpenTabs& last, const std::vector<StoredDraft>& drafts);

// What a planned tab's page opens at its start: {"draft": id} or {"path": …}, with its "place".
Json tab_start(const OpenTab& tab);

}  // namespace penwick
