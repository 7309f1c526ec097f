#include "app/find_in_page.h"

#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <memory>

namespace penwick::app {
namespace {

// Searching again for the same text after its last match has gone, the webview never reports
// back; by then a search that found something has long answered.
constexpr int kRepeatReplyLimitMs = 2000;

Json found(int matches, int active) { return Json{{"matches", matches}, {"active", active}}; }

}  // namespace

void FindInPage::find(const QString& text, std::function<void(const Json&)> answer) {
  if (text.isEmpty()) {
    m_last_text.clear();
    m_page.findText(QString());
    answer(Json(nullptr));
    return;
  }
  auto once = std::make_shared<std::function<void(const Json&)>>(std::move(answer));
  auto reply = [once](const Json& value) {
    if (!*once) return;
    (*once)(value);
    *once = nullptr;
  };
  const bool repeat = text == m_last_text;
  m_last_text = text;
  m_page.findText(text, {}, [reply](const QWebEngineFindTextResult& result) {
    reply(found(result.numberOfMatches(), result.activeMatch()));
  });
  if (repeat) QTimer::singleShot(kRepeatReplyLimitMs, &m_page, [reply] { reply(found(0, 0)); });
}

}  // namespace penwick::app
