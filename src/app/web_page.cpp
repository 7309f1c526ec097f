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

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (is_asset_url(url)) {
    // Only the program's own loads; a link or a dropped file never replaces the page.
    return type == NavigationTypeTyped || type == NavigationTypeReload || type == NavigationTypeOther ||
           !is_main_frame;
  }
  if (type == NavigationTypeLinkClicked && is_main_frame) m_open_external(url);
  return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
  return new PopupCatcher(profile(), m_open_external, this);
}

}  // namespace penwick::app
