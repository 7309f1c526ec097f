#include "test_support.h"

#include <fstream>
#include <random>
#include <sstream>

namespace penwick::testing {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("penwick-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      m_path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write permission first, so that a test that locked a folder still cleans up.
  for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(m_path, ignored);
}

fs::path TempDir::write(const fs::path& relative, std::string_view bytes) const {
  const fs::path target = m_path / relative;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return target;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
  if (const char* old = std::getenv(m_name.c_str())) m_old = old;
  if (value)
    ::setenv(m_name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}

EnvGuard::~EnvGuard() {
  if (m_old)
    ::setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}

IsolatedHome::IsolatedHome()
    : m_home("HOME", m_dir.path().string()), m_config("XDG_CONFIG_HOME", (m_dir.path() / ".config").string()) {}

Status FakeHost::emit(std::string_view event, const Json& payload) {
  if (emit_failure) return fail(*emit_failure);
  events.push_back({std::string(event), payload});
  return ok();
}

Status FakeHost::install_menu(const MenuBar& bar) {
  if (menu_failure) return fail(*menu_failure);
  menus.push_back(bar);
  return ok();
}

Status FakeHost::start_detached(const std::string& program, const std::vector<std::string>& args) {
  if (start_failure) return fail(*start_failure);
  started.push_back({program, args});
  return ok();
}

}  // namespace penwick::testing
