#pragma once

#include <QWebEnginePage>

#include <functional>

namespace penwick::app {

// A page that never leaves the program's own assets: web links go to the system browser,
// everything else (other schemes, dropped files, new windows) is refused.
class WebPage : public QWebEnginePage {
  Q_OBJECT

 public:
  using ExternalOpener = std::function<void(const QUrl&)>;

  WebPage(QWebEngineProfile* profile, ExternalOpener open_external, QObject* parent = nullptr);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  ExternalOpener m_open_external;
};

}  // namespace penwick::app
