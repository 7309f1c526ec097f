/*
 * Lets a page open files that its document links to, limited to the document's folder and the
 * folders below it. OwnFiles keeps a mutex-guarded list of grants, each tying a window label to a
 * random token and a document path; own_files_address and own_files_token turn a token into an
 * "/own/" path and back. open_link passes addresses with a scheme to open_external. A plain link
 * needs a saved document granted to the calling window, is resolved by own_file, and the result
 * goes to open_own_file. There, Markdown becomes an edit request, known viewable kinds open in the
 * system opener, and other files open as their folder.
 */
#include "files/own_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "bridge/transfers.h"
#include "core/text.h"
#include "files/file_commands.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"

namespace penwick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOwnPath = "/own/";

std::string lower_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Drops the dot and lowers the case, so "Photo.JPG" gives "jpg" and a name without an extension
// gives "".
std::string extension_of(const fs::path& file) {
  std::string extension = platform::path_text(file.extension());
  if (!extension.empty()) extension.erase(0, 1);
  return lower_ascii(std::move(extension));
}

std::string leaves_folder(std::string_view link) {
  return curly_quoted(link) + " leads out of the document's folder: only files beside the document and in the folders " +
         "below it are opened.";
}

// The link's path as names, or why it cannot name one of the document's own files.
Result<std::vector<std::string>> link_names(std::string_view link) {
  // The query and fragment are cut before decoding, so an encoded "%23" stays part of a name.
  const std::string_view path = link.substr(0, link.find_first_of("?#"));
  if (path.empty()) return fail("The link " + curly_quoted(link) + " names no file.");
  std::string decoded = percent_decoded(path);
  // Checking after decoding catches encoded control bytes such as "%00".
  if (!is_valid_utf8(decoded)) return fail("The link " + curly_quoted(link) + " does not name a file.");
  for (const char c : decoded) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail("The link " + curly_quoted(link) + " does not name a file.");
  }
  // Both separators split names, whichever system wrote the link.
  std::replace(decoded.begin(), decoded.end(), '\\', '/');
  if (decoded.front() == '/') return fail(leaves_folder(link));
  std::vector<std::string> names;
  std::size_t start = 0;
  // Empty and "." names are skipped, so "a//./b" gives ["a", "b"]. Any "..", even in "a/../b", is
  // refused outright instead of being resolved.
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    const std::string name = decoded.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") return fail(leaves_folder(link));
    // A drive ("C:"), a scheme, or on Windows a file's alternate stream: nothing beside the document.
#if defined(_WIN32)
    const bool colon_refused = name.find(':') != std::string::npos;
#else
    // Elsewhere only a colon in the first name is refused, as a drive or scheme; "a/b:c" stays a
    // plain name.
    const bool colon_refused = names.empty() && name.find(':') != std::string::npos;
#endif
    if (colon_refused) return fail(leaves_folder(link));
    names.push_back(name);
  }
  return names;
}

bool lies_within(const fs::path& inner, const fs::path& folder) {
  auto in = inner.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++in) {
    if (part->empty() && std::next(part) == folder.end()) break;  // a trailing separator
    if (in == inner.end() || *in != *part) return false;
  }
  return true;
}

}  // namespace

// The folder is made canonical, the names are appended, and the result is made canonical again.
// Links inside are resolved before the containment test, so one pointing out of the folder is
// refused. A target that does not exist fails here as well.
Result<fs::path> own_file(const std::string& document, std::string_view link) {
  Result<std::vector<std::string>> names = link_names(link);
  if (!names) return fail(names.error());
  const std::optional<fs::path> folder = platform::canonical(platform::native_path(document).parent_path());
  if (!folder) return fail("The folder of " + curly_quoted(document) + " cannot be found.");
  fs::path target = *folder;
  for (const std::string& name : *names) target /= platform::native_path(name);
  const std::optional<fs::path> resolved = platform::canonical(target);
  if (!resolved) return fail(curly_quoted(link) + " does not exist beside the document.");
  if (!lies_within(*resolved, *folder)) return fail(leaves_folder(link));
  return *resolved;
}

// Looks up the lower-cased extension, so "PNG" and "png" both give image/png; an unknown extension
// gives nothing.
std::optional<std::string_view> image_media_type(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kImages{{
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"avif", "image/avif"},
      {"apng", "image/apng"},
      {"jfif", "image/jpeg"},
  }};
  const std::string extension = extension_of(file);
  for (const auto& [name, type] : kImages)
    if (name == extension) return type;
  return std::nullopt;
}

bool opens_safely(const fs::path& file) {
  // Kinds that the systems' default programs show or play; a kind missing here is shown in its
  // folder instead, which costs a click, never a program run from a document.
  static constexpr std::string_view kViewable[] = {
      "pdf",  "txt",  "csv", "tsv",  "json", "yaml", "yml",  "toml", "log",  "rtf",  "odt",  "ods",  "odp",
      "docx", "xlsx", "pptx", "epub", "mp3", "wav",  "ogg",  "oga",  "flac", "m4a",  "mp4",  "m4v",  "webm",
      "mov",  "mkv",  "avi", "tif",  "tiff", "heic", "psd", "xcf", "kra"};
  const std::string extension = extension_of(file);
  // Every image kind known to image_media_type counts as viewable.
  if (image_media_type(file)) return true;
  return std::find(std::begin(kViewable), std::end(kViewable), extension) != std::end(kViewable);
}

bool is_markdown_file(const fs::path& file) {
  const std::string extension = extension_of(file);
  return extension == "md" || extension == "markdown";
}

// Each call adds a fresh token, so one document may hold several grants for the same window.
std::string OwnFiles::grant(std::string_view label, const std::string& document) {
  std::lock_guard lock(m_mutex);
  std::string token = random_token();
  m_grants.push_back({std::string(label), token, document});
  const auto count = std::count_if(m_grants.begin(), m_grants.end(), [&](const Grant& g) { return g.label == label; });
  // Grants are appended, so the first one found for the label is its oldest, and that is the one
  // dropped once the window holds more than kGrantsPerWindow.
  if (static_cast<std::size_t>(count) > kGrantsPerWindow) {
    m_grants.erase(std::find_if(m_grants.begin(), m_grants.end(), [&](const Grant& g) { return g.label == label; }));
  }
  return token;
}

// The first grant with the token wins; an unknown token gives nothing.
std::optional<std::string> OwnFiles::document_of(std::string_view token) const {
  std::lock_guard lock(m_mutex);
  for (const Grant& grant : m_grants)
    if (grant.token == token) return grant.document;
  return std::nullopt;
}

// Matches by window and document alone, whatever the token.
bool OwnFiles::granted(std::string_view label, const std::string& document) const {
  std::lock_guard lock(m_mutex);
  return std::any_of(m_grants.begin(), m_grants.end(),
                     [&](const Grant& grant) { return grant.label == label && grant.document == document; });
}

// Drops every grant of the window at once.
void OwnFiles::forget(std::string_view label) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_grants, [&](const Grant& grant) { return grant.label == label; });
}

std::string own_files_address(std::string_view token) {
  return std::string(kOwnPath) + std::string(token);
}

std::optional<std::string> own_files_token(std::string_view path) {
  // Anything outside "/own/", or a remainder that is_token rejects, gives nothing.
  if (!path.starts_with(kOwnPath)) return std::nullopt;
  const std::string_view token = path.substr(kOwnPath.size());
  if (!is_token(token)) return std::nullopt;
  return std::string(token);
}

Result<Json> open_link(Host& host, const OwnFiles& own, std::string_view label,
                       const std::optional<std::string>& document, const std::string& link) {
  // The colon must come before the first '/', '\\', '?' or '#' and after at least two characters.
  // So "mailto:x" has a scheme, while "c:/a.png" and "docs/a:b" do not.
  const std::size_t colon = link.find(':');
  const std::size_t slash = link.find_first_of("/\\?#");
  // A scheme is a letter, then letters, digits, "+", "-" or "."; one letter alone is a drive.
  const bool has_scheme = colon != std::string::npos && colon > 1 && colon < slash &&
                          std::isalpha(static_cast<unsigned char>(link[0])) &&
                          std::all_of(link.begin(), link.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                          });
  if (has_scheme) {
    // A scheme other than http, https or mailto is refused, with its own name quoted in the
    // message.
    if (!is_external_address(link)) {
      return fail("Links of the kind " + curly_quoted(link.substr(0, colon + 1)) +
                  " are not opened; web and mail addresses are, and files by their path from the document.");
    }
    open_external(host, link);
    return Json{{"opened", "browser"}};
  }
  // The order matters: a saved document, then the caller's grant for it, and only then any look at
  // the disk.
  if (!document) return fail("Save the document first: its links lead to files beside it.");
  if (!own.granted(label, *document)) return fail("The document " + curly_quoted(*document) + " is not open here.");
  Result<fs::path> file = own_file(*document, link);
  if (!file) return fail(file.error());
  return open_own_file(host, *file);
}

Result<Json> open_own_file(Host& host, const fs::path& file) {
  const std::string path = platform::path_text(file);
  // Folders are tested first, so a folder whose name ends in ".md" still opens as a folder.
  if (platform::is_folder(file)) {
    if (Status shown = host.start_detached(platform::system_opener(), {path}); !shown) return fail(shown.error());
    return Json{{"opened", "folder"}};
  }
  if (is_markdown_file(file)) return Json{{"edit", path}};
  // A kind not listed as viewable opens its parent folder instead, and "instead" tells the page
  // which file was meant.
  if (!opens_safely(file)) {
    if (Status shown = host.start_detached(platform::system_opener(), {platform::path_text(file.parent_path())}); !shown)
      return fail(shown.error());
    return Json{{"opened", "folder"}, {"instead", path}};
  }
  if (Status opened = host.start_detached(platform::system_opener(), {path}); !opened) return fail(opened.error());
  return Json{{"opened", "program"}};
}

std::vector<CommandDef> own_file_commands(OwnFiles& own) {
  return {
      {"own_files_address",
       {{"path", ArgKind::path}},
       [&own](Args& args, CallContext& context) -> Outcome {
         // The grant for the calling window is made here, so open_link and open_panel_file accept
         // that document only after the page has asked for its address.
         return Answer(Json(own_files_address(own.grant(context.caller, args.string(0)))));
       }},
      {"open_link",
       {{"url", ArgKind::string}, {"document", ArgKind::optional_path}},
       [&own](Args& args, CallContext& context) -> Outcome {
         return Answer(open_link(context.host, own, context.caller, args.optional_string(1), args.string(0)));
       }},
  };
}

}  // namespace penwick
