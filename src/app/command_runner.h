#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

#include "bridge/command_index.h"

class QThreadPool;

namespace penwick::app {

// Carries out page commands one at a time, in the order they arrive. A long command (a scan)
// works off the UI thread; the calls after it wait until it has answered.
class CommandRunner : public QObject {
  Q_OBJECT

 public:
  using Reply = std::function<void(const Answer&)>;

  CommandRunner(AppContext context, QObject* parent = nullptr);
  ~CommandRunner() override;

  // `caller` is the label of the window whose page made the call.
  void enqueue(QString command, QByteArray args_json, Reply reply, QString caller = {});
  bool busy() const { return m_busy; }

  static constexpr int kProgressMilliseconds = 250;

 Q_SIGNALS:
  void idle();

 private:
  struct Call {
    QString command;
    QByteArray args_json;
    Reply reply;
    QString caller;
  };

  void run_next();

  AppContext m_context;
  std::deque<Call> m_queue;
  bool m_busy = false;
  QThreadPool* m_pool;
};

}  // namespace penwick::app
