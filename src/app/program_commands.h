#pragma once

#include "bridge/command_call.h"
#include "drafts/draft.h"
#include "files/own_files.h"
#include "files/pending_file.h"
#include "skills/skill_scan.h"

// The one list of every command the pages may invoke. Plain C++, without Qt: the engine's tests
// and benchmarks call the commands through it as the program does.
namespace penwick {

// What the program gives the areas that keep something between calls.
struct ProgramServices {
  PendingFile& pending;
  DraftStore& drafts;
  OwnFiles& own_files;
  OwnFiles& remote_grants;  // the documents whose remote pictures the host fetches for a page
  ScanTiming scan_timing = {};  // tests shorten the scans' time limit
};

// Each area's commands, built from the services it needs.
CommandList program_commands(const ProgramServices& services);

}  // namespace penwick
