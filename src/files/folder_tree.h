#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"
#include "core/json.h"
#include "core/result.h"
#include "files/own_files.h"

// The folder around a document, as the editor's side panel shows it: the skill folder the document
// belongs to (the nearest folder above it holding SKILL.md), or else the document's own folder.
namespace penwick {

struct PanelRoot {
  std::filesystem::path folder;
  bool skill = false;  // the folder holds SKILL.md
};

// The folder the panel shows for this document.
PanelRoot panel_root(const std::string& document);

// Whether the panel leaves an entry out: hidden entries and the folders that tools fill
// (__pycache__, node_modules and the like).
bool left_out_of_panel(std::string_view name, bool folder, bool hidden);

struct PanelEntry {
  std::string name;
  std::string path;
  bool folder = false;
  std::vector<PanelEntry> children;  // folders first, then by name, letter case aside
  std::size_t more = 0;              // entries of this folder not shown, once the tree is full
};

struct PanelTree {
  PanelRoot root;
  std::vector<PanelEntry> entries;
  std::size_t more = 0;
  std::vector<std::string> folders;  // every folder listed, the root first: what to watch
};

// Each tree shows at most this many entries, so that a huge folder cannot stall the page.
constexpr std::size_t kPanelEntryLimit = 2000;

// The tree of the document's panel folder, each folder's own entries before those of the folders
// in it, at most `limit` entries. Links are shown but never followed, so the tree stays inside
// its root. Fails only when the root itself cannot be listed.
Result<PanelTree> panel_tree(const std::string& document, std::size_t limit = kPanelEntryLimit);

Json panel_tree_json(const PanelTree& tree);

// Opens a file the panel shows for the document open in the page of the window `label`: a Markdown
// file is answered as {"edit": path} for the page to open, anything else goes as open_link sends
// its own files. A path outside the document's panel folder, also through a link, is refused.
Result<Json> open_panel_file(Host& host, const OwnFiles& own, std::string_view label, const std::string& document,
                             const std::string& path);

// panel_tree: the tree for the calling page's document (none stops the watch), and the folders
// listed watched for it: a change among them sends that page "folder-changed".
// open_panel_file: open_panel_file above, for the calling page.
std::vector<CommandDef> panel_commands(OwnFiles& own);

}  // namespace penwick
