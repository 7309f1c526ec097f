#include <windows.h>

#include "platform/folder.h"
#include "platform/path.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide.h"

namespace penwick::platform {

namespace fs = std::filesystem;

struct Folder::State {
  fs::path path;
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool has_data = false;  // `data` holds an entry not handed out yet
  std::string name;       // the last entry's name as UTF-8
};

namespace {

std::unique_ptr<Folder::State> start_listing(fs::path path) {
  auto state = std::make_unique<Folder::State>();
  state->path = std::move(path);
  // Basic information and large fetches: the short names are not needed and the walk reads a lot.
  state->search = ::FindFirstFileExW((state->path / L"*").c_str(), FindExInfoBasic, &state->data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (state->search == INVALID_HANDLE_VALUE) return nullptr;
  state->has_data = true;
  return state;
}

}  // namespace

Folder::Folder(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Folder::~Folder() {
  if (m_state->search != INVALID_HANDLE_VALUE) ::FindClose(m_state->search);
}

std::unique_ptr<Folder> Folder::open(const std::string& path) {
  // The folder to start from may itself be a link or a junction; listing it follows it.
  std::unique_ptr<State> state = start_listing(native_path(path));
  if (!state) return nullptr;
  return std::unique_ptr<Folder>(new Folder(std::move(state)));
}

std::unique_ptr<Folder> Folder::open_child(std::string_view name) const {
  // The listing said what the child is; a link or junction was never handed out as a folder.
  std::unique_ptr<State> state = start_listing(m_state->path / to_wide(name));
  if (!state) return nullptr;
  return std::unique_ptr<Folder>(new Folder(std::move(state)));
}

bool Folder::next(Entry& entry) {
  while (m_state->has_data) {
    const WIN32_FIND_DATAW data = m_state->data;
    m_state->has_data = ::FindNextFileW(m_state->search, &m_state->data) != 0;
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    bool exact = true;
    m_state->name = to_utf8(name, &exact);
    entry.name = m_state->name;
    entry.hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    // Links and junctions are reparse points of their own tags; other reparse points (files kept
    // in the cloud, deduplicated files) are the files and folders they stand for.
    const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link_tag(data.dwReserved0);
    if (link || !exact)
      entry.kind = Kind::other;  // a name that is not text could not be found again by its text
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      entry.kind = Kind::folder;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
      entry.kind = Kind::other;
    else
      entry.kind = Kind::file;
    return true;
  }
  return false;
}

Result<FileRead> Folder::read_file(std::string_view name, std::size_t limit) const {
  return read_regular_file(path_text(m_state->path / to_wide(name)), limit, false);
}

}  // namespace penwick::platform
