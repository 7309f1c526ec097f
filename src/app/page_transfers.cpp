#include "app/page_transfers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/asset_scheme.h"

namespace penwick::app {
namespace {

constexpr const char* kTransferPath = "/transfer/";

// Only a blob may be downloaded as an argument: a page's blobs live in the program's own profile
// (their origin reads "null" under the program's scheme).
bool is_blob(const QUrl& url) { return url.scheme() == "blob"; }

}  // namespace

PageTransfers::PageTransfers(QWebEngineProfile& profile, QObject* parent) : QObject(parent) {
  connect(&profile, &QWebEngineProfile::downloadRequested, this, &PageTransfers::on_download_requested);
}

PageTransfers::~PageTransfers() {
  for (auto& [token, upload] : m_uploads) delete upload.timer;
}

Transfers::Owner PageTransfers::owner_of(const QWebEnginePage& page) {
  return static_cast<Transfers::Owner>(reinterpret_cast<std::uintptr_t>(&page));
}

QUrl PageTransfers::address(const std::string& token) {
  return asset_url(QString(kTransferPath).mid(1) + QString::fromStdString(token));
}

std::optional<std::string> PageTransfers::token_of(const QUrl& url) {
  if (!is_asset_url(url)) return std::nullopt;
  const QString path = url.path(QUrl::FullyEncoded);
  if (!path.startsWith(kTransferPath)) return std::nullopt;
  const std::string token = path.mid(int(qstrlen(kTransferPath))).toStdString();
  if (!is_token(token)) return std::nullopt;
  return token;
}

void PageTransfers::serve(QWebEngineUrlRequestJob* job) {
  const std::optional<std::string> token = token_of(job->requestUrl());
  std::optional<std::string> bytes = token ? m_held->take_claimed(*token) : std::nullopt;
  if (!bytes || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // Held answers are UTF-8 text. The page reads them as text, whose decoding takes off one leading
  // byte order mark: one goes first, so that a mark the text itself begins with is kept.
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  QByteArray body;
  body.reserve(static_cast<qsizetype>(bytes->size()) + 3);
  body.append(kByteOrderMark, 3);
  body.append(bytes->data(), static_cast<qsizetype>(bytes->size()));
  bytes.reset();
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(body));
  buffer->open(QIODevice::ReadOnly);
  job->reply("text/plain", buffer);
}

void PageTransfers::receive(QWebEnginePage& page, const QUrl& blob, Received done) {
  if (!is_blob(blob)) {
    done(fail("The data to send is not a blob of the page."));
    return;
  }
  if (const std::optional<QString> failure = folder_failure()) {
    done(fail("No private folder for the data to send: " + failure->toStdString()));
    return;
  }
  const QString token = QString::fromStdString(random_token());
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this,
          [this, token] { finish(token, fail("The data to send did not reach the host in time.")); });
  m_uploads.emplace(token, Upload{&page, std::move(done), timer});
  timer->start(kStartMilliseconds);
  // The token is the name under which the host expects the download: the page never sees it.
  page.download(blob, token);
}

Result<std::string> PageTransfers::take_received(const std::string& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const bool read = in.good() || in.eof();
  in.close();
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  if (!read) return fail("The data sent with the call could not be read.");
  return std::move(bytes).str();
}

void PageTransfers::on_download_requested(QWebEngineDownloadRequest* download) {
  const QString token = download->suggestedFileName();
  const auto found = m_uploads.find(token);
  if (found == m_uploads.end() || found->second.page.isNull() || download->page() != found->second.page) {
    download->cancel();
    return;
  }
  delete std::exchange(found->second.timer, nullptr);  // under way: now it takes as long as it takes
  download->setDownloadDirectory(m_folder->path());
  download->setDownloadFileName(token);
  connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, token] {
    if (!download->isFinished()) return;
    const QString file = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
      finish(token, file.toStdString());
    } else {
      QFile::remove(file);
      finish(token,
             fail("The data to send did not reach the host: " + download->interruptReasonString().toStdString()));
    }
    download->deleteLater();  // the profile would keep every finished download until it ends
  });
  download->accept();
}

std::optional<QString> PageTransfers::folder_failure() {
  if (!m_folder || !m_folder->isValid()) m_folder = std::make_unique<QTemporaryDir>();
  if (m_folder->isValid()) return std::nullopt;
  return m_folder->errorString();
}

void PageTransfers::finish(const QString& token, Result<std::string> file) {
  const auto found = m_uploads.find(token);
  if (found == m_uploads.end()) return;
  Upload upload = std::move(found->second);
  m_uploads.erase(found);
  delete upload.timer;
  upload.done(std::move(file));
}

void PageTransfers::forget(QWebEnginePage& page) {
  m_held->drop(owner_of(page));
  // A download already under way finishes (a save asked for is carried out); one not begun never will.
  std::vector<QString> gone;
  for (auto& [token, upload] : m_uploads) {
    if (upload.page != &page && !upload.page.isNull()) continue;
    upload.page = nullptr;
    if (upload.timer != nullptr) gone.push_back(token);
  }
  for (const QString& token : gone) finish(token, fail("The page went away before its data was sent."));
}

TransferGuard::TransferGuard(PageTransfers& transfers, QWebEnginePage& page)
    : QWebEngineUrlRequestInterceptor(&page), m_transfers(transfers), m_page(page) {}

void TransferGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const std::optional<std::string> token = PageTransfers::token_of(info.requestUrl());
  if (!token) return;
  if (!m_transfers.held()->claim(*token, PageTransfers::owner_of(m_page))) info.block(true);
}

}  // namespace penwick::app
