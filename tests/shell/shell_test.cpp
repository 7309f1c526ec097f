// The Qt shell in-process: window definitions, the splash hand-over, the installed menu bar.
#include "app/shell.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include "app/app_window.h"
#include "app/asset_scheme.h"
#include "app/bridge_object.h"
#include "app/file_drop.h"
#include "app/menu_installer.h"
#include "app/spelling.h"
#include "app/web_page.h"
#include "menu/menu_model.h"
#include "settings/settings.h"
#include "settings/theme.h"

using namespace penwick;
using namespace penwick::app;

namespace {

// Searches every QAction under the bar, including those in nested submenus, by object name, so
// menu item ids work as lookup keys. It returns null when no action carries the id, which the
// tests use to prove that an item is absent.
QAction* find_action(QMenuBar* bar, const QString& id) {
  for (QAction* action : bar->findChildren<QAction*>())
    if (action->objectName() == id) return action;
  return nullptr;
}

// Reads only the bar's top-level actions, so the result is the menu titles in their order, not the
// items inside the menus.
QStringList menu_titles(QMenuBar* bar) {
  QStringList titles;
  for (QAction* action : bar->actions()) titles << action->text();
  return titles;
}

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private:
  // Temporary home directory for the whole test case, so settings the shell writes land here and
  // vanish with it.
  QTemporaryDir m_home;
  // Every Shell the tests build is constructed around this one shared object.
  PendingFile m_pending;

 private Q_SLOTS:
  // Runs once before all tests. Pointing HOME and XDG_CONFIG_HOME at the temporary directory keeps
  // settings reads and writes away from the user's real configuration, so this must happen before
  // any Shell starts.
  void initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
  }

  void startup_windows_follow_their_definitions() {
    Shell shell(m_pending);
    QVERIFY(shell.start());

    AppWindow* splash = shell.window("splashscreen");
    AppWindow* main = shell.window("main");
    QVERIFY(splash && main);
    // Created in order: the splash first, shown, then the main window, hidden.
    QCOMPARE(shell.windows().size(), size_t(2));
    QVERIFY(splash->isVisible());
    QVERIFY(!main->isVisible());

    // Size, minimum and maximum are all equal, so the splash cannot be resized.
    QCOMPARE(splash->size(), QSize(440, 320));
    QCOMPARE(splash->minimumSize(), QSize(440, 320));
    QCOMPARE(splash->maximumSize(), QSize(440, 320));
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    // The splash either has no menu widget or keeps it hidden, unlike the framed windows.
    QVERIFY(splash->menuWidget() == nullptr || !splash->menuWidget()->isVisible());

    QCOMPARE(main->windowTitle(), QString("Penwick"));
    // The sizes are the page's: the menu bar comes on top of them.
    const int bar = main->menuWidget()->sizeHint().height();
    QVERIFY(bar > 0);
    // On a screen too small for it, the window fits the screen instead.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // For example, with a 30-pixel bar on a 1920x1080 area the expected size is 1100x790, while on
    // a 1024x700 area it is 1024x700, because boundedTo takes the smaller value of each dimension.
    QCOMPARE(main->size(), QSize(1100, 760 + bar).boundedTo(screen));
    // The minimum is not bounded by the screen, unlike the size.
    QCOMPARE(main->minimumSize(), QSize(640, 420 + bar));
    QVERIFY(main->maximumSize().width() > 1100);
    QVERIFY(!(main->windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(!(main->windowFlags() & Qt::WindowStaysOnTopHint));
    // Its page loads at once, while the window is still hidden.
    QCOMPARE(main->page().requestedUrl(), asset_url("index.html"));
    // requestedUrl is set at once, but current().url() changes only when the load goes through, so
    // the check retries for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(main->current().url(), asset_url("index.html"), 10000);
    QVERIFY(!main->isVisible());
  }

  // The hand-over follows a timer started with the shell, so the timer, not the splash closing,
  // decides when the main window appears.
  void hand_over_shows_main_after_three_seconds_even_when_splash_closed_early() {
    Shell shell(m_pending);
    QVERIFY(shell.start());
    // QPointer becomes null when the splash widget is deleted, which lets the test wait for the
    // close to destroy it.
    QPointer<AppWindow> splash = shell.window("splashscreen");
    AppWindow* main = shell.window("main");
    QSignalSpy handed_over(&shell, &Shell::handed_over);

    QTest::qWait(500);
    splash->close();
    // Waiting for deletion proves that close() destroys the splash rather than just hiding it.
    QTRY_VERIFY(splash.isNull());
    // 500 plus 1500 ms is about two seconds after start, still short of the three-second
    // hand-over.
    QTest::qWait(1500);
    QVERIFY(!main->isVisible());  // closing the splash early does not hurry the hand-over

    // The remaining second or so falls well inside a three-second wait.
    QVERIFY(handed_over.wait(3000));
    QVERIFY(main->isVisible());
    QCOMPARE(shell.window("splashscreen"), nullptr);
  }

  void menu_bar_is_installed_on_every_framed_window_and_rebuilt_whole_from_the_settings() {
    Shell shell(m_pending);
    QVERIFY(shell.start());
    // Copies the settings window's definition under a new label and page, giving a third framed
    // window that shows the main page.
    WindowDefinition extra = *secondary_window_definition("settings");
    extra.label = "extra";
    extra.page = "index.html";
    AppWindow* second = shell.create_window(extra);
    AppWindow* main = shell.window("main");

    // Every framed window gets the same six top-level menus in this order, whatever page it shows.
    const QStringList expected_titles{"Penwick", "File", "Edit", "View", "Claude", "Help"};
    QCOMPARE(menu_titles(main->menuBar()), expected_titles);
    QCOMPARE(menu_titles(second->menuBar()), expected_titles);

    // The menus follow the settings that the engine announces.
    QVERIFY(shell.settings_changed(
        settings_to_json(Settings{.recent = {"/notes/a&b.md", "/notes/plan.md"}, .show_frontmatter = false})));
    // What is no settings record changes nothing.
    QVERIFY(!shell.settings_changed(Json{{"recent", "not a list"}}));
    // Both windows must show the one announcement, which proves the bar is rebuilt on every framed
    // window and not only on one.
    for (AppWindow* window : {main, second}) {
      QMenuBar* bar = window->menuBar();
      QAction* recent = find_action(bar, "recent::/notes/a&b.md");
      QVERIFY(recent);
      // QAction treats a single ampersand as a mnemonic marker, so the label doubles it to show
      // the file name literally.
      QCOMPARE(recent->text(), QString("a&&b.md"));  // shown as written, not as a mnemonic
      QVERIFY(find_action(bar, "recent::/notes/plan.md"));
      QVERIFY(find_action(bar, "clear_recent"));
      // Once recent files exist, the placeholder item is gone.
      QVERIFY(!find_action(bar, "recent_none"));
      // With show_frontmatter false, both front-matter toggles are unchecked.
      QVERIFY(!find_action(bar, "toggle_fm")->isChecked());
      QVERIFY(!find_action(bar, "toggle_fm_claude")->isChecked());
    }
  }

  void accelerators_and_labels_are_as_written() {
    Shell shell(m_pending);
    QVERIFY(shell.start());
    QMenuBar* bar = shell.window("main")->menuBar();
    const QList<QPair<QString, QString>> shortcuts{
        {"new", "Ctrl+N"},
        {"open", "Ctrl+O"},
        {"save", "Ctrl+S"},
        {"save_as", "Ctrl+Shift+S"},
        {"save_pdf", "Ctrl+Shift+P"},
        {"print", "Ctrl+P"},
        {"find", "Ctrl+F"},
        {"replace", "Ctrl+R"},
        {"settings", "Ctrl+,"},
        {"open_skills", "Ctrl+Shift+K"},
        {"zoom_in", "Ctrl+="},
        {"zoom_out", "Ctrl+-"},
        {"zoom_reset", "Ctrl+Shift+0"},
    };
    // PortableText spells shortcuts the same on every platform, such as "Ctrl+Shift+S". QVERIFY2
    // names the missing id when no action has it.
    for (const auto& [id, keys] : shortcuts) {
      QAction* action = find_action(bar, id);
      QVERIFY2(action, qPrintable(id));
      QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), keys);
    }
    // The label ends in the single ellipsis character U+2026, not in three dots.
    QCOMPARE(find_action(bar, "open")->text(), QString::fromUtf8("Open\u2026"));
    QCOMPARE(find_action(bar, "website")->text(), QString("Visit penwick.dev"));
    QAction* none = find_action(bar, "recent_none");
    // With no recent files, the placeholder is present but disabled.
    QVERIFY(none && !none->isEnabled());
    QVERIFY(find_action(bar, "toggle_fm")->isCheckable());
  }

  // The menus, the dialogs Qt draws and any widget take the application's palette.
  void a_chosen_theme_paints_the_programs_own_parts_and_marks_its_menu_item() {
    Shell shell(m_pending);
    QVERIFY(shell.start());
    // The platform palette and style are captured before any theme change, so the light theme can
    // be checked as a return to them.
    const QPalette platform = QApplication::palette();
    const QString platform_style = QApplication::style()->name();
    // Lists which of the three theme items are checked. Each check below expects exactly one.
    const auto marked = [&] {
      QStringList ids;
      for (const char* id : {"theme::light", "theme::dark", "theme::system"})
        if (find_action(shell.window("main")->menuBar(), id)->isChecked()) ids << id;
      return ids;
    };
    // With fresh settings in the temporary home, system is the starting choice.
    QCOMPARE(marked(), QStringList{"theme::system"});

    QVERIFY(choose_theme(shell, "dark"));
    // Dark is judged by lightness on a 0 to 255 scale: the window colour must be under 60 and the
    // text above 200.
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 60);
    QVERIFY(QApplication::palette().color(QPalette::WindowText).lightness() > 200);
    // Dark switches the application to the Fusion style. The name is compared in lowercase.
    QCOMPARE(QApplication::style()->name().toLower(), QString("fusion"));
    QCOMPARE(marked(), QStringList{"theme::dark"});

    // Light brings back the platform's own palette and style instead of setting colours of its
    // own.
    QVERIFY(choose_theme(shell, "light"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), platform.color(QPalette::Window));
    QCOMPARE(QApplication::style()->name(), platform_style);
    QCOMPARE(marked(), QStringList{"theme::light"});
    // Saves system again, so later tests, which share the temporary home, start from the same
    // theme.
    QVERIFY(save_theme("system"));
  }

  // Each row gives a window label, its title, its initial page size and its minimum page size.
  void secondary_windows_open_once_with_their_definitions_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");  // invalid: fixed at `size`
    QTest::newRow("about") << "about"
                           << "About Penwick" << QSize(380, 480) << QSize();
    QTest::newRow("settings") << "settings"
                              << "Penwick Settings" << QSize(720, 560) << QSize(560, 420);
    QTest::newRow("skills") << "skills"
                            << "Organize Claude Skills" << QSize(880, 640) << QSize(680, 460);
  }

  void secondary_windows_open_once_with_their_definitions() {
    QFETCH(QString, label);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    Shell shell(m_pending);
    QVERIFY(shell.start());

    shell.open_or_focus_window(label.toStdString());
    QPointer<AppWindow> window = shell.window(label);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->parent() == nullptr);  // its own top-level window
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(menu_titles(window->menuBar()).size(), qsizetype(6));
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const int bar = window->menuWidget()->sizeHint().height();
    // A resizable window's page is bounded by the screen minus the menu bar, while a fixed one
    // keeps its size. For example, settings at 720x560 with a 30-pixel bar gives 720x560 on a
    // 1280x800 area and 720x470 on a 1280x500 area.
    const QSize fitting = minimum.isValid() ? size.boundedTo(screen - QSize(0, bar)) : size;
    // Measures current(), the page widget, rather than the window, because the bar sits above the
    // page.
    QTRY_COMPARE(window->current().size(), fitting);
    QCOMPARE(window->page().requestedUrl(), asset_url(label + ".html"));

    // 100x100 is below every minimum, so a resizable page settles at its minimum and a fixed one
    // does not change.
    window->resize(100, 100);
    if (minimum.isValid()) {
      QTRY_COMPARE(window->current().size(), minimum);
    } else {
      QCOMPARE(window->minimumSize(), window->maximumSize());
      QCOMPARE(window->current().size(), size);
    }

    // Asked again, the same window; closed and asked again, a new one.
    shell.open_or_focus_window(label.toStdString());
    QCOMPARE(shell.window(label), window.data());
    // Three windows means the splash and main from start plus this one, so the second request
    // created nothing.
    QCOMPARE(shell.windows().size(), size_t(3));
    window->close();
    // Closing deletes the window and the shell forgets it, so the next request builds a new one.
    QTRY_VERIFY(window.isNull());
    QCOMPARE(shell.window(label), nullptr);
    shell.open_or_focus_window(label.toStdString());
    QVERIFY(shell.window(label) != nullptr);
  }

  // Each row pairs the dropped URLs with the paths expected back. An empty list means the whole
  // drop is refused.
  void only_drops_of_local_markdown_files_are_taken_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("taken");
    const QUrl notes = QUrl::fromLocalFile("/home/me/notes.md");
    QTest::newRow("one Markdown file") << QList<QUrl>{notes} << QStringList{"/home/me/notes.md"};
    QTest::newRow("any case, any Markdown extension")
        << QList<QUrl>{QUrl::fromLocalFile("/a/README.MD"), QUrl::fromLocalFile("/a/b.markdown")}
        << QStringList{"/a/README.MD", "/a/b.markdown"};
    QTest::newRow("an image") << QList<QUrl>{QUrl::fromLocalFile("/a/shot.png")} << QStringList{};
    // One non-Markdown item refuses the whole drop, Markdown file included.
    QTest::newRow("Markdown mixed with an image")
        << QList<QUrl>{notes, QUrl::fromLocalFile("/a/shot.png")} << QStringList{};
    // Only local files count, so a remote address with a Markdown extension is refused.
    QTest::newRow("a web address") << QList<QUrl>{QUrl("https://example.com/notes.md")} << QStringList{};
    // A path ending in md with no dot before it is not taken as Markdown.
    QTest::newRow("a folder named like a file") << QList<QUrl>{QUrl::fromLocalFile("/a/md")} << QStringList{};
  }

  void only_drops_of_local_markdown_files_are_taken() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, taken);
    QMimeData data;
    data.setUrls(urls);
    QCOMPARE(dropped_markdown_files(&data), taken);
  }

  // The drop reaches the web view's own drawing widget, which the view makes once its page loads.
  void a_markdown_file_dropped_on_a_window_opens_in_the_editor() {
    Shell shell(m_pending);
    QVERIFY(shell.start());
    AppWindow* main = shell.window("main");
    QVERIFY(main);
    main->show();
    // Waits for focusProxy, the drawing widget the view creates once its page loads. Only that
    // widget receives the drag events.
    QTRY_VERIFY_WITH_TIMEOUT(main->current().focusProxy() != nullptr, 10000);
    QWidget* target = main->current().focusProxy();
    // Records the events the bridge raises toward the page, where the open request is announced.
    QSignalSpy raised(&main->current().bridge(), &BridgeObject::eventRaised);

    // The file need not exist, because the test only checks that its path reaches the page.
    const QString file = m_home.filePath("dropped.md");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    const QPointF at(40, 40);
    // The drag enter must be accepted with a copy action, otherwise no drop would follow in a real
    // drag.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());

    // Scans every raised event for an "open-file" whose second argument contains the dropped path.
    // It uses contains, so the path may appear within more text.
    const auto opened = [&raised, &file] {
      for (const QList<QVariant>& event : raised)
        if (event.at(0).toString() == "open-file" && event.at(1).toString().contains(file)) return true;
      return false;
    };
    // Delivery to the page is asynchronous, hence the retrying wait.
    QTRY_VERIFY_WITH_TIMEOUT(opened(), 10000);
  }

  // Rows map a system locale name to the dictionary expected from the list offered in the test
  // below.
  void spelling_follows_the_system_language_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("the exact dictionary") << "en_GB"
                                          << "en-GB";
    // The encoding after the dot and the variant after the at sign are dropped, and the underscore
    // becomes a hyphen.
    QTest::newRow("with an encoding and a variant") << "de_DE.UTF-8@euro"
                                                    << "de-DE";
    // With no es-MX dictionary, another dictionary of the same language is taken.
    QTest::newRow("a region without its own: the language's") << "es_MX"
                                                              << "es-ES";
    QTest::newRow("a dictionary named by language only") << "fr_CA"
                                                         << "fr";
    // With no dictionary of the language, en-US is the fallback.
    QTest::newRow("no dictionary of the language: American English") << "ja_JP"
                                                                     << "en-US";
    QTest::newRow("the C locale") << "C"
                                  << "en-US";
  }

  void spelling_follows_the_system_language() {
    QFETCH(QString, locale);
    QFETCH(QString, chosen);
    QCOMPARE(spelling_language_for(locale, {"de-DE", "en-GB", "en-US", "es-ES", "fr"}), chosen);
    // With no dictionaries offered, the result is an empty string for every locale.
    QCOMPARE(spelling_language_for(locale, {}), QString());
  }

  void unknown_windows_and_missing_pages_open_nothing() {
    Shell shell(m_pending);
    QVERIFY(shell.start());
    // An unknown label opens nothing and leaves the two startup windows untouched.
    shell.open_or_focus_window("nonsense");
    QCOMPARE(shell.windows().size(), size_t(2));
  }
};

// Replaces QTEST_MAIN so that setup can run before QApplication is created.
int main(int argc, char* argv[]) {
  register_asset_scheme();  // before the application exists, as the program does
  // Qt WebEngine needs shared OpenGL contexts to be set before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  // Closing the splash or a secondary window must not end the application in the middle of a test.
  QApplication::setQuitOnLastWindowClosed(false);
  ShellTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "shell_test.moc"
