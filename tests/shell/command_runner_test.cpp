// The command runner in-process: arrival order, which thread runs what, file commands passing a
// walking scan, failures answered, and every received call carried out when the program ends.
#include "app/command_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <future>
#include <mutex>

#include "bridge/transfers.h"

using namespace penwick;
using namespace penwick::app;

namespace {

// A host whose shown calls do nothing and report success, so the runner can be built without a
// window shell.
class NullHost : public Host {
 public:
  Status emit(std::string_view, const Json&) override { return ok(); }
  Status settings_changed(const Json&) override { return ok(); }
  void show_main_window() override {}
  void open_or_focus_window(std::string_view) override {}
  void emit_when_listening(std::string_view, std::string_view, const Json&) override {}
  Status start_detached(const std::string&, const std::vector<std::string>&) override { return ok(); }
};

// What the commands did, in order, from whichever thread they ran on.
struct Log {
  // on_ui_thread says where the step is expected to run; a step seen on the other thread also goes
  // to wrong_thread, which each test requires to be empty.
  void add(const std::string& step, bool on_ui_thread) {
    std::lock_guard lock(mutex);
    steps.push_back(step);
    if (on_ui_thread != (QThread::currentThread() == qApp->thread())) wrong_thread.push_back(step);
  }
  // Copies under the lock, so QTRY_COMPARE can poll while worker threads are still appending.
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return steps;
  }
  std::mutex mutex;
  std::vector<std::string> steps;
  std::vector<std::string> wrong_thread;
};

}  // namespace

class CommandRunnerTest : public QObject {
  Q_OBJECT

 private:
  NullHost m_host;
  Log m_log;
  std::shared_future<void> m_gate;  // a scan's walk waits for it
  std::vector<CommandDef> m_index;
  std::vector<std::string> m_answers;

  // Each answer is stored as the label, a space, then the envelope, so a test reads both the order
  // of answers and their text.
  CommandRunner::Reply recorder(const std::string& label) {
    return [this, label](const QString& envelope) { m_answers.push_back(label + " " + envelope.toStdString()); };
  }

 private Q_SLOTS:
  // Qt runs init before every test slot: the logs start empty and the table is rebuilt. ui_note
  // runs on the UI thread, file_note on Lane::files off it, slow_scan walks off the UI thread and
  // finishes on it, throws and walk_throws fail inside.
  void init() {
    m_log.steps.clear();
    m_log.wrong_thread.clear();
    m_answers.clear();
    m_index = {
        {"ui_note",
         {{"text", ArgKind::string, true}},
         [this](Args& args, CallContext&) -> Outcome {
           m_log.add("ui " + args.string(0), true);
           return Answer(Json(args.string(0)));
         }},
        {"file_note",
         {{"text", ArgKind::string, true}},
         [this](Args& args, CallContext&) -> Outcome {
           m_log.add("file " + args.string(0), false);
           return Answer(Json(args.string(0)));
         },
         Lane::files},
        {"slow_scan",
         {},
         [this](Args&, CallContext&) -> Outcome {
           // The gate is copied when the command runs, so the walk waits on whatever promise the
           // test set before enqueueing it.
           std::shared_future<void> gate = m_gate;
           return LongRunning{[this, gate] {
                                m_log.add("walk", false);
                                gate.wait();
                              },
                              [this]() -> Answer {
                                m_log.add("scan finished", true);
                                return Json("scanned");
                              }};
         }},
        {"throws", {}, [](Args&, CallContext&) -> Outcome { throw std::runtime_error("boom"); }, Lane::files},
        {"walk_throws",
         {},
         [this](Args&, CallContext&) -> Outcome {
           // The walk throws; the finishing step must then never run, which the missing "finished
           // a failed walk" entry shows.
           return LongRunning{[] { throw std::runtime_error("lost the disk"); },
                              [this]() -> Answer {
                                m_log.add("finished a failed walk", true);
                                return Json(0);
                              }};
         }},
    };
  }

  // Seven calls of both lanes, a malformed one and an unknown one must be answered strictly in
  // arrival order, failures in their place, each run on its lane's thread.
  void calls_are_answered_in_arrival_order_each_on_its_lanes_thread() {
    CommandRunner runner(m_host, m_index);
    QSignalSpy idle(&runner, &CommandRunner::idle);
    runner.enqueue("ui_note", R"({"text":"a"})", recorder("1"));
    runner.enqueue("file_note", R"({"text":"b"})", recorder("2"));
    runner.enqueue("ui_note", R"({"text":"c"})", recorder("3"));
    runner.enqueue("ui_note", "{", recorder("4"));
    runner.enqueue("nothing", "{}", recorder("5"));
    // Large arguments are decoded, and a large answer encoded, off the UI thread; the order holds.
    const std::string large(200000, 'L');
    runner.enqueue("ui_note", QString::fromStdString(R"({"text":")" + large + R"("})"), recorder("6"));
    runner.enqueue("file_note", R"({"text":"d"})", recorder("7"));
    // QTRY_COMPARE keeps the event loop turning until all seven answers have come back.
    QTRY_COMPARE(m_answers.size(), size_t(7));
    const std::string envelope = "6 " + answer_envelope(Json(large));
    QCOMPARE(m_answers[5], envelope);
    QCOMPARE(m_answers[6], std::string(R"(7 {"ok":true,"value":"d"})"));
    // Answers 6 and 7 are checked above, the large one against answer_envelope's own encoding;
    // cutting to five lets the fixed texts be compared at once.
    m_answers.resize(5);
    QCOMPARE(m_answers,
             (std::vector<std::string>{
                 R"(1 {"ok":true,"value":"a"})",
                 R"(2 {"ok":true,"value":"b"})",
                 R"(3 {"ok":true,"value":"c"})",
                 "4 {\"ok\":false,\"error\":\"invalid args for command `ui_note`: the arguments are not valid "
                 "JSON: parse error at line 1, column 2: syntax error while parsing object key - unexpected "
                 "end of input; expected string literal\"}",
                 R"(5 {"ok":false,"error":"Command nothing not found"})",
             }));
    // Calls 4 and 5 leave no step: their arguments or command were refused before any body ran.
    QCOMPARE(m_log.snapshot(), (std::vector<std::string>{"ui a", "file b", "ui c", "ui " + large, "file d"}));
    QVERIFY(m_log.wrong_thread.empty());
    QVERIFY(idle.count() > 0);
  }

  // With a hold function, a large answer text is stored in Transfers under key 7 and the envelope
  // carries its token; a carried argument's bytes arrive later from a file, and every call after
  // it waits.
  void large_text_answers_wait_under_a_token_and_carried_arguments_keep_their_place() {
    CommandRunner runner(m_host, m_index);
    Transfers held;
    const CommandRunner::HoldText hold = [&held](std::string&& text) { return held.hold(7, std::move(text)); };
    const std::string large(200000, 'L');
    const QString large_args = QString::fromStdString(R"({"text":")" + large + R"("})");
    runner.enqueue("ui_note", large_args, recorder("1"), {}, hold);
    runner.enqueue("file_note", large_args, recorder("2"), {}, hold);
    runner.enqueue("ui_note", R"({"text":"small"})", recorder("3"), {}, hold);
    // The bytes of a carried argument come later than the calls after it; those wait.
    CommandRunner::Carried arrive = runner.enqueue_carried("file_note", "{}", "text", recorder("4"));
    CommandRunner::Carried never = runner.enqueue_carried("ui_note", "{}", "text", recorder("5"));
    runner.enqueue("file_note", R"({"text":"after"})", recorder("6"));
    // Only calls 1 to 3 precede the first carried call; 50 ms more shows call 6 stays held behind
    // the two carried ones.
    QTRY_COMPARE(m_answers.size(), size_t(3));
    QTest::qWait(50);
    QCOMPARE(m_answers.size(), size_t(3));

    QTemporaryDir folder;
    const QString file = folder.filePath("carried");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("carried \xC3\xA9");
    out.close();
    // The bytes arrive as a file path: call 4 gets the file's text as its "text" argument, and
    // call 5 is answered with the given failure instead.
    arrive(file.toStdString());
    never(fail("The data to send did not reach the host in time."));
    QTRY_COMPARE(m_answers.size(), size_t(6));
    QVERIFY(!QFile::exists(file));  // read, then removed

    for (int i : {0, 1}) {
      // substr(2) drops the "1 " or "2 " label prefix before the envelope is parsed.
      const Json envelope = Json::parse(m_answers[i].substr(2));
      QVERIFY(envelope["ok"].get<bool>());
      QVERIFY(!envelope.contains("value"));
      // Taking the token with the same key 7 gives back the full 200000-character text.
      QCOMPARE(held.take(envelope["transfer"].get<std::string>(), 7), std::optional<std::string>(large));
    }
    QCOMPARE(m_answers[2], std::string(R"(3 {"ok":true,"value":"small"})"));
    QCOMPARE(m_answers[3], std::string("4 ") + answer_envelope(Json("carried \xC3\xA9")));
    QCOMPARE(m_answers[4], std::string(R"(5 {"ok":false,"error":"The data to send did not reach the host in time."})"));
    QCOMPARE(m_answers[5], std::string(R"(6 {"ok":true,"value":"after"})"));
  }

  // While a scan's walk is blocked, file_note calls still run, but ui_note waits until the scan
  // has finished on the UI thread.
  void file_commands_pass_a_walking_scan_and_other_calls_wait_for_it() {
    std::promise<void> open;
    m_gate = open.get_future().share();
    CommandRunner runner(m_host, m_index);
    runner.enqueue("slow_scan", "{}", recorder("scan"));
    // The later calls must arrive while the walk is already waiting at the gate.
    QTRY_COMPARE(m_log.snapshot(), std::vector<std::string>{"walk"});
    runner.enqueue("ui_note", R"({"text":"settings"})", recorder("ui"));
    runner.enqueue("file_note", R"({"text":"save"})", recorder("file"));
    runner.enqueue("file_note", R"({"text":"save again"})", recorder("file"));
    QTRY_COMPARE(m_answers.size(), size_t(2));
    // After the two file answers, 50 ms more shows the scan and the UI call stay unanswered while
    // the gate is closed.
    QTest::qWait(50);
    QCOMPARE(m_answers, (std::vector<std::string>{R"(file {"ok":true,"value":"save"})",
                                                  R"(file {"ok":true,"value":"save again"})"}));
    // Opening the gate lets the walk return; the scan's finishing step then answers before the
    // waiting UI call runs.
    open.set_value();
    QTRY_COMPARE(m_answers.size(), size_t(4));
    QCOMPARE(m_answers[2], std::string(R"(scan {"ok":true,"value":"scanned"})"));
    QCOMPARE(m_answers[3], std::string(R"(ui {"ok":true,"value":"settings"})"));
    QCOMPARE(m_log.snapshot(),
             (std::vector<std::string>{"walk", "file save", "file save again", "scan finished", "ui settings"}));
    QVERIFY(m_log.wrong_thread.empty());
  }

  // An exception from a command or from a walk is answered as "The command could not finish: "
  // plus its text, and the next call still runs.
  void failures_inside_commands_are_answered_and_a_failed_walk_is_not_finished() {
    CommandRunner runner(m_host, m_index);
    runner.enqueue("throws", "{}", recorder("throws"));
    runner.enqueue("walk_throws", "{}", recorder("walk"));
    runner.enqueue("ui_note", R"({"text":"after"})", recorder("after"));
    QTRY_COMPARE(m_answers.size(), size_t(3));
    QCOMPARE(m_answers, (std::vector<std::string>{
                            R"(throws {"ok":false,"error":"The command could not finish: boom"})",
                            R"(walk {"ok":false,"error":"The command could not finish: lost the disk"})",
                            R"(after {"ok":true,"value":"after"})",
                        }));
    QCOMPARE(m_log.snapshot(), (std::vector<std::string>{"ui after"}));
  }

  // The event loop ends before any queued call has its turn; by the time exec returns, the UI and
  // file calls must have run, but not the second scan.
  void calls_received_are_carried_out_when_the_program_ends() {
    std::promise<void> open;
    m_gate = open.get_future().share();
    CommandRunner runner(m_host, m_index);
    runner.enqueue("slow_scan", "{}", recorder("scan"));
    QTRY_COMPARE(m_log.snapshot(), std::vector<std::string>{"walk"});
    runner.enqueue("ui_note", R"({"text":"settings saved"})", recorder("ui"));
    runner.enqueue("slow_scan", "{}", recorder("second scan"));
    runner.enqueue("file_note", R"({"text":"document saved"})", recorder("file"));
    runner.enqueue("file_note", R"({"text":"last save"})", recorder("file"));
    // The event loop ends at once, before any of them had its turn.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const std::vector<std::string> steps = m_log.snapshot();
    QVERIFY(std::find(steps.begin(), steps.end(), "ui settings saved") != steps.end());
    QVERIFY(std::find(steps.begin(), steps.end(), "file document saved") != steps.end());
    QVERIFY(std::find(steps.begin(), steps.end(), "file last save") != steps.end());
    // One "walk" is the first scan's; a second would mean the queued scan started while the
    // program was ending.
    QCOMPARE(std::count(steps.begin(), steps.end(), "walk"), 1);  // no scan starts while the program ends
    QVERIFY(std::find(steps.begin(), steps.end(), "scan finished") == steps.end());
    // Releases the first scan's blocked walk before the runner goes out of scope at the end of the
    // slot.
    open.set_value();
  }
};

// Qt's test entry point without a GUI runs each private slot as a test; the moc include is needed
// because a Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(CommandRunnerTest)
#include "command_runner_test.moc"
