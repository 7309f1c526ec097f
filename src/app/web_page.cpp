#include "app/web_page.h"

#include <QTimer>

#include "app/asset_scheme.h"

namespace penwick::app {
namespace {

// Stands in for a window that a page asked to open: the address it is sent to goes to the system
// browser when it is a web link, and the stand-in disappears.
class PopupCatcher : public QWebEnginePage {
 public:
  PopupCatcher(QWebEngineProfile* profile, WebPage::ExternalOpener open_external, QObject* parent)
      : QWebEnginePage(profile, parent), m_open_external(std::move(open_external)) {
    QTimer::singleShot(5000, this, &QObject::deleteLater);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "mailto") m_open_external(url);
    deleteLater();
    return false;
  }

 private:
  WebPage::ExternalOpener m_open_external;
};

}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, ExternalOpener open_external, QObject* parent)
    : QWebEnginePage(profile, parent), m_open_external(std::move(open_external)) {}

void WebPage::load_own_page(const QUrl& url) {
  m_own_load = url;
  load(url);
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame) return is_asset_url(url);
  if (is_asset_url(url)) {
    // The program's own load, or a reload of the page as it is (the editor gives its document back).
    if (m_own_load && url == *m_own_load) {
      m_own_load.reset();
      return true;
    }
    if (type == NavigationTypeReload && url == this->url()) return true;
    return false;
  }
  if (type == NavigationTypeLinkClicked) m_open_external(url);
  return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
  return new PopupCatcher(profile(), m_open_external, this);
}

}  // namespace penwick::app
