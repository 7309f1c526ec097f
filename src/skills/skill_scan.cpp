#include "skills/skill_scan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "core/text.h"
#include "platform/environment.h"
#include "platform/folder.h"
#include "platform/path.h"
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

// Names are compared as bytes: every name in the tables is ASCII, so a name whose bytes differ
// could only differ in its text too.
// Hidden folders are passed over, but for Claude Code's own and the one other agents keep skills in.
bool is_never_entered(std::string_view name, bool hidden) {
  if (name.front() == '.' || hidden) return name != ".claude" && name != ".agents";
  return std::find(std::begin(kNeverEntered), std::end(kNeverEntered), name) != std::end(kNeverEntered);
}

}  // namespace

bool is_stop_path(std::string_view path) { return platform::is_system_folder(path); }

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

class Walk {
 public:
  Walk(std::chrono::steady_clock::time_point deadline, const ScanClock& clock, WalkOutcome& out, ScanProgress* progress)
      : m_deadline(deadline), m_clock(clock), m_out(out), m_progress(progress) {}

  // Searches a folder to search: it may itself be a link, unlike every folder below it.
  void search(const std::string& folder) {
    m_path = folder;
    if (depth_allows(0)) list(platform::Folder::open(folder), 0);
  }

 private:
  // Whether a folder at this depth is to be listed; sets the stopped flag when the time is up.
  bool depth_allows(int depth) {
    if (depth > kMaxDepth || m_out.stopped_early || is_stop_path(m_path)) return false;
    if (m_clock() >= m_deadline) {
      m_out.stopped_early = true;
      return false;
    }
    return true;
  }

  void list(std::unique_ptr<platform::Folder> folder, int depth) {
    if (!folder) return;
    ++m_out.folders_listed;
    // A plain store of the walk's own count: the walk pays no more than that for being watched.
    if (m_progress) m_progress->folders.store(m_out.folders_listed, std::memory_order_relaxed);
    const std::size_t path_length = m_path.size();
    platform::Folder::Entry entry;
    while (folder->next(entry)) {
      if (entry.kind == platform::Folder::Kind::folder) {
        // Below a name that is not text no skill could be catalogued as found.
        if (is_never_entered(entry.name, entry.hidden) || !is_valid_utf8(entry.name)) continue;
        const std::string name(entry.name);
        append_name(name);
        if (depth_allows(depth + 1)) list(folder->open_child(name), depth + 1);
        m_path.resize(path_length);
      } else if (entry.kind == platform::Folder::Kind::file && is_skill_file_name(entry.name)) {
        read_skill_at(*folder, std::string(entry.name), path_length);
      }
    }
  }

  void append_name(std::string_view name) {
    if (!m_path.empty() && !platform::is_separator(m_path.back())) m_path.push_back(platform::separator());
    m_path.append(name);
  }

  // Counts the file when it reads as a skill, recording its folder as the catalogue will hold it.
  void read_skill_at(const platform::Folder& folder_listed, const std::string& name, std::size_t path_length) {
    // One skill that cannot be read, whatever the reason, is passed over; the walk goes on.
    try {
      if (!skill_text(folder_listed.read_file(name, platform::kMaxReadBytes))) return;
      append_name(name);
      const fs::path folder = platform::native_path(m_path).parent_path();
      m_path.resize(path_length);
      if (!skill_folder_name(folder)) return;
      m_out.found_dirs.push_back(platform::path_text(folder));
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
  return platform::is_folder(platform::native_path(path));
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
    const platform::EnvironmentValue home = platform::environment(platform::home_variable());
    if (!home.set) return fail("environment variable not found");
    if (!home.text) return fail("environment variable was not valid unicode: " + quoted_raw(home.value));
    return ScanPlan{{home.value}, seconds(90)};
  }
  if (scope == "folder") {
    if (!folder) return fail("No folder given.");
    if (Status text = platform::check_path_text(*folder); !text) return fail(text.error());
    return ScanPlan{{*folder}, seconds(60)};
  }
  if (scope == "drive") return ScanPlan{{platform::system_drive_root()}, seconds(90)};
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
  // The catalogue is merged, saved and read back on the worker too: with thousands of skills that
  // is seconds of work, and other calls that could change the settings wait for the scan meanwhile.
  auto answer = std::make_shared<Answer>(Json());
  const auto limit = timing.limit.value_or(plan->limit);
  return LongRunning{[answer, folders = std::move(plan->folders), limit, clock = timing.clock, progress] {
                       Result<ScanResult> result = finish_scan(walk_folders(folders, limit, clock, progress.get()));
                       *answer = result ? Answer(to_json(*result)) : Answer(fail(result.error()));
                     },
                     [answer]() -> Answer { return std::move(*answer); }};
}

}  // namespace penwick
