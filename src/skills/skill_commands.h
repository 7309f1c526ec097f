#pragma once

#include <string>
#include <vector>

#include "bridge/command.h"
#include "core/host.h"
#include "core/result.h"
#include "skills/skill_scan.h"

namespace penwick {

// Shows the main window and asks the editor page to open the file; the path is not checked here.
Status open_in_editor(Host& host, const std::string& path);

// list_skills, forget_skill, scan_skills_in, install_skill, validate_skill_name (the problem with
// a name, or null), document_label (how a path is named in titles), uninstall_skill, fix_skill_name,
// open_in_editor, open_document, reveal_skills_folder, the skill checks check_skill and check_skills, and making,
// packing and unpacking skills (skill_package_commands); scans
// keep the time and limit that `timing` gives.
std::vector<CommandDef> skills_commands(ScanTiming timing = {});

}  // namespace penwick
