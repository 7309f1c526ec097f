/*
 * Catches drags of local Markdown files over a web view and turns a drop into one markdown_dropped
 * signal per file, leaving every other drag to the page. The filter sits on the view and on each
 * widget child, both those present at construction and those added later.
 */
#include "app/file_drop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

namespace penwick::app {
namespace {

bool is_markdown_name(const QString& path) {
  static const QStringList extensions{"md", "markdown", "mdown", "mkd", "mkdn"};
  // suffix is the text after the last dot, so notes.tar.MD matches and a name without a dot does
  // not.
  return extensions.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

void watch_children(QObject& parent, QObject* filter) {
  for (QObject* child : parent.children())
    if (child->isWidgetType()) child->installEventFilter(filter);
}

}  // namespace

QStringList dropped_markdown_files(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // One unfit URL empties the whole list.
    if (!url.isLocalFile() || !is_markdown_name(url.toLocalFile())) return {};
    files << url.toLocalFile();
  }
  return files;
}

FileDropFilter::FileDropFilter(QWebEngineView& view, QObject* parent) : QObject(parent), m_view(view) {
  view.installEventFilter(this);
  watch_children(view, this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (watched == &m_view) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) child->installEventFilter(this);
      }
      // Returning false lets the view still handle the event itself.
      return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      // Drags that are not all Markdown pass through to the page.
      if (dropped_markdown_files(drag->mimeData()).isEmpty()) return false;
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = dropped_markdown_files(drop->mimeData());
      if (files.isEmpty()) return false;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // Each file opens in its own tab.
      for (const QString& file : files) Q_EMIT markdown_dropped(file);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace penwick::app
