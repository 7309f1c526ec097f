#include "skills/skill_check_commands.h"

#include <filesystem>
#include <memory>

#include "core/text.h"
#include "platform/path.h"
#include "skills/check_profile_setting.h"
#include "skills/skill_checks.h"
#include "skills/skill_document.h"
#include "skills/skill_fixes.h"
#include "skills/skill_list.h"
#include "skills/skill_overview.h"
#include "skills/skill_reader.h"

namespace penwick {

namespace {

// The profile asked for, or the kept one when none is named.
Result<CheckProfile> profile_or_kept(const std::optional<std::string>& id) {
  if (!id) return load_check_profile();
  const std::optional<CheckProfile> profile = profile_from_id(*id);
  if (!profile) return fail("Unknown check profile \u201C" + *id + "\u201D.");
  return *profile;
}

Json profile_json(CheckProfile profile) {
  return Json{{"id", profile_id(profile)}, {"name", profile_name(profile)}};
}

Json values_json(std::span<const std::string_view> values) {
  Json list = Json::array();
  for (std::string_view value : values) list.push_back(value);
  return list;
}

// Every key any profile reads, for the editor's details panel, which has no table of its own.
Json key_rules_json() {
  Json keys = Json::array();
  for (const KeyRule& rule : key_rules()) {
    Json profiles = Json::array();
    for (CheckProfile profile : kCheckProfiles) {
      if (has_profile(rule.profiles, profile)) profiles.push_back(profile_id(profile));
    }
    keys.push_back(Json{{"key", rule.key},
                        {"type", value_type_id(rule.type)},
                        {"about", rule.about},
                        {"values", values_json(rule.known_values)},
                        {"suggested", values_json(rule.suggested)},
                        {"profiles", profiles}});
  }
  return keys;
}

// The problems of one SKILL.md (of the text given, unsaved from the editor, or of the file on
// disk), with the profile they were judged by and the listing length.
Answer check_skill_answer(const std::string& path, const std::optional<std::string>& contents,
                          const std::optional<std::string>& profile_id) {
  const Result<CheckProfile> profile = profile_or_kept(profile_id);
  if (!profile) return fail(profile.error());
  const std::filesystem::path file(path);
  SkillCheck check;
  if (contents) {
    check = run_skill_checks(*contents, file.parent_path(), *profile);
  } else {
    const std::optional<SkillFileText> text = read_skill_text(file);
    if (!text) return fail("Could not read " + platform::path_text(file) + " as UTF-8 text.");
    check = run_skill_checks(text->text, file.parent_path(), *profile);
  }
  Json answer = Json::object();
  answer["problems"] = to_json(check.problems);
  answer["profile"] = profile_json(*profile);
  answer["listing"] = Json{{"chars", check.listing.chars}, {"limit", check.listing.limit}};
  return answer;
}

// Every listed skill checked off the UI thread: [{"dir","path","problems"}] in the list's order.
Outcome check_listed_skills() {
  auto checked = std::make_shared<Json>(Json::array());
  const CheckProfile profile = load_check_profile();
  return LongRunning{[checked, profile] {
                       for (const SkillRecord& record : build_skill_list()) {
                         Result<std::vector<SkillProblem>> problems = check_skill_file(record.path, profile);
                         Json item = Json::object();
                         item["dir"] = record.dir;
                         item["path"] = record.path;
                         item["problems"] = problems ? to_json(*problems) : Json::array();
                         checked->push_back(std::move(item));
                       }
                     },
                     [checked] { return Answer(std::move(*checked)); }};
}

// The list read again with scopes, same-name skills and the budget, off the UI thread: the skills
// window asks for it after every list it shows.
Outcome overview_off_the_ui_thread() {
  auto overview = std::make_shared<Json>();
  return LongRunning{[overview] { *overview = to_json(build_skill_overview()); },
                     [overview] { return Answer(std::move(*overview)); }};
}

// A text up to this size is checked in a few milliseconds; a larger one is checked off the UI thread.
constexpr std::size_t kLargeCheckBytes = 256 * 1024;

Outcome check_skill_outcome(const std::string& path, std::optional<std::string> contents,
                            const std::optional<std::string>& profile_id) {
  if (!contents || contents->size() <= kLargeCheckBytes) return check_skill_answer(path, contents, profile_id);
  auto answer = std::make_shared<Answer>(Json());
  return LongRunning{[answer, path, contents = std::move(contents), profile_id] {
                       *answer = check_skill_answer(path, contents, profile_id);
                     },
                     [answer]() -> Answer { return std::move(*answer); }};
}

Answer apply_fix_answer(const std::string& path, const std::string& contents, const std::string& fix_id) {
  const SkillCheck check = run_skill_checks(contents, std::filesystem::path(path).parent_path(), load_check_profile());
  for (const SkillProblem& problem : check.problems) {
    if (!problem.fix || problem.fix->id != fix_id) continue;
    Result<std::string> fixed = apply_line_edits(contents, problem.fix->edits);
    if (!fixed) return fail(fixed.error());
    return Json{{"contents", std::move(*fixed)}, {"edits", to_json(*problem.fix)["edits"]}};
  }
  return fail("That fix no longer applies to the text.");
}

}  // namespace

std::vector<CommandDef> skill_check_commands() {
  CommandDef read_frontmatter{"read_skill_frontmatter",
                              {{"contents", ArgKind::string, true}},
                              [](Args& args, CallContext&) -> Outcome {
                                return Answer(to_json(read_skill_document(args.string(0))));
                              }};
  read_frontmatter.lane = Lane::files;
  return {
      {"check_skill",
       {{"path", ArgKind::path}, {"contents", ArgKind::optional_string, true}, {"profile", ArgKind::optional_string}},
       [](Args& args, CallContext&) -> Outcome {
         return check_skill_outcome(args.string(0), std::move(args.optional_string(1)), args.optional_string(2));
       }},
      {"check_skills", {}, [](Args&, CallContext&) -> Outcome { return check_listed_skills(); }},
      {"get_check_profile",
       {},
       [](Args&, CallContext&) -> Outcome {
         Json profiles = Json::array();
         for (CheckProfile profile : kCheckProfiles) profiles.push_back(profile_json(profile));
         const CheckProfile kept = load_check_profile();
         return Answer(Json{{"profile", profile_id(kept)},
                             {"name", profile_name(kept)},
                             {"profiles", profiles},
                             {"keys", key_rules_json()}});
       }},
      {"set_check_profile",
       {{"profile", ArgKind::string}},
       [](Args& args, CallContext& context) -> Outcome {
         if (Status saved = save_check_profile(args.string(0)); !saved) return null_or_error(saved);
         // Every open page checks again by the new profile; the change is kept even if one cannot hear.
         (void)context.host.emit("check-profile", profile_json(*profile_from_id(args.string(0))));
         return Answer(Json());
       }},
      std::move(read_frontmatter),
      {"apply_skill_fix",
       {{"path", ArgKind::path}, {"contents", ArgKind::string, true}, {"fix", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome {
         return apply_fix_answer(args.string(0), args.string(1), args.string(2));
       }},
      {"skill_overview", {}, [](Args&, CallContext&) -> Outcome { return overview_off_the_ui_thread(); }},
  };
}

}  // namespace penwick
