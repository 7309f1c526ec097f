#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/command_index.h"

class QThreadPool;

namespace penwick::app {

// Carries out page commands one at a time, in the order they arrive, keeping the UI thread free:
// file commands run off the UI thread, and so do the decoding of large arguments and the encoding
// of large answers; only commands that reach the settings, the windows or the menu run on it. A scan
// walks off the UI thread too: the calls after it wait until it has answered, except file
// commands, which go on meanwhile (in their own arrival order). When the event loop ends, every
// call already received is carried out before the program exits, so no save asked for is lost.
class CommandRunner : public QObject {
  Q_OBJECT

 public:
  // Receives the answer envelope {"ok":true,"value":…} or {"ok":false,"error":"…"}.
  using Reply = std::function<void(const QString& envelope)>;

  explicit CommandRunner(AppContext context, QObject* parent = nullptr);
  // With another command index, for tests.
  CommandRunner(AppContext context, const std::vector<CommandDef>& index, QObject* parent = nullptr);
  ~CommandRunner() override;

  // `caller` is the label of the window whose page made the call.
  void enqueue(QString command, QString args_json, Reply reply, QString caller = {});
  bool busy() const { return m_current != nullptr || m_walking != nullptr || !m_queue.empty(); }

  // Carries out, on this thread and without answering, every call received and not yet done.
  // Runs when the event loop has ended; a scan still walking is not waited for, and no scan starts.
  void finish_before_exit();

  static constexpr int kProgressMilliseconds = 250;

 Q_SIGNALS:
  void idle();

 private:
  struct Call;
  using CallPtr = std::shared_ptr<Call>;

  void dispatch();
  void start_next();
  void prepare(CallPtr call);
  void after_preparing(CallPtr call);
  void answer(CallPtr call, Answer answer);
  void deliver(CallPtr call);
  void walk(CallPtr call);
  void finish_walk();

  AppContext m_context;
  const std::vector<CommandDef>& m_index;
  std::deque<CallPtr> m_queue;
  CallPtr m_current;  // the call being carried out
  CallPtr m_walking;  // a scan whose walk runs; only file commands pass it
  bool m_walk_done = false;
  bool m_exiting = false;
  bool m_dispatching = false;
  bool m_dispatch_again = false;
  QThreadPool* m_jobs;   // argument decoding, file commands, answer encoding: one at a time
  QThreadPool* m_walks;  // a scan's walk
};

}  // namespace penwick::app
