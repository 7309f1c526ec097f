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

// Serves the compiled-in page assets, and nothing else, under penwick://app/.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace penwick::app
