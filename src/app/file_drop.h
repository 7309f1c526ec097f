#pragma once

#include <QObject>
#include <QStringList>

class QMimeData;
class QWebEngineView;

namespace penwick::app {

// The Markdown files among dropped data: local files only, by their extension. Empty when
// anything else is among them, so that a mixed drop goes to the page as a whole.
QStringList dropped_markdown_files(const QMimeData* data);

// Opens Markdown files dropped on a web view in the editor, as Open would; every other drop reaches
// the page untouched. Web views draw into a child widget that they create on their own, so the
// filter follows the view's children as they come.
class FileDropFilter : public QObject {
  Q_OBJECT

 public:
  FileDropFilter(QWebEngineView& view, QObject* parent);

 Q_SIGNALS:
  void markdown_dropped(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWebEngineView& m_view;
};

}  // namespace penwick::app
