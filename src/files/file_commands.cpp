/*
 * The file commands a page may call, and the helpers behind them: reading text, atomic writes,
 * fingerprints, free file names, image placement, the pending file, file watching and handing web
 * or mail addresses to the system opener. Each command pairs a name and its argument kinds with a
 * handler that turns a Result or Status into an Answer. An error goes back as a failure, and a
 * missing value goes back as JSON null. The only state held is the PendingFile passed to
 * file_commands, which the take_pending_file handler captures by reference, so it must outlive the
 * returned list.
 */
#include "files/file_commands.h"

#include <algorithm>
#include <cctype>

#include "core/json_mismatch.h"
#include "core/text.h"
#include "files/free_file_name.h"
#include "files/image_place.h"
#include "files/text_fingerprint.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace penwick {

// The bytes are returned only when they are valid UTF-8; other bytes fail with a fixed message and
// are never altered or converted.
Result<std::string> read_file(const std::string& path) {
  Result<platform::FileRead> file = platform::read_regular_file(path);
  if (!file) return fail(file.error());
  if (!is_valid_utf8(file->bytes)) return fail("stream did not contain valid UTF-8");
  // Moving the bytes out avoids copying a file that may be large.
  return std::move(file->bytes);
}

// Text and binary writes both end in the same atomic replace.
Status write_file(const std::string& path, const std::string& contents) {
  return platform::replace_file_atomically(path, contents);
}

// The byte vector is viewed as characters through a string_view instead of being rebuilt as a
// string.
Status write_binary(const std::string& path, const std::vector<std::uint8_t>& data) {
  return platform::replace_file_atomically(path,
                                           std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<std::string> take_pending_file(PendingFile& pending) { return pending.take(); }

namespace {

std::string lower_ascii(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for the negative char values
  // that bytes above 127 give.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Turns the JSON "size" into a byte count: 2.5 fails as an invalid type, -1 fails as an invalid
// value, and 4096 gives 4096.
Result<std::uint64_t> read_byte_count(const Json& value) {
  if (!value.is_number_integer()) return fail(invalid_type(value, "u64"));
  // A non-negative integer stored as signed passes here too; only a signed value below zero is
  // refused.
  if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) return fail(invalid_value(value, "u64"));
  return value.get<std::uint64_t>();
}

// Gives one of three answers: the failure, null when place_image finds no place (a document not
// yet saved), or the folder, path and link as an object.
Answer place_image_answer(const std::optional<std::string>& document, const std::string& name, std::uint64_t size) {
  Result<std::optional<ImagePlace>> place = place_image(document, name, size);
  if (!place) return fail(place.error());
  if (!*place) return Json(nullptr);
  return Json{{"folder", (*place)->folder}, {"path", (*place)->path}, {"link", (*place)->link}};
}

}  // namespace

bool is_external_address(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = lower_ascii(url.substr(0, colon));
  if (scheme == "http" || scheme == "https") return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
  return scheme == "mailto" && url.size() > colon + 1;
}

// Splits the query on '&' and keeps each non-empty field whose decoded, lower-cased name lacks
// "attach". For example, "mailto:a@b?subject=Hi&Attach=x" becomes "mailto:a@b?subject=Hi". When no
// field is left, the '?' goes too.
std::string without_attachments(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || lower_ascii(url.substr(0, colon)) != "mailto") return url;
  const std::size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string kept;
  std::size_t start = query + 1;
  // Running to size() inclusive lets the last field be read. A trailing '&' yields one empty
  // field, which is skipped.
  while (start <= url.size()) {
    std::size_t end = url.find('&', start);
    if (end == std::string::npos) end = url.size();
    const std::string_view field = std::string_view(url).substr(start, end - start);
    // The name is the part before '=', or the whole field when there is none. Decoding it first
    // catches spellings such as "%61ttach".
    const std::string name = lower_ascii(percent_decoded(field.substr(0, field.find('='))));
    // Mail programs attach local files for "attach", "attachment", "attachments" and the like.
    if (!field.empty() && name.find("attach") == std::string::npos) {
      kept += kept.empty() ? "" : "&";
      kept += field;
    }
    start = end + 1;
  }
  return url.substr(0, query) + (kept.empty() ? "" : "?" + kept);
}

// Only addresses that pass is_external_address reach the opener, and then stripped of attachment
// fields. The Status from start_detached is discarded, so a failed launch is never reported.
void open_external(Host& host, const std::string& url) {
  // Only web and mail addresses leave the program; a page must not make the system run a file.
  if (!is_external_address(url)) return;
  (void)host.start_detached(platform::system_opener(), {without_attachments(url)});
}

std::vector<CommandDef> file_commands(PendingFile& pending) {
  return {
      {"read_file",
       {{"path", ArgKind::path}},
       [](Args& args, CallContext&) -> Outcome {
         // A read error and invalid UTF-8 both come back as failures.
         Result<std::string> text = read_file(args.string(0));
         if (!text) return Answer(fail(text.error()));
         return Answer(Json(std::move(*text)));
       },
       Lane::files},
      // Whether the file is still the version a page read or wrote, without sending the text back.
      {"file_fingerprint",
       {{"path", ArgKind::path}},
       [](Args& args, CallContext&) -> Outcome {
         Result<std::string> fingerprint = file_fingerprint(args.string(0));
         if (!fingerprint) return Answer(fail(fingerprint.error()));
         return Answer(Json(std::move(*fingerprint)));
       },
       Lane::files},
      {"write_file",
       {{"path", ArgKind::path}, {"contents", ArgKind::string, true}},
       [](Args& args, CallContext&) -> Outcome { return null_or_error(write_file(args.string(0), args.string(1))); },
       Lane::files},
      {"write_binary",
       {{"path", ArgKind::path}, {"data", ArgKind::byte_list, true}},
       [](Args& args, CallContext&) -> Outcome { return null_or_error(write_binary(args.string(0), args.bytes(1))); },
       Lane::files},
      {"free_file_name",
       {{"folder", ArgKind::path}, {"name", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome {
         Result<std::string> path = free_file_name(args.string(0), args.string(1));
         if (!path) return Answer(fail(path.error()));
         return Answer(Json(std::move(*path)));
       },
       Lane::files},
      // The page never splits a path itself: the folder, the free file and its link come from here.
      {"place_image",
       {{"document", ArgKind::optional_path}, {"name", ArgKind::string}, record_arg("size", &read_byte_count)},
       [](Args& args, CallContext&) -> Outcome {
         // The size is the record read by read_byte_count, so it has already been checked to be a
         // non-negative integer.
         return place_image_answer(args.optional_string(0), args.string(1), args.record<std::uint64_t>(2));
       },
       Lane::files},
      {"take_pending_file",
       {},
       [&pending](Args&, CallContext&) -> Outcome {
         std::optional<std::string> path = take_pending_file(pending);
         // Null tells the page that nothing was pending.
         return Answer(path ? Json(*path) : Json(nullptr));
       }},
      {"watch_file",
       {{"path", ArgKind::optional_string}},
       [](Args& args, CallContext& context) -> Outcome {
         // The watch is registered for the calling page, and the optional path is passed on
         // unchanged.
         context.host.watch_file(context.caller, args.optional_string(0));
         return Answer(Json(nullptr));
       }},
      {"open_external",
       {{"url", ArgKind::string}},
       [](Args& args, CallContext& context) -> Outcome {
         open_external(context.host, args.string(0));
         return Answer(Json(nullptr));
       }},
  };
}

}  // namespace penwick
