#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"
#include "core/host.h"
#include "core/json.h"
#include "core/result.h"

// A document's own files: the files beside it and in the folders below its folder. A page shows a
// document's images, and follows its relative links, only to these.
namespace penwick {

// The file or folder that a relative link of the document names, with every link on the way
// resolved. The link is read as a relative web address ("?query" and "#fragment" dropped, percent
// escapes decoded, "/" and "\" both separators). Refused: a link that starts at a root or a drive,
// one with a ".." segment or a name the system cannot hold, one that names nothing, and one that
// reaches outside the document's folder, also through a symbolic link.
Result<std::filesystem::path> own_file(const std::string& document, std::string_view link);

// The media type of a picture by its file name ("image/png"), or nothing for any other file.
std::optional<std::string_view> image_media_type(const std::filesystem::path& file);

// Whether the system may open the file with its own program: documents, pictures, sound, video
// and plain data. Never a program or a script, which the system would run.
bool opens_safely(const std::filesystem::path& file);

// Whether a link is a Markdown file that the editor opens itself.
bool is_markdown_file(const std::filesystem::path& file);

// The documents whose own files each window's page may show, under tokens that the page's
// addresses carry. Safe on any thread.
class OwnFiles {
 public:
  // Grants the page of the window `label` the own files of `document`; answers the token of the
  // grant. Each grant has a token of its own, so that a document opened again shows its files as
  // they are now. A window keeps its latest kGrantsPerWindow grants.
  std::string grant(std::string_view label, const std::string& document);
  // The document granted under the token, or nothing.
  std::optional<std::string> document_of(std::string_view token) const;
  // Whether the page of the window was granted the document.
  bool granted(std::string_view label, const std::string& document) const;
  // Forgets the window's grants: its page loaded afresh or went away.
  void forget(std::string_view label);

  static constexpr std::size_t kGrantsPerWindow = 64;

 private:
  struct Grant {
    std::string label;
    std::string token;
    std::string document;
  };
  mutable std::mutex m_mutex;
  std::deque<Grant> m_grants;  // oldest first
};

// The path under which a page fetches the own files of a grant, from the root of the program's own
// pages ("/own/<token>"); the page adds "?link=" and the link, percent-encoded.
std::string own_files_address(std::string_view token);

// The token of such a path, or nothing.
std::optional<std::string> own_files_token(std::string_view path);

// Follows a link that the page of the window `label` shows in its document: a web or mail address
// goes to the system's opener; a relative link to one of the document's own files opens a Markdown
// file in the editor (answered as {"edit": path}, for the page to open), a folder in the file
// manager ({"opened": "folder"}), and a document, picture or the like with the system's program
// ({"opened": "program"}); a file that could run as a program is not opened, its folder is shown
// instead ({"opened": "folder", "instead": path}). Anything else fails with a sentence that says why.
Result<Json> open_link(Host& host, const OwnFiles& own, std::string_view label,
                       const std::optional<std::string>& document, const std::string& link);

// Opens a file that a page may open, as open_link does once it has found the file: a Markdown file
// answered as {"edit": path}, a folder in the file manager, anything else with the system's program
// when it cannot run as one, its folder otherwise.
Result<Json> open_own_file(Host& host, const std::filesystem::path& file);

// The commands of the documents' own files, granted in `own`:
// own_files_address: grants the calling page the own files of a document; answers their path.
// open_link: open_link above, for the calling page.
std::vector<CommandDef> own_file_commands(OwnFiles& own);

}  // namespace penwick
