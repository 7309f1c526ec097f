#include "app/file_watch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace penwick::app {

FileWatch::FileWatch(QObject* parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this)) {
  m_settle->setSingleShot(true);
  m_settle->setInterval(kSettleMilliseconds);
  connect(m_settle, &QTimer::timeout, this, &FileWatch::settle);
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
    rearm();
    m_settle->start();
  });
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
    rearm();
    m_settle->start();
  });
}

void FileWatch::watch(const QString& path) {
  m_settle->stop();
  if (const QStringList watched = m_watcher->files() + m_watcher->directories(); !watched.isEmpty())
    m_watcher->removePaths(watched);
  m_path = path;
  if (m_path.isEmpty()) return;
  const QString folder = QFileInfo(m_path).absolutePath();
  if (QFileInfo(folder).isDir()) m_watcher->addPath(folder);
  rearm();
  m_seen = stamp();
}

FileWatch::Stamp FileWatch::stamp() const {
  const QFileInfo info(m_path);
  if (!info.exists()) return {};
  return {true, info.size(), info.lastModified()};
}

// The file itself is watched whenever it exists. A rename over it leaves the watch on the file
// that was replaced, so the watch is made afresh on every change.
void FileWatch::rearm() {
  if (m_path.isEmpty()) return;
  if (m_watcher->files().contains(m_path)) m_watcher->removePath(m_path);
  if (QFileInfo::exists(m_path)) m_watcher->addPath(m_path);
}

void FileWatch::settle() {
  if (m_path.isEmpty()) return;
  const Stamp now = stamp();
  if (now == m_seen) return;
  m_seen = now;
  Q_EMIT changed(m_path);
}

}  // namespace penwick::app
