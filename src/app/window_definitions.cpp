/*
 * Builds the fixed window definitions the host turns into windows: the start-up pair and the three
 * menu windows picked by label. Any field a definition leaves unset keeps the struct's default:
 * resizable, framed, visible and focused.
 */
#include "app/window_definitions.h"

namespace penwick::app {

std::vector<WindowDefinition> startup_window_definitions(bool with_splash) {
  WindowDefinition splash;
  splash.label = "splashscreen";
  splash.page = "splashscreen.html";
  splash.title = "Penwick";  // shown only in the task bar
  splash.size = QSize(440, 320);
  splash.resizable = false;
  splash.centred = true;
  splash.framed = false;
  splash.always_on_top = true;

  WindowDefinition main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Penwick";
  main.size = QSize(1100, 760);
  main.minimum_size = QSize(640, 420);
  main.visible = false;
  main.remembers_place = true;
  // Without the splash only the main window is returned; with it, the splash comes first, so it is
  // created before the main window.
  if (!with_splash) return {main};
  return {splash, main};
}

std::optional<WindowDefinition> secondary_window_definition(const QString& label) {
  WindowDefinition window;
  window.label = label;
  if (label == "about") {
    window.page = "about.html";
    window.title = "About Penwick";
    window.size = QSize(380, 480);
    window.resizable = false;
    window.closes_on_escape = true;
  } else if (label == "settings") {
    window.page = "settings.html";
    window.title = "Penwick Settings";
    window.size = QSize(720, 560);
    window.minimum_size = QSize(560, 420);
    window.closes_on_escape = true;
  } else if (label == "skills") {
    window.page = "skills.html";
    window.title = "Organize Claude Skills";
    window.size = QSize(880, 640);
    window.minimum_size = QSize(680, 460);
  } else {
    // Any other label, the empty one included, yields no definition.
    return std::nullopt;
  }
  return window;
}

}  // namespace penwick::app
