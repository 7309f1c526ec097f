/*
 * Builds Qt menu bars from the menu model and wires each item to the shell. add_items walks a
 * menu's items recursively, turning separators, submenus, commands, check items and standard items
 * into Qt widgets and actions. Commands carry their model id and, once triggered, post
 * dispatch_menu_event to the event loop; standard items take their platform label, keys and
 * behaviour from standard_item. Every model label goes through literal_label and every accelerator
 * through accelerator_keys.
 */
#include "app/menu_installer.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWebEngineView>

#include "app/app_window.h"
#include "app/shell.h"
#include "app/web_page.h"
#include "menu/menu_actions.h"
#include "menu/menu_model.h"

namespace penwick::app {
namespace {

// Null when the active window is not an AppWindow (a dialog, say) or no window is active, so the
// page actions below then do nothing.
AppWindow* active_program_window() { return qobject_cast<AppWindow*>(QApplication::activeWindow()); }

void act_on_focused_page(QWebEnginePage::WebAction action) {
  if (AppWindow* window = active_program_window()) window->page().triggerAction(action);
}

// The platform's label and keys for a standard item, and what it does.
struct Standard {
  QString label;
  QKeySequence keys;
  std::function<void()> run;
  bool available = true;
};

// Hide, close window and quit return an empty label, so what shows for them is the model's own
// label.
Standard standard_item(Shell& shell, StandardAction action) {
  switch (action) {
    case StandardAction::undo:
      return {QObject::tr("&Undo"), QKeySequence::Undo, [] { act_on_focused_page(QWebEnginePage::Undo); }};
    case StandardAction::redo:
      return {QObject::tr("&Redo"), QKeySequence::Redo, [] { act_on_focused_page(QWebEnginePage::Redo); }};
    case StandardAction::cut:
      return {QObject::tr("Cu&t"), QKeySequence::Cut, [] { act_on_focused_page(QWebEnginePage::Cut); }};
    case StandardAction::copy:
      return {QObject::tr("&Copy"), QKeySequence::Copy, [] { act_on_focused_page(QWebEnginePage::Copy); }};
    case StandardAction::paste:
      return {QObject::tr("&Paste"), QKeySequence::Paste, [] { act_on_focused_page(QWebEnginePage::Paste); }};
    case StandardAction::select_all:
      return {QObject::tr("Select &All"), QKeySequence::SelectAll,
              [] { act_on_focused_page(QWebEnginePage::SelectAll); }};
    case StandardAction::toggle_full_screen:
      return {QObject::tr("Toggle Full Screen"), QKeySequence::FullScreen, [] {
                if (AppWindow* window = active_program_window())
                  window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
              }};
    case StandardAction::hide:
      // Hide minimizes every window through the shell.
      return {QString(), QKeySequence(), [&shell] { shell.minimize_all(); }};
    case StandardAction::hide_others:
      // An X11 desktop gives a program no way to hide the other programs.
      return {QObject::tr("Hide Others"), QKeySequence(), [] {}, false};
    case StandardAction::show_all:
      return {QObject::tr("Show All"), QKeySequence(), [&shell] { shell.restore_all(); }};
    case StandardAction::close_window:
      // Ctrl+W is Close Tab's, which closes a window without tabs too.
      return {QString(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [] {
                if (QWidget* window = QApplication::activeWindow()) window->close();
              }};
    case StandardAction::quit:
      return {QString(), QKeySequence::Quit, [&shell] { shell.quit(); }};
  }
  return {};
}

void add_items(Shell& shell, QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::separator:
        menu->addSeparator();
        break;
      case MenuItem::Kind::submenu:
        // The submenu Qt creates receives the children, so nesting in the model is kept at any
        // depth.
        add_items(shell, menu->addMenu(literal_label(item.label)), item.children);
        break;
      case MenuItem::Kind::command:
      case MenuItem::Kind::check: {
        QAction* action = menu->addAction(literal_label(item.label));
        action->setObjectName(QString::fromStdString(item.id));
        action->setEnabled(item.enabled);
        // An item without an accelerator keeps no shortcut rather than an empty one.
        if (!item.accelerator.empty()) action->setShortcut(accelerator_keys(item.accelerator));
        if (item.kind == MenuItem::Kind::check) {
          action->setCheckable(true);
          action->setChecked(item.checked);
        }
        // Carried out after the click has been handled: an action may replace this very menu.
        QObject::connect(action, &QAction::triggered, &shell, [&shell, id = item.id] {
          QTimer::singleShot(0, &shell, [&shell, id] { dispatch_menu_event(shell, id); });
        });
        break;
      }
      case MenuItem::Kind::standard: {
        Standard standard = standard_item(shell, item.standard);
        // A label given in the model wins over the platform's.
        QAction* action = menu->addAction(item.label.empty() ? standard.label : literal_label(item.label));
        action->setShortcut(standard.keys);
        // Both must allow it: Hide Others, which is never available, stays disabled even when the
        // model enables it.
        action->setEnabled(standard.available && item.enabled);
        QObject::connect(action, &QAction::triggered, &shell, [run = standard.run] {
          // The run function is copied into the connection so it outlives the Standard; like
          // commands, it runs after the click has been handled.
          QTimer::singleShot(0, [run] { run(); });
        });
        break;
      }
    }
  }
}

}  // namespace

// "CmdOrCtrl+Shift+S" becomes "Ctrl+Shift+S"; PortableText reads the English key names whatever
// the locale.
QKeySequence accelerator_keys(const std::string& accelerator) {
  // Qt's "Ctrl" is already the Command key on macOS and Control elsewhere.
  QString keys = QString::fromStdString(accelerator);
  keys.replace("CmdOrCtrl", "Ctrl");
  return QKeySequence(keys, QKeySequence::PortableText);
}

// "Save & Close" becomes "Save && Close", which Qt shows as "Save & Close" with no mnemonic.
QString literal_label(const std::string& label) { return QString::fromStdString(label).replace('&', "&&"); }

// The menu bar is parented to `parent`, which owns it; each top-level menu's children go through
// add_items.
QMenuBar* build_menu_bar(Shell& shell, const MenuBar& bar, QWidget* parent) {
  auto* widget = new QMenuBar(parent);
  for (const MenuItem& menu : bar.menus) {
    QMenu* submenu = widget->addMenu(literal_label(menu.label));
    add_items(shell, submenu, menu.children);
  }
  return widget;
}

}  // namespace penwick::app
