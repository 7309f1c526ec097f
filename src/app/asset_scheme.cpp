/*
 * Registers the program's own URL scheme and answers every request made on it. requestStarted
 * tries the request in a fixed order. First come transfer tokens, checked before anything else.
 * Then anything that is not a GET to the asset host is refused. Next come own-file tokens,
 * answered by serve_own_file, and remote-content tokens, passed to RemoteFetch. Anything left is
 * served from the compiled-in Qt resources under :/app.
 */
#include "app/asset_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/page_transfers.h"
#include "app/remote_fetch.h"
#include "files/own_files.h"
#include "files/remote_content.h"
#include "platform/path.h"

namespace penwick::app {

void register_asset_scheme() {
  QWebEngineUrlScheme scheme(kAssetScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // These flags let pages on the scheme be treated as a secure context, reach local content, and
  // be fetched under CORS.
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

// Common web types are fixed here. Any other type is looked up by file extension only, never by
// the file's contents.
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

AssetSchemeHandler::AssetSchemeHandler(PageTransfers& transfers, const OwnFiles& own_files,
                                       const OwnFiles& remote_grants, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      m_transfers(transfers),
      m_own_files(own_files),
      m_remote(new RemoteFetch(remote_grants, this)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // Transfer addresses are recognised before the host and method check, so that check never
  // applies to them.
  if (PageTransfers::token_of(url)) {
    m_transfers.serve(job);
    return;
  }
  if (!is_asset_url(url) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The token is looked for in the still-encoded path, so escapes in it are seen as sent.
  if (const auto token = own_files_token(url.path(QUrl::FullyEncoded).toStdString())) {
    serve_own_file(job, *token);
    return;
  }
  if (const auto token = remote_content_token(url.path(QUrl::FullyEncoded).toStdString())) {
    m_remote->serve(job, *token);
    return;
  }
  // A path with ".." segments is already normalised by the URL parser; resources have no outside.
  const QString resource = ":/app" + url.path(QUrl::FullyDecoded);
  // Parenting the file to the job frees it along with the job, whether the job is answered or
  // failed.
  auto* file = new QFile(resource, job);
  // A directory is answered as not found, like a missing file.
  if (QFileInfo(resource).isDir() || !file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  job->reply(mime_type(resource), file);
}

// Only a picture among the own files of the document that the token was granted for.
void AssetSchemeHandler::serve_own_file(QWebEngineUrlRequestJob* job, const std::string& token) {
  // An unknown token has no document and is refused, as is a request without a link.
  const std::optional<std::string> document = m_own_files.document_of(token);
  const QString link = QUrlQuery(job->requestUrl()).queryItemValue("link", QUrl::FullyDecoded);
  if (!document || link.isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const Result<std::filesystem::path> found = own_file(*document, link.toStdString());
  const std::optional<std::string_view> type = found ? image_media_type(*found) : std::nullopt;
  if (!type) {
    // A link that resolves to something that is not a picture is refused. A link that does not
    // resolve is reported as not found.
    job->fail(found ? QWebEngineUrlRequestJob::RequestDenied : QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* file = new QFile(QString::fromStdString(platform::path_text(*found)), job);
  if (QFileInfo(file->fileName()).isDir() || !file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The media type is a string_view, so it is copied with its explicit length rather than read up
  // to a terminator.
  job->reply(QByteArray(type->data(), static_cast<qsizetype>(type->size())), file);
}

}  // namespace penwick::app
