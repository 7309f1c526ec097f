#include "app/command_runner.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include "app/page_transfers.h"

namespace penwick::app {

struct CommandRunner::Call {
  QString command;
  QString args_json;
  Reply reply;
  QString caller;
  Lane lane = Lane::ui;
  HoldText hold;
  std::optional<std::string> carried_key;
  std::optional<Result<std::string>> carried_file;  // once it has come, or failed to
  std::optional<PreparedCall> prepared;             // a UI-thread call, decoded and not yet run
  std::optional<QString> envelope;                  // the encoded answer, once there is one
  std::shared_ptr<LongRunning> long_running;
  std::optional<std::string> work_failure;
};

namespace {

std::string unfinished(const std::exception& error) {
  return std::string("The command could not finish: ") + error.what();
}

// No failure inside a command may end the program or leave a call unanswered.
template <class Work>
Answer guarded(Work&& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return fail(unfinished(error));
  }
}

// Texts and lists up to these sizes are decoded or encoded in well under a millisecond.
constexpr qsizetype kSmallText = 64 * 1024;
constexpr std::size_t kSmallList = 256;

bool is_large(const Answer& answer) {
  if (!answer) return answer.error().size() > static_cast<std::size_t>(kSmallText);
  const Json& value = answer.value();
  if (value.is_string()) return value.get_ref<const std::string&>().size() > static_cast<std::size_t>(kSmallText);
  return (value.is_array() || value.is_object()) && value.size() > kSmallList;
}

QString encoded(const Answer& answer) {
  try {
    return QString::fromStdString(answer_envelope(answer));
  } catch (const std::exception& error) {
    return QString::fromStdString(answer_envelope(fail(std::string("The answer could not be sent: ") + error.what())));
  }
}

// A large text that the page can fetch by itself waits for it; anything else travels in the envelope.
QString encoded(Answer&& answer, const CommandRunner::HoldText& hold) {
  if (!hold || !answer || !answer.value().is_string() ||
      answer.value().get_ref<const std::string&>().size() <= static_cast<std::size_t>(kSmallText))
    return encoded(answer);
  Json envelope = Json::object();
  envelope["ok"] = true;
  envelope["transfer"] = hold(std::move(answer.value().get_ref<std::string&>()));
  return QString::fromStdString(envelope.dump());
}

}  // namespace

CommandRunner::CommandRunner(Host& host, const CommandList& commands, QObject* parent)
    : QObject(parent), m_host(host), m_commands(commands), m_jobs(new QThreadPool(this)), m_long_work(new QThreadPool) {
  m_jobs->setMaxThreadCount(1);
  m_jobs->setExpiryTimeout(-1);
  m_long_work->setMaxThreadCount(1);
  if (QCoreApplication* application = QCoreApplication::instance())
    connect(application, &QCoreApplication::aboutToQuit, this, &CommandRunner::finish_before_exit);
}

// A write in progress is waited for; the pool of long-running work is left behind on purpose:
// quitting must not wait for a scan that is still walking.
CommandRunner::~CommandRunner() { m_jobs->waitForDone(); }

CommandRunner::CallPtr CommandRunner::make_call(QString command, QString args_json, Reply reply, QString caller) {
  auto call = std::make_shared<Call>();
  const CommandDef* found = find_command(m_commands, command.toStdString());
  call->lane = found ? found->lane : Lane::ui;
  call->command = std::move(command);
  call->args_json = std::move(args_json);
  call->reply = std::move(reply);
  call->caller = std::move(caller);
  return call;
}

void CommandRunner::enqueue(QString command, QString args_json, Reply reply, QString caller, HoldText hold) {
  CallPtr call = make_call(std::move(command), std::move(args_json), std::move(reply), std::move(caller));
  call->hold = std::move(hold);
  m_queue.push_back(std::move(call));
  dispatch();
}

CommandRunner::Carried CommandRunner::enqueue_carried(QString command, QString args_json, QString key, Reply reply,
                                                      QString caller) {
  CallPtr call = make_call(std::move(command), std::move(args_json), std::move(reply), std::move(caller));
  call->carried_key = key.toStdString();
  m_queue.push_back(call);
  dispatch();
  QPointer<CommandRunner> self(this);
  return [self, call](Result<std::string> file) {
    if (self) self->carried_arrived(call, std::move(file));
  };
}

void CommandRunner::reply_later(Answer answer, Reply reply) {
  m_jobs->start([this, answer = std::move(answer), reply = std::move(reply)] {
    QMetaObject::invokeMethod(
        this, [reply, envelope = encoded(answer)] { reply(envelope); }, Qt::QueuedConnection);
  });
}

void CommandRunner::carried_arrived(CallPtr call, Result<std::string> file) {
  call->carried_file = std::move(file);
  if (m_current == call && !m_exiting) prepare(call);
}

// One call at a time; a call carried out at once asks for the next from inside, which the loop
// takes up instead of going deeper.
void CommandRunner::dispatch() {
  if (m_dispatching) {
    m_dispatch_again = true;
    return;
  }
  m_dispatching = true;
  do {
    m_dispatch_again = false;
    start_next();
  } while (m_dispatch_again);
  m_dispatching = false;
}

CallContext CommandRunner::context_of(const Call& call) const { return {m_host, call.caller.toStdString()}; }

void CommandRunner::start_next() {
  if (m_exiting || m_current) return;
  if (m_long_running && m_long_running_done) {
    finish_long_running();
    return;
  }
  auto next = m_queue.begin();
  if (m_long_running)
    next = std::find_if(m_queue.begin(), m_queue.end(), [](const CallPtr& c) { return c->lane == Lane::files; });
  if (next == m_queue.end()) {
    if (!m_long_running) Q_EMIT idle();
    return;
  }
  m_current = *next;
  m_queue.erase(next);
  if (m_current->carried_key && !m_current->carried_file) return;  // runs when its bytes have come
  prepare(m_current);
}

// Off the UI thread: the arguments' text decoded, and a file command carried out and answered. A
// small call for the UI thread is decoded where it is, sparing it the trips between threads.
Result<PreparedCall> CommandRunner::decode(Call& call) const {
  const std::string name = call.command.toStdString();
  const QByteArray text = std::exchange(call.args_json, QString()).toUtf8();
  const std::string_view args(text.constData(), text.size());
  if (!call.carried_key) return prepare_call(m_commands, name, args);
  Result<std::string> file = std::move(*call.carried_file);
  if (!file) return fail(file.error());
  Result<std::string> bytes = PageTransfers::take_received(*file);
  if (!bytes) return fail(bytes.error());
  return prepare_call(m_commands, name, args, CarriedArg{*call.carried_key, std::move(*bytes)});
}

void CommandRunner::prepare(CallPtr call) {
  if (call->lane == Lane::ui && !call->carried_key && call->args_json.size() <= kSmallText) {
    Result<PreparedCall> prepared = decode(*call);
    if (prepared)
      call->prepared = std::move(*prepared);
    else
      call->envelope = encoded(fail(prepared.error()));
    after_preparing(call);
    return;
  }
  m_jobs->start([this, call, context = context_of(*call)]() mutable {
    std::optional<Answer> answer;
    try {
      Result<PreparedCall> prepared = decode(*call);
      if (!prepared)
        answer = fail(prepared.error());
      else if (call->lane == Lane::files)
        answer = guarded([&] { return finish_inline(run_prepared(*prepared, context)); });
      else
        call->prepared = std::move(*prepared);
    } catch (const std::exception& error) {
      answer = fail(unfinished(error));
    }
    if (answer) call->envelope = encoded(std::move(*answer), call->hold);
    QMetaObject::invokeMethod(
        this, [this, call] { after_preparing(call); }, Qt::QueuedConnection);
  });
}

void CommandRunner::after_preparing(CallPtr call) {
  if (m_exiting) return;
  if (call->envelope) {
    deliver(call);
    return;
  }
  PreparedCall prepared = std::move(*std::exchange(call->prepared, std::nullopt));
  CallContext context = context_of(*call);
  std::optional<LongRunning> long_running;
  Answer result = guarded([&]() -> Answer {
    Outcome outcome = run_prepared(prepared, context);
    if (auto* answered = std::get_if<Answer>(&outcome)) return std::move(*answered);
    long_running = std::move(std::get<LongRunning>(outcome));
    return Json(nullptr);
  });
  if (!long_running) {
    answer(call, std::move(result));
    return;
  }
  call->long_running = std::make_shared<LongRunning>(std::move(*long_running));
  start_long_running(call);
}

// A large answer is encoded off the UI thread: a whole document or skill list can travel in it.
void CommandRunner::answer(CallPtr call, Answer answer) {
  if (!is_large(answer)) {
    call->envelope = encoded(answer);
    deliver(call);
    return;
  }
  m_jobs->start([this, call, answer = std::move(answer)]() mutable {
    call->envelope = encoded(std::move(answer), call->hold);
    QMetaObject::invokeMethod(
        this, [this, call] { deliver(call); }, Qt::QueuedConnection);
  });
}

void CommandRunner::deliver(CallPtr call) {
  if (m_exiting) return;
  if (call->reply) call->reply(*call->envelope);
  if (m_current == call) m_current = nullptr;
  dispatch();
}

void CommandRunner::start_long_running(CallPtr call) {
  m_long_running = call;
  m_long_running_done = false;
  m_current = nullptr;
  auto* watcher = new QFutureWatcher<void>(this);
  auto* ticks = new QTimer(watcher);
  if (call->long_running->progress) {
    connect(ticks, &QTimer::timeout, this, [call] { call->long_running->progress(); });
    ticks->start(kProgressMilliseconds);
    call->long_running->progress();  // at once, so that the counts show from the start
  }
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, ticks, call] {
    ticks->stop();  // no progress after the answer
    // The counts as the work ended, before its answer: a walk shorter than a tick shows them too.
    if (call->long_running->progress) call->long_running->progress();
    watcher->deleteLater();
    m_long_running_done = true;
    dispatch();
  });
  watcher->setFuture(QtConcurrent::run(m_long_work, [call] {
    // Work that fails reports it; finishing would answer as if it had come to nothing.
    try {
      call->long_running->work();
    } catch (const std::exception& error) {
      call->work_failure = unfinished(error);
    }
  }));
  dispatch();
}

void CommandRunner::finish_long_running() {
  CallPtr call = std::exchange(m_long_running, nullptr);
  m_long_running_done = false;
  m_current = call;
  if (call->work_failure) {
    answer(call, fail(*call->work_failure));
    return;
  }
  answer(call, guarded([&] { return call->long_running->finish(); }));
}

void CommandRunner::finish_before_exit() {
  if (m_exiting) return;
  m_exiting = true;
  m_jobs->waitForDone();
  std::deque<CallPtr> left = std::exchange(m_queue, {});
  if (m_current && m_current->prepared) left.push_front(m_current);
  m_current = nullptr;
  for (const CallPtr& call : left) {
    CallContext context = context_of(*call);
    (void)guarded([&]() -> Answer {
      std::optional<PreparedCall> prepared = std::exchange(call->prepared, std::nullopt);
      if (!prepared) {
        if (call->carried_key && !call->carried_file) return fail("The data sent with the call never came.");
        Result<PreparedCall> decoded = decode(*call);
        if (!decoded) return fail(decoded.error());
        prepared = std::move(*decoded);
      }
      Outcome outcome = run_prepared(*prepared, context);
      if (auto* answered = std::get_if<Answer>(&outcome)) return std::move(*answered);
      return fail("No long-running work starts while the program ends.");
    });
  }
}

}  // namespace penwick::app
