#include "app/shell.h"

#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <chrono>
#include <optional>

#include "app/app_palette.h"
#include "app/app_window.h"
#include "app/asset_scheme.h"
#include "app/bridge_object.h"
#include "app/desktop_scheme.h"
#include "app/file_watch.h"
#include "app/folder_watch.h"
#include "app/page_transfers.h"
#include "app/page_view.h"
#include "app/program_commands.h"
#include "app/spelling.h"
#include "app/start_steps.h"
#include "app/web_page.h"
#include "app/window_place.h"
#include "core/json_text.h"
#include "drafts/draft_commands.h"
#include "drafts/draft_folder.h"
#include "drafts/open_tabs.h"
#include "files/file_commands.h"
#include "settings/editor_preferences.h"
#include "settings/settings.h"
#include "settings/side_panel.h"
#include "settings/view_file.h"
#include "settings/theme.h"

namespace penwick::app {
namespace {

QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '/' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// The web channel's client and HostBridge, in every page before its own scripts run.
QWebEngineScript make_bridge_script() {
  QWebEngineScript script;
  script.setName("penwick-bridge");
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(read_resource(":/qtwebchannel/qwebchannel.js") + "\n" + read_resource(":/shell/bridge.js"));
  return script;
}

// What a page of a framed window shows before it paints, in the theme's background.
void paint_page_background(PageView& view, bool dark) {
  view.own_page().setBackgroundColor(dark ? QColor(0x1b, 0x1d, 0x1f) : QColor(Qt::white));
}

void paint_page_background(AppWindow& window, bool dark) {
  if (!window.definition().framed) return;
  for (PageView* view : window.pages()) paint_page_background(*view, dark);
}

// End-to-end tests shorten the scans' time limit, so that a scan stops early within seconds.
ScanTiming scan_timing_for_tests() {
  ScanTiming timing;
  bool given = false;
  const int milliseconds = qEnvironmentVariableIntValue("PENWICK_TEST_SCAN_LIMIT_MS", &given);
  if (given && milliseconds >= 0) timing.limit = std::chrono::milliseconds(milliseconds);
  return timing;
}

// Drafts of unsaved documents go to the state folder; where the platform names none, they are
// kept in memory only.
std::shared_ptr<DraftFolder> state_draft_folder() {
  const Result<std::string> folder = program_state_folder();
  if (!folder) return nullptr;
  return std::make_shared<DraftFolder>(*folder);
}

// The view file's member that keeps the editor's tabs for the next start.
constexpr std::string_view kOpenTabsKey = "open tabs";
constexpr int kTabsSavePauseMilliseconds = 300;

// A page's report as it closes: {"draft": record text or "", "place": {…}}.
struct PageReport {
  std::optional<Json> draft;
  Json place = Json::object();
};

PageReport read_report(const QString& report) {
  PageReport read;
  const QByteArray text = report.toUtf8();
  const Result<Json> parsed = parse_json_text(std::string_view(text.constData(), text.size()));
  if (!parsed || !parsed->is_object()) return read;
  if (const auto place = parsed->find("place"); place != parsed->end() && place->is_object()) read.place = *place;
  if (const auto draft = parsed->find("draft"); draft != parsed->end() && draft->is_string() && !draft->get<std::string>().empty()) {
    const std::string& record = draft->get_ref<const std::string&>();
    if (Result<Json> record_json = parse_json_text(record); record_json) read.draft = std::move(*record_json);
  }
  return read;
}

std::optional<std::string> optional_path(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

}  // namespace

Shell::Shell(PendingFile& pending, QObject* parent)
    : QObject(parent),
      m_profile(new QWebEngineProfile(this)),  // off the record: pages keep nothing on disk
      m_pending(pending),
      m_drafts(state_draft_folder()),
      m_commands(program_commands({pending, m_drafts, m_own_files, m_remote_grants, scan_timing_for_tests()})),
      m_runner(new CommandRunner(*this, m_commands, this)),
      m_transfers(new PageTransfers(*m_profile, this)),
      m_scheme(new DesktopScheme(this)),
      m_bridge_script(make_bridge_script()),
      m_tabs_save(new QTimer(this)) {
  m_tabs_save->setSingleShot(true);
  m_tabs_save->setInterval(kTabsSavePauseMilliseconds);
  connect(m_tabs_save, &QTimer::timeout, this, [this] { save_open_tabs(); });
  m_profile->installUrlSchemeHandler(kAssetScheme, new AssetSchemeHandler(*m_transfers, m_own_files, m_remote_grants, this));
  QWebEngineSettings* settings = m_profile->settings();
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  apply_spelling(*m_profile, load_editor_preferences());
  connect(m_scheme, &DesktopScheme::changed, this, [this] { desktop_theme_changed(*this); });
}

Shell::~Shell() {
  for (AppWindow* window : windows()) {
    disconnect(window, nullptr, this, nullptr);
    delete window;
  }
}

Status Shell::start() {
  // The menu bar first: each window is sized with the bar it shows on top of its page.
  // The program's own parts are drawn in the theme from the first window on.
  m_dark = shown_theme(*this) == kDarkTheme;
  apply_app_palette(m_dark);
  install_menu(menu_for(load_settings()));
  const bool splash = load_editor_preferences().splash;
  note_start_step("theme, settings and menu");
  for (const WindowDefinition& definition : startup_window_definitions(splash)) {
    AppWindow* made = create_window(definition);
    if (made == nullptr) return fail("cannot create the window " + definition.label.toStdString());
    note_start_step(definition.tabs ? "editor window made" : "splash window made");
    if (made->has_tabs()) open_last_tabs(*made);
  }
  if (AppWindow* main = window("main")) {
    connect(&main->current().own_page(), &QWebEnginePage::loadFinished, this, [] { note_start_step("editor page loaded"); },
            Qt::SingleShotConnection);
  }
  if (!splash) hand_over_when_loaded();
  QTimer::singleShot(kHandOverMilliseconds, this, &Shell::hand_over);
  return ok();
}

void Shell::hand_over_when_loaded() {
  AppWindow* main = window("main");
  if (main == nullptr) return;
  connect(&main->current().own_page(), &QWebEnginePage::loadFinished, this, [this](bool loaded) {
    if (loaded) hand_over();
  });
}

void Shell::hand_over() {
  if (m_handed_over) return;
  m_handed_over = true;
  if (AppWindow* splash = window("splashscreen")) splash->close();
  if (AppWindow* main = window("main")) main->show_and_focus();
  Q_EMIT handed_over();
}

AppWindow* Shell::create_window(const WindowDefinition& definition) {
  auto* window = new AppWindow(*this, definition);
  m_windows[definition.label] = window;
  connect(window, &AppWindow::closed, this, &Shell::forget_window);
  connect(window, &AppWindow::page_added, this, &Shell::adopt_page);
  connect(window, &AppWindow::page_added, this, [this, window](PageView* view) {
    if (window->definition().framed) paint_page_background(*view, m_dark);
  });
  connect(window, &AppWindow::closing_tab, this, &Shell::keep_closed_tab);
  connect(window, &AppWindow::closing_tabs, this, &Shell::keep_closing_tabs);
  connect(window, &AppWindow::tabs_changed, this, &Shell::save_open_tabs_soon);
  for (PageView* view : window->pages()) adopt_page(view);
  window->install_menu(m_menu);
  paint_page_background(*window, m_dark);
  window->fit_inner_size();
  if (definition.remembers_place) new WindowPlace(*window, definition.label);
  if (definition.visible) {
    if (definition.focus)
      window->show_and_focus();
    else
      window->show();
  }
  return window;
}

void Shell::adopt_page(PageView* view) {
  connect(view, &PageView::page_lost, this, &Shell::reload_lost_page);
  QPointer<PageView> page(view);
  connect(&view->bridge(), &BridgeObject::listening, this, [this, page](const QString& name) {
    if (!page) return;
    for (auto held = m_held.begin(); held != m_held.end();) {
      if (held->label == page->label() && held->name == name) {
        Q_EMIT page->bridge().eventRaised(held->name, held->payload);
        held = m_held.erase(held);
      } else {
        ++held;
      }
    }
  });
}

void Shell::forget_page(const QString& label) {
  m_own_files.forget(label.toStdString());
  m_remote_grants.forget(label.toStdString());
  if (const auto watch = m_watches.find(label); watch != m_watches.end()) {
    watch->second->deleteLater();
    m_watches.erase(watch);
  }
  if (const auto watch = m_folder_watches.find(label); watch != m_folder_watches.end()) {
    watch->second->deleteLater();
    m_folder_watches.erase(watch);
  }
  std::erase_if(m_held, [&](const HeldEvent& held) { return held.label == label; });
}

void Shell::forget_window(AppWindow* window) {
  m_windows.erase(window->label());
  for (PageView* view : window->pages()) forget_page(view->label());
  // The program ends with its last window; the hidden main window counts as open.
  if (m_windows.empty()) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// A lost page comes back with the unsaved document it last reported (take_draft).
void Shell::reload_lost_page(PageView* view) {
  QPointer<PageView> lost(view);
  QTimer::singleShot(0, this, [this, lost] {
    if (!lost || page(lost->label()) != lost || lost->property("closing").toBool()) return;  // closing, not lost
    m_drafts.note_lost(lost->label().toStdString());
    lost->reload_page();
  });
}

// A page's last word before it closes: what it holds unsaved, so that it is kept although the
// page's own report was still waiting for a pause in the typing.
void Shell::keep_closing_draft(const QString& label, const QString& record, bool set_aside) {
  const PageReport report = read_report(record);
  if (!report.draft) return;
  Result<Draft> draft = draft_from_json(*report.draft);
  if (!draft) return;
  if (set_aside) {
    // Kept on disk to be offered back; the closed page's own record goes.
    draft->replaced = true;
    m_drafts.keep(label.toStdString(), std::nullopt);
  }
  const bool offered = set_aside && draft->dirty;
  Json listed = draft_to_json(*draft);
  (void)keep_draft(m_drafts, label.toStdString(), std::move(*draft));
  if (!offered) return;
  // The active tab offers it, as it offers the other documents set aside; a body on disk is read
  // when it is brought back.
  AppWindow* editor = window("main");
  if (editor == nullptr) return;
  if (m_drafts.folder() != nullptr) listed.erase("body");
  emit_when_listening(editor->current().label().toStdString(), "draft-set-aside", listed);
}

void Shell::keep_closed_tab(PageView* view, const QString& report) {
  keep_closing_draft(view->label(), report, true);
  forget_page(view->label());
}

// The editor's window closes (a quit): every tab's draft is kept to come back, and the tabs with
// their places are kept for the next start.
void Shell::keep_closing_tabs(AppWindow*, const std::vector<std::pair<PageView*, QString>>& reports) {
  std::map<PageView*, Json> places;
  for (const auto& [view, report] : reports) {
    keep_closing_draft(view->label(), report, false);
    const PageReport read = read_report(report);
    places[view] = read.place;
    if (read.draft && read.draft->value("dirty", false) && read.draft->contains("id"))
      view->set_document(view->document_path(), true, QString::fromStdString(read.draft->value("id", "")));
  }
  save_open_tabs(places);
  m_tabs_final = true;
}

void Shell::save_open_tabs_soon() {
  if (!m_tabs_final) m_tabs_save->start();
}

// The editor's tabs as they stand, kept for the next start; while the program runs they are kept
// after every change, so that a kill brings them back too (without their places, which a page
// hands over only as it closes).
void Shell::save_open_tabs(const std::map<PageView*, Json>& places) {
  m_tabs_save->stop();
  AppWindow* editor = window("main");
  if (m_tabs_final || editor == nullptr) return;
  OpenTabs open;
  for (PageView* view : editor->pages()) {
    if (view->property("closing").toBool()) continue;
    if (view == &editor->current()) open.active = open.tabs.size();
    OpenTab tab{optional_path(view->document_path()), std::nullopt, Json::object()};
    if (view->document_dirty() && !view->document_draft().isEmpty()) tab.draft = view->document_draft().toStdString();
    if (const auto place = places.find(view); place != places.end()) tab.place = place->second;
    open.tabs.push_back(std::move(tab));
  }
  // A list that cannot be kept costs the tabs only: the drafts keep every unsaved text.
  (void)save_view_value(kOpenTabsKey, open_tabs_to_json(open));
}

void Shell::open_last_tabs(AppWindow& editor) {
  // A file named on the command line opens alone; the drafts are offered beside it.
  if (m_pending.waiting()) return;
  OpenTabs last = open_tabs_from_json(load_view_value(kOpenTabsKey).value_or(Json()));
  std::vector<StoredDraft> drafts;
  if (DraftFolder* folder = m_drafts.folder()) drafts = folder->gather().drafts;
  // Without a list (a first start, or a build before tabs) the page brings back the newest draft
  // and offers the rest, as it always did.
  if (last.tabs.empty()) return;
  OpenTabs plan = plan_open_tabs(last, drafts);
  // A file gone since, with nothing unsaved of it, is passed over without a word.
  for (std::size_t i = plan.tabs.size(); i-- > 0;) {
    const OpenTab& tab = plan.tabs[i];
    if (tab.draft || !tab.path || QFileInfo::exists(QString::fromStdString(*tab.path))) continue;
    plan.tabs.erase(plan.tabs.begin() + static_cast<std::ptrdiff_t>(i));
    if (plan.active > i) --plan.active;
  }
  for (std::size_t i = 0; i < plan.tabs.size(); ++i) {
    PageView* view = i == 0 ? &editor.current() : editor.add_tab(false);
    // Known before the page reports it, so that a file opened meanwhile takes a tab of its own.
    view->set_document(QString::fromStdString(plan.tabs[i].path.value_or("")), plan.tabs[i].draft.has_value(),
                       QString::fromStdString(plan.tabs[i].draft.value_or("")));
    m_drafts.plan_start(view->label().toStdString(), tab_start(plan.tabs[i]));
  }
  if (!plan.tabs.empty()) editor.show_tab(editor.pages().at(std::min(plan.active, plan.tabs.size() - 1)));
}

void Shell::watch_file(std::string_view label, const std::optional<std::string>& path) {
  const QString name = QString::fromStdString(std::string(label));
  if (page(name) == nullptr) return;
  FileWatch*& watch = m_watches[name];
  if (watch == nullptr) {
    watch = new FileWatch(this);
    connect(watch, &FileWatch::changed, this, [this, name](const QString& changed) {
      if (PageView* watching = page(name)) {
        const Json payload(changed.toStdString());
        Q_EMIT watching->bridge().eventRaised("file-changed", QString::fromStdString(payload.dump()));
      }
    });
  }
  watch->watch(path ? QString::fromStdString(*path) : QString());
}

void Shell::watch_folders(std::string_view label, const std::vector<std::string>& folders) {
  const QString name = QString::fromStdString(std::string(label));
  if (page(name) == nullptr) return;
  FolderWatch*& watch = m_folder_watches[name];
  if (watch == nullptr) {
    watch = new FolderWatch(this);
    connect(watch, &FolderWatch::changed, this, [this, name] {
      if (PageView* watching = page(name)) Q_EMIT watching->bridge().eventRaised("folder-changed", "null");
    });
  }
  QStringList paths;
  paths.reserve(static_cast<qsizetype>(folders.size()));
  for (const std::string& folder : folders) paths.push_back(QString::fromStdString(folder));
  watch->watch(paths);
}

AppWindow* Shell::window(const QString& label) const {
  const auto found = m_windows.find(label);
  return found == m_windows.end() ? nullptr : found->second.data();
}

PageView* Shell::page(const QString& label) const {
  for (AppWindow* open : windows())
    for (PageView* view : open->pages())
      if (view->label() == label) return view;
  return nullptr;
}

void Shell::close_tab() {
  QWidget* active = QApplication::activeWindow();
  auto* editor = qobject_cast<AppWindow*>(active);
  if (editor != nullptr && editor->has_tabs())
    editor->close_tab(&editor->current());
  else if (active != nullptr)
    active->close();
}

void Shell::open_document(const QString& path) {
  AppWindow* editor = window("main");
  if (editor == nullptr) return;
  editor->show_and_focus();
  if (PageView* open = editor->tab_with_file(path)) {
    editor->show_tab(open);
    return;
  }
  PageView* target = &editor->current();
  if (target->document_touched()) target = editor->add_tab(true);
  // Several files opened at once (a drop, quick choices) go to a tab each.
  target->claim();
  emit_when_listening(target->label().toStdString(), "open-file", Json(path.toStdString()));
}

std::vector<AppWindow*> Shell::windows() const {
  std::vector<AppWindow*> open;
  for (const auto& [label, window] : m_windows)
    if (window) open.push_back(window);
  return open;
}

void Shell::open_external_url(const QUrl& url) { open_external(*this, url.toString(QUrl::FullyEncoded).toStdString()); }

void Shell::minimize_all() {
  for (AppWindow* window : windows())
    if (window->isVisible()) window->showMinimized();
}

void Shell::restore_all() {
  for (AppWindow* window : windows())
    if (window->isMinimized()) window->showNormal();
}

void Shell::quit() {
  // The program ends with its last window; the editor page's window first hands over its draft.
  for (AppWindow* window : windows()) window->close();
  QTimer::singleShot(AppWindow::kCloseWaitMilliseconds + 500, qApp, &QCoreApplication::quit);
}

Status Shell::emit(std::string_view event, const Json& payload) {
  if (!is_valid_event_name(event)) return fail("invalid event name: " + std::string(event));
  if (event == kEditorPreferencesEvent) editor_preferences_changed(payload);
  // The editor's own events concern one tab: a menu command the active one, a file the tab it
  // opens in.
  if (event == "open-file") {
    open_document(payload.is_string() ? QString::fromStdString(payload.get<std::string>()) : QString());
    return ok();
  }
  const QString name = QString::fromStdString(std::string(event));
  const QString text = QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  if (event == "menu") {
    AppWindow* editor = window("main");
    if (editor == nullptr) return ok();
    // New is a tab of its own, unless the active tab holds an untouched new document already.
    if (payload == Json("new")) {
      if (editor->current().document_touched()) editor->add_tab(true);
      return ok();
    }
    Q_EMIT editor->current().bridge().eventRaised(name, text);
    return ok();
  }
  for (AppWindow* window : windows())
    for (PageView* view : window->pages()) Q_EMIT view->bridge().eventRaised(name, text);
  return ok();
}

void Shell::install_menu(const MenuBar& bar) {
  m_menu = bar;
  for (AppWindow* window : windows()) window->install_menu(m_menu);
}

Status Shell::settings_changed(const Json& settings) {
  const Result<Settings> changed = settings_from_json(settings);
  if (!changed) return fail(changed.error());
  install_menu(menu_for(*changed));
  return ok();
}

MenuBar Shell::menu_for(const Settings& settings) const {
  return build_menu_model(settings.recent, settings.show_frontmatter, side_panel_shown(), load_theme());
}

bool Shell::desktop_prefers_dark() { return m_scheme->prefers_dark(); }

void Shell::theme_changed(bool dark) {
  m_dark = dark;
  apply_app_palette(dark);
  for (AppWindow* window : windows()) paint_page_background(*window, dark);
  install_menu(menu_for(load_settings()));
}

std::vector<std::string> Shell::font_families() {
  std::vector<std::string> families;
  for (const QString& family : QFontDatabase::families()) {
    if (!QFontDatabase::isPrivateFamily(family)) families.push_back(family.toStdString());
  }
  return families;
}

void Shell::editor_preferences_changed(const Json& preferences) {
  EditorPreferences read;
  read.spelling = preferences.value("spelling", read.spelling);
  read.spelling_language = preferences.value("spelling_language", read.spelling_language);
  apply_spelling(*m_profile, read);
}

void Shell::show_main_window() {
  if (AppWindow* main = window("main")) main->show_and_focus();
}

void Shell::open_or_focus_window(std::string_view label) {
  const QString name = QString::fromStdString(std::string(label));
  if (AppWindow* open = window(name)) {
    open->raise();
    open->activateWindow();
    return;
  }
  const auto definition = secondary_window_definition(name);
  // A window whose page is not part of this build is simply not there.
  if (!definition || !QFile::exists(":/app/" + definition->page)) return;
  create_window(*definition);
}

void Shell::emit_when_listening(std::string_view label, std::string_view event, const Json& payload) {
  const QString name = QString::fromStdString(std::string(event));
  const QString text = QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  PageView* target = page(QString::fromStdString(std::string(label)));
  if (target != nullptr && target->bridge().listens_to(name)) {
    Q_EMIT target->bridge().eventRaised(name, text);
    return;
  }
  if (target != nullptr) m_held.push_back({target->label(), name, text});
}

Status Shell::start_detached(const std::string& program, const std::vector<std::string>& args) {
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  QStringList arguments;
  for (const std::string& arg : args) arguments << QString::fromStdString(arg);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  if (!process.startDetached()) return fail(process.errorString().toStdString());
  return ok();
}

}  // namespace penwick::app
