#pragma once

#include <QTabBar>
#include <QWidget>
#include <vector>

#include "app/page_view.h"

class QStackedWidget;

namespace penwick::app {

// The editor's tabs: a tab bar over the stack of their pages, one page shown. A tab's text is its
// document's label with the unsaved mark, as the page's own title names it; a middle click asks to
// close the tab.
class EditorTabs : public QWidget {
  Q_OBJECT

 public:
  explicit EditorTabs(QWidget* parent = nullptr);

  void add(PageView* view, bool show);
  // Takes the page out; the caller disposes of it.
  void remove(PageView* view);
  void show_page(PageView* view);
  // The next or previous tab, round the ends.
  void cycle(int step);
  PageView* current() const;
  // In the order the tabs stand.
  std::vector<PageView*> pages() const;
  void update_text(PageView* view);

 Q_SIGNALS:
  void current_changed(PageView* view);
  void close_requested(PageView* view);

 private:
  int index_of(PageView* view) const;

  QTabBar* m_bar;
  QStackedWidget* m_stack;
};

}  // namespace penwick::app
