#pragma once

#include <QObject>
#include <optional>

namespace penwick::app {

// The desktop's light or dark preference, for the theme that follows the system. Qt 6.4 has no
// colour scheme of its own to ask, so it is read where each desktop keeps it.
class DesktopScheme : public QObject {
  Q_OBJECT

 public:
  // Starts listening for changes where the desktop announces them.
  explicit DesktopScheme(QObject* parent = nullptr);

  // On Linux: the settings portal's org.freedesktop.appearance color-scheme when a session bus
  // answers, else a GTK_THEME ending in ":dark", else the palette's window lightness. On Windows:
  // the AppsUseLightTheme value. The portal is asked once, and again after it announces a change.
  bool prefers_dark();

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void portal_setting_changed(const QString& name_space, const QString& key);

 private:
  bool m_palette_dark;
  bool m_portal_asked = false;
  std::optional<bool> m_portal_dark;  // the portal's answer, when it gave one
};

}  // namespace penwick::app
