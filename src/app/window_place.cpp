#include "app/window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include "settings/view_file.h"

namespace penwick::app {
namespace {

constexpr int kSavePauseMilliseconds = 500;

// The screens as they are arranged now: a window is put back only where the same screens stand.
QString screens_key() {
  QStringList screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->geometry();
    screens << QStringLiteral("%1 %2x%3+%4+%5")
                   .arg(screen->name())
                   .arg(area.width())
                   .arg(area.height())
                   .arg(area.x())
                   .arg(area.y());
  }
  return screens.join(", ");
}

}  // namespace

WindowPlace::WindowPlace(QWidget& window, const QString& label)
    : QObject(&window), m_window(window), m_key(("window " + label + " on " + screens_key()).toStdString()) {
  m_pause.setSingleShot(true);
  m_pause.setInterval(kSavePauseMilliseconds);
  connect(&m_pause, &QTimer::timeout, this, &WindowPlace::save);
  if (const std::optional<std::string> kept = load_view_member(m_key)) {
    (void)m_window.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*kept)));
  }
  m_window.installEventFilter(this);
}

void WindowPlace::save() {
  m_pause.stop();
  if (!m_window.isVisible()) return;
  // A place that cannot be kept costs nothing but the place: the window opens at its default next time.
  (void)save_view_member(m_key, m_window.saveGeometry().toBase64().toStdString());
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_window) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        if (m_window.isVisible()) m_pause.start();
        break;
      case QEvent::Close:
        save();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace penwick::app
