#pragma once

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace penwick::app {

// How the host creates a window: everything but the page's own behaviour.
struct WindowDefinition {
  QString label;
  QString page;
  QString title;
  QSize size;
  std::optional<QSize> minimum_size;
  bool resizable = true;
  bool centred = false;
  bool framed = true;
  bool always_on_top = false;
  bool visible = true;
  bool focus = true;
  // Escape closes the window, as it closes a dialog.
  bool closes_on_escape = false;
  // The window comes back where it last stood on the same screens.
  bool remembers_place = false;
};

// The splash (unless the person turned it off) and main windows, created at start-up in this order.
std::vector<WindowDefinition> startup_window_definitions(bool with_splash = true);

// The About, settings and skills windows, opened from the menu.
std::optional<WindowDefinition> secondary_window_definition(const QString& label);

}  // namespace penwick::app
