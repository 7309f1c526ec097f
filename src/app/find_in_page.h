#pragma once

#include <QString>
#include <functional>

#include "core/json.h"

class QWebEnginePage;

namespace penwick::app {

// The webview's own find-in-page for a page's text: not case-sensitive, forwards, wrapping,
// continuing after the page's selection or else after the last match. It highlights the matches
// and takes the focus from the page. `answer` is called exactly once, with {"matches", "active"}
// (the active match counts from 1). An empty text ends the search and its highlights.
class FindInPage {
 public:
  explicit FindInPage(QWebEnginePage& page) : m_page(page) {}

  void find(const QString& text, std::function<void(const Json&)> answer);

 private:
  QWebEnginePage& m_page;
  QString m_last_text;
};

}  // namespace penwick::app
