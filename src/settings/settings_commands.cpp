#include "settings/settings_commands.h"

#include "settings/recent_files.h"
#include "settings/settings.h"

namespace penwick {

std::vector<CommandDef> settings_commands() {
  return {
      {"get_settings", {}, [](Args&, CallContext&) -> Outcome { return Answer(settings_to_json(load_settings())); }},
      // The record is stored as it is sent: the menu and the pages see it at their next rebuild or load.
      {"set_settings",
       {record_arg("settings", &settings_from_json)},
       [](Args& args, CallContext&) -> Outcome { return null_or_error(save_settings(args.record<Settings>(0))); }},
      {"add_recent",
       {{"path", ArgKind::path}},
       [](Args& args, CallContext& context) -> Outcome {
         Result<Settings> added = add_recent(context.host, args.string(0));
         if (!added) return Answer(fail(added.error()));
         return Answer(Json(nullptr));
       }},
  };
}

}  // namespace penwick
