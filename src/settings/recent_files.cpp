/*
 * Keeps the most-recently-opened list in the settings, newest first, and announces each change to
 * the host. Both functions load the settings, change only the recent list, save, and announce.
 */
#include "settings/recent_files.h"

#include <algorithm>

namespace penwick {

Result<Settings> add_recent(Host& host, const std::string& path) {
  Settings settings = load_settings();
  // Removes every copy first, so adding "b" to ["a","b"] gives ["b","a"] with no repeat.
  std::erase(settings.recent, path);
  settings.recent.insert(settings.recent.begin(), path);
  if (settings.recent.size() > kMaxRecentFiles) settings.recent.resize(kMaxRecentFiles);
  if (Status saved = save_settings(settings); !saved) return fail(saved.error());
  if (Status heard = announce_settings(host, settings); !heard) return fail(heard.error());
  return settings;
}

void clear_recent(Host& host) {
  Settings settings = load_settings();
  settings.recent.clear();
  (void)save_settings(settings);
  (void)announce_settings(host, settings);
}

}  // namespace penwick
