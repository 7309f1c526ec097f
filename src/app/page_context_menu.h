#pragma once

#include <QPoint>

class QWebEngineView;

namespace penwick::app {

// The menu a right-click in a page brings up: spelling suggestions for a misspelt word, then cut,
// copy, paste and select all, each enabled as the place clicked allows.
void show_page_context_menu(QWebEngineView& view, const QPoint& at);

}  // namespace penwick::app
