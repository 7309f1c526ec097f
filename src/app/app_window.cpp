/*
 * Hosts either a set of editor tabs or a single PageView, as the WindowDefinition says, and wires
 * each page's drops and title changes to the window. Closing a tab, or a tabbed window, first asks
 * each page by JavaScript for its draft and place. A timer bounds the wait. The answers then go
 * out through closing_tab or closing_tabs. closeEvent refuses a tabbed window's close until
 * finish_close has gathered the reports, and then closes it a second time.
 */
#include "app/app_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <memory>

#include "app/editor_tabs.h"
#include "app/menu_installer.h"
#include "app/page_view.h"
#include "app/shell.h"
#include "app/web_page.h"
#include "skills/skill_commands.h"

namespace penwick::app {
namespace {

// What an editor page hands over as it closes: its unsaved document and where it was shown.
const QString kReportScript = QStringLiteral(
    "window.penwick ? JSON.stringify({draft: window.penwick.draftBeforeClose(), place: window.penwick.placeNow()}) : ''");

// canonicalFilePath is empty for a path that does not exist, so the empty check keeps two
// different missing paths from matching each other. Identical strings match even when the file is
// missing.
bool same_file(const QString& a, const QString& b) {
  if (a == b) return true;
  const QString real_a = QFileInfo(a).canonicalFilePath();
  return !real_a.isEmpty() && real_a == QFileInfo(b).canonicalFilePath();
}

}  // namespace

AppWindow::AppWindow(Shell& shell, const WindowDefinition& definition) : m_shell(shell), m_definition(definition) {
  // Once a close is accepted, the window deletes itself, and the pages it owns go with it.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(definition.label);
  setWindowTitle(definition.title);

  Qt::WindowFlags flags = Qt::Window;
  if (!definition.framed) flags |= Qt::FramelessWindowHint;
  if (definition.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);

  if (definition.tabs) {
    m_tabs = new EditorTabs(this);
    setCentralWidget(m_tabs);
    connect(m_tabs, &EditorTabs::current_changed, this, [this](PageView* view) {
      setWindowTitle(view->title().isEmpty() ? m_definition.title : view->title());
      view->setFocus();
      Q_EMIT tabs_changed(this);
    });
    connect(m_tabs, &EditorTabs::close_requested, this, &AppWindow::close_tab);
    // Ctrl+Shift+Tab is bound twice below because Qt may report Shift+Tab as Key_Backtab,
    // depending on the platform.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this, [this] { cycle_tabs(1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this), &QShortcut::activated, this,
            [this] { cycle_tabs(-1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this), &QShortcut::activated, this,
            [this] { cycle_tabs(-1); });
    // The window starts with one tab, which is shown.
    add_tab(true);
  } else {
    // A window without tabs keeps the definition's label unchanged for its only page.
    m_only = make_page(definition.label);
    setCentralWidget(m_only);
  }
  if (definition.framed) {
    // F10 takes the keyboard to the menu bar, as on the rest of the desktop.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] {
      auto* bar = qobject_cast<QMenuBar*>(menuWidget());
      // Does nothing when the window has no menu bar or the bar has no menus.
      if (bar != nullptr && !bar->actions().isEmpty()) bar->setActiveAction(bar->actions().front());
    });
  }
  if (definition.closes_on_escape) {
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  }
}

PageView* AppWindow::make_page(const QString& label) {
  auto* view = new PageView(m_shell, label, m_definition.page, m_definition.framed, this);
  // Whatever open_in_editor returns is discarded.
  connect(view, &PageView::markdown_dropped, this,
          [this](const QString& path) { (void)open_in_editor(m_shell, path.toStdString()); });
  connect(view, &PageView::title_changed, this, [this](PageView* changed) {
    // Only the current page sets the window title, but the tab text and the tabs_changed signal
    // follow every page.
    if (changed == &current()) setWindowTitle(changed->title());
    if (m_tabs != nullptr) {
      m_tabs->update_text(changed);
      Q_EMIT tabs_changed(this);
    }
  });
  return view;
}

PageView& AppWindow::current() const { return m_tabs != nullptr ? *m_tabs->current() : *m_only; }

WebPage& AppWindow::page() const { return current().own_page(); }

std::vector<PageView*> AppWindow::pages() const { return m_tabs != nullptr ? m_tabs->pages() : std::vector{m_only}; }

PageView* AppWindow::add_tab(bool show) {
  if (m_tabs == nullptr) return nullptr;
  // Labels are never used twice in a run: a page's drafts and grants are kept by its label.
  const QString label = m_tabs_made++ == 0 ? m_definition.label : m_definition.label + "-" + QString::number(m_tabs_made);
  PageView* view = make_page(label);
  m_tabs->add(view, show);
  Q_EMIT page_added(view);
  Q_EMIT tabs_changed(this);
  return view;
}

void AppWindow::show_tab(PageView* view) {
  if (m_tabs != nullptr) m_tabs->show_page(view);
}

void AppWindow::cycle_tabs(int step) {
  if (m_tabs != nullptr) m_tabs->cycle(step);
}

PageView* AppWindow::tab_with_file(const QString& path) const {
  if (m_tabs == nullptr || path.isEmpty()) return nullptr;
  for (PageView* view : m_tabs->pages())
    if (!view->document_path().isEmpty() && same_file(view->document_path(), path)) return view;
  return nullptr;
}

void AppWindow::close_tab(PageView* view) {
  // The "closing" property makes repeated close requests for a tab that is already waiting on its
  // report do nothing.
  if (m_tabs == nullptr || view->property("closing").toBool()) return;
  view->setProperty("closing", true);
  QPointer<PageView> closing(view);
  // Both the timer and the JavaScript answer call finish. The shared flag lets only the first one
  // act, and the QPointer drops the call if the view is already gone.
  auto done = std::make_shared<bool>(false);
  const auto finish = [this, closing, done](const QString& report) {
    if (*done || !closing) return;
    *done = true;
    // Closing the last tab first adds a fresh, shown tab, so a tabbed window never has zero tabs.
    if (m_tabs->pages().size() == 1) add_tab(true);
    m_tabs->remove(closing);
    // Told once another tab is the active one, which offers what the closed one set aside.
    Q_EMIT closing_tab(closing, report);
    closing->deleteLater();
    Q_EMIT tabs_changed(this);
  };
  // If the page never answers, the tab still closes after kCloseWaitMilliseconds, with an empty
  // report.
  QTimer::singleShot(kCloseWaitMilliseconds, this, [finish] { finish(QString()); });
  // The script runs in world 0 and returns '' when the page has no window.penwick.
  view->own_page().runJavaScript(kReportScript, 0, [finish](const QVariant& report) { finish(report.toString()); });
}

void AppWindow::install_menu(const MenuBar& bar) {
  // A frameless window never gets a menu bar.
  if (!m_definition.framed) return;
  // The window disposes of the bar it replaces.
  setMenuBar(build_menu_bar(m_shell, bar, this));
}

void AppWindow::fit_inner_size() {
  // The definition's sizes are the page's own; the menu bar comes on top of them.
  const QSize bar(0, menuWidget() != nullptr ? menuWidget()->sizeHint().height() : 0);
  QSize outer = m_definition.size + bar;
  if (m_definition.resizable) {
    // A screen smaller than the window's size gets a window that fits on it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      outer = outer.boundedTo(screen->availableGeometry().size()).expandedTo(m_definition.minimum_size.value_or(QSize()) + bar);
    resize(outer);
    if (m_definition.minimum_size) setMinimumSize(*m_definition.minimum_size + bar);
  } else {
    setFixedSize(outer);
  }
  if (m_definition.centred) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // This centres the client size only, without the window frame, in the available area of the
      // primary screen.
      QRect frame(QPoint(), outer);
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
}

void AppWindow::show_and_focus() {
  show();
  raise();
  activateWindow();
}

// Every tab's page is asked once for what it holds; the window closes when all have answered.
void AppWindow::ask_reports() {
  // Setting this flag keeps further close attempts from starting a second round of questions while
  // the first is pending.
  m_reports_asked = true;
  QPointer<AppWindow> self(this);
  // After the wait, the window closes with whatever reports have arrived. finish_close fills in
  // the missing ones as empty strings.
  QTimer::singleShot(kCloseWaitMilliseconds, this, [self] {
    if (self) self->finish_close();
  });
  const std::vector<PageView*> asked = pages();
  auto left = std::make_shared<std::size_t>(asked.size());
  for (PageView* view : asked) {
    QPointer<PageView> page(view);
    view->own_page().runJavaScript(kReportScript, 0, [self, page, left](const QVariant& report) {
      // An answer arriving after its page or this window is gone is ignored and never decrements
      // the count. In that case, the timer is what ends the wait.
      if (!self || !page) return;
      self->m_reports[page] = report.toString();
      if (--*left == 0) self->finish_close();
    });
  }
}

void AppWindow::finish_close() {
  // Both the timer and the last answer can reach this point, so only the first call acts.
  if (m_reports_done) return;
  m_reports_done = true;
  std::vector<std::pair<PageView*, QString>> reports;
  // operator[] yields an empty string for a page that never answered.
  for (PageView* view : pages()) reports.emplace_back(view, m_reports[view]);
  Q_EMIT closing_tabs(this, reports);
  // This close() re-enters closeEvent, which now accepts because m_reports_done is set.
  close();
}

void AppWindow::closeEvent(QCloseEvent* event) {
  // A window without tabs closes at once, with no reports.
  if (m_tabs != nullptr && !m_reports_done) {
    event->ignore();
    if (!m_reports_asked) ask_reports();
    return;
  }
  event->accept();
  Q_EMIT closed(this);
}

}  // namespace penwick::app
