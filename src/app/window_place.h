#pragma once

#include <QObject>
#include <QTimer>
#include <string>

class QWidget;

namespace penwick::app {

// Remembers where a window stood (size, place, maximised) for each arrangement of screens, and
// puts it back there when the window is made again. Kept in the view file, beside the theme; a
// place is written a moment after the window stops moving, so that a killed program keeps it too.
class WindowPlace : public QObject {
 public:
  // Puts the window where it last stood on these screens, then follows its moves.
  WindowPlace(QWidget& window, const QString& label);

  void save();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& m_window;
  std::string m_key;
  QTimer m_pause;
};

}  // namespace penwick::app
