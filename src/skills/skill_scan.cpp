#include "skills/skill_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "core/text.h"
#include "files/regular_file.h"
#include "settings/settings.h"
#include "skills/skill_list.h"
#include "skills/skill_reader.h"

namespace penwick {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxDepth = 12;

constexpr std::string_view kNeverEntered[] = {
    "dist",   "node_modules",
    "build",  "CacheStorage",
    "target", "Music Library.musiclibrary",
    "vendor", "Photos Library.photoslibrary",
    "Caches",
};

constexpr std::string_view kStopPrefixes[] = {
    "/System",
    "/private",
    "/dev",
    "/Volumes",
    "/usr",
    "/bin",
    "/sbin",
    "/cores",
    "/opt",
    "/Library",
};

#if defined(__linux__)
// The kernel's virtual file systems would eat a whole-drive scan's time; only these exact folders
// are passed over, not /sysroot or /procedures.
constexpr std::string_view kVirtualFileSystems[] = {"/proc", "/sys"};
#endif

// Names are compared as bytes: every name in the tables is ASCII, so a name whose bytes differ
// could only differ in its text too.
bool is_never_entered(std::string_view name) {
  if (name.front() == '.') return name != ".claude";
  return std::find(std::begin(kNeverEntered), std::end(kNeverEntered), name) != std::end(kNeverEntered);
}

}  // namespace

bool is_stop_path(std::string_view path) {
  const bool stop = std::any_of(std::begin(kStopPrefixes), std::end(kStopPrefixes),
                                [&](std::string_view prefix) { return path.substr(0, prefix.size()) == prefix; });
#if defined(__linux__)
  if (stop) return true;
  return std::any_of(std::begin(kVirtualFileSystems), std::end(kVirtualFileSystems), [&](std::string_view root) {
    return path.substr(0, root.size()) == root && (path.size() == root.size() || path[root.size()] == '/');
  });
#else
  return stop;
#endif
}

namespace {

bool is_skill_file_name(std::string_view name) {
  constexpr std::string_view wanted = "skill.md";
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const char c = name[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lower != wanted[i]) return false;
  }
  return true;
}

// The entry's own type as the listing reports it, asking the file system only when it does not say.
unsigned char own_type(int folder_fd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat info {};
  if (::fstatat(folder_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(info.st_mode)) return DT_DIR;
  if (S_ISREG(info.st_mode)) return DT_REG;
  return DT_UNKNOWN;
}

class Walk {
 public:
  Walk(std::chrono::steady_clock::time_point deadline, const ScanClock& clock, WalkOutcome& out, ScanProgress* progress)
      : m_deadline(deadline), m_clock(clock), m_out(out), m_progress(progress) {}

  // Searches a folder to search: it may itself be a link, unlike every folder below it.
  void search(const std::string& folder) {
    m_path = folder;
    scan_folder(AT_FDCWD, folder.c_str(), 0);
  }

 private:
  void scan_folder(int parent_fd, const char* name, int depth) {
    if (depth > kMaxDepth || m_out.stopped_early || is_stop_path(m_path)) return;
    if (m_clock() >= m_deadline) {
      m_out.stopped_early = true;
      return;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0);
    const int fd = ::openat(parent_fd, name, flags);
    if (fd < 0) return;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      ::close(fd);
      return;
    }
    ++m_out.folders_listed;
    // A plain store of the walk's own count: the walk pays no more than that for being watched.
    if (m_progress) m_progress->folders.store(m_out.folders_listed, std::memory_order_relaxed);
    const std::size_t path_length = m_path.size();
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      const unsigned char type = own_type(fd, *entry);
      if (type == DT_DIR) {
        // Below a name that is not text no skill could be catalogued as found.
        if (is_never_entered(entry_name) || !is_valid_utf8(entry_name)) continue;
        append_name(entry_name);
        scan_folder(fd, entry->d_name, depth + 1);
        m_path.resize(path_length);
      } else if (type == DT_REG && is_skill_file_name(entry_name)) {
        read_skill_at(fd, entry->d_name, entry_name, path_length);
      }
    }
    ::closedir(listing);
  }

  void append_name(std::string_view name) {
    if (!m_path.empty() && m_path.back() != '/') m_path.push_back('/');
    m_path.append(name);
  }

  // Counts the file when it reads as a skill, recording its folder as the catalogue will hold it.
  void read_skill_at(int folder_fd, const char* name, std::string_view entry_name, std::size_t path_length) {
    // One skill that cannot be read, whatever the reason, is passed over; the walk goes on.
    try {
      if (!read_skill_text_at(folder_fd, name, false)) return;
      append_name(entry_name);
      const fs::path folder = fs::path(m_path).parent_path();
      m_path.resize(path_length);
      if (!skill_folder_name(folder)) return;
      m_out.found_dirs.push_back(path_text(folder));
      if (m_progress) m_progress->found.store(m_out.found_dirs.size(), std::memory_order_relaxed);
    } catch (const std::exception&) {
      m_path.resize(path_length);
    }
  }

  std::chrono::steady_clock::time_point m_deadline;
  const ScanClock& m_clock;
  WalkOutcome& m_out;
  ScanProgress* m_progress;
  std::string m_path;  // the path of the folder being listed, as written from the folder to search
};

bool is_existing_folder(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;  // the system would read a shorter path
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A value as a debugging print shows it: quoted, escaped, invalid bytes as \xNN.
std::string quoted_raw(std::string_view bytes) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (c >= 0x80 && (i + length > bytes.size() || !is_valid_utf8(bytes.substr(i, length)))) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[12];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
      out += escaped;
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out + "\"";
}

}  // namespace

Json to_json(const ScanResult& result) {
  Json object = Json::object();
  object["skills"] = to_json(result.skills);
  object["found"] = result.found;
  object["stopped_early"] = result.stopped_early;
  return object;
}

Result<ScanPlan> plan_scan(const std::string& scope, const std::optional<std::string>& folder,
                           const std::vector<std::string>& sources) {
  using std::chrono::seconds;
  if (scope == "sources") {
    if (sources.empty()) return fail("No source folders configured \u2014 add one in Settings.");
    return ScanPlan{sources, seconds(60)};
  }
  if (scope == "home") {
    const char* home = std::getenv("HOME");
    if (home == nullptr) return fail("environment variable not found");
    if (!is_valid_utf8(home)) return fail("environment variable was not valid unicode: " + quoted_raw(home));
    return ScanPlan{{home}, seconds(90)};
  }
  if (scope == "folder") {
    if (!folder) return fail("No folder given.");
    if (Status text = check_path_text(*folder); !text) return fail(text.error());
    return ScanPlan{{*folder}, seconds(60)};
  }
  if (scope == "drive") return ScanPlan{{"/"}, seconds(90)};
  return fail("Unknown scan scope.");
}

WalkOutcome walk_folders(const std::vector<std::string>& folders, std::chrono::steady_clock::duration limit,
                         const ScanClock& clock, ScanProgress* progress) {
  WalkOutcome out;
  Walk walk(clock() + limit, clock, out, progress);
  for (const std::string& folder : folders) {
    if (!is_existing_folder(folder)) {
      out.missing_folder = folder;
      return out;
    }
    walk.search(folder);
  }
  return out;
}

void merge_into_catalog(std::vector<std::string>& catalog, const std::vector<std::string>& found_dirs) {
  std::unordered_set<std::string> known(catalog.begin(), catalog.end());
  for (const std::string& dir : found_dirs) {
    if (known.insert(dir).second) catalog.push_back(dir);
  }
}

Result<ScanResult> finish_scan(const WalkOutcome& walk) {
  if (walk.missing_folder) return fail("Folder not found: " + utf8_lossy(*walk.missing_folder));
  Settings settings = load_settings();
  merge_into_catalog(settings.catalog, walk.found_dirs);
  if (Status saved = save_settings(settings); !saved) return fail(saved.error());
  return ScanResult{build_skill_list(settings.catalog), walk.found_dirs.size(), walk.stopped_early};
}

Outcome scan_skills_in(const std::string& scope, const std::optional<std::string>& folder, const ScanTiming& timing,
                       std::shared_ptr<ScanProgress> progress) {
  Result<ScanPlan> plan = plan_scan(scope, folder, load_settings().sources);
  if (!plan) return Answer(fail(plan.error()));
  auto walk = std::make_shared<WalkOutcome>();
  const auto limit = timing.limit.value_or(plan->limit);
  return LongRunning{[walk, folders = std::move(plan->folders), limit, clock = timing.clock, progress] {
                       *walk = walk_folders(folders, limit, clock, progress.get());
                     },
                     [walk]() -> Answer {
                       Result<ScanResult> result = finish_scan(*walk);
                       if (!result) return fail(result.error());
                       return to_json(*result);
                     }};
}

}  // namespace penwick
