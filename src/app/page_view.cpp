#include "app/page_view.h"

#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScriptCollection>
#include <algorithm>

#include "app/asset_scheme.h"
#include "app/bridge_object.h"
#include "app/file_drop.h"
#include "app/page_context_menu.h"
#include "app/page_transfers.h"
#include "app/shell.h"
#include "app/web_page.h"

namespace penwick::app {

PageView::PageView(Shell& shell, const QString& label, const QString& page, bool framed, QWidget* parent)
    : QWebEngineView(parent), m_shell(shell), m_label(label), m_asset(page) {
  setObjectName(label);
  m_page = new WebPage(
      shell.profile(), [&shell](const QUrl& url) { shell.open_external_url(url); }, this);
  m_page->scripts().insert(shell.bridge_script());
  m_page->setUrlRequestInterceptor(new TransferGuard(shell.transfers(), *m_page));
  setPage(m_page);
  if (framed) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { show_page_context_menu(*this, at, word_adder()); });
    auto* drops = new FileDropFilter(*this, this);
    connect(drops, &FileDropFilter::markdown_dropped, this, &PageView::markdown_dropped);
  } else {
    setContextMenuPolicy(Qt::NoContextMenu);
  }

  auto* channel = new QWebChannel(m_page);
  m_bridge = new BridgeObject(shell, *this);
  channel->registerObject("penwickHost", m_bridge);
  m_page->setWebChannel(channel);
  connect(m_page, &QWebEnginePage::loadStarted, m_bridge, &BridgeObject::forget_listeners);
  connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
    m_shell.transfers().forget(*m_page);
    m_shell.own_files().forget(m_label.toStdString());
    m_shell.remote_grants().forget(m_label.toStdString());
  });
  connect(m_page, &QObject::destroyed, &shell.transfers(),
          [&shell, owner = PageTransfers::owner_of(*m_page)] { shell.transfers().held()->drop(owner); });
  connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { Q_EMIT page_lost(this); });
  // Only loads of the page's own asset are judged: the load of a page a script sent it to is
  // stopped by the reload, and its end must not start yet another one.
  connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.url() != asset_url(m_asset)) return;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) check_reloaded_page(true);
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) check_reloaded_page(false);
  });
  connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    if (!url.isEmpty() && !is_asset_url(url)) Q_EMIT page_lost(this);
  });

  // The page starts loading at once, also while its window is still hidden.
  m_page->load_own_page(asset_url(m_asset));
}

void PageView::set_title(const QString& title) {
  m_title = title;
  Q_EMIT title_changed(this);
}

void PageView::set_document(const QString& path, bool dirty, const QString& draft) {
  m_document_path = path;
  m_document_dirty = dirty;
  m_document_draft = draft;
  m_document_touched = m_document_touched || dirty || !path.isEmpty();
  Q_EMIT title_changed(this);
}

void PageView::reload_page() {
  m_reloads_left = kReloadAttempts;
  load_page_with_bridge();
}

// The renderer that replaces a crashed one does not always get the page's scripts, and loading the
// page again in it does not bring them; handing the bridge script over anew sends it to the
// renderer before the load.
void PageView::load_page_with_bridge() {
  QWebEngineScriptCollection& scripts = m_page->scripts();
  for (const QWebEngineScript& script : scripts.find(m_shell.bridge_script().name())) scripts.remove(script);
  scripts.insert(m_shell.bridge_script());
  m_page->load_own_page(asset_url(m_asset));
}

// A page reloaded after a crash sometimes starts without the bridge script (the renderer that
// replaced the crashed one did not get it); it is loaded again until HostBridge is there.
std::function<void(const QString&)> PageView::word_adder() {
  // Only a page that keeps the person's words offers to add one; it shows what becomes of it.
  if (!m_bridge->listens_to(kAddWordEvent)) return {};
  return [this](const QString& word) {
    Q_EMIT m_bridge->eventRaised(kAddWordEvent, QString::fromStdString(Json(word.toStdString()).dump()));
  };
}

void PageView::check_reloaded_page(bool loaded) {
  if (m_reloads_left <= 0) return;
  QPointer<PageView> self(this);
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

}  // namespace penwick::app
