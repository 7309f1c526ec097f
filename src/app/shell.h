#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QTimer>
#include <QWebEngineScript>
#include <map>
#include <vector>

#include "app/command_runner.h"
#include "app/window_definitions.h"
#include "bridge/command_call.h"
#include "core/host.h"
#include "drafts/draft.h"
#include "files/own_files.h"
#include "files/pending_file.h"
#include "menu/menu_model.h"
#include "settings/settings.h"

class QWebEngineProfile;

namespace penwick::app {

class AppWindow;
class DesktopScheme;
class FileWatch;
class FolderWatch;
class PageTransfers;
class PageView;

// The running program: its windows, its web profile, the command runner, and everything the
// engine asks of the window shell.
class Shell : public QObject, public Host {
  Q_OBJECT

 public:
  explicit Shell(PendingFile& pending, QObject* parent = nullptr);
  ~Shell() override;

  // Creates the start-up windows, installs the menu bar and starts the splash hand-over.
  Status start();

  QWebEngineProfile* profile() const { return m_profile; }
  // Each page's own copy: a page's scripts reach the renderer that a reload after a crash starts,
  // where the profile's do not.
  const QWebEngineScript& bridge_script() const { return m_bridge_script; }
  CommandRunner& runner() { return *m_runner; }
  PageTransfers& transfers() { return *m_transfers; }
  OwnFiles& own_files() { return m_own_files; }
  OwnFiles& remote_grants() { return m_remote_grants; }
  AppWindow* window(const QString& label) const;
  std::vector<AppWindow*> windows() const;
  // The page with this label: a window's only page, or one of the editor's tabs.
  PageView* page(const QString& label) const;
  const MenuBar& menu_bar() const { return m_menu; }
  // Replaces the menu bar on every framed window, now and later.
  void install_menu(const MenuBar& bar);

  // Creates a window from its definition, with the current menu bar, shown when it says so.
  AppWindow* create_window(const WindowDefinition& definition);

  void open_external_url(const QUrl& url);
  void minimize_all();
  void restore_all();
  void quit();

  // Host
  Status emit(std::string_view event, const Json& payload) override;
  // Rebuilds the menus from the settings' recent files and details flag.
  Status settings_changed(const Json& settings) override;
  void show_main_window() override;
  void open_or_focus_window(std::string_view label) override;
  void emit_when_listening(std::string_view label, std::string_view event, const Json& payload) override;
  Status start_detached(const std::string& program, const std::vector<std::string>& args) override;
  void watch_file(std::string_view label, const std::optional<std::string>& path) override;
  void watch_folders(std::string_view label, const std::vector<std::string>& folders) override;
  void close_tab() override;

  // Opens the file in the editor: in its tab when one holds it, in the active tab when that holds an
  // untouched new document, otherwise in a new tab.
  void open_document(const QString& path);
  bool desktop_prefers_dark() override;
  // Repaints the program's own parts and brings the Theme menu's marks up to date.
  void theme_changed(bool dark) override;
  std::vector<std::string> font_families() override;

  static constexpr int kHandOverMilliseconds = 3000;

 Q_SIGNALS:
  void handed_over();

 private:
  void hand_over();
  // Applies the spelling preferences to the pages' profile.
  void editor_preferences_changed(const Json& preferences);
  // Without the splash: the main window shows once its page has loaded, or after the splash's time at
  // the latest.
  void hand_over_when_loaded();
  void adopt_page(PageView* view);
  void forget_page(const QString& label);
  void forget_window(AppWindow* window);
  void reload_lost_page(PageView* view);
  // The draft a closing page handed over; `set_aside` keeps it to be offered rather than reopened.
  void keep_closing_draft(const QString& label, const QString& record, bool set_aside);
  void keep_closed_tab(PageView* view, const QString& report);
  void keep_closing_tabs(AppWindow* window, const std::vector<std::pair<PageView*, QString>>& reports);
  // Opens the tabs of the last run in the editor's window, as the drafts and the kept list say.
  void open_last_tabs(AppWindow& editor);
  void save_open_tabs_soon();
  void save_open_tabs(const std::map<PageView*, Json>& places = {});
  // The menu bar as the settings and the kept theme have it.
  MenuBar menu_for(const Settings& settings) const;

  QWebEngineProfile* m_profile;
  PendingFile& m_pending;
  DraftStore m_drafts;
  OwnFiles m_own_files;
  OwnFiles m_remote_grants;
  CommandList m_commands;
  CommandRunner* m_runner;
  PageTransfers* m_transfers;
  DesktopScheme* m_scheme;
  bool m_dark = false;  // the theme shown
  QWebEngineScript m_bridge_script;
  std::map<QString, QPointer<AppWindow>> m_windows;
  std::map<QString, FileWatch*> m_watches;
  std::map<QString, FolderWatch*> m_folder_watches;
  MenuBar m_menu;
  struct HeldEvent {
    QString label;
    QString name;
    QString payload;
  };
  std::vector<HeldEvent> m_held;
  bool m_handed_over = false;
  QTimer* m_tabs_save;
  // Once the editor's window has handed over its tabs, the list kept for the next start is final.
  bool m_tabs_final = false;
};

}  // namespace penwick::app
