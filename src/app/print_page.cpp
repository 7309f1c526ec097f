#include "app/print_page.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "app/asset_scheme.h"
#include "app/page_transfers.h"
#include "app/web_page.h"

namespace penwick::app {
namespace {

// The print page reaches this object through the web channel alone: it gets Qt's channel script,
// not the bridge that the program's windows get.
QWebEngineScript channel_script() {
  QFile file(":/qtwebchannel/qwebchannel.js");
  (void)file.open(QIODevice::ReadOnly);
  QWebEngineScript script;
  script.setName("penwick-print-channel");
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(QString::fromUtf8(file.readAll()));
  return script;
}

}  // namespace

PrintPage::PrintPage(QWebEngineProfile* profile, PageTransfers& transfers, QObject* parent)
    : QObject(parent), m_transfers(transfers), m_view(std::make_unique<QWebEngineView>()) {
  // Laid out and drawn as if shown, without ever appearing: charts draw in animation frames, which a
  // hidden page does not get.
  m_view->setAttribute(Qt::WA_DontShowOnScreen);
  m_view->resize(800, 1000);
  m_page = new WebPage(profile, [](const QUrl&) {}, m_view.get());
  m_page->scripts().insert(channel_script());
  m_page->setUrlRequestInterceptor(new TransferGuard(transfers, *m_page));
  auto* channel = new QWebChannel(m_page);
  channel->registerObject("printJob", this);
  m_page->setWebChannel(channel);
  m_view->setPage(m_page);
  connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
          [this] { Q_EMIT failed("The page that lays out the document stopped."); });
  connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool loaded) {
    if (!loaded) fail("The page that lays out the document could not be loaded.");
  });
  m_view->show();
  m_page->load_own_page(asset_url("print.html"));
}

PrintPage::~PrintPage() { m_transfers.forget(*m_page); }

void PrintPage::set_job(const QString& address) {
  m_job = address;
  Q_EMIT jobChanged();
}

void PrintPage::laidOut(const QString& report) {
  if (m_answered) return;
  m_answered = true;
  Q_EMIT ready(report);
}

void PrintPage::fail(const QString& message) {
  if (m_answered) return;
  m_answered = true;
  Q_EMIT failed(message);
}

}  // namespace penwick::app
