#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace penwick {

// An editor page's unsaved document, as the page last reported it: enough to give the document
// back to a page that was lost (a renderer crash, a page sent elsewhere) and reloaded, or to a new
// start of the program after a crash or a close.
struct Draft {
  std::string id;                   // names its file on disk; "" for one that is kept in memory only
  std::optional<std::string> path;  // the file it belongs to; none for a new document
  std::string name;                 // the details bar's fields, as typed
  std::string description;
  std::string block;                     // the frontmatter block as opened ("" for none), so
                                         // that unchanged values go back as they stood
  std::vector<std::string> other_lines;  // the block's other lines, in file order
  // The block's lines as edited, every key's; none from a page that kept only the fields.
  std::optional<std::vector<std::string>> lines;
  bool had_frontmatter = false;
  std::string line_break = "\n";  // "\n" or "\r\n": how the file breaks its lines
  std::string body;               // the Markdown body as it would be saved
  bool dirty = false;
  bool replaced = false;                 // another document took its place; it waits to be brought back
  std::optional<std::string> disk_hash;  // the file's text as last opened or saved, hashed by the page

  bool operator==(const Draft&) const = default;
};

// Reads a draft record; every member is required except `path`, `disk_hash` and `lines` (absent or null
// for none), `id` (absent for "") and `replaced` (absent for false). A wrong type, an unknown line break
// or an id that cannot name a file is an error.
Result<Draft> draft_from_json(const Json& value);

// The record with its members in a fixed order.
Json draft_to_json(const Draft& draft);

class DraftFolder;

// The latest draft of each page, kept in memory by the window shell for the life of the program,
// and, where a folder is given, every unsaved draft on disk as well.
class DraftStore {
 public:
  DraftStore();
  explicit DraftStore(std::shared_ptr<DraftFolder> folder);

  // The folder on disk, or null where drafts are kept in memory only.
  DraftFolder* folder() const { return m_folder.get(); }

  // Replaces the page's draft; none forgets it (the page holds nothing unsaved).
  void keep(const std::string& page, std::optional<Draft> draft);

  // The page's latest draft, which stays kept until the page replaces it.
  std::optional<Draft> latest(const std::string& page) const;

  // Notes that the page was lost and is being reloaded.
  void note_lost(const std::string& page);

  // How many times the page was lost in this run.
  int times_lost(const std::string& page) const;

  // What a page opens at its start, as the window shell planned it ({"draft": id} or {"path": …},
  // each with a "place"); handed out once.
  void plan_start(const std::string& page, Json start);
  std::optional<Json> take_start(const std::string& page);

  // The drafts planned into pages of their own, which no page offers as set aside.
  std::vector<std::string> planned_drafts() const;

  // Whether this page offers the documents set aside: the first page that asks does, for the
  // life of the program, so that several pages never offer the same document.
  bool offers_set_aside(const std::string& page);

 private:
  mutable std::mutex m_mutex;  // file commands run off the UI thread
  std::shared_ptr<DraftFolder> m_folder;
  std::map<std::string, Draft> m_drafts;
  std::map<std::string, int> m_losses;
  std::map<std::string, Json> m_starts;
  std::vector<std::string> m_planned;
  std::optional<std::string> m_offering_page;
};

}  // namespace penwick
