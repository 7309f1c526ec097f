#pragma once

#include <QObject>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

namespace penwick::app {

// Watches the folders a page's side panel shows. An entry added, removed or renamed in any of them
// sends one signal once the burst of changes has settled; the page then asks for the tree again,
// and with it names the folders to watch from then on.
class FolderWatch : public QObject {
  Q_OBJECT

 public:
  explicit FolderWatch(QObject* parent = nullptr);

  // In place of the folders watched before; none stops watching.
  void watch(const QStringList& folders);

  static constexpr int kSettleMilliseconds = 200;

 Q_SIGNALS:
  void changed();

 private:
  QFileSystemWatcher* m_watcher;
  QTimer* m_settle;
};

}  // namespace penwick::app
