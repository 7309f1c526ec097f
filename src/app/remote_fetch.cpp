/*
 * Serves a page's request for a remote picture by fetching it over the network and answering the
 * page's job with the body. serve checks the grant token, the remote choice and the address before
 * it starts a GET; the finished handler replies only while the job still exists, the status is 200
 * and the type is a picture, and fails the job otherwise.
 */
#include "app/remote_fetch.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>

#include "files/own_files.h"
#include "files/remote_content.h"

namespace penwick::app {

namespace {

constexpr int kTimeoutMs = 30000;

bool is_picture_type(const QByteArray& type) { return type.startsWith("image/"); }

}  // namespace

RemoteFetch::RemoteFetch(const OwnFiles& grants, QObject* parent)
    : QObject(parent), m_grants(grants), m_network(new QNetworkAccessManager(this)) {
  // Redirects are followed only when they do not lower the scheme's safety, as from https to http.
  m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void RemoteFetch::serve(QWebEngineUrlRequestJob* job, const std::string& token) {
  const QString address = QUrlQuery(job->requestUrl()).queryItemValue("url", QUrl::FullyDecoded);
  // The choice is read again at every fetch: "never" chosen in Settings stops grants made before.
  if (!m_grants.document_of(token) || load_remote_choice() == kRemoteNever ||
      !is_fetchable_address(address.toStdString())) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
  request.setTransferTimeout(kTimeoutMs);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  QNetworkReply* reply = m_network->get(request);
  QPointer<QWebEngineUrlRequestJob> waiting(job);
  // A page that goes away takes its job along; the fetch stops with it.
  connect(job, &QObject::destroyed, reply, &QNetworkReply::abort);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    // Either the bytes received so far or the announced total above kMostBytes aborts the reply,
    // which then finishes with an error, so the job fails with UrlNotFound.
    if (received > kMostBytes || total > kMostBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [reply, waiting] {
    reply->deleteLater();
    if (!waiting) return;
    // The media type alone, lower-cased: "Image/PNG; charset=x" becomes "image/png".
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().split(';').first().trimmed().toLower();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
      waiting->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    if (!is_picture_type(type)) {
      waiting->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    // Parented to the job, so the body goes when the job does.
    auto* body = new QBuffer(waiting);
    body->setData(reply->readAll());
    body->open(QIODevice::ReadOnly);
    waiting->reply(type, body);
  });
}

}  // namespace penwick::app
