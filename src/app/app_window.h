#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <vector>

#include "app/page_view.h"
#include "app/window_definitions.h"

namespace penwick {
struct MenuBar;
}

namespace penwick::app {

class EditorTabs;
class Shell;
class WebPage;

// One native window showing the program's packaged pages: one page, or, in the editor's window,
// one page per tab, each document in its own page with its own history, draft and place.
class AppWindow : public QMainWindow {
  Q_OBJECT

 public:
  AppWindow(Shell& shell, const WindowDefinition& definition);

  const QString& label() const { return m_definition.label; }
  const WindowDefinition& definition() const { return m_definition; }
  // The page shown: the window's only page, or the active tab's.
  PageView& current() const;
  WebPage& page() const;
  std::vector<PageView*> pages() const;

  bool has_tabs() const { return m_tabs != nullptr; }
  // A new tab with an empty document; its page starts loading at once.
  PageView* add_tab(bool show);
  void show_tab(PageView* view);
  // Closes the tab; its page first hands over its document (closing_tab). The last tab closed
  // leaves a new empty document, as the window without documents would be of no use.
  void close_tab(PageView* view);
  void cycle_tabs(int step);
  // The tab whose document is this file, if any.
  PageView* tab_with_file(const QString& path) const;

  void install_menu(const MenuBar& bar);
  // Sizes the window so that its page gets the definition's sizes below the menu bar.
  void fit_inner_size();
  void show_and_focus();

 Q_SIGNALS:
  void closed(AppWindow* window);
  void page_added(PageView* view);
  // The shown tab or the tabs themselves changed.
  void tabs_changed(AppWindow* window);
  // A tab closes: its page's report ({"draft": record text, "place": {…}} as JSON, "" for none).
  void closing_tab(PageView* view, const QString& report);
  // The editor's window closes: every tab's report, in tab order.
  void closing_tabs(AppWindow* window, const std::vector<std::pair<PageView*, QString>>& reports);

 protected:
  void closeEvent(QCloseEvent* event) override;

 public:
  // How long a closing window or tab waits for its pages' reports.
  static constexpr int kCloseWaitMilliseconds = 2000;

 private:
  PageView* make_page(const QString& label);
  void ask_reports();
  void finish_close();

  Shell& m_shell;
  WindowDefinition m_definition;
  PageView* m_only = nullptr;
  EditorTabs* m_tabs = nullptr;
  int m_tabs_made = 0;
  bool m_reports_asked = false;
  bool m_reports_done = false;
  std::map<PageView*, QString> m_reports;
};

}  // namespace penwick::app
