/*
 * Receives the web-channel calls of one PageView's page. It is parented to that page, so it dies
 * with it. Every slot first passes from_own_page, which answers with an error when the page's
 * current address is not one of the program's assets. Named commands go to the shell's command
 * runner, answered through reply_to. Dialogs, drags, find, printing, titles and listeners act
 * directly on the view and its window. Each call's single answer is emitted as `answered` with the
 * call's id.
 */
#include "app/bridge_object.h"

#include <QWebEnginePage>
#include <QWindow>

#include "app/asset_scheme.h"
#include "app/native_dialogs.h"
#include "app/page_transfers.h"
#include "app/page_view.h"
#include "app/shell.h"
#include "app/web_page.h"
#include "bridge/command_call.h"

namespace penwick::app {

// The bridge is parented to the page, while the printer is parented to the view.
BridgeObject::BridgeObject(Shell& shell, PageView& view)
    : QObject(&view.own_page()),
      m_shell(shell),
      m_view(view),
      m_page(view.own_page()),
      m_find(view.own_page()),
      m_printer(new PagePrinter(shell.profile(), shell.transfers(), &view)) {}

QWidget& BridgeObject::window() const { return *m_view.window(); }

QVariantMap BridgeObject::bytes_arguments() const {
  // The declared map pairs each command with the name of its byte argument. Each key is copied
  // into a QVariantMap, which is the form the Q_PROPERTY exposes to the page.
  const Json declared = penwick::bytes_arguments(m_shell.runner().commands());
  QVariantMap carried;
  for (const auto& [command, key] : declared.items())
    carried.insert(QString::fromStdString(command), QString::fromStdString(key.get<std::string>()));
  return carried;
}

bool BridgeObject::from_own_page(int id) {
  // The check uses the page's address at the time of each call, so a page that has navigated away
  // loses the host.
  if (is_asset_url(m_page.url())) return true;
  Q_EMIT answered(id, QString::fromStdString(answer_envelope(fail("This page may not use the host."))));
  return false;
}

void BridgeObject::answer_null(int id) {
  Q_EMIT answered(id, QString::fromStdString(answer_envelope(Json(nullptr))));
}

CommandRunner::Reply BridgeObject::reply_to(int id) {
  // The QPointer drops any answer that arrives after this bridge, and so its page, is gone.
  QPointer<BridgeObject> self(this);
  return [self, id](const QString& envelope) {
    if (self) Q_EMIT self->answered(id, envelope);
  };
}

void BridgeObject::invoke(int id, const QString& command, const QString& args_json) {
  if (!from_own_page(id)) return;
  // A large text answer waits for this page to fetch it: inside the channel it would be JSON in JSON.
  CommandRunner::HoldText hold = [held = m_shell.transfers().held(), owner = PageTransfers::owner_of(m_page)](
                                     std::string&& text) { return held->hold(owner, std::move(text)); };
  // The text goes on as it came: decoding it, even to UTF-8, happens off the UI thread.
  m_shell.runner().enqueue(command, args_json, reply_to(id), m_view.label(), std::move(hold));
}

void BridgeObject::invokeWithBlob(int id, const QString& command, const QString& args_json, const QString& key,
                                  const QString& blob_url) {
  if (!from_own_page(id)) return;
  // The runner keeps this call queued until the returned callback receives the blob's bytes.
  // transfers().receive fetches the blob from the page and then invokes that callback.
  CommandRunner::Carried arrived =
      m_shell.runner().enqueue_carried(command, args_json, key, reply_to(id), m_view.label());
  m_shell.transfers().receive(m_page, QUrl(blob_url), std::move(arrived));
}

void BridgeObject::takeTransfer(int id, const QString& token) {
  if (!from_own_page(id)) return;
  // The result is empty when the token is unknown, already taken, or owned by another page.
  std::optional<std::string> text =
      m_shell.transfers().held()->take(token.toStdString(), PageTransfers::owner_of(m_page));
  if (!text) {
    Q_EMIT answered(id, QString::fromStdString(answer_envelope(fail("The answer is no longer there to fetch."))));
    return;
  }
  // reply_later encodes the answer on the runner's worker thread, so a large text is not encoded
  // on the UI thread.
  m_shell.runner().reply_later(Json(std::move(*text)), reply_to(id));
}

void BridgeObject::openDialog(int id, const QString& options_json) {
  if (!from_own_page(id)) return;
  answer_after_dialog(id, [this, options = options_json.toStdString()] { return show_open_dialog(&window(), options); });
}

void BridgeObject::saveDialog(int id, const QString& options_json) {
  if (!from_own_page(id)) return;
  answer_after_dialog(id, [this, options = options_json.toStdString()] { return show_save_dialog(&window(), options); });
}

// The dialog runs after the channel call that asked for it has returned: inside it, the web engine
// held back its own work (every page's requests, the print page's layout) until the dialog closed.
void BridgeObject::answer_after_dialog(int id, std::function<Json()> show) {
  QMetaObject::invokeMethod(
      this,
      [this, id, show = std::move(show)] {
        // The modal dialog runs its own event loop, during which the page and this bridge may be
        // destroyed. That is why the pointer is checked before anything else is touched.
        QPointer<BridgeObject> self(this);
        const Json result = show();
        if (!self) return;
        window().activateWindow();  // without a window manager nobody hands the focus back
        Q_EMIT answered(id, QString::fromStdString(answer_envelope(result)));
      },
      Qt::QueuedConnection);
}

void BridgeObject::setTitle(int id, const QString& title) {
  if (!from_own_page(id)) return;
  m_view.set_title(title);
  answer_null(id);
}

void BridgeObject::setDocument(int id, const QString& path, bool dirty, const QString& draft) {
  if (!from_own_page(id)) return;
  m_view.set_document(path, dirty, draft);
  answer_null(id);
}

void BridgeObject::listen(int id, const QString& name) {
  if (!from_own_page(id)) return;
  // A name only needs to be listened to once; other code asks listens_to before sending events.
  m_listening.insert(name);
  answer_null(id);
  Q_EMIT listening(name);
}

void BridgeObject::startDrag(int id) {
  if (!from_own_page(id)) return;
  // startSystemMove is false when there is no window handle or the platform cannot move it. The
  // answer tells the page whether it must drive the move itself through dragBy.
  m_drag_origin = window().pos();
  QWindow* handle = window().windowHandle();
  const bool system_move = handle != nullptr && handle->startSystemMove();
  Q_EMIT answered(id, QString::fromStdString(answer_envelope(Json(system_move))));
}

void BridgeObject::dragBy(int id, int dx, int dy) {
  if (!from_own_page(id)) return;
  // The offsets are from the origin recorded at startDrag, not from the last step. For example, an
  // origin of (100,50) with dragBy(10,-5) moves the window to (110,45).
  window().move(m_drag_origin + QPoint(dx, dy));
  answer_null(id);
}

void BridgeObject::endDrag(int id) {
  if (!from_own_page(id)) return;
  // The drag needs no cleanup; the call is only answered.
  answer_null(id);
}

void BridgeObject::findText(int id, const QString& text) {
  if (!from_own_page(id)) return;
  QPointer<BridgeObject> self(this);
  m_find.find(text, [self, id](const Json& value) {
    if (self) Q_EMIT self->answered(id, QString::fromStdString(answer_envelope(value)));
  });
}

void BridgeObject::printDocument(int id, const QString& options_json, const QString& blob_url) {
  if (!from_own_page(id)) return;
  // Options text that is not a JSON object is replaced below by an empty object.
  const Json options = Json::parse(options_json.toStdString(), nullptr, false);
  QPointer<BridgeObject> self(this);
  m_printer->start(
      options.is_object() ? options : Json::object(),
      [this, blob = QUrl(blob_url)](const std::function<void(Result<std::string>)>& done) {
        m_shell.transfers().receive(m_page, blob, done);
      },
      [self, id](const Answer& answer) {
        if (self) Q_EMIT self->answered(id, QString::fromStdString(answer_envelope(answer)));
      },
      [self](const Json& step) {
        if (self) Q_EMIT self->eventRaised("print-progress", QString::fromStdString(step.dump()));
      });
}

void BridgeObject::setPrintPath(int id, const QString& path) {
  if (!from_own_page(id)) return;
  // A successful set_path answers null; a failure answers with its error.
  Q_EMIT answered(id, QString::fromStdString(answer_envelope(null_or_error(m_printer->set_path(path.toStdString())))));
}

void BridgeObject::cancelPrint(int id) {
  if (!from_own_page(id)) return;
  // The answer comes at once. The print job's own answer follows when it ends.
  m_printer->cancel();
  answer_null(id);
}

}  // namespace penwick::app
