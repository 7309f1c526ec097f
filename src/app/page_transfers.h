#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/transfers.h"
#include "core/result.h"

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace penwick::app {

// Bulk data between a page and the host beside the web channel, whose messages are JSON inside
// JSON and are read on the UI thread. A large answer waits under a one-time token until the page
// that asked fetches it from its address; a large argument leaves the page as a blob that the host
// downloads under a token of its own into a private folder.
class PageTransfers : public QObject {
  Q_OBJECT

 public:
  explicit PageTransfers(QWebEngineProfile& profile, QObject* parent = nullptr);
  ~PageTransfers() override;

  static Transfers::Owner owner_of(const QWebEnginePage& page);
  // Shared with the jobs that hold answers off the UI thread, which may outlive this object.
  const std::shared_ptr<Transfers>& held() const { return m_held; }

  // The address from which a page fetches a held answer.
  static QUrl address(const std::string& token);
  // The token of such an address, or none.
  static std::optional<std::string> token_of(const QUrl& url);
  // Answers a fetch of a held answer whose request its page has claimed.
  void serve(QWebEngineUrlRequestJob* job);

  // The file that holds a downloaded argument (the receiver reads and removes it), or the failure.
  using Received = std::function<void(Result<std::string> file)>;
  // Downloads the page's own blob; `done` is called once, here.
  void receive(QWebEnginePage& page, const QUrl& blob, Received done);
  // The contents of a received file, which is removed; safe on any thread.
  static Result<std::string> take_received(const std::string& file);

  // Everything held or expected for a page that loads afresh or goes away.
  void forget(QWebEnginePage& page);

  static constexpr int kStartMilliseconds = 20000;  // for the download to begin

 private:
  struct Upload {
    QPointer<QWebEnginePage> page;
    Received done;
    QObject* timer;
  };
  void on_download_requested(QWebEngineDownloadRequest* download);
  void finish(const QString& token, Result<std::string> file);
  // The private folder for downloads, made with the first one; the error text when it cannot be made.
  std::optional<QString> folder_failure();

  std::shared_ptr<Transfers> m_held = std::make_shared<Transfers>();
  // Removed as this object goes (the program's quit, also on SIGTERM); none while no page sent bulk data.
  std::unique_ptr<QTemporaryDir> m_folder;
  std::map<QString, Upload> m_uploads;
};

// Lets a page's requests for held answers through only when the answer is that page's own.
class TransferGuard : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  TransferGuard(PageTransfers& transfers, QWebEnginePage& page);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  PageTransfers& m_transfers;
  QWebEnginePage& m_page;
};

}  // namespace penwick::app
