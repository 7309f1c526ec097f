/*
 * Builds the bridge commands for making a skill, packing one into a .skill archive and unpacking
 * one into a folder. Each entry pairs a command name and its argument kinds with a handler that
 * calls into the skill functions and turns a failed Result into a failed Answer. Handlers that
 * need the check profile load it at each call, so a changed setting applies to the next call.
 * create_skill and install_package call remember_skill only after the folder exists on disk.
 */
#include "skills/skill_package_commands.h"

#include <filesystem>

#include "platform/path.h"
#include "settings/settings.h"
#include "skills/check_profile_setting.h"
#include "skills/skill_list.h"
#include "skills/skill_new.h"
#include "skills/skill_package.h"

namespace penwick {

namespace {

// Keeps the order of `texts`, and an empty vector gives an empty JSON array rather than null.
Json text_list(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

// Unpacked packages go to a folder of their own beside the settings, never into the skills folder,
// so that installing stays the person's choice.
Result<std::string> package_install_folder() {
  // When the settings path cannot be found, the error is passed on unchanged.
  Result<std::string> settings = settings_path();
  if (!settings) return fail(settings.error());
  // The folder is the settings file's own folder plus "skills": settings at /x/cfg/settings.json
  // give /x/cfg/skills.
  return platform::path_text(platform::native_path(*settings).parent_path() / "skills");
}

}  // namespace

std::vector<CommandDef> skill_package_commands() {
  std::vector<CommandDef> commands = {
      {"open_new_skill",
       {},
       [](Args&, CallContext& context) -> Outcome {
         context.host.open_or_focus_window("new_skill");
         return Answer(Json(nullptr));
       }},
      {"new_skill_parent", {}, [](Args&, CallContext&) -> Outcome { return Answer(Json(new_skill_parent())); }},
      // The page asks while a name is typed, so that Create waits for a name create_skill takes.
      {"new_skill_name_problem",
       {{"name", ArgKind::string}, {"parent", ArgKind::optional_path}},
       [](Args& args, CallContext&) -> Outcome {
         // An absent parent is passed on as an empty text.
         const auto problem =
             new_skill_name_problem(args.string(0), args.optional_string(1).value_or(""), load_check_profile());
         // Null tells the page that the name is acceptable; otherwise the answer is the problem's
         // text.
         return Answer(problem ? Json(*problem) : Json(nullptr));
       },
       Lane::files},
      {"create_skill",
       {{"parent", ArgKind::path}, {"name", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome {
         // The profile decides which checks the new skill must pass.
         Result<NewSkill> made = create_skill(args.string(0), args.string(1), load_check_profile());
         if (!made) return Answer(fail(made.error()));
         // Only a folder that create_skill has actually made is remembered.
         if (Status kept = remember_skill(made->folder); !kept) return Answer(fail(kept.error()));
         Json answer = Json::object();
         answer["dir"] = made->folder;
         answer["path"] = made->skill_md;
         return Answer(answer);
       }},
      {"package_skill",
       {{"dir", ArgKind::path}, {"target", ArgKind::path}},
       [](Args& args, CallContext&) -> Outcome {
         // The archive is written only when no check reports an error; otherwise the checker's
         // failure becomes the answer.
         Result<PackedSkill> packed = package_skill(args.string(0), args.string(1), load_check_profile());
         if (!packed) return Answer(fail(packed.error()));
         Json answer = Json::object();
         answer["path"] = packed->path;
         answer["files"] = text_list(packed->files);
         answer["bytes"] = packed->bytes;
         return Answer(answer);
       }},
      {"package_install_folder",
       {},
       [](Args&, CallContext&) -> Outcome {
         Result<std::string> folder = package_install_folder();
         return folder ? Answer(Json(*folder)) : Answer(fail(folder.error()));
       }},
      {"install_package",
       {{"archive", ArgKind::path}, {"folder", ArgKind::path}},
       [](Args& args, CallContext&) -> Outcome {
         // The target folder comes from the caller, typically the one package_install_folder gave,
         // and is not chosen here.
         Result<UnpackedSkill> unpacked = unpack_skill(args.string(0), args.string(1));
         if (!unpacked) return Answer(fail(unpacked.error()));
         if (Status kept = remember_skill(unpacked->folder); !kept) return Answer(fail(kept.error()));
         Json answer = Json::object();
         answer["dir"] = unpacked->folder;
         answer["files"] = text_list(unpacked->files);
         return Answer(answer);
       }},
  };
  return commands;
}

}  // namespace penwick
