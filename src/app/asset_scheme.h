#pragma once

#include <QWebEngineUrlSchemeHandler>
#include <string>

namespace penwick {
class OwnFiles;
}

namespace penwick::app {

inline constexpr const char* kAssetScheme = "penwick";
inline constexpr const char* kAssetHost = "app";

// Registers the program's own scheme; must run before the application object exists.
void register_asset_scheme();

// The address of a page or file of the packaged assets.
QUrl asset_url(const QString& path);

bool is_asset_url(const QUrl& url);

class PageTransfers;
class RemoteFetch;

// Serves the compiled-in page assets under penwick://app/, the answers that pages fetch there,
// the pictures of the documents that pages show (penwick://app/own/<token>?link=<link>), and the
// remote pictures of documents allowed to load them (penwick://app/remote/<token>?url=<address>).
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  AssetSchemeHandler(PageTransfers& transfers, const OwnFiles& own_files, const OwnFiles& remote_grants,
                     QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void serve_own_file(QWebEngineUrlRequestJob* job, const std::string& token);

  PageTransfers& m_transfers;
  const OwnFiles& m_own_files;
  RemoteFetch* m_remote;
};

}  // namespace penwick::app
