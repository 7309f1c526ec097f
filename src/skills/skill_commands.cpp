#include "skills/skill_commands.h"

#include <filesystem>
#include <memory>

#include "settings/side_panel.h"
#include "skills/skill_check_commands.h"
#include "skills/skill_file.h"
#include "skills/skill_install.h"
#include "skills/skill_list.h"
#include "skills/skill_package_commands.h"
#include "skills/skill_repair.h"
#include "skills/skill_scan.h"
#include "skills/skills_folder.h"

namespace penwick {

Status open_in_editor(Host& host, const std::string& path) {
  host.show_main_window();
  return host.emit("open-file", Json(path));
}

namespace {

// A scan that tells every page how far its walk has come ("skills-scan-progress") while it runs.
Outcome scan_with_progress(const std::string& scope, const std::optional<std::string>& folder,
                           const ScanTiming& timing, CallContext& context) {
  auto progress = std::make_shared<ScanProgress>();
  Outcome outcome = scan_skills_in(scope, folder, timing, progress);
  if (auto* running = std::get_if<LongRunning>(&outcome)) {
    running->progress = [progress, &host = context.host] {
      Json payload = Json::object();
      payload["folders"] = progress->folders.load(std::memory_order_relaxed);
      payload["found"] = progress->found.load(std::memory_order_relaxed);
      (void)host.emit("skills-scan-progress", payload);
    };
  }
  return outcome;
}

}  // namespace

std::vector<CommandDef> skills_commands(ScanTiming timing) {
  std::vector<CommandDef> commands = {
      {"list_skills", {}, [](Args&, CallContext&) -> Outcome { return Answer(to_json(build_skill_list())); }},
      {"forget_skill",
       {{"dir", ArgKind::path}},
       [](Args& args, CallContext&) -> Outcome {
         Result<std::vector<SkillRecord>> list = forget_skill(args.string(0));
         if (!list) return Answer(fail(list.error()));
         return Answer(to_json(*list));
       }},
      {"scan_skills_in",
       {{"scope", ArgKind::string}, {"folder", ArgKind::optional_path}},
       [timing](Args& args, CallContext& context) -> Outcome {
         return scan_with_progress(args.string(0), args.optional_string(1), timing, context);
       }},
      {"install_skill",
       {{"dir", ArgKind::path}, {"name", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome { return null_or_error(install_skill(args.string(0), args.string(1))); }},
      // The page asks while a name is typed, so that it shows the rule install_skill applies.
      {"validate_skill_name",
       {{"name", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome {
         const std::optional<std::string> problem = validate_skill_name(args.string(0));
         return Answer(problem ? Json(*problem) : Json(nullptr));
       },
       Lane::files},
      // The editor page names its document by this label in its title and notices.
      {"document_label",
       {{"path", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome { return Answer(Json(document_label(args.string(0)))); },
       Lane::files},
      {"uninstall_skill",
       {{"name", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome { return null_or_error(uninstall_skill(args.string(0))); }},
      {"fix_skill_name",
       {{"path", ArgKind::path}, {"name", ArgKind::string}},
       [](Args& args, CallContext& context) -> Outcome {
         Result<std::string> written = fix_skill_name(args.string(0), args.string(1));
         if (!written) return Answer(fail(written.error()));
         // An editor that has the file open takes the new name at once, so that no save of its
         // own writes the old one back.
         Json fixed = Json::object();
         fixed["path"] = args.string(0);
         fixed["name"] = args.string(1);
         fixed["contents"] = std::move(*written);
         (void)context.host.emit("skill-name-fixed", fixed);
         return Answer(Json(nullptr));
       }},
      {"open_in_editor",
       {{"path", ArgKind::path}},
       [](Args& args, CallContext& context) -> Outcome {
         const Status opened = open_in_editor(context.host, args.string(0));
         if (opened) show_folder_in_side_panel(context.host);
         return null_or_error(opened);
       }},
      // The editor's own Open: the file in its tab, the side panel left as the person has it.
      {"open_document",
       {{"path", ArgKind::path}},
       [](Args& args, CallContext& context) -> Outcome {
         return null_or_error(open_in_editor(context.host, args.string(0)));
       }},
      {"reveal_skills_folder",
       {},
       [](Args&, CallContext& context) -> Outcome { return null_or_error(reveal_skills_folder(context.host)); }},
  };
  for (CommandDef& command : skill_check_commands()) commands.push_back(std::move(command));
  for (CommandDef& command : skill_package_commands()) commands.push_back(std::move(command));
  return commands;
}

}  // namespace penwick
