#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "drafts/draft.h"
#include "platform/read_limit.h"
#include "platform/session_lock.h"

namespace penwick {

// The draft files this build writes; a file of a higher version is left alone.
inline constexpr int kDraftFormatVersion = 1;

// The largest draft file kept, and read back: twice the largest document that opens, room for the
// record around its body and the escapes in it. A larger draft is refused when it is written,
// never kept to be unreadable later.
inline constexpr std::size_t kMaxDraftBytes = 2 * platform::kMaxReadBytes;

// Whether the text can name a draft and its file: 1 to 64 ASCII letters, digits, "-" and "_".
bool is_draft_id(std::string_view id);

struct StoredDraft {
  Draft draft;
  std::int64_t saved_ms = 0;  // when it was written, in milliseconds since 1970
};

// A draft file that stays where it is because it cannot be brought back.
struct DraftProblem {
  std::string file;
  std::string reason;
};

struct GatheredDrafts {
  std::vector<StoredDraft> drafts;  // newest first
  std::vector<DraftProblem> problems;
};

// The text of a draft file: {"version":1,"session":…,"saved":…,"draft":{…}}.
std::string draft_file_text(const Draft& draft, std::string_view session, std::int64_t saved_ms);

struct DraftFile {
  StoredDraft stored;
  std::string session;
};

// Reads a draft file's text; a damaged file, one of a newer version or one whose draft record is
// incomplete is an error that says so.
Result<DraftFile> read_draft_file_text(std::string_view text);

// The drafts of unsaved documents in the program's state folder, one file each ("draft-<id>.json",
// mode 0600, in a folder of mode 0700), written atomically. Every running program holds a lock of
// its own session; a draft whose session nobody holds any more belongs to a program that ended
// (a crash, a kill, a close with unsaved changes) and is taken over by the next one that gathers.
class DraftFolder {
 public:
  explicit DraftFolder(std::string path, std::size_t max_bytes = kMaxDraftBytes);
  ~DraftFolder();
  DraftFolder(const DraftFolder&) = delete;
  DraftFolder& operator=(const DraftFolder&) = delete;

  const std::string& path() const { return m_path; }

  // Writes the draft's file (the draft needs an id), creating the folder when it is missing. A file
  // larger than the folder reads back is refused and the draft's earlier file stays.
  Status save(const Draft& draft);

  // Removes a draft that this program wrote or took over; any other file is left alone.
  Status remove(const std::string& id);

  // The drafts that this program holds, and those of programs that ended, now held by this one.
  // Files that cannot be read are reported and left where they are.
  GatheredDrafts gather();

  // The body of a draft that this program holds, read from its file again.
  Result<std::string> body(const std::string& id);

 private:
  std::string file_of(std::string_view id) const;
  std::string lock_of(std::string_view session) const;
  Status open_session();
  bool session_alive(const std::string& session) const;
  bool is_ours(const std::string& session) const;
  enum class Adoption { taken, another_took_it, refused };
  Adoption adopt(const std::string& session);
  Status write(const Draft& draft, std::int64_t saved_ms);
  void remove_ended_sessions();

  std::mutex m_mutex;
  std::string m_path;
  std::size_t m_max_bytes;
  std::string m_session;
  std::unique_ptr<platform::SessionLock> m_lock;
  // Sessions of programs that ended, whose locks this program holds now in their place.
  std::vector<std::unique_ptr<platform::SessionLock>> m_adopted;
  std::set<std::string> m_adopted_sessions;
  std::set<std::string> m_held;
};

}  // namespace penwick
