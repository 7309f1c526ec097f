#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "app/command_runner.h"
#include "app/find_in_page.h"
#include "app/page_printer.h"

class QWebEnginePage;

namespace penwick::app {

class PageView;
class Shell;

// The host object that one page reaches through the web channel (the page's side of it is
// bridge.js, HostBridge). Every call is answered once, through `answered`, with an envelope
// {"ok":true,"value":…} or {"ok":false,"error":"…"}.
//
// Two paths lead through it, on purpose. `invoke` (and `invokeWithBlob`) hands a named command of
// the program's list to the command runner, which carries out commands one at a time in arrival
// order. The other slots act on this page's own window at once, on the UI thread: a native dialog
// over it, its title, a drag, find-in-page, printing its document, its event listeners and its
// held answers. They need the window, and none of them may wait behind a command or a scan.
class BridgeObject : public QObject {
  Q_OBJECT
  // The argument that each command lets travel as raw bytes: {"write_file": "contents", …}.
  Q_PROPERTY(QVariantMap bytesArguments READ bytes_arguments CONSTANT)

 public:
  BridgeObject(Shell& shell, PageView& view);

  bool listens_to(const QString& name) const { return m_listening.contains(name); }
  void forget_listeners() { m_listening.clear(); }
  QVariantMap bytes_arguments() const;

 public Q_SLOTS:
  void invoke(int id, const QString& command, const QString& args_json);
  // As invoke, with the argument `key` sent as the page's own blob instead of inside the JSON.
  void invokeWithBlob(int id, const QString& command, const QString& args_json, const QString& key,
                      const QString& blob_url);
  // A held answer through the channel, for a page that could not fetch it.
  void takeTransfer(int id, const QString& token);
  void openDialog(int id, const QString& options_json);
  void saveDialog(int id, const QString& options_json);
  void setTitle(int id, const QString& title);
  // The page's document: its file (empty for a new one), whether it has unsaved changes, and the
  // draft that keeps them.
  void setDocument(int id, const QString& path, bool dirty, const QString& draft);
  void listen(int id, const QString& name);
  void startDrag(int id);
  void dragBy(int id, int dx, int dy);
  void endDrag(int id);
  void findText(int id, const QString& text);
  // Save as PDF or Print of the page's document (PagePrinter), whose record comes as the page's
  // blob; answers when the job has ended.
  void printDocument(int id, const QString& options_json, const QString& blob_url);
  void setPrintPath(int id, const QString& path);
  void cancelPrint(int id);

 Q_SIGNALS:
  void answered(int id, const QString& envelope);
  void eventRaised(const QString& name, const QString& payload_json);
  void listening(const QString& name);

 private:
  // Only the program's own pages may use the host.
  bool from_own_page(int id);
  CommandRunner::Reply reply_to(int id);
  void answer_null(int id);
  // Shows a modal dialog once the call has returned, and answers with its result.
  void answer_after_dialog(int id, std::function<Json()> show);

  // The window that shows the page, for its dialogs, focus and drags.
  QWidget& window() const;

  Shell& m_shell;
  PageView& m_view;
  QWebEnginePage& m_page;
  QSet<QString> m_listening;
  QPoint m_drag_origin;
  FindInPage m_find;
  PagePrinter* m_printer;
};

}  // namespace penwick::app
