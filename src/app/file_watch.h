#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

namespace penwick::app {

// Watches one file for a page. Editors that save by writing a new file and renaming it over the
// old one end a plain watch, so the file's folder is watched too and the file taken up again once
// it is back. Bursts of changes settle into one signal, sent only when the file's size, time or
// presence differs from what was last seen.
class FileWatch : public QObject {
  Q_OBJECT

 public:
  explicit FileWatch(QObject* parent = nullptr);

  // An empty path stops watching.
  void watch(const QString& path);

  static constexpr int kSettleMilliseconds = 250;

 Q_SIGNALS:
  void changed(const QString& path);

 private:
  struct Stamp {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp() const;
  void rearm();
  void settle();

  QFileSystemWatcher* m_watcher;
  QTimer* m_settle;
  QString m_path;
  Stamp m_seen;
};

}  // namespace penwick::app
