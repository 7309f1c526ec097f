#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"
#include "core/json.h"
#include "core/result.h"
#include "files/own_files.h"

// Pictures and diagrams that a document loads from other hosts. None loads until the person
// allows it: for the document's folder (remembered), or always; or never, whatever a folder says.
// The choice and the allowed folders are kept in view.json beside the settings.
namespace penwick {

inline constexpr const char* kRemoteAsk = "ask";
inline constexpr const char* kRemoteAlways = "always";
inline constexpr const char* kRemoteNever = "never";

// The choice in force: "ask", "always" or "never"; "ask" when none was kept or it is damaged.
std::string load_remote_choice();
Status save_remote_choice(const std::string& choice);

// The folders whose documents may load remote content, oldest first.
std::vector<std::string> load_remote_folders();

// Remembers the document's folder as allowed; at most kMostRemoteFolders are kept, the oldest
// forgotten first.
Status allow_remote_folder(const std::string& document);
inline constexpr std::size_t kMostRemoteFolders = 200;

// Whether the document (none: a new one) may load remote content under the kept choice.
bool remote_content_allowed(const std::optional<std::string>& document);

// The path under which a page fetches remote pictures through the host ("/remote/<token>"); the
// page adds "?url=" and the address, percent-encoded. And the token of such a path.
std::string remote_content_address(std::string_view token);
std::optional<std::string> remote_content_token(std::string_view path);

// Whether the host fetches this address for a page: a web address (http or https) with a host.
bool is_fetchable_address(std::string_view url);

// The commands, with grants kept in `grants` (a document's token for its page, as OwnFiles keeps
// them; the host fetches only for a granted token, and never once the choice is "never"):
// get_remote_content: {"choice": ...}; set_remote_content: keeps a choice.
// remote_content_for: {"choice", "allowed", "address", "diagram_server"} for a document; allowed
//   ones are granted; "diagram_server" is PENWICK_DIAGRAM_SERVER, a PlantUML server of one's own.
// allow_remote_content: remembers the document's folder (a new document is allowed for its page
//   only) and answers as remote_content_for; refused while the choice is "never".
std::vector<CommandDef> remote_content_commands(OwnFiles& grants);

}  // namespace penwick
