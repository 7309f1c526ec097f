#pragma once

#include <QObject>
#include <string>

class QNetworkAccessManager;
class QWebEngineUrlRequestJob;

namespace penwick {
class OwnFiles;
}

namespace penwick::app {

// Fetches a remote picture for a page that was allowed to show the remote content of its document,
// so that the pages' own policy never lets them reach another host: only web addresses, only
// pictures, at most kMostBytes, without cookies, and never while the choice is "never".
class RemoteFetch : public QObject {
  Q_OBJECT

 public:
  RemoteFetch(const OwnFiles& grants, QObject* parent);
  // Answers the job for "/remote/<token>?url=<address>".
  void serve(QWebEngineUrlRequestJob* job, const std::string& token);

  static constexpr qint64 kMostBytes = 32 * 1024 * 1024;

 private:
  const OwnFiles& m_grants;
  QNetworkAccessManager* m_network;
};

}  // namespace penwick::app
