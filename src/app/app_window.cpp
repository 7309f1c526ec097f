#include "app/app_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>

#include "app/asset_scheme.h"
#include "app/bridge_object.h"
#include "app/file_drop.h"
#include "app/menu_installer.h"
#include "app/page_context_menu.h"
#include "app/page_transfers.h"
#include "app/shell.h"
#include "app/web_page.h"
#include "skills/skill_commands.h"

namespace penwick::app {

AppWindow::AppWindow(Shell& shell, const WindowDefinition& definition) : m_shell(shell), m_definition(definition) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(definition.label);
  setWindowTitle(definition.title);

  Qt::WindowFlags flags = Qt::Window;
  if (!definition.framed) flags |= Qt::FramelessWindowHint;
  if (definition.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);

  m_view = new QWebEngineView(this);
  m_page = new WebPage(
      shell.profile(), [&shell](const QUrl& url) { shell.open_external_url(url); }, m_view);
  m_page->scripts().insert(shell.bridge_script());
  m_page->setUrlRequestInterceptor(new TransferGuard(shell.transfers(), *m_page));
  m_view->setPage(m_page);
  setCentralWidget(m_view);
  if (definition.framed) {
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { show_page_context_menu(*m_view, at, word_adder()); });
    auto* drops = new FileDropFilter(*m_view, this);
    connect(drops, &FileDropFilter::markdown_dropped, this,
            [this](const QString& path) { (void)open_in_editor(m_shell, path.toStdString()); });
    // F10 takes the keyboard to the menu bar, as on the rest of the desktop.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] {
      auto* bar = qobject_cast<QMenuBar*>(menuWidget());
      if (bar != nullptr && !bar->actions().isEmpty()) bar->setActiveAction(bar->actions().front());
    });
  } else {
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
  }
  if (definition.closes_on_escape) {
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  }

  m_channel = new QWebChannel(m_page);
  m_bridge = new BridgeObject(shell, *this, *m_page);
  m_channel->registerObject("penwickHost", m_bridge);
  m_page->setWebChannel(m_channel);
  connect(m_page, &QWebEnginePage::loadStarted, m_bridge, &BridgeObject::forget_listeners);
  connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
    m_shell.transfers().forget(*m_page);
    m_shell.own_files().forget(label().toStdString());
    m_shell.remote_grants().forget(label().toStdString());
  });
  connect(m_page, &QObject::destroyed, &shell.transfers(),
          [&shell, owner = PageTransfers::owner_of(*m_page)] { shell.transfers().held()->drop(owner); });
  connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { Q_EMIT page_lost(this); });
  // Only loads of the window's own page are judged: the load of a page a script sent it to is
  // stopped by the reload, and its end must not start yet another one.
  connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.url() != asset_url(m_definition.page)) return;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) check_reloaded_page(true);
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) check_reloaded_page(false);
  });
  connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    if (!url.isEmpty() && !is_asset_url(url)) Q_EMIT page_lost(this);
  });

  // The page starts loading at once, also while the window is still hidden.
  m_page->load_own_page(asset_url(definition.page));
}

void AppWindow::install_menu(const MenuBar& bar) {
  if (!m_definition.framed) return;
  // The window disposes of the bar it replaces.
  setMenuBar(build_menu_bar(m_shell, bar, this));
}

std::function<void(const QString&)> AppWindow::word_adder() {
  // Only a page that keeps the person's words offers to add one; it shows what becomes of it.
  if (!m_bridge->listens_to(kAddWordEvent)) return {};
  return [this](const QString& word) {
    Q_EMIT m_bridge->eventRaised(kAddWordEvent, QString::fromStdString(Json(word.toStdString()).dump()));
  };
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

void AppWindow::reload_page() {
  m_reloads_left = kReloadAttempts;
  load_page_with_bridge();
}

// The renderer that replaces a crashed one does not always get the page's scripts, and loading the
// page again in it does not bring them; handing the bridge script over anew sends it to the
// renderer before the load.
void AppWindow::load_page_with_bridge() {
  QWebEngineScriptCollection& scripts = m_page->scripts();
  for (const QWebEngineScript& script : scripts.find(m_shell.bridge_script().name())) scripts.remove(script);
  scripts.insert(m_shell.bridge_script());
  m_page->load_own_page(asset_url(m_definition.page));
}

// A page reloaded after a crash sometimes starts without the bridge script (the renderer that
// replaced the crashed one did not get it); it is loaded again until HostBridge is there.
void AppWindow::check_reloaded_page(bool loaded) {
  if (m_reloads_left <= 0) return;
  QPointer<AppWindow> self(this);
  const auto again = [self] {
    if (!self || --self->m_reloads_left <= 0) return;
    const int tried = kReloadAttempts - self->m_reloads_left;
    const int pause = std::min(kReloadPauseMilliseconds << std::min(tried - 1, 8), kReloadPauseLimitMilliseconds);
    QTimer::singleShot(pause, self, [self] {
      if (self && self->m_reloads_left > 0) self->load_page_with_bridge();
    });
  };
  if (!loaded) {
    again();
    return;
  }
  m_page->runJavaScript("typeof window.HostBridge", 0, [self, again](const QVariant& type) {
    if (!self) return;
    if (type.toString() == "object")
      self->m_reloads_left = 0;
    else
      again();
  });
}

void AppWindow::closeEvent(QCloseEvent* event) {
  // The editor's page is asked once for what it holds unsaved; the window closes when it answers.
  if (m_definition.label == "main" && !m_draft_asked) {
    m_draft_asked = true;
    event->ignore();
    QPointer<AppWindow> self(this);
    QTimer::singleShot(kCloseWaitMilliseconds, this, [self] {
      if (self) self->close();
    });
    m_page->runJavaScript("window.penwick ? window.penwick.draftBeforeClose() : ''", 0,
                          [self](const QVariant& record) {
                            if (!self) return;
                            Q_EMIT self->closing_draft(self, record.toString());
                            self->close();
                          });
    return;
  }
  event->accept();
  Q_EMIT closed(this);
}

}  // namespace penwick::app
