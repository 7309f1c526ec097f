#pragma once

#include <QWebEnginePage>

#include <functional>
#include <optional>

namespace penwick::app {

// A page that never leaves the program's own assets: web links go to the system browser, the
// main frame shows only what the program itself loads into it (or reloads), and everything else
// (other schemes, dropped files, new windows, a script sending the page elsewhere) is refused.
class WebPage : public QWebEnginePage {
  Q_OBJECT

 public:
  using ExternalOpener = std::function<void(const QUrl&)>;

  WebPage(QWebEngineProfile* profile, ExternalOpener open_external, QObject* parent = nullptr);

  // Loads one of the program's own pages into the main frame; the one way in besides a reload.
  void load_own_page(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  ExternalOpener m_open_external;
  std::optional<QUrl> m_own_load;
};

}  // namespace penwick::app
