#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/command_call.h"

class QThreadPool;

namespace penwick::app {

// Carries out page commands one at a time, in the order they arrive, keeping the UI thread free:
// commands of the files lane run off the UI thread, and so do the decoding of large arguments and
// the encoding of large answers; only commands that reach the host or the settings run on it. A
// command's long-running work (a scan's walk, the check of every listed skill) runs off the UI
// thread too: the calls after it wait until it has answered, except those of the files lane,
// which go on meanwhile (in their own arrival order). When the event loop ends, every call already
// received is carried out before the program exits, so no save asked for is lost.
class CommandRunner : public QObject {
  Q_OBJECT

 public:
  // Receives the answer envelope {"ok":true,"value":…} or {"ok":false,"error":"…"}, or
  // {"ok":true,"transfer":"<token>"} for a large text that waits to be fetched.
  using Reply = std::function<void(const QString& envelope)>;
  // Keeps a large text answer for the page and answers the token that fetches it; runs off the UI thread.
  using HoldText = std::function<std::string(std::string&& text)>;
  // Hands over the file that holds an argument sent beside the call's JSON, or why it did not come.
  using Carried = std::function<void(Result<std::string> file)>;

  // Runs the commands of the list, which must outlive the runner, against the host.
  CommandRunner(Host& host, const CommandList& commands, QObject* parent = nullptr);
  ~CommandRunner() override;

  // `caller` is the label of the window whose page made the call.
  void enqueue(QString command, QString args_json, Reply reply, QString caller = {}, HoldText hold = {});
  // As enqueue, for a call whose argument `key` comes as bytes in a file: the call takes its place
  // in the order at once, and runs once the answered function has handed the file over (which it
  // then removes).
  Carried enqueue_carried(QString command, QString args_json, QString key, Reply reply, QString caller = {});
  // An answer that needs no command, encoded off the UI thread and handed to `reply` on it.
  void reply_later(Answer answer, Reply reply);
  bool busy() const { return m_current != nullptr || m_long_running != nullptr || !m_queue.empty(); }
  const CommandList& commands() const { return m_commands; }

  // Carries out, on this thread and without answering, every call received and not yet done.
  // Runs when the event loop has ended; long-running work still under way is not waited for, and
  // none starts.
  void finish_before_exit();

  static constexpr int kProgressMilliseconds = 250;

 Q_SIGNALS:
  void idle();

 private:
  struct Call;
  using CallPtr = std::shared_ptr<Call>;

  CallPtr make_call(QString command, QString args_json, Reply reply, QString caller);
  void dispatch();
  // The call's arguments, with any carried one; safe on the job thread.
  Result<PreparedCall> decode(Call& call) const;
  void start_next();
  void prepare(CallPtr call);
  void after_preparing(CallPtr call);
  void answer(CallPtr call, Answer answer);
  void carried_arrived(CallPtr call, Result<std::string> file);
  void deliver(CallPtr call);
  void start_long_running(CallPtr call);
  void finish_long_running();
  CallContext context_of(const Call& call) const;

  Host& m_host;
  const CommandList& m_commands;
  std::deque<CallPtr> m_queue;
  CallPtr m_current;       // the call being carried out
  CallPtr m_long_running;  // a call whose long-running work runs; only the files lane passes it
  bool m_long_running_done = false;
  bool m_exiting = false;
  bool m_dispatching = false;
  bool m_dispatch_again = false;
  QThreadPool* m_jobs;       // argument decoding, the files lane, answer encoding: one at a time
  QThreadPool* m_long_work;  // a command's long-running work
};

}  // namespace penwick::app
