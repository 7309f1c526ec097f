#include "files/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/os_error.h"
#include "core/text.h"
#include "files/atomic_write.h"

namespace penwick {

Result<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::string bytes;
  // Sized once from the file's length: growing the string step by step touches fresh memory again
  // and again, which costs far more than the read.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(os_error_text(error));
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  if (!is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

Status write_file(const std::string& path, const std::string& contents) {
  return write_file_atomically(path, contents);
}

Status write_binary(const std::string& path, const std::vector<std::uint8_t>& data) {
  return write_file_atomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<std::string> take_pending_file(PendingFile& pending) { return pending.take(); }

bool is_external_address(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme == "http" || scheme == "https") return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
  return scheme == "mailto" && url.size() > colon + 1;
}

std::string system_opener() {
#if defined(_WIN32)
  return "explorer";
#elif defined(__APPLE__)
  return "open";
#else
  return "xdg-open";
#endif
}

void open_external(Host& host, const std::string& url) {
  // Only web and mail addresses leave the program; a page must not make the system run a file.
  if (!is_external_address(url)) return;
  (void)host.start_detached(system_opener(), {url});
}

std::vector<CommandDef> file_commands() {
  return {
      {"read_file",
       {{"path", ArgKind::string}},
       [](Args& args, AppContext&) -> Outcome {
         Result<std::string> text = read_file(args.string(0));
         if (!text) return Answer(fail(text.error()));
         return Answer(Json(std::move(*text)));
       }},
      {"write_file",
       {{"path", ArgKind::string}, {"contents", ArgKind::string}},
       [](Args& args, AppContext&) -> Outcome { return null_or_error(write_file(args.string(0), args.string(1))); }},
      {"write_binary",
       {{"path", ArgKind::string}, {"data", ArgKind::byte_list}},
       [](Args& args, AppContext&) -> Outcome { return null_or_error(write_binary(args.string(0), args.bytes(1))); }},
      {"take_pending_file",
       {},
       [](Args&, AppContext& context) -> Outcome {
         std::optional<std::string> path = take_pending_file(context.pending);
         return Answer(path ? Json(*path) : Json(nullptr));
       }},
      {"open_external",
       {{"url", ArgKind::string}},
       [](Args& args, AppContext& context) -> Outcome {
         open_external(context.host, args.string(0));
         return Answer(Json(nullptr));
       }},
  };
}

}  // namespace penwick
