#pragma once

#include <QKeySequence>
#include <QString>

class QMenuBar;
class QWidget;

namespace penwick {
struct MenuBar;
struct MenuItem;
}

namespace penwick::app {

class Shell;

// The widgets of a menu bar built from the menu model, wired to the shell's menu handler.
QMenuBar* build_menu_bar(Shell& shell, const MenuBar& bar, QWidget* parent);

// "CmdOrCtrl+Shift+S" as a key sequence of this platform.
QKeySequence accelerator_keys(const std::string& accelerator);

// A label shown exactly as written: "&" is not a mnemonic marker.
QString literal_label(const std::string& label);

}  // namespace penwick::app
