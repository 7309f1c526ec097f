#include "app/folder_watch.h"

#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

namespace penwick::app {

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this)) {
  m_settle->setSingleShot(true);
  m_settle->setInterval(kSettleMilliseconds);
  connect(m_settle, &QTimer::timeout, this, &FolderWatch::changed);
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
}

void FolderWatch::watch(const QStringList& folders) {
  m_settle->stop();
  const QStringList before = m_watcher->directories();
  const QSet<QString> kept(folders.begin(), folders.end());
  const QSet<QString> watched(before.begin(), before.end());
  QStringList gone;
  for (const QString& folder : before)
    if (!kept.contains(folder)) gone.push_back(folder);
  if (!gone.isEmpty()) m_watcher->removePaths(gone);
  QStringList added;
  for (const QString& folder : folders)
    if (!watched.contains(folder)) added.push_back(folder);
  // A folder that cannot be watched (gone already, or the system's watch limit reached) is left
  // out; its parent's watch still sees it go or come back.
  if (!added.isEmpty()) (void)m_watcher->addPaths(added);
}

}  // namespace penwick::app
