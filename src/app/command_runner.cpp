#include "app/command_runner.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace penwick::app {

CommandRunner::CommandRunner(AppContext context, QObject* parent)
    : QObject(parent), m_context(context), m_pool(new QThreadPool) {
  m_pool->setMaxThreadCount(1);
}

// The pool is left behind on purpose: quitting must not wait for a scan that is still walking.
CommandRunner::~CommandRunner() = default;

void CommandRunner::enqueue(QString command, QByteArray args_json, Reply reply, QString caller) {
  m_queue.push_back({std::move(command), std::move(args_json), std::move(reply), std::move(caller)});
  if (!m_busy) run_next();
}

void CommandRunner::run_next() {
  while (!m_queue.empty()) {
    Call call = std::move(m_queue.front());
    m_queue.pop_front();

    Json args = Json::parse(call.args_json.constData(), call.args_json.constData() + call.args_json.size(), nullptr,
                            false);
    if (args.is_discarded()) args = Json::object();
    const std::string name = call.command.toStdString();
    m_context.caller = call.caller.toStdString();
    Outcome outcome = start_command(name, args, m_context);
    if (auto* answer = std::get_if<Answer>(&outcome)) {
      call.reply(*answer);
      continue;
    }

    m_busy = true;
    auto long_running = std::make_shared<LongRunning>(std::move(std::get<LongRunning>(outcome)));
    auto* watcher = new QFutureWatcher<void>(this);
    auto* ticks = new QTimer(watcher);
    if (long_running->progress) {
      connect(ticks, &QTimer::timeout, this, [long_running] { long_running->progress(); });
      ticks->start(kProgressMilliseconds);
      long_running->progress();  // at once, so that the counts show from the start
    }
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, ticks, long_running, reply = call.reply] {
      ticks->stop();  // no progress after the answer
      watcher->deleteLater();
      reply(long_running->finish());
      m_busy = false;
      run_next();
    });
    watcher->setFuture(QtConcurrent::run(m_pool, [long_running] { long_running->work(); }));
    return;
  }
  Q_EMIT idle();
}

}  // namespace penwick::app
