#include "drafts/draft_commands.h"

#include "drafts/draft_folder.h"

namespace penwick {
namespace {

constexpr const char* kNoDraftStore = "Unsaved documents are not kept by this host.";

Json gathered_to_json(const GatheredDrafts& gathered) {
  Json drafts = Json::array();
  for (const StoredDraft& stored : gathered.drafts) {
    Json record = draft_to_json(stored.draft);
    record["saved"] = stored.saved_ms;
    drafts.push_back(std::move(record));
  }
  Json problems = Json::array();
  for (const DraftProblem& problem : gathered.problems)
    problems.push_back(Json{{"file", problem.file}, {"reason", problem.reason}});
  return Json{{"drafts", std::move(drafts)}, {"problems", std::move(problems)}};
}

}  // namespace

Status keep_draft(DraftStore& store, const std::string& page, std::optional<Draft> draft) {
  if (!draft) {
    store.keep(page, std::nullopt);
    return ok();
  }
  if (!draft->replaced) store.keep(page, *draft);
  DraftFolder* folder = store.folder();
  if (folder == nullptr || draft->id.empty()) return ok();
  if (draft->dirty) return folder->save(*draft);
  return folder->remove(draft->id);
}

std::vector<CommandDef> draft_commands() {
  return {
      // A large document's body may come apart from its record, as `body`, which then stands for
      // the record's own.
      {"keep_draft",
       {{"draft", ArgKind::optional_draft}, {"body", ArgKind::optional_string}},
       [](Args& args, AppContext& context) -> Outcome {
         if (context.drafts == nullptr) return Answer(fail(kNoDraftStore));
         std::optional<Draft>& draft = args.optional_draft(0);
         if (std::optional<std::string>& body = args.optional_string(1); draft && body) draft->body = std::move(*body);
         return null_or_error(keep_draft(*context.drafts, context.caller, std::move(draft)));
       },
       Lane::files},
      {"drop_draft",
       {{"id", ArgKind::string}},
       [](Args& args, AppContext& context) -> Outcome {
         if (context.drafts == nullptr) return Answer(fail(kNoDraftStore));
         DraftFolder* folder = context.drafts->folder();
         return null_or_error(folder ? folder->remove(args.string(0)) : ok());
       },
       Lane::files},
      {"take_drafts",
       {},
       [](Args&, AppContext& context) -> Outcome {
         if (context.drafts == nullptr) return Answer(fail(kNoDraftStore));
         const std::optional<Draft> draft = context.drafts->latest(context.caller);
         DraftFolder* folder = context.drafts->folder();
         Json answer = folder ? gathered_to_json(folder->gather()) : gathered_to_json({});
         answer["current"] = draft ? draft_to_json(*draft) : Json(nullptr);
         answer["times_lost"] = context.drafts->times_lost(context.caller);
         answer["folder"] = folder ? Json(folder->path()) : Json(nullptr);
         return Answer(std::move(answer));
       },
       Lane::files},
  };
}

}  // namespace penwick
