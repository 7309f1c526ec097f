/*
 * Turns the page's draft reports and requests into commands over a DraftStore and the DraftFolder
 * it may have. keep_draft sends each report to memory, to disk or to both. The other commands
 * remove a draft's file, read one draft's body back, or answer a start with everything gathered. A
 * store without a folder still answers, with an empty draft list and a null folder.
 */
#include "drafts/draft_commands.h"

#include "drafts/draft_folder.h"

namespace penwick {
namespace {

// The draft a page reports: a record, or null for none.
Result<std::optional<Draft>> reported_draft(const Json& value) {
  // A JSON null is a valid report that the page holds nothing unsaved, not an error; only a
  // non-null value that draft_from_json rejects fails the argument.
  if (value.is_null()) return std::optional<Draft>();
  Result<Draft> draft = draft_from_json(value);
  if (!draft) return fail(draft.error());
  return std::optional<Draft>(std::move(*draft));
}

Json gathered_to_json(const GatheredDrafts& gathered) {
  Json drafts = Json::array();
  for (const StoredDraft& stored : gathered.drafts) {
    // Listed without its body, which the page reads when it brings the draft back.
    Json record = draft_to_json(stored.draft);
    record.erase("body");
    // body_bytes counts the bytes of the body string, so the page can show a size without
    // receiving the text.
    record["body_bytes"] = stored.draft.body.size();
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
    // No draft clears the page's kept document; files on disk stay, since there is no id to
    // remove.
    store.keep(page, std::nullopt);
    return ok();
  }
  // A replaced document goes to disk only, so the page's kept document stays what it last
  // reported.
  if (!draft->replaced) store.keep(page, *draft);
  DraftFolder* folder = store.folder();
  // Without a folder or an id there is no file to touch, and the report still succeeds.
  if (folder == nullptr || draft->id.empty()) return ok();
  if (draft->dirty) return folder->save(*draft);
  // A clean draft was saved, so its file goes away; remove does nothing for an id this program
  // does not hold.
  return folder->remove(draft->id);
}

std::vector<CommandDef> draft_commands(DraftStore& store) {
  return {
      // A large document's body may come apart from its record, as `body`, which then stands for
      // the record's own.
      {"keep_draft",
       {record_arg("draft", &reported_draft), {"body", ArgKind::optional_string, true}},
       [&store](Args& args, CallContext& context) -> Outcome {
         std::optional<Draft>& draft = args.record<std::optional<Draft>>(0);
         // The separate body replaces the record's only when both are present; a body sent with a
         // null draft is dropped.
         if (std::optional<std::string>& body = args.optional_string(1); draft && body) draft->body = std::move(*body);
         return null_or_error(keep_draft(store, context.caller, std::move(draft)));
       },
       Lane::files},
      {"drop_draft",
       {{"id", ArgKind::string}},
       [&store](Args& args, CallContext&) -> Outcome {
         DraftFolder* folder = store.folder();
         return null_or_error(folder ? folder->remove(args.string(0)) : ok());
       },
       Lane::files},
      {"read_draft_body",
       {{"id", ArgKind::string}},
       [&store](Args& args, CallContext&) -> Outcome {
         DraftFolder* folder = store.folder();
         if (folder == nullptr) return Answer(fail("there is no such draft"));
         Result<std::string> body = folder->body(args.string(0));
         if (!body) return Answer(fail(body.error()));
         return Answer(Json(std::move(*body)));
       },
       Lane::files},
      {"take_drafts",
       {},
       [&store](Args&, CallContext& context) -> Outcome {
         const std::optional<Draft> draft = store.latest(context.caller);
         DraftFolder* folder = store.folder();
         // gather() runs on every call, so asking for the drafts also takes over those of programs
         // that ended.
         Json answer = folder ? gathered_to_json(folder->gather()) : gathered_to_json({});
         answer["current"] = draft ? draft_to_json(*draft) : Json(nullptr);
         answer["times_lost"] = store.times_lost(context.caller);
         answer["folder"] = folder ? Json(folder->path()) : Json(nullptr);
         answer["start"] = store.take_start(context.caller).value_or(Json(nullptr));
         answer["offer"] = store.offers_set_aside(context.caller);
         answer["planned"] = store.planned_drafts();
         return Answer(std::move(answer));
       },
       Lane::files},
  };
}

}  // namespace penwick
