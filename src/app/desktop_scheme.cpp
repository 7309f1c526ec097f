/*
 * Answers whether the desktop prefers a dark theme by trying sources in turn, with the palette
 * recorded at construction as the last resort. On Windows the registry value decides whenever it
 * is present. Elsewhere, in builds with portal support, the settings portal is read once over the
 * session bus and cached. A SettingChanged signal for the colour scheme clears that cache and
 * emits changed, so callers ask prefers_dark again. After the portal comes GTK_THEME, then the
 * palette.
 */
#include "app/desktop_scheme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <optional>

#if defined(PENWICK_DESKTOP_PORTAL)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace penwick::app {
namespace {

constexpr const char* kAppearance = "org.freedesktop.appearance";

#if defined(PENWICK_DESKTOP_PORTAL)
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";

// Only a bus the session names: asking for one would otherwise start a bus daemon of its own.
bool has_session_bus() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

// 1 prefers dark, 2 prefers light, 0 or no answer says nothing.
std::optional<bool> portal_prefers_dark() {
  if (!has_session_bus()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, "Read");
  call << QString(kAppearance) << QString("color-scheme");
  // Blocks for at most 500 ms; a portal that does not answer in time yields an error reply, and so
  // no preference.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant value = reply.arguments().first();
  // The value comes wrapped in a variant, sometimes twice.
  while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  bool number = false;
  const uint scheme = value.toUInt(&number);
  if (!number || (scheme != 1 && scheme != 2)) return std::nullopt;
  return scheme == 1;
}
#endif

// Unused on Windows, where prefers_dark never reaches it.
[[maybe_unused]] std::optional<bool> gtk_theme_prefers_dark() {
  const QString theme = qEnvironmentVariable("GTK_THEME");
  if (theme.isEmpty()) return std::nullopt;
  // A non-empty GTK_THEME always gives an answer: Adwaita:dark gives dark, while plain Adwaita
  // gives light rather than deferring to the palette.
  return theme.endsWith(":dark", Qt::CaseInsensitive);
}

}  // namespace

// The platform's palette as the program found it, before it draws in a palette of its own.
DesktopScheme::DesktopScheme(QObject* parent)
    : QObject(parent), m_palette_dark(QGuiApplication::palette().color(QPalette::Window).lightness() < 128) {
#if defined(PENWICK_DESKTOP_PORTAL)
  // Without a session bus no change can be announced, and portal_prefers_dark returns no answer as
  // well.
  if (has_session_bus()) {
    QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kPortalSettings, "SettingChanged", this,
                                          SLOT(portal_setting_changed(QString, QString)));
  }
#endif
}

void DesktopScheme::portal_setting_changed(const QString& name_space, const QString& key) {
  if (name_space != kAppearance || key != "color-scheme") return;
  // Clearing the flag makes the next prefers_dark ask the portal afresh; the new value is read
  // lazily, not here.
  m_portal_asked = false;
  Q_EMIT changed();
}

bool DesktopScheme::prefers_dark() {
#if defined(Q_OS_WIN)
  const QSettings personalize(R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)",
                              QSettings::NativeFormat);
  const QVariant light = personalize.value("AppsUseLightTheme");
  // A value of 0 means apps use the dark theme; a missing value falls back to the palette.
  if (light.isValid()) return light.toInt() == 0;
  return m_palette_dark;
#else
#if defined(PENWICK_DESKTOP_PORTAL)
  if (!m_portal_asked) {
    m_portal_dark = portal_prefers_dark();
    m_portal_asked = true;
  }
  // Only a definite portal answer stops here; no answer falls through to GTK_THEME.
  if (m_portal_dark) return *m_portal_dark;
#endif
  if (const std::optional<bool> gtk = gtk_theme_prefers_dark()) return *gtk;
  return m_palette_dark;
#endif
}

}  // namespace penwick::app
