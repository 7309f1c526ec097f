/*
 * Keeps a tab bar and a stacked widget in step, so that index i names the same page in both.
 * Adding, removing, moving and selecting each update the two together. A tab's text is the page
 * title with the product suffix cut off, and the bar stays hidden while there are fewer than two
 * tabs. Closing is never done here: the close button and a middle click only emit close_requested,
 * and the owner then calls remove.
 */
#include "app/editor_tabs.h"

#include <QMouseEvent>
#include <functional>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/page_view.h"

namespace penwick::app {
namespace {

// Titles ending in a spaced em dash and the product name lose this ending in the tab.
constexpr QStringView kProductSuffix = u" \u2014 Penwick";

// The bar's own middle click: the tab under the pointer asks to be closed.
class TabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;
  std::function<void(int)> on_middle_click;

 protected:
  // The bar ignores every press but the left button's; taken here, the release comes here too.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::MiddleButton) {
      event->accept();
      return;
    }
    QTabBar::mousePressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::MiddleButton) {
      // A release away from any tab gives -1 from tabAt, and nothing is asked.
      if (const int index = tabAt(event->position().toPoint()); index >= 0 && on_middle_click) on_middle_click(index);
      return;
    }
    QTabBar::mouseReleaseEvent(event);
  }
};

}  // namespace

EditorTabs::EditorTabs(QWidget* parent) : QWidget(parent) {
  auto* bar = new TabBar(this);
  m_bar = bar;
  m_stack = new QStackedWidget(this);
  m_bar->setObjectName("editor-tabs");
  m_bar->setDocumentMode(true);
  m_bar->setExpanding(false);
  m_bar->setTabsClosable(true);
  m_bar->setMovable(true);
  m_bar->setElideMode(Qt::ElideMiddle);
  m_bar->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_bar);
  layout->addWidget(m_stack, 1);

  // Both ways of closing only ask; the page stays until remove is called.
  bar->on_middle_click = [this](int index) { Q_EMIT close_requested(pages().at(index)); };
  connect(m_bar, &QTabBar::tabCloseRequested, this, [this](int index) { Q_EMIT close_requested(pages().at(index)); });
  connect(m_bar, &QTabBar::currentChanged, this, [this](int index) {
    // The stack changes before the bar in add and remove, so their counts can differ briefly. An
    // empty bar also reports -1.
    if (index < 0 || index >= m_stack->count()) return;
    m_stack->setCurrentIndex(index);
    Q_EMIT current_changed(current());
  });
  // The stack follows the bar, so that a tab's index is its page's everywhere.
  connect(m_bar, &QTabBar::tabMoved, this, [this](int from, int to) {
    // Example: moving A from 0 to 2 in A,B,C leaves B,C after the removal and B,C,A after the
    // insert, matching the bar. Taking a widget out can change which page the stack shows, so the
    // bar's choice is applied again.
    QWidget* moved = m_stack->widget(from);
    m_stack->removeWidget(moved);
    m_stack->insertWidget(to, moved);
    m_stack->setCurrentIndex(m_bar->currentIndex());
  });
}

void EditorTabs::add(PageView* view, bool show) {
  m_stack->addWidget(view);
  // Added empty at the same end as the page in the stack, so update_text finds matching indices.
  const int index = m_bar->addTab(QString());
  update_text(view);
  if (show) show_page(view);
  // One tab shows no bar: a single document looks as it always did.
  m_bar->setVisible(m_bar->count() > 1);
  (void)index;
}

void EditorTabs::remove(PageView* view) {
  const int index = index_of(view);
  if (index < 0) return;
  m_stack->removeWidget(view);
  m_bar->removeTab(index);
  // Removing from the stack may show a page other than the one the bar selects.
  m_stack->setCurrentIndex(m_bar->currentIndex());
  m_bar->setVisible(m_bar->count() > 1);
}

void EditorTabs::show_page(PageView* view) {
  const int index = index_of(view);
  if (index < 0) return;
  m_bar->setCurrentIndex(index);
  // Set explicitly as well, since the bar emits no currentChanged when its index is already this
  // one.
  m_stack->setCurrentIndex(index);
}

void EditorTabs::cycle(int step) {
  const int count = m_bar->count();
  if (count < 2) return;
  // With 3 tabs at 0 and step -1: (0-1)%3 is -1 in C++, adding 3 gives 2, and %3 keeps 2, the last
  // tab; the added count keeps any step non-negative.
  m_bar->setCurrentIndex(((m_bar->currentIndex() + step) % count + count) % count);
}

PageView* EditorTabs::current() const { return qobject_cast<PageView*>(m_stack->currentWidget()); }

std::vector<PageView*> EditorTabs::pages() const {
  std::vector<PageView*> shown;
  for (int i = 0; i < m_stack->count(); ++i) shown.push_back(qobject_cast<PageView*>(m_stack->widget(i)));
  return shown;
}

int EditorTabs::index_of(PageView* view) const { return m_stack->indexOf(view); }

void EditorTabs::update_text(PageView* view) {
  const int index = index_of(view);
  if (index < 0) return;
  QString text = view->title();
  // The title "notes.md — Penwick" becomes "notes.md".
  if (text.endsWith(kProductSuffix)) text.chop(kProductSuffix.size());
  m_bar->setTabText(index, text.isEmpty() ? QStringLiteral("Untitled") : text);
  m_bar->setTabToolTip(index, view->document_path());
}

}  // namespace penwick::app
