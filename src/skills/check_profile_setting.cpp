/*
 * Keeps the chosen check profile's id as the "check_profile" member of view.json. A save checks
 * the id through profile_from_id first, and a load gives claude_code for a missing or unknown id.
 */
#include "skills/check_profile_setting.h"

#include "settings/view_file.h"

namespace penwick {

namespace {

constexpr const char* kProfileMember = "check_profile";

}  // namespace

CheckProfile load_check_profile() {
  const std::optional<std::string> id = load_view_member(kProfileMember);
  const std::optional<CheckProfile> profile = id ? profile_from_id(*id) : std::nullopt;
  return profile.value_or(CheckProfile::claude_code);
}

Status save_check_profile(const std::string& id) {
  if (!profile_from_id(id)) {
    return fail("Unknown check profile \u201C" + id + "\u201D; the profiles are claude-code, agent-skills and "
                "claude-apps.");
  }
  return save_view_member(kProfileMember, id);
}

}  // namespace penwick
