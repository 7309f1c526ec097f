#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace penwick {

// What the engine asks of the window shell. The Qt application implements it; engine tests
// replace it with a recording fake.
class Host {
 public:
  virtual ~Host() = default;

  // Delivers an event to every open page.
  virtual Status emit(std::string_view event, const Json& payload) = 0;

  // Hears that the settings in force changed (their wire form, as get_settings answers them), so
  // that the shell brings up to date what it shows of them.
  virtual Status settings_changed(const Json& settings) = 0;

  // Shows the main window and gives it the input focus, when it is open.
  virtual void show_main_window() = 0;

  // Focuses the window with this label, or creates it when it is not open.
  virtual void open_or_focus_window(std::string_view label) = 0;

  // Delivers an event to the page of the window with this label as soon as that page listens for
  // it: at once when it already does, otherwise when it registers its listener.
  virtual void emit_when_listening(std::string_view label, std::string_view event, const Json& payload) = 0;

  // Watches one file on behalf of the page of the window with this label (none stops watching):
  // whenever the file changes on disk, also by being replaced, that page gets "file-changed" with
  // the path. A host without windows watches nothing.
  virtual void watch_file(std::string_view /*label*/, const std::optional<std::string>& /*path*/) {}

  // Watches folders on behalf of the page of the window with this label, in place of those it
  // watched before (none stops watching): whenever an entry is added to one, removed or renamed,
  // that page gets "folder-changed", once for a burst of changes.
  virtual void watch_folders(std::string_view /*label*/, const std::vector<std::string>& /*folders*/) {}
  // Closes the editor's active tab when the editor's window is the active one, otherwise the active
  // window. A host without windows closes nothing.
  virtual void close_tab() {}

  // Starts a program with these arguments, without a shell and without waiting for it.
  virtual Status start_detached(const std::string& program, const std::vector<std::string>& args) = 0;

  // Whether the desktop asks programs for a dark look; a host without a desktop says light.
  virtual bool desktop_prefers_dark() { return false; }

  // Hears that the theme shown changed, so that the shell draws its own parts (menus, dialogs)
  // to match and brings the menus' marks up to date.
  virtual void theme_changed(bool /*dark*/) {}

  // The font families the system offers, by name; a host without fonts lists none.
  virtual std::vector<std::string> font_families() { return {}; }
};

}  // namespace penwick
