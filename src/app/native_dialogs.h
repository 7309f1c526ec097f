#pragma once

#include <string>

#include "core/json.h"

class QWidget;

namespace penwick::app {

// The native open dialog: { multiple, directory, filters: [{ name, extensions }] }.
// Gives the chosen path (a list when multiple), or null when the user cancels.
Json show_open_dialog(QWidget* parent, const std::string& options_json);

// The native save dialog: { defaultPath, filters }. Gives the chosen path, or null.
Json show_save_dialog(QWidget* parent, const std::string& options_json);

}  // namespace penwick::app
