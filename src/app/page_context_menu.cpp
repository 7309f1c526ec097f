/*
 * Pops up the right-click menu of a web view from the engine's last context menu request. A
 * misspelt word adds its suggestions (or a disabled placeholder) and, when a callback is given, an
 * add-to-dictionary item, followed by the edit actions enabled from the request's edit flags.
 */
#include "app/page_context_menu.h"

#include <QAction>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace penwick::app {
namespace {

using Flag = QWebEngineContextMenuRequest::EditFlag;

// Each edit item triggers the matching web action on the page and is enabled only when the place
// clicked allows it.
void add_edit_item(QMenu& menu, QWebEnginePage* page, const QString& label, QKeySequence::StandardKey keys,
                   QWebEnginePage::WebAction action, bool enabled) {
  QAction* item = menu.addAction(label);
  item->setShortcut(keys);
  item->setEnabled(enabled);
  QObject::connect(item, &QAction::triggered, page, [page, action] { page->triggerAction(action); });
}

}  // namespace

void show_page_context_menu(QWebEngineView& view, const QPoint& at,
                            const std::function<void(const QString&)>& add_word) {
  QWebEngineContextMenuRequest* request = view.lastContextMenuRequest();
  QWebEnginePage* page = view.page();
  // Without a request or a page there is nothing to build, and no menu appears.
  if (request == nullptr || page == nullptr) return;

  auto* menu = new QMenu(&view);
  // Deleted once closed, so each right-click makes a fresh menu without piling up children of the
  // view.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName("page-context-menu");
  if (!request->misspelledWord().isEmpty()) {
    const QStringList suggestions = request->spellCheckerSuggestions();
    for (const QString& word : suggestions) {
      QAction* item = menu->addAction(word);
      QObject::connect(item, &QAction::triggered, page, [page, word] { page->replaceMisspelledWord(word); });
    }
    if (suggestions.isEmpty()) menu->addAction(QObject::tr("No Suggestions"))->setEnabled(false);
    if (add_word) {
      menu->addSeparator();
      // Copied now because the request changes with the next right-click.
      const QString word = request->misspelledWord();
      QAction* item = menu->addAction(QObject::tr("A&dd to Dictionary"));
      QObject::connect(item, &QAction::triggered, page, [add_word, word] { add_word(word); });
    }
    menu->addSeparator();
  }
  const auto flags = request->editFlags();
  add_edit_item(*menu, page, QObject::tr("Cu&t"), QKeySequence::Cut, QWebEnginePage::Cut, flags & Flag::CanCut);
  add_edit_item(*menu, page, QObject::tr("&Copy"), QKeySequence::Copy, QWebEnginePage::Copy, flags & Flag::CanCopy);
  add_edit_item(*menu, page, QObject::tr("&Paste"), QKeySequence::Paste, QWebEnginePage::Paste, flags & Flag::CanPaste);
  menu->addSeparator();
  add_edit_item(*menu, page, QObject::tr("Select &All"), QKeySequence::SelectAll, QWebEnginePage::SelectAll,
                flags & Flag::CanSelectAll);
  // popup returns at once; view-local `at` is mapped to screen coordinates.
  menu->popup(view.mapToGlobal(at));
}

}  // namespace penwick::app
