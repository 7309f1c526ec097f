#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"
#include "core/json.h"
#include "core/result.h"
#include "skills/skill_record.h"

namespace penwick {

using ScanClock = std::function<std::chrono::steady_clock::time_point()>;

// Lets tests run a scan against a fake clock or a short limit instead of a real minute.
struct ScanTiming {
  ScanClock clock = [] { return std::chrono::steady_clock::now(); };
  std::optional<std::chrono::steady_clock::duration> limit;  // replaces the scope's limit when set
};

// What scan_skills_in answers.
struct ScanResult {
  std::vector<SkillRecord> skills;
  std::uint64_t found = 0;
  bool stopped_early = false;
};

Json to_json(const ScanResult& result);

// The folders a scope searches, in order, and how long the walk may take.
struct ScanPlan {
  std::vector<std::string> folders;
  std::chrono::seconds limit{60};
};

// Chooses the folders for "sources", "home", "folder" or "drive"; reads HOME for "home".
Result<ScanPlan> plan_scan(const std::string& scope, const std::optional<std::string>& folder,
                           const std::vector<std::string>& sources);

// What a walk over the folders to search gave.
struct WalkOutcome {
  std::vector<std::string> found_dirs;  // the folder of every SKILL.md read, in the order found
  bool stopped_early = false;
  std::uint64_t folders_listed = 0;
  std::optional<std::string> missing_folder;  // the first folder to search that is not a folder
};

// How far a running walk has come, for a progress display; written by the walk, read from any thread.
struct ScanProgress {
  std::atomic<std::uint64_t> folders{0};  // folders listed so far
  std::atomic<std::uint64_t> found{0};    // SKILL.md files read so far
};

// Walks the folders depth-first, never following links below them, down to depth 12, passing
// over hidden, cache, build-output and system folders, until the limit runs out. Touches neither
// the settings nor the host, so it may run on any thread.
WalkOutcome walk_folders(const std::vector<std::string>& folders, std::chrono::steady_clock::duration limit,
                         const ScanClock& clock, ScanProgress* progress = nullptr);

// Whether the walk stops at this folder: a system path prefix, or on Linux /proc and /sys themselves.
bool is_stop_path(std::string_view path);

// Appends every found folder whose exact text is not in the catalogue yet.
void merge_into_catalog(std::vector<std::string>& catalog, const std::vector<std::string>& found_dirs);

// Loads the settings, merges the walk's findings into the catalogue, saves, and gives the new list.
Result<ScanResult> finish_scan(const WalkOutcome& walk);

// Argument and scope errors are answered at once; the walk runs as long-running work and the
// catalogue is merged and saved when it has finished. The walk keeps `progress` up to date.
Outcome scan_skills_in(const std::string& scope, const std::optional<std::string>& folder,
                       const ScanTiming& timing = {}, std::shared_ptr<ScanProgress> progress = nullptr);

}  // namespace penwick
