#include "app/asset_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/page_transfers.h"

namespace penwick::app {

void register_asset_scheme() {
  QWebEngineUrlScheme scheme(kAssetScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl asset_url(const QString& path) {
  QUrl url;
  url.setScheme(kAssetScheme);
  url.setHost(kAssetHost);
  url.setPath("/" + path);
  return url;
}

bool is_asset_url(const QUrl& url) { return url.scheme() == kAssetScheme && url.host() == kAssetHost; }

namespace {

QByteArray mime_type(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "html") return "text/html";
  if (suffix == "js") return "text/javascript";
  if (suffix == "css") return "text/css";
  if (suffix == "svg") return "image/svg+xml";
  if (suffix == "png") return "image/png";
  if (suffix == "json") return "application/json";
  return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
}

}  // namespace

AssetSchemeHandler::AssetSchemeHandler(PageTransfers& transfers, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_transfers(transfers) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (PageTransfers::token_of(url)) {
    m_transfers.serve(job);
    return;
  }
  if (!is_asset_url(url) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // A path with ".." segments is already normalised by the URL parser; resources have no outside.
  const QString resource = ":/app" + url.path(QUrl::FullyDecoded);
  auto* file = new QFile(resource, job);
  if (QFileInfo(resource).isDir() || !file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  job->reply(mime_type(resource), file);
}

}  // namespace penwick::app
