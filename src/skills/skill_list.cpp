/*
 * Gathers skill folders from three sources and returns the ones whose SKILL.md can be read, sorted
 * by lower-cased name. The sources are the catalogue of paths in the settings, the entries of the
 * skills folder, and the folders in its synced subfolder. Candidates are collected in that order.
 * A folder is kept only the first time its key is seen (its canonical path when that resolves,
 * else a component-wise form of the path), so an earlier source wins for the same folder.
 * forget_skill and remember_skill edit the catalogue in the settings and save it.
 */
#include "skills/skill_list.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <utility>

#include "platform/path.h"
#include "settings/settings.h"
#include "skills/skill_reader.h"
#include "skills/skills_folder.h"
#include "skills/unicode_case.h"

namespace penwick {

namespace fs = std::filesystem;

namespace {

// A folder to try, with its canonical path when one could be resolved; the canonical path decides
// duplicates and which installation entry applies.
struct Candidate {
  fs::path folder;
  std::optional<fs::path> canonical;
};

std::optional<fs::path> canonical_or_none(const fs::path& path) { return platform::canonical(path); }

// A path compared component by component: "a//b/" and "a/./b" are the same path as "a/b".
fs::path::string_type component_key(const fs::path& path) {
  fs::path::string_type key;
  bool first = true;
  for (const fs::path& part : path) {
    // After the first part, empty parts (from a trailing separator) and "." are dropped, so
    // "a/./b/", which iterates as "a", ".", "b", "", gives the key "a/b".
    if (!first && (part.empty() || part == ".")) continue;
    // A separator goes only between parts and never after one that already ends in one, so "/a"
    // (parts "/" and "a") gives "/a", not "//a".
    if (!first && !key.empty() && key.back() != fs::path::preferred_separator)
      key.push_back(fs::path::preferred_separator);
    key += part.native();
    first = false;
  }
  return key;
}

// One skill that cannot be read, whatever the reason, is left out; it never costs the others.
std::optional<ReadSkill> read_listed_skill(const fs::path& skill_md) {
  // Only std::exception and its subclasses are caught here; anything else thrown passes through.
  try {
    return read_skill_with_facts(skill_md);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The skill folders in ~/.claude/skills/synced, in listing order.
void add_synced(std::vector<Candidate>& candidates) {
  const fs::path synced = skills_dir() / "synced";
  std::error_code error;
  // A missing or unreadable folder sets `error` before the first step, so nothing is added; an
  // error while advancing ends the loop and keeps the entries already added.
  for (auto it = fs::directory_iterator(synced, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (!platform::is_text(it->path().filename())) continue;
    const std::optional<fs::path> canonical = canonical_or_none(it->path());
    // When the path does not resolve, the raw path is used as the folder and `canonical` stays
    // empty, so duplicates are then found by component_key.
    candidates.push_back({canonical.value_or(it->path()), canonical});
  }
}

// Compares only the lower-cased name; with stable_sort, equal names keep the order in which
// candidates were gathered.
bool by_name(const std::pair<std::string, std::size_t>& a, const std::pair<std::string, std::size_t>& b) {
  return a.first < b.first;
}

}  // namespace

void sort_skill_list(std::vector<SkillRecord>& records) {
  std::vector<std::pair<std::string, SkillRecord>> keyed;
  keyed.reserve(records.size());
  // Each name is lower-cased once, not once per comparison; the records are moved into the pairs
  // and back, so `records` is left in sorted order.
  for (SkillRecord& record : records) keyed.emplace_back(lower_case(record.name), std::move(record));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  records.clear();
  for (auto& [key, record] : keyed) records.push_back(std::move(record));
}

std::vector<ListedSkill> build_listed_skills(const std::vector<std::string>& catalog) {
  const SkillsFolderListing installed = SkillsFolderListing::read(skills_dir());

  std::vector<Candidate> candidates;
  candidates.reserve(catalog.size() + installed.entries().size());
  platform::CanonicalPaths canonicals;
  for (const std::string& entry : catalog) {
    const fs::path folder = platform::native_path(entry);
    candidates.push_back({folder, canonicals.of(folder)});
  }
  // A folder without a SKILL.md file is passed over when its read fails; one the catalogue lists is
  // not even looked at again.
  for (const SkillsFolderEntry& entry : installed.entries())
    candidates.push_back({entry.canonical.value_or(entry.path), entry.canonical});
  add_synced(candidates);

  std::vector<ListedSkill> listed;
  std::unordered_set<fs::path::string_type> taken;
  for (const Candidate& candidate : candidates) {
    // A resolved path is compared as it stands; an unresolved one goes through component_key, so
    // "x/./y" and "x/y" count as one folder.
    fs::path::string_type key = candidate.canonical ? candidate.canonical->native() : component_key(candidate.folder);
    // Catalogue entries come first, so a folder that is both catalogued and installed is read
    // through its catalogue path.
    if (taken.count(key) != 0) continue;
    std::optional<ReadSkill> read = read_listed_skill(candidate.folder / "SKILL.md");
    if (!read) continue;
    // The installation entry is looked up only by canonical path; without one, nullptr is passed.
    mark_installation(read->record, candidate.canonical ? installed.find(*candidate.canonical) : nullptr);
    // The key is taken only after a successful read, so a later candidate for the same folder is
    // still tried when an earlier read failed.
    taken.insert(std::move(key));
    listed.push_back({std::move(read->record), std::move(read->facts), candidate.canonical});
  }

  // The same order as sort_skill_list gives the records alone.
  std::vector<std::pair<std::string, std::size_t>> keyed;
  keyed.reserve(listed.size());
  // Indices are sorted instead of the ListedSkill values, so each skill is moved once; equal names
  // keep candidate order, as in sort_skill_list.
  for (std::size_t i = 0; i < listed.size(); ++i) keyed.emplace_back(lower_case(listed[i].record.name), i);
  std::stable_sort(keyed.begin(), keyed.end(), by_name);
  std::vector<ListedSkill> sorted;
  sorted.reserve(listed.size());
  for (const auto& [name, index] : keyed) sorted.push_back(std::move(listed[index]));
  return sorted;
}

std::vector<SkillRecord> build_skill_list(const std::vector<std::string>& catalog) {
  std::vector<SkillRecord> records;
  for (ListedSkill& skill : build_listed_skills(catalog)) records.push_back(std::move(skill.record));
  return records;
}

std::vector<SkillRecord> build_skill_list() { return build_skill_list(load_settings().catalog); }

Result<std::vector<SkillRecord>> forget_skill(const std::string& dir) {
  Settings settings = load_settings();
  // Only entries equal to `dir` byte for byte are removed; the same folder written another way
  // stays in the catalogue.
  std::erase(settings.catalog, dir);
  // When saving fails, the error is returned and the list is not rebuilt.
  if (Status saved = save_settings(settings); !saved) return fail(saved.error());
  return build_skill_list();
}

Status remember_skill(const std::string& dir) {
  Settings settings = load_settings();
  // An exact duplicate returns ok without saving the settings again.
  if (std::find(settings.catalog.begin(), settings.catalog.end(), dir) != settings.catalog.end()) return ok();
  settings.catalog.push_back(dir);
  return save_settings(settings);
}

}  // namespace penwick
