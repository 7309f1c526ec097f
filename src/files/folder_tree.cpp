/*
 * Builds the editor side panel's view of the folder around a document and opens files from it.
 * panel_root climbs from the document's folder to the nearest folder holding a regular SKILL.md
 * file. panel_tree walks that root with TreeWalk, which lists and sorts each folder's entries,
 * keeps them while a budget shared by the whole walk lasts, then descends into the folders it
 * kept. Every folder listed is recorded so the page can watch it. open_panel_file opens a file
 * only for a window granted the document, and only when the resolved file lies inside the resolved
 * root.
 */
#include "files/folder_tree.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/text.h"
#include "platform/folder.h"
#include "platform/path.h"

namespace penwick {
namespace fs = std::filesystem;

namespace {

// Folders that tools make and fill, never written by hand.
constexpr std::array<std::string_view, 6> kBuildFolders = {"__pycache__", "node_modules", "venv",
                                                           "bower_components", "__MACOSX", "target"};

// Only ASCII letters are folded; other bytes, including those of UTF-8 letters, compare by their
// value.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folders sort before files, then names sort case-insensitively. Names equal apart from case fall
// back to byte order, so "README" sorts before "readme" because 'R' is 0x52 and 'r' is 0x72. This
// keeps the order total and the same on every run.
bool before(const PanelEntry& a, const PanelEntry& b) {
  if (a.folder != b.folder) return a.folder;
  const bool less = std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                                 [](char x, char y) { return lower(x) < lower(y); });
  const bool greater = std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                                    [](char x, char y) { return lower(x) < lower(y); });
  return less || (!greater && a.name < b.name);
}

// Walks the tree: each folder's entries first, then the folders among them, while `left` lasts.
class TreeWalk {
 public:
  // A single m_left serves the whole recursion, so entries taken in one folder shrink what deeper
  // folders may show.
  TreeWalk(std::size_t limit, std::vector<std::string>& folders) : m_left(limit), m_folders(folders) {}

  // Fills `entries` (and `more`) from the open folder at `path`.
  void list(platform::Folder& folder, const std::string& path, std::vector<PanelEntry>& entries, std::size_t& more) {
    // The folder is recorded before its entries are read, so the root comes first. A folder that
    // ends up showing nothing is still watched.
    m_folders.push_back(path);
    std::vector<PanelEntry> found;
    platform::Folder::Entry entry;
    while (folder.next(entry)) {
      const bool is_folder = entry.kind == platform::Folder::Kind::folder;
      if (left_out_of_panel(entry.name, is_folder, entry.hidden)) continue;
      PanelEntry shown;
      shown.name = std::string(entry.name);
      shown.path = platform::join(path, entry.name);
      shown.folder = is_folder;
      found.push_back(std::move(shown));
    }
    // Sorting before cutting keeps the first entries in panel order. For example, with 10 found
    // and 4 left, 4 are kept, more becomes 6 and m_left drops to 0. Later folders then keep none
    // and report all their entries as more.
    std::sort(found.begin(), found.end(), before);
    const std::size_t taken = std::min(found.size(), m_left);
    m_left -= taken;
    more = found.size() - taken;
    found.resize(taken);
    entries = std::move(found);
    // Descent happens only into folders that were kept, so once the budget is spent no deeper
    // folder is opened.
    for (PanelEntry& child : entries) {
      if (!child.folder) continue;
      // A child that cannot be opened keeps no children and a more of 0.
      std::unique_ptr<platform::Folder> inner = folder.open_child(child.name);
      if (inner) list(*inner, child.path, child.children, child.more);
    }
  }

 private:
  std::size_t m_left;
  std::vector<std::string>& m_folders;
};

// Only folders get "folder" and "children", and "more" only when it is above 0; a file carries
// just its name and path.
Json entries_json(const std::vector<PanelEntry>& entries) {
  Json list = Json::array();
  for (const PanelEntry& entry : entries) {
    Json item = {{"name", entry.name}, {"path", entry.path}};
    if (entry.folder) {
      item["folder"] = true;
      item["children"] = entries_json(entry.children);
      if (entry.more > 0) item["more"] = entry.more;
    }
    list.push_back(std::move(item));
  }
  return list;
}

// Whether `inner` is `outer` or lies below it, both resolved.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  // Compares path components pairwise, so "/a/bc" does not lie within "/a/b". An empty last
  // component from a trailing separator on the outer path is skipped, so "/a/b/" still contains
  // "/a/b/c".
  auto in = inner.begin();
  for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
    if (out->empty() && std::next(out) == outer.end()) break;  // a trailing separator
    if (in == inner.end() || *in != *out) return false;
  }
  return true;
}

}  // namespace

// Climbs one parent at a time and stops at the filesystem root, which is its own parent. For
// example, with /p/s/SKILL.md, the document /p/s/docs/a.md gives /p/s as the root with skill set.
// An error while testing a folder counts as no SKILL.md there.
PanelRoot panel_root(const std::string& document) {
  const fs::path folder = platform::native_path(document).parent_path();
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    std::error_code error;
    if (fs::is_regular_file(at / "SKILL.md", error)) return {at, true};
    if (at == at.parent_path()) break;
  }
  return {folder, false};
}

bool left_out_of_panel(std::string_view name, bool folder, bool hidden) {
  // A leading dot hides an entry even when the system does not flag it as hidden.
  if (hidden || name.starts_with('.')) return true;
  // Build folder names are left out only for folders, so a file named "target" still shows.
  return folder && std::find(kBuildFolders.begin(), kBuildFolders.end(), name) != kBuildFolders.end();
}

Result<PanelTree> panel_tree(const std::string& document, std::size_t limit) {
  PanelTree tree;
  tree.root = panel_root(document);
  const std::string root = platform::path_text(tree.root.folder);
  std::unique_ptr<platform::Folder> folder = platform::Folder::open(root);
  if (!folder) return fail("The folder " + curly_quoted(root) + " cannot be listed.");
  // Deeper folders that fail to open are only left empty; a failure is returned only when the root
  // itself cannot be opened.
  TreeWalk(limit, tree.folders).list(*folder, root, tree.entries, tree.more);
  return tree;
}

Json panel_tree_json(const PanelTree& tree) {
  const std::string root = platform::path_text(tree.root.folder);
  Json out = {{"root", root},
              {"name", platform::path_text(tree.root.folder.filename())},
              {"skill", tree.root.skill},
              {"entries", entries_json(tree.entries)}};
  if (tree.more > 0) out["more"] = tree.more;
  return out;
}

Result<Json> open_panel_file(Host& host, const OwnFiles& own, std::string_view label, const std::string& document,
                             const std::string& path) {
  // The grant is checked before anything on disk is touched.
  if (!own.granted(label, document)) return fail("The document " + curly_quoted(document) + " is not open here.");
  const std::optional<fs::path> root = platform::canonical(panel_root(document).folder);
  // Both paths are made canonical so that links are resolved before the containment test; a link
  // leading out of the root is refused.
  const std::optional<fs::path> file = platform::canonical(platform::native_path(path));
  if (!root || !file) return fail("The file " + curly_quoted(path) + " is not there any more.");
  if (!lies_within(*file, *root))
    return fail("The file " + curly_quoted(path) + " lies outside the folder " +
                curly_quoted(platform::path_text(*root)) + ".");
  return open_own_file(host, *file);
}

std::vector<CommandDef> panel_commands(OwnFiles& own) {
  return {
      {"panel_tree",
       {{"path", ArgKind::optional_path}},
       [](Args& args, CallContext& context) -> Outcome {
         const std::optional<std::string> document = args.optional_string(0);
         // With no document, or with a failing tree, the caller's watched folders are replaced by
         // an empty list before the answer, so stale folders stop sending changes.
         if (!document) {
           context.host.watch_folders(context.caller, {});
           return Answer(Json(nullptr));
         }
         Result<PanelTree> tree = panel_tree(*document);
         if (!tree) {
           context.host.watch_folders(context.caller, {});
           return Answer(fail(tree.error()));
         }
         context.host.watch_folders(context.caller, tree->folders);
         return Answer(panel_tree_json(*tree));
       }},
      {"open_panel_file",
       {{"path", ArgKind::path}, {"document", ArgKind::path}},
       [&own](Args& args, CallContext& context) -> Outcome {
         // The arguments arrive as path then document, and are passed in the opposite order.
         return Answer(open_panel_file(context.host, own, context.caller, args.string(1), args.string(0)));
       }},
  };
}

}  // namespace penwick
