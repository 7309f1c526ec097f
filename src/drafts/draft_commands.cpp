#include "drafts/draft_commands.h"

#include "drafts/draft.h"

namespace penwick {
namespace {

constexpr const char* kNoDraftStore = "Unsaved documents are not kept by this host.";

}  // namespace

std::vector<CommandDef> draft_commands() {
  return {
      {"keep_draft",
       {{"draft", ArgKind::optional_draft}},
       [](Args& args, AppContext& context) -> Outcome {
         if (context.drafts == nullptr) return Answer(fail(kNoDraftStore));
         context.drafts->keep(context.caller, std::move(args.optional_draft(0)));
         return Answer(Json(nullptr));
       }},
      {"take_draft",
       {},
       [](Args&, AppContext& context) -> Outcome {
         if (context.drafts == nullptr) return Answer(fail(kNoDraftStore));
         const std::optional<Draft> draft = context.drafts->latest(context.caller);
         Json answer = Json::object();
         answer["draft"] = draft ? draft_to_json(*draft) : Json(nullptr);
         answer["times_lost"] = context.drafts->times_lost(context.caller);
         return Answer(std::move(answer));
       }},
  };
}

}  // namespace penwick
