/*
 * Keeps the person's choice about remote content, and the folders allowed for it, in the view
 * settings, and answers the pages' commands about it. remote_content_allowed decides from the
 * choice first and looks at the remembered folders only under "ask". answer_for then grants the
 * calling page a token through OwnFiles, so that the host's "/remote/<token>" path works only for
 * documents found allowed. allow_remote_content adds the document's folder to the list, then
 * answers as remote_content_for does, with the answer marked allowed.
 */
#include "files/remote_content.h"

#include <algorithm>
#include <filesystem>

#include "bridge/transfers.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "settings/view_file.h"

namespace penwick {

namespace {

// Member names in the view settings, and the path prefix that remote_content_address and
// remote_content_token share.
constexpr const char* kChoiceMember = "remote_content";
constexpr const char* kFoldersMember = "remote_content_folders";
constexpr std::string_view kRemotePath = "/remote/";

// Only the three known choices count: load_remote_choice reads anything else as "ask", and
// save_remote_choice refuses it.
bool is_choice(const std::string& choice) {
  return choice == kRemoteAsk || choice == kRemoteAlways || choice == kRemoteNever;
}

// The folder a document's choice is remembered under, as the system writes it.
std::optional<std::string> folder_of(const std::optional<std::string>& document) {
  // Nothing for a missing, empty or relative path, or one without a parent. Such a document has no
  // folder to remember, so remote_content_allowed answers false for it under "ask".
  if (!document || document->empty()) return std::nullopt;
  const std::filesystem::path path = platform::native_path(*document);
  if (!path.is_absolute() || !path.has_parent_path()) return std::nullopt;
  return platform::path_text(path.parent_path());
}

// A diagram server of the person's own (PENWICK_DIAGRAM_SERVER), used instead of the public one.
std::optional<std::string> diagram_server() {
  const platform::EnvironmentValue server = platform::environment("PENWICK_DIAGRAM_SERVER");
  // Unset, not text, or not an http(s) address with a host: the answer's diagram_server is then
  // null.
  if (!server.set || !server.text || !is_fetchable_address(server.value)) return std::nullopt;
  return server.value;
}

Json answer_for(OwnFiles& grants, const std::string& caller, const std::optional<std::string>& document,
                bool allowed) {
  Json answer = Json::object();
  answer["choice"] = load_remote_choice();
  answer["allowed"] = allowed;
  // The grant is made only when allowed, so a refused document gets a null address and no token. A
  // new document is granted under the empty document name.
  answer["address"] = allowed ? Json(remote_content_address(grants.grant(caller, document.value_or("")))) : Json();
  answer["diagram_server"] = diagram_server() ? Json(*diagram_server()) : Json();
  return answer;
}

}  // namespace

std::string load_remote_choice() {
  const std::optional<std::string> choice = load_view_member(kChoiceMember);
  return choice && is_choice(*choice) ? *choice : kRemoteAsk;
}

Status save_remote_choice(const std::string& choice) {
  if (!is_choice(choice)) return fail("Unknown choice \u201C" + choice + "\u201D for remote content; it is ask, always or never.");
  return save_view_member(kChoiceMember, choice);
}

std::vector<std::string> load_remote_folders() {
  std::vector<std::string> folders;
  const std::optional<Json> kept = load_view_value(kFoldersMember);
  if (!kept || !kept->is_array()) return folders;
  for (const Json& folder : *kept)
    if (folder.is_string()) folders.push_back(folder.get<std::string>());
  return folders;
}

Status allow_remote_folder(const std::string& document) {
  const std::optional<std::string> folder = folder_of(document);
  if (!folder) return fail("\u201C" + document + "\u201D is no document in a folder.");
  std::vector<std::string> folders = load_remote_folders();
  // A folder already kept is neither moved nor saved again, so its place in the age order stays as
  // it was.
  if (std::find(folders.begin(), folders.end(), *folder) != folders.end()) return ok();
  folders.push_back(*folder);
  // Trimmed from the front, where the oldest are: with 200 kept and one added, erasing the first
  // brings 201 back to 200.
  if (folders.size() > kMostRemoteFolders) folders.erase(folders.begin(), folders.end() - kMostRemoteFolders);
  return save_view_value(kFoldersMember, Json(folders));
}

bool remote_content_allowed(const std::optional<std::string>& document) {
  const std::string choice = load_remote_choice();
  // "always" allows and "never" refuses whatever folders are kept; only "ask" looks at them.
  if (choice != kRemoteAsk) return choice == kRemoteAlways;
  const std::optional<std::string> folder = folder_of(document);
  if (!folder) return false;
  const std::vector<std::string> folders = load_remote_folders();
  return std::find(folders.begin(), folders.end(), *folder) != folders.end();
}

std::string remote_content_address(std::string_view token) { return std::string(kRemotePath) + std::string(token); }

std::optional<std::string> remote_content_token(std::string_view path) {
  if (!path.starts_with(kRemotePath)) return std::nullopt;
  // The whole rest after the prefix is the token, and only if is_token accepts it.
  const std::string_view token = path.substr(kRemotePath.size());
  if (!is_token(token)) return std::nullopt;
  return std::string(token);
}

bool is_fetchable_address(std::string_view url) {
  std::string lower(url.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view rest;
  if (lower.starts_with("https://")) rest = url.substr(8);
  else if (lower.starts_with("http://")) rest = url.substr(7);
  else return false;
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

std::vector<CommandDef> remote_content_commands(OwnFiles& grants) {
  return {
      {"get_remote_content",
       {},
       [](Args&, CallContext&) -> Outcome {
         Json answer = Json::object();
         answer["choice"] = load_remote_choice();
         // Answers how many folders are kept, not which ones.
         answer["folders"] = load_remote_folders().size();
         return Answer(std::move(answer));
       }},
      {"set_remote_content",
       {{"choice", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome { return null_or_error(save_remote_choice(args.string(0))); }},
      {"remote_content_for",
       {{"document", ArgKind::optional_string}},
       [&grants](Args& args, CallContext& context) -> Outcome {
         const std::optional<std::string>& document = args.optional_string(0);
         return Answer(answer_for(grants, context.caller, document, remote_content_allowed(document)));
       }},
      {"allow_remote_content",
       {{"document", ArgKind::optional_string}},
       [&grants](Args& args, CallContext& context) -> Outcome {
         // Checked before anything is kept, so under "never" no folder is added and no grant is
         // made.
         if (load_remote_choice() == kRemoteNever) {
           return Answer(fail("Remote images and diagrams are turned off in Settings."));
         }
         const std::optional<std::string>& document = args.optional_string(0);
         // A document that is given must be an absolute path with a folder. None stands for a new
         // document, which is granted for the calling page without anything being kept.
         if (document && !folder_of(document)) {
           return Answer(fail("\u201C" + *document + "\u201D is no absolute path of a document."));
         }
         if (document) {
           if (Status kept = allow_remote_folder(*document); !kept) return Answer(fail(kept.error()));
         }
         return Answer(answer_for(grants, context.caller, document, true));
       }},
  };
}

}  // namespace penwick
