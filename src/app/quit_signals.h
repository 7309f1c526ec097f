#pragma once

#include <QObject>
#include <functional>

namespace penwick::app {

// Ends the program the way Quit does when the system asks it to end (SIGTERM, SIGINT, SIGHUP), so
// that unsaved work is kept as a draft and the program's temporary folders go. A second such
// signal ends it at once. Nothing happens on systems without these signals.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
  ~QuitSignals() override;

 private:
  std::function<void()> m_quit;
};

}  // namespace penwick::app
