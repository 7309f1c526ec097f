#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

#include "app/window_definitions.h"

class QWebEngineView;
class QWebChannel;

namespace penwick {
struct MenuBar;
}

namespace penwick::app {

class BridgeObject;
class Shell;
class WebPage;

// One native window showing one page of the packaged assets.
class AppWindow : public QMainWindow {
  Q_OBJECT

 public:
  AppWindow(Shell& shell, const WindowDefinition& definition);

  const QString& label() const { return m_definition.label; }
  const WindowDefinition& definition() const { return m_definition; }
  BridgeObject& bridge() { return *m_bridge; }
  WebPage& page() { return *m_page; }
  QWebEngineView& view() { return *m_view; }

  void install_menu(const MenuBar& bar);
  // Sizes the window so that its page gets the definition's sizes below the menu bar.
  void fit_inner_size();
  void show_and_focus();

  // Loads the window's own page afresh, after the one it showed was lost.
  void reload_page();

 Q_SIGNALS:
  void closed(AppWindow* window);
  // The page stopped showing: its renderer ended, or its main frame left the program's assets.
  void page_lost(AppWindow* window);
  // Before the editor's window closes: its page's unsaved document as a draft record ("" for none).
  void closing_draft(AppWindow* window, const QString& record);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void check_reloaded_page(bool loaded);
  // What the context menu's "Add to Dictionary" does here: hand the word to the page, when it keeps words.
  std::function<void(const QString&)> word_adder();
  static constexpr const char* kAddWordEvent = "add-to-dictionary";
  void load_page_with_bridge();

  // A lost page is loaded again until its bridge is there, the pause doubling up to a limit:
  // together about twenty seconds, for a machine busy enough to make a renderer start slowly.
  static constexpr int kReloadAttempts = 14;

 public:
  // How long a closing window waits for its page's draft.
  static constexpr int kCloseWaitMilliseconds = 2000;

 private:
  static constexpr int kReloadPauseMilliseconds = 250;
  static constexpr int kReloadPauseLimitMilliseconds = 2000;

  Shell& m_shell;
  WindowDefinition m_definition;
  QWebEngineView* m_view;
  WebPage* m_page;
  QWebChannel* m_channel;
  BridgeObject* m_bridge;
  int m_reloads_left = 0;
  bool m_draft_asked = false;
};

}  // namespace penwick::app
