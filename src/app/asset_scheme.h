#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace penwick::app {

inline constexpr const char* kAssetScheme = "penwick";
inline constexpr const char* kAssetHost = "app";

// Registers the program's own scheme; must run before the application object exists.
void register_asset_scheme();

// The address of a page or file of the packaged assets.
QUrl asset_url(const QString& path);

bool is_asset_url(const QUrl& url);

class PageTransfers;

// Serves the compiled-in page assets under penwick://app/, and the answers that pages fetch there.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  AssetSchemeHandler(PageTransfers& transfers, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  PageTransfers& m_transfers;
};

}  // namespace penwick::app
