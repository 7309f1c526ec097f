/*
 * Keeps each unsaved document as a JSON file named after its draft id, and uses one lock file per
 * running program to tell live drafts from those left by programs that ended. The session is
 * opened lazily by the first write. save, remove, gather and body take m_mutex, and write, adopt
 * and remove_ended_sessions are called only under it. m_held records the ids this program wrote or
 * took over; remove and body act only on those. gather reads every draft file, takes over the ones
 * whose session is no longer held, and reports unreadable ones as problems.
 */
#include "drafts/draft_folder.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "core/json_text.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/session_lock.h"

namespace penwick {
namespace {

constexpr std::string_view kDraftPrefix = "draft-";
constexpr std::string_view kDraftSuffix = ".json";
constexpr std::string_view kSessionPrefix = "session-";
constexpr std::string_view kSessionSuffix = ".lock";

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Sixteen lowercase hex digits from a generator seeded fresh on each call; the result passes
// is_draft_id, which session_alive and adopt require of a session before it goes into a path.
std::string random_session() {
  std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) text += kDigits[random() % 16];
  return text;
}

// The part of a file name between a prefix and a suffix, or "" when it has neither.
std::string_view name_between(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // For example, "draft-ab.json" gives "ab", while "draft-.json" has nothing between and gives "",
  // which callers treat as no match.
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) return {};
  return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
}

}  // namespace

bool is_draft_id(std::string_view id) {
  // Only these characters reach file_of and lock_of, so an id or session read from a file cannot
  // hold a path separator or a dot.
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string draft_file_text(const Draft& draft, std::string_view session, std::int64_t saved_ms) {
  Json file = Json::object();
  file["version"] = kDraftFormatVersion;
  file["session"] = std::string(session);
  file["saved"] = saved_ms;
  file["draft"] = draft_to_json(draft);
  // The replace handler writes invalid UTF-8 in a body as replacement characters instead of
  // throwing, so such a draft is still kept.
  return file.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<DraftFile> read_draft_file_text(std::string_view text) {
  Result<Json> parsed = parse_json_text(text);
  if (!parsed) return fail("it is damaged (" + parsed.error() + ")");
  const Json& file = *parsed;
  if (!file.is_object()) return fail("it is damaged (no draft record)");
  // A missing, non-integer or below-1 version counts as damage; a higher one gets its own message,
  // and the file stays for the newer program.
  const auto version = file.find("version");
  if (version == file.end() || !version->is_number_integer() || version->get<std::int64_t>() < 1)
    return fail("it is damaged (no format version)");
  if (version->get<std::int64_t>() > kDraftFormatVersion)
    return fail("it was written by a newer version of Penwick (format " + std::to_string(version->get<std::int64_t>()) +
                ")");
  const auto session = file.find("session");
  const auto saved = file.find("saved");
  const auto record = file.find("draft");
  if (session == file.end() || !session->is_string() || saved == file.end() || !saved->is_number_integer() ||
      record == file.end())
    return fail("it is damaged (members missing)");
  Result<Draft> draft = draft_from_json(*record);
  if (!draft) return fail("it is damaged (" + draft.error() + ")");
  // An id is required because gather checks the file name against it and body finds the file by
  // it.
  if (draft->id.empty()) return fail("it is damaged (the draft has no id)");
  return DraftFile{{std::move(*draft), saved->get<std::int64_t>()}, session->get<std::string>()};
}

DraftFolder::DraftFolder(std::string path, std::size_t max_bytes) : m_path(std::move(path)), m_max_bytes(max_bytes) {}

DraftFolder::~DraftFolder() = default;

std::string DraftFolder::file_of(std::string_view id) const {
  return platform::join(m_path, std::string(kDraftPrefix) + std::string(id) + std::string(kDraftSuffix));
}

std::string DraftFolder::lock_of(std::string_view session) const {
  return platform::join(m_path, std::string(kSessionPrefix) + std::string(session) + std::string(kSessionSuffix));
}

// This program's session: a lock file that it holds for as long as it runs.
Status DraftFolder::open_session() {
  // Once a lock is held, later writes keep the same session.
  if (m_lock) return ok();
  if (Status folder = platform::create_private_folder(m_path); !folder) return folder;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string session = random_session();
    Result<std::unique_ptr<platform::SessionLock>> lock = platform::SessionLock::create(lock_of(session));
    // An error from create ends the attempts; an empty lock means that name was not obtained, so
    // another random name is tried, up to 8 in all.
    if (!lock) return fail(lock.error());
    if (!*lock) continue;
    m_session = session;
    m_lock = std::move(*lock);
    return ok();
  }
  return fail("no session lock could be made in " + m_path);
}

bool DraftFolder::is_ours(const std::string& session) const {
  // The empty check keeps a file with an empty session from counting as ours before open_session
  // has run.
  return (!m_session.empty() && session == m_session) || m_adopted_sessions.contains(session);
}

bool DraftFolder::session_alive(const std::string& session) const {
  if (is_ours(session)) return true;
  // Session text that cannot name a lock file counts as ended; adopt then refuses it, and gather
  // rewrites the draft as this session's.
  if (!is_draft_id(session)) return false;
  return platform::is_lock_held(lock_of(session));
}

Status DraftFolder::write(const Draft& draft, std::int64_t saved_ms) {
  if (!is_draft_id(draft.id)) return fail("a draft needs an id of letters, digits, - or _");
  if (Status session = open_session(); !session) return session;
  const std::string text = draft_file_text(draft, m_session, saved_ms);
  // The limit covers the whole file text, record and escapes included, matching the limit gather
  // and body read with.
  if (text.size() > m_max_bytes)
    return fail("the document is too large to keep as a draft (" + platform::size_text(text.size()) +
                "; drafts of up to " + platform::size_text(m_max_bytes) + " are kept)");
  Status written =
      platform::replace_file_atomically(file_of(draft.id), text, {.follow_links = false, .owner_only = true});
  // The id becomes held only once its file is written, so after a failed first save, remove and
  // body still refuse it.
  if (written) m_held.insert(draft.id);
  return written;
}

Status DraftFolder::save(const Draft& draft) {
  const std::lock_guard lock(m_mutex);
  // The save time is taken now; gather's rewrite of a taken-over draft passes the draft's old time
  // instead, which keeps its place in the newest-first order.
  return write(draft, now_ms());
}

Status DraftFolder::remove(const std::string& id) {
  const std::lock_guard lock(m_mutex);
  // An id not held succeeds doing nothing, leaving other programs' drafts alone; if removal fails
  // the id stays held and can be tried again.
  if (!is_draft_id(id) || !m_held.contains(id)) return ok();
  if (Status removed = platform::remove_file(file_of(id)); !removed) return removed;
  m_held.erase(id);
  return ok();
}

// Holding an ended session's lock takes over all its drafts at once, with no file written again.
DraftFolder::Adoption DraftFolder::adopt(const std::string& session) {
  if (!is_draft_id(session)) return Adoption::refused;
  const std::string lock = lock_of(session);
  // The lock file is removed if unheld, then created afresh; an empty result means another program
  // got it first.
  platform::remove_lock_if_unheld(lock);
  Result<std::unique_ptr<platform::SessionLock>> held = platform::SessionLock::create(lock);
  if (!held) return Adoption::refused;
  if (!*held) return Adoption::another_took_it;
  // The lock is kept in m_adopted from now on, and the session counts as ours in is_ours.
  m_adopted.push_back(std::move(*held));
  m_adopted_sessions.insert(session);
  return Adoption::taken;
}

// Lock files of sessions that ended; their drafts, if any are left, belong to whoever gathers them.
void DraftFolder::remove_ended_sessions() {
  const Result<std::vector<std::string>> names = platform::folder_names(m_path);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::string session(name_between(name, kSessionPrefix, kSessionSuffix));
    if (session.empty() || session == m_session) continue;
    platform::remove_lock_if_unheld(platform::join(m_path, name));
  }
}

GatheredDrafts DraftFolder::gather() {
  const std::lock_guard lock(m_mutex);
  GatheredDrafts gathered;
  Result<std::vector<std::string>> listed = platform::folder_names(m_path);
  if (!listed) {
    // An unlistable folder is one problem under the folder's own path, with no drafts.
    gathered.problems.push_back({m_path, listed.error()});
    return gathered;
  }
  std::vector<std::string> names;
  for (std::string& name : *listed)
    if (!name_between(name, kDraftPrefix, kDraftSuffix).empty()) names.push_back(std::move(name));
  // Sorting by name fixes the order, which the stable_sort below keeps for drafts with equal save
  // times.
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    const std::string path = platform::join(m_path, name);
    // Reading is bounded by the same limit write enforces, so an oversized file becomes a problem
    // instead of a large read.
    Result<platform::FileRead> text = platform::read_regular_file(path, m_max_bytes);
    if (!text) {
      gathered.problems.push_back({path, text.error()});
      continue;
    }
    Result<DraftFile> file = read_draft_file_text(text->bytes);
    if (!file) {
      gathered.problems.push_back({path, file.error()});
      continue;
    }
    // A file renamed by hand keeps its record's id, which names where it is written from now on.
    if (name != std::string(kDraftPrefix) + file->stored.draft.id + std::string(kDraftSuffix)) {
      gathered.problems.push_back({path, "its name does not match the draft it holds"});
      continue;
    }
    // A live foreign session's draft is skipped entirely: neither listed nor held, so remove and
    // body refuse it.
    if (!is_ours(file->session)) {
      if (session_alive(file->session)) continue;  // another running program's
      const Adoption adoption = adopt(file->session);
      // Another gathering program holds that session now, so its drafts are its own.
      if (adoption == Adoption::another_took_it) continue;
      // A session whose lock cannot be made is taken over by writing the draft again as this
      // session's; where the folder refuses that too, it is given back all the same.
      if (adoption == Adoption::refused) (void)write(file->stored.draft, file->stored.saved_ms);
    }
    // Held from here on, whether the draft was ours, adopted or rewritten, even if the rewrite
    // failed.
    m_held.insert(file->stored.draft.id);
    gathered.drafts.push_back(std::move(file->stored));
  }
  // Stale lock files are cleared only after their drafts were taken over above.
  remove_ended_sessions();
  // Newest first: drafts saved at 300, 100 and 200 come out as 300, 200, 100.
  std::stable_sort(gathered.drafts.begin(), gathered.drafts.end(),
                   [](const StoredDraft& a, const StoredDraft& b) { return a.saved_ms > b.saved_ms; });
  return gathered;
}

Result<std::string> DraftFolder::body(const std::string& id) {
  const std::lock_guard lock(m_mutex);
  // Only held ids are read, so gather must have taken a draft over before its body can be asked
  // for; the file is read again and its record id checked against the one requested.
  if (!is_draft_id(id) || !m_held.contains(id)) return fail("there is no such draft");
  Result<platform::FileRead> text = platform::read_regular_file(file_of(id), m_max_bytes);
  if (!text) return fail(text.error());
  Result<DraftFile> file = read_draft_file_text(text->bytes);
  if (!file) return fail(file.error());
  if (file->stored.draft.id != id) return fail("its name does not match the draft it holds");
  return std::move(file->stored.draft.body);
}

}  // namespace penwick
