// The skill checks on any text, in every profile: nothing crashes or overflows the stack, every
// problem has its rule row and a line inside the text, and every fix offered applies and mends
// its problem.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "skills/skill_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const penwick::CheckProfile profile : penwick::kCheckProfiles) {
    // No folder: the links of the body are found but not looked up on disk.
    const std::vector<penwick::SkillProblem> problems = penwick::check_skill_text(text, {}, profile);
    for (const penwick::SkillProblem& problem : problems) {
      FUZZ_CHECK(penwick::problem_rule(problem.code).code == problem.code, "a problem without a rule row");
      FUZZ_CHECK(problem.line >= 0 && problem.line <= lines, "a problem outside the text");
      if (!problem.fix) continue;
      const penwick::Result<std::string> fixed = penwick::apply_line_edits(text, problem.fix->edits);
      FUZZ_CHECK(fixed.ok(), "a fix that does not apply");
      const std::vector<penwick::SkillProblem> after = penwick::check_skill_text(*fixed, {}, profile);
      FUZZ_CHECK(std::none_of(after.begin(), after.end(),
                              [&](const penwick::SkillProblem& left) {
                                return left.code == problem.code && left.message == problem.message &&
                                       left.fix && left.fix->id == problem.fix->id;
                              }),
                 "a fix that does not mend its problem");
    }
  }
  return 0;
}
