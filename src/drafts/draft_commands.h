#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "drafts/draft.h"

namespace penwick {

// What the page reports of a document: its current document (kept in memory for a page that is
// lost, and on disk while it is unsaved; a saved one's file goes away), a document that another
// took the place of (on disk only), or none (the page holds nothing unsaved).
Status keep_draft(DraftStore& store, const std::string& page, std::optional<Draft> draft);

// The commands of the calling page's drafts, kept in `store`:
// keep_draft: the calling page reports a document, as above.
// drop_draft: a draft the person threw away, or one whose document was brought back and saved.
// take_drafts: the calling page's document as it last reported it, how often the page was lost,
// the drafts on disk of this program and of programs that ended (their records without bodies, with
// `body_bytes`), and the files that cannot be read; what the page was planned to open at its start,
// whether it offers the documents set aside, and the drafts planned into pages of their own.
// read_draft_body: the body of a draft on disk that this program holds.
std::vector<CommandDef> draft_commands(DraftStore& store);

}  // namespace penwick
