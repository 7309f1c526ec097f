#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QWebEngineView;

namespace penwick::app {

// The menu a right-click in a page brings up: spelling suggestions for a misspelt word and, when
// `add_word` is given, "Add to Dictionary" (which hands it the word), then cut, copy, paste and select
// all, each enabled as the place clicked allows.
void show_page_context_menu(QWebEngineView& view, const QPoint& at,
                            const std::function<void(const QString&)>& add_word = {});

}  // namespace penwick::app
