/*
 * Tests the menu bar's model, the labels given to recent files, the host calls each menu id leads
 * to, the shortcut list under Help, and the Skill Details toggle. build_menu_model takes the
 * recent paths, the Skill Details flag, whether the side panel is shown and optionally a theme.
 * Its bar is flattened by describe into indented lines and compared whole. dispatch_menu_event
 * runs against LoggingHost, which records every host call in order, inside an IsolatedHome whose
 * settings file each test seeds with save_settings. The settings tests read what was saved back
 * with load_settings and compare it with what the host was told.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/file_commands.h"
#include "menu/menu_actions.h"
#include "platform/environment.h"
#include "skills/skill_file.h"
#include "menu/menu_model.h"
#include "menu/menu_shortcuts.h"
#include "settings/settings.h"
#include "settings/side_panel.h"
#include "test_support.h"

namespace penwick {

// Lets gtest print a Settings value as its JSON when an EXPECT_EQ on Settings fails. It sits in
// penwick, beside the type, so argument-dependent lookup finds it.
void PrintTo(const Settings& settings, std::ostream* out) { *out << settings_to_json(settings).dump(); }

namespace {

using testing::FakeHost;
using testing::IsolatedHome;
using Lines = std::vector<std::string>;
using testing::read_bytes;
namespace fs = std::filesystem;

// Prints any parameter case by its name field. The requires clause limits the template to types
// that have one, so it does not catch Settings or other types.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Turns a standard action into the word used in describe's lines. The switch has no default, so a
// value outside the listed enumerators falls through to "?".
std::string action_name(StandardAction action) {
  switch (action) {
    case StandardAction::undo:
      return "undo";
    case StandardAction::redo:
      return "redo";
    case StandardAction::cut:
      return "cut";
    case StandardAction::copy:
      return "copy";
    case StandardAction::paste:
      return "paste";
    case StandardAction::select_all:
      return "select_all";
    case StandardAction::toggle_full_screen:
      return "toggle_full_screen";
    case StandardAction::hide:
      return "hide";
    case StandardAction::hide_others:
      return "hide_others";
    case StandardAction::show_all:
      return "show_all";
    case StandardAction::close_window:
      return "close_window";
    case StandardAction::quit:
      return "quit";
  }
  return "?";
}

// One line per item, children indented: every field that the shell turns into a menu entry.
void describe(const MenuItem& item, const std::string& indent, Lines& out) {
  // The kind comes first: command and check items carry their id, a submenu only "menu", a
  // separator "---", and a standard item the action's name.
  std::string line = indent;
  switch (item.kind) {
    case MenuItem::Kind::command:
      line += "command " + item.id;
      break;
    case MenuItem::Kind::check:
      line += "check " + item.id;
      break;
    case MenuItem::Kind::submenu:
      line += "menu";
      break;
    case MenuItem::Kind::separator:
      line += "---";
      break;
    case MenuItem::Kind::standard:
      line += "standard " + action_name(item.standard);
      break;
  }
  // A separator should carry no id or label. "(has text)" makes a stray one show up in the
  // expected lines instead of passing silently.
  if (item.kind == MenuItem::Kind::separator) {
    if (!item.id.empty() || !item.label.empty()) line += " (has text)";
  } else {
    line += " \"" + item.label + "\"";
  }
  // Accelerator, disabled and checked are only written when set, so most expected lines stay
  // short.
  if (!item.accelerator.empty()) line += " " + item.accelerator;
  if (!item.enabled) line += " disabled";
  if (item.checked) line += " checked";
  out.push_back(line);
  for (const MenuItem& child : item.children) describe(child, indent + "  ", out);
}

// Flattens every top-level menu in bar order, each with its items one indent deeper.
Lines describe(const MenuBar& bar) {
  Lines out;
  for (const MenuItem& menu : bar.menus) describe(menu, "", out);
  return out;
}

Lines describe_open_recent(const MenuBar& bar) {
  Lines out;
  // menus.at(1) is File and children.at(2) is its Open Recent submenu. at() throws if the bar's
  // layout moves, rather than reading a wrong item.
  for (const MenuItem& child : bar.menus.at(1).children.at(2).children) describe(child, "", out);
  return out;
}

// ---- The tree ----------------------------------------------------------------------------------

TEST(build_menu_model, builds_the_six_menus_item_by_item) {
  // Standard items may have an empty label, shown as "", because the shell gives them its own
  // text.
  const Lines expected = {
      "menu \"Penwick\"",
      "  command about \"About Penwick\"",
      "  ---",
      "  command settings \"Settings\u2026\" CmdOrCtrl+,",
      "  ---",
      "  standard hide \"Hide Penwick\"",
      "  standard hide_others \"\"",
      "  standard show_all \"\"",
      "  ---",
      "  standard quit \"Quit Penwick\"",
      "menu \"File\"",
      "  command new \"New\" CmdOrCtrl+N",
      "  command open \"Open\u2026\" CmdOrCtrl+O",
      "  menu \"Open Recent\"",
      "    command recent_none \"No Recent Files\" disabled",
      "  ---",
      "  command save \"Save\" CmdOrCtrl+S",
      "  command save_as \"Save As\u2026\" CmdOrCtrl+Shift+S",
      "  command save_pdf \"Save as PDF\u2026\" CmdOrCtrl+Shift+P",
      "  ---",
      "  command print \"Print\u2026\" CmdOrCtrl+P",
      "  ---",
      "  command close_tab \"Close Tab\" CmdOrCtrl+W",
      "  standard close_window \"Close Window\"",
      "menu \"Edit\"",
      "  standard undo \"\"",
      "  standard redo \"\"",
      "  ---",
      "  standard cut \"\"",
      "  standard copy \"\"",
      "  standard paste \"\"",
      "  standard select_all \"\"",
      "  ---",
      "  command find \"Find\u2026\" CmdOrCtrl+F",
      "  command replace \"Find and Replace\u2026\" CmdOrCtrl+R",
      "menu \"View\"",
      "  check toggle_fm \"Show Skill Details\" checked",
      "  check toggle_side_panel \"Side Panel\" CmdOrCtrl+Shift+B",
      "  ---",
      "  menu \"Theme\"",
      "    check theme::light \"Light\"",
      "    check theme::dark \"Dark\"",
      "    check theme::system \"Follow System\" checked",
      "  ---",
      "  command zoom_in \"Zoom In\" CmdOrCtrl+=",
      "  command zoom_out \"Zoom Out\" CmdOrCtrl+-",
      "  command zoom_reset \"Actual Size\" CmdOrCtrl+Shift+0",
      "  ---",
      "  standard toggle_full_screen \"\"",
      "menu \"Claude\"",
      "  command open_skills \"Organize Claude Skills\u2026\" CmdOrCtrl+Shift+K",
      "  command scan_skills \"Scan for Skills\u2026\"",
      "  ---",
      "  command new_skill \"New Skill\u2026\"",
      "  command package_skill \"Package Skill\u2026\"",
      "  command install_package \"Install from Package\u2026\"",
      "  ---",
      "  command skill_sources \"Skill Source Folders\u2026\"",
      "  command reveal_skills \"Open Skills Folder\"",
      "  ---",
      "  check toggle_fm_claude \"Show Skill Details\" checked",
      "menu \"Help\"",
      "  command shortcuts \"Keyboard Shortcuts\" CmdOrCtrl+/",
      "  ---",
      "  command help_about \"About Penwick\"",
      "  command website \"Visit penwick.dev\"",
  };
  // With no recent files and the flag true, Open Recent holds only the disabled placeholder, and
  // both Skill Details items are checked. With no theme given, Follow System is the checked theme.
  EXPECT_EQ(describe(build_menu_model({}, true, false)), expected);
}

TEST(build_menu_model, the_theme_chosen_is_the_one_checked_item_of_its_submenu) {
  // View's children are Skill Details (0), Side Panel (1), a separator (2) and Theme (3), so at(3)
  // is the submenu checked below.
  for (const std::string theme : {"light", "dark", "system"}) {
    const MenuBar bar = build_menu_model({}, false, false, theme);
    // The result must hold exactly one checked id, the chosen one, so a second checked theme also
    // fails.
    const MenuItem& submenu = bar.menus.at(3).children.at(3);
    ASSERT_EQ(submenu.label, "Theme");
    std::vector<std::string> checked;
    for (const MenuItem& item : submenu.children)
      if (item.checked) checked.push_back(item.id);
    EXPECT_EQ(checked, std::vector<std::string>{"theme::" + theme});
  }
}

TEST(build_menu_model, both_details_items_follow_the_flag) {
  for (const bool flag : {false, true}) {
    // View's Skill Details is its first item, Claude's is the last, and both must follow the same
    // flag.
    const MenuBar bar = build_menu_model({"/a.md"}, flag, false);
    const MenuItem& view_item = bar.menus.at(3).children.at(0);
    const MenuItem& claude_item = bar.menus.at(4).children.back();
    EXPECT_EQ(view_item.id, "toggle_fm");
    EXPECT_EQ(claude_item.id, "toggle_fm_claude");
    EXPECT_EQ(view_item.checked, flag);
    EXPECT_EQ(claude_item.checked, flag);
  }
}

// The first items of Open Recent for "/1" ... "/n".
Lines numbered_items(int n) {
  // Each label is the path's final component, so "/3" gives the id "recent::/3" and the label "3".
  Lines lines;
  for (int i = 1; i <= n; ++i)
    lines.push_back("command recent::/" + std::to_string(i) + " \"" + std::to_string(i) + "\"");
  return lines;
}

Lines with_clear_menu(Lines items) {
  // Once there is any entry, a separator and Clear Menu follow it.
  items.push_back("---");
  items.push_back("command clear_recent \"Clear Menu\"");
  return items;
}

struct RecentCase {
  const char* name;
  std::vector<std::string> recent;
  Lines items;
};

class open_recent_submenu : public ::testing::TestWithParam<RecentCase> {};

TEST_P(open_recent_submenu, shows_the_first_ten_entries_by_file_name) {
  // The label comes from the last path component, or from the skill folder plus file for a
  // SKILL.md. The id is the stored path with "recent::" in front.
  EXPECT_EQ(describe_open_recent(build_menu_model(GetParam().recent, false, false)), GetParam().items);
}

// "/1" ... "/n".
std::vector<std::string> numbered_paths(int n) {
  std::vector<std::string> paths;
  // Paths "/1" to "/n", passed as the recent list for the counting cases.
  for (int i = 1; i <= n; ++i) paths.push_back("/" + std::to_string(i));
  return paths;
}

// Twelve paths give only the first ten items. Two files with the same name keep both items, told
// apart only by id. A stored path that already begins with "recent::" gets the prefix once more in
// its id.
INSTANTIATE_TEST_SUITE_P(
    cases, open_recent_submenu,
    ::testing::Values(
        RecentCase{"empty", {}, {"command recent_none \"No Recent Files\" disabled"}},
        RecentCase{"one_entry", {"/notes/plan.md"}, with_clear_menu({"command recent::/notes/plan.md \"plan.md\""})},
        RecentCase{"ten_entries", numbered_paths(10), with_clear_menu(numbered_items(10))},
        RecentCase{"twelve_entries_show_ten", numbered_paths(12), with_clear_menu(numbered_items(10))},
        RecentCase{"same_name_in_two_folders",
                   {"/work/plan.md", "/home/plan.md"},
                   with_clear_menu({"command recent::/work/plan.md \"plan.md\"",
                                    "command recent::/home/plan.md \"plan.md\""})},
        RecentCase{"bare_root", {"/"}, with_clear_menu({"command recent::/ \"/\""})},
        RecentCase{"two_skills",
                   {"/s/pdf/SKILL.md", "/s/docx/SKILL.md"},
                   with_clear_menu({"command recent::/s/pdf/SKILL.md \"pdf/SKILL.md\"",
                                    "command recent::/s/docx/SKILL.md \"docx/SKILL.md\""})},
        RecentCase{"path_stored_with_the_prefix",
                   {"recent::/a.md"},
                   with_clear_menu({"command recent::recent::/a.md \"a.md\""})}),
    [](const auto& info) { return std::string(info.param.name); });

struct LabelCase {
  const char* name;
  std::string path;
  std::string label;
};

class document_label_rules : public ::testing::TestWithParam<LabelCase> {};

// For SKILL.md, matched case-sensitively, the label keeps the folder above it. A path ending in
// ".." or "../", or a bare root, is kept whole as its own label.
TEST_P(document_label_rules, takes_the_final_component_or_the_whole_path) {
  EXPECT_EQ(document_label(GetParam().path), GetParam().label);
}

// A trailing "." is skipped, but ".." is not resolved. Backslashes only separate folders on
// Windows; elsewhere the whole string is one name.
INSTANTIATE_TEST_SUITE_P(
    cases, document_label_rules,
    ::testing::Values(LabelCase{"file", "/notes/plan.md", "plan.md"}, LabelCase{"relative", "plan.md", "plan.md"},
                      LabelCase{"trailing_separator", "/notes/drafts/", "drafts"},
                      LabelCase{"repeated_separators", "//notes//plan.md", "plan.md"},
                      LabelCase{"trailing_current_folder", "/notes/plan.md/.", "plan.md"},
                      LabelCase{"bare_root", "/", "/"}, LabelCase{"ends_in_parent", "/notes/..", "/notes/.."},
                      LabelCase{"parent_then_separator", "/notes/../", "/notes/../"},
                      LabelCase{"current_folder", ".", "."}, LabelCase{"empty", "", ""},
                      LabelCase{"dots_in_the_name", "/notes/..plan", "..plan"},
                      LabelCase{"non_ascii", "/n\xC3\xA9/\xE6\x97\xA5.md", "\xE6\x97\xA5.md"},
                      LabelCase{"skill_file_with_its_folder", "/me/skills/pdf-tools/SKILL.md", "pdf-tools/SKILL.md"},
                      LabelCase{"skill_file_after_a_current_folder", "/skills/pdf/./SKILL.md", "pdf/SKILL.md"},
                      LabelCase{"skill_file_without_a_folder", "SKILL.md", "SKILL.md"},
                      LabelCase{"skill_file_at_the_root", "/SKILL.md", "SKILL.md"},
                      LabelCase{"skill_file_after_a_parent", "/skills/../SKILL.md", "SKILL.md"},
                      LabelCase{"other_case_is_another_file", "/skills/pdf/skill.md", "skill.md"},
#if defined(_WIN32)
                      LabelCase{"windows_file", "C:\\notes\\plan.md", "plan.md"},
                      LabelCase{"windows_skill_file", "C:\\skills\\pdf\\SKILL.md", "pdf/SKILL.md"},
                      LabelCase{"windows_root", "C:\\", "C:\\"},
                      LabelCase{"share_root", "\\\\server\\share\\", "\\\\server\\share\\"}
#else
                      LabelCase{"backslash_is_part_of_the_name", "C:\\notes\\plan.md", "C:\\notes\\plan.md"}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Dispatch ----------------------------------------------------------------------------------

// A fake host that also records the order of every call, whether or not it fails.
class LoggingHost : public FakeHost {
 public:
  // Each call pushes its line before anything else, so a call that then fails is still logged.
  Lines log;

  // The base FakeHost is still called after logging, so its failure settings and recorded events
  // keep working. The two Status calls return its result.
  Status emit(std::string_view event, const Json& payload) override {
    log.push_back("emit " + std::string(event) + " " + payload.dump());
    return FakeHost::emit(event, payload);
  }
  Status settings_changed(const Json& settings) override {
    log.push_back("settings_changed " + settings.dump());
    return FakeHost::settings_changed(settings);
  }
  // These four calls are only logged, because there is nothing to delegate.
  void show_main_window() override { log.push_back("show_main_window"); }
  void close_tab() override { log.push_back("close_tab"); }
  void theme_changed(bool dark) override { log.push_back(dark ? "theme_changed dark" : "theme_changed light"); }
  void open_or_focus_window(std::string_view label) override { log.push_back("window " + std::string(label)); }
  // Logged as "held" with the window's label, the event and its payload: an event kept until that
  // window listens.
  void emit_when_listening(std::string_view label, std::string_view event, const Json& payload) override {
    log.push_back("held " + std::string(label) + " " + std::string(event) + " " + payload.dump());
  }
  // The program and its arguments are joined into one line, so "$OPENER $SKILLS" in a case matches
  // a start of the opener with the skills folder.
  Status start_detached(const std::string& program, const std::vector<std::string>& args) override {
    std::string line = "start " + program;
    for (const std::string& arg : args) line += " " + arg;
    log.push_back(line);
    return FakeHost::start_detached(program, args);
  }
};

struct DispatchCase {
  const char* name;
  std::string id;
  // An empty list means the id must make no host call at all.
  Lines calls;  // "$OPENER" and "$SKILLS" stand for the system opener and the test's skills folder
};

// Each key is replaced at its first occurrence only. Every line in the table uses each key at most
// once.
std::string expand(std::string line, const IsolatedHome& home) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"$OPENER", platform::system_opener()},
        std::pair<std::string, std::string>{"$SKILLS", testing::written(home.home() / ".claude/skills")}}) {
    if (const auto at = line.find(key); at != std::string::npos) line.replace(at, key.size(), value);
  }
  return line;
}

class dispatch_menu_event_table : public ::testing::TestWithParam<DispatchCase> {
 protected:
  // Each run gets its own home and settings holding one recent file, so the settings actions start
  // from the same known state.
  void run(bool failing) {
    IsolatedHome home;
    EXPECT_TRUE(save_settings(Settings{.recent = {"/a.md"}}));
    LoggingHost host;
    // With every host call failing, the second test expects the same log. Dispatch does not stop
    // after a failed emit, announcement or start.
    if (failing) {
      host.emit_failure = "emit failed";
      host.announce_failure = "announcement failed";
      host.start_failure = "start failed";
    }
    dispatch_menu_event(host, GetParam().id);
    // Table lines are expanded against this run's home before comparing, so $SKILLS names this
    // run's temporary folder.
    Lines expected;
    for (const std::string& line : GetParam().calls) expected.push_back(expand(line, home));
    EXPECT_EQ(host.log, expected);
  }
};

TEST_P(dispatch_menu_event_table, makes_exactly_these_host_calls) { run(false); }

TEST_P(dispatch_menu_event_table, makes_the_same_calls_when_each_of_them_fails) { run(true); }

// The settings the table's actions announce, from {"recent": ["/a.md"]} on disk.
const std::string kAnnounced = R"({"sources":[],"recent":[],"show_frontmatter":true,"catalog":[]})";
// clear_recent announces an empty recent list. The two Skill Details ids announce show_frontmatter
// turned to false. toggle_side_panel announces the settings unchanged, because the panel's state
// is not among these fields.
const std::string kKept = R"({"sources":[],"recent":["/a.md"],"show_frontmatter":true,"catalog":[]})";
const std::string kToggled = R"({"sources":[],"recent":["/a.md"],"show_frontmatter":false,"catalog":[]})";

// The id goes to the page as the payload of a "menu" event, written as a JSON string.
DispatchCase editor_command(const char* id) { return DispatchCase{id, id, {std::string("emit menu \"") + id + "\""}}; }

// "recent::" is removed once, so "recent::recent::/a.md" opens "recent::/a.md". An unknown theme,
// or the prefix alone, makes no call. Ids must match exactly: case, a single colon or a leading
// space all make no call. In the fresh home, zoom in, out and reset announce text sizes 110, 90
// and 100.
INSTANTIATE_TEST_SUITE_P(
    cases, dispatch_menu_event_table,
    ::testing::Values(
        editor_command("new"), editor_command("open"), editor_command("save"), editor_command("save_as"),
        editor_command("save_pdf"), editor_command("print"), editor_command("find"), editor_command("replace"),
        editor_command("shortcuts"), editor_command("package_skill"),
        DispatchCase{"recent_item", "recent::/notes/plan.md", {"emit open-file \"/notes/plan.md\""}},
        DispatchCase{"recent_prefix_removed_once", "recent::recent::/a.md", {"emit open-file \"recent::/a.md\""}},
        DispatchCase{"recent_prefix_alone", "recent::", {"emit open-file \"\""}},
        DispatchCase{"website", "website", {"start $OPENER https://penwick.dev"}},
        DispatchCase{"close_tab", "close_tab", {"close_tab"}},
        DispatchCase{"clear_recent", "clear_recent", {"settings_changed " + kAnnounced}},
        DispatchCase{"toggle_fm", "toggle_fm", {"settings_changed " + kToggled, "emit set_frontmatter false"}},
        DispatchCase{"toggle_fm_claude", "toggle_fm_claude",
                     {"settings_changed " + kToggled, "emit set_frontmatter false"}},
        DispatchCase{"toggle_side_panel", "toggle_side_panel",
                     {"settings_changed " + kKept, "emit set_side_panel true"}},
        DispatchCase{"about", "about", {"window about"}}, DispatchCase{"help_about", "help_about", {"window about"}},
        DispatchCase{"settings", "settings", {"window settings"}},
        DispatchCase{"skill_sources", "skill_sources", {"window settings"}},
        DispatchCase{"open_skills", "open_skills", {"window skills"}},
        DispatchCase{"scan_skills", "scan_skills", {"window skills", "held skills skills-scan null"}},
        DispatchCase{"new_skill", "new_skill", {"window new_skill"}},
        DispatchCase{"install_package", "install_package",
                     {"window skills", "held skills skills-install-package null"}},
        DispatchCase{"reveal_skills", "reveal_skills", {"start $OPENER $SKILLS"}},
        DispatchCase{"theme_dark", "theme::dark",
                     {"theme_changed dark", R"(emit theme-changed {"choice":"dark","theme":"dark"})"}},
        DispatchCase{"theme_system", "theme::system",
                     {"theme_changed light", R"(emit theme-changed {"choice":"system","theme":"light"})"}},
        DispatchCase{"theme_unknown", "theme::purple", {}}, DispatchCase{"theme_prefix_alone", "theme::", {}},
        DispatchCase{"zoom_in", "zoom_in",
                     {R"(emit editor-view-changed {"text_size":110,"body_font":"","code_font":""})"}},
        DispatchCase{"zoom_out", "zoom_out",
                     {R"(emit editor-view-changed {"text_size":90,"body_font":"","code_font":""})"}},
        DispatchCase{"zoom_reset", "zoom_reset",
                     {R"(emit editor-view-changed {"text_size":100,"body_font":"","code_font":""})"}},
        DispatchCase{"recent_none", "recent_none", {}}, DispatchCase{"unknown", "zoom_sideways", {}},
        DispatchCase{"empty", "", {}}, DispatchCase{"case_matters", "Save", {}},
        DispatchCase{"case_matters_in_the_prefix", "Recent::/a.md", {}},
        DispatchCase{"single_colon_prefix", "recent:/a.md", {}}, DispatchCase{"surrounding_space", " save", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The list under Help reads the bar itself: every item with keys, in menu order, as a person reads them.
TEST(menu_shortcuts, lists_every_item_with_keys_in_menu_order) {
  // Only items with an accelerator are listed, so About and the recent entries are absent.
  // "CmdOrCtrl+" is shown as "Ctrl+" here.
  const Json list = menu_shortcuts(build_menu_model({"/a.md"}, true, false));
  std::vector<std::string> seen;
  for (const Json& item : list) {
    seen.push_back(item["menu"].get<std::string>() + ": " + item["label"].get<std::string>() + " = " +
                   item["keys"].get<std::string>());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Penwick: Settings\u2026 = Ctrl+,",
                      "File: New = Ctrl+N",
                      "File: Open\u2026 = Ctrl+O",
                      "File: Save = Ctrl+S",
                      "File: Save As\u2026 = Ctrl+Shift+S",
                      "File: Save as PDF\u2026 = Ctrl+Shift+P",
                      "File: Print\u2026 = Ctrl+P",
                      "File: Close Tab = Ctrl+W",
                      "Edit: Find\u2026 = Ctrl+F",
                      "Edit: Find and Replace\u2026 = Ctrl+R",
                      "View: Side Panel = Ctrl+Shift+B",
                      "View: Zoom In = Ctrl+=",
                      "View: Zoom Out = Ctrl+-",
                      "View: Actual Size = Ctrl+Shift+0",
                      "Claude: Organize Claude Skills\u2026 = Ctrl+Shift+K",
                      "Help: Keyboard Shortcuts = Ctrl+/",
                  }));
}

// The panel's mark is remembered between runs and read back for the bar, each toggle turning it over.
TEST(dispatch_menu_event, side_panel_toggles_are_remembered_and_marked) {
  // A fresh home starts with the panel hidden, so three toggles give shown, hidden, shown. Each
  // toggle's event carries the new state. The menu built from side_panel_shown then checks View's
  // second item to match.
  IsolatedHome home;
  EXPECT_FALSE(side_panel_shown());
  for (const bool shown : {true, false, true}) {
    // A new host each time, so its events hold only this toggle's one event.
    FakeHost host;
    dispatch_menu_event(host, "toggle_side_panel");
    EXPECT_EQ(side_panel_shown(), shown);
    const MenuBar bar = build_menu_model({}, true, side_panel_shown());
    const MenuItem& item = bar.menus.at(3).children.at(1);
    EXPECT_EQ(item.id, "toggle_side_panel");
    EXPECT_EQ(item.checked, shown);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].payload, Json(shown));
  }
}

TEST(dispatch_menu_event, clear_recent_saves_and_shows_the_empty_submenu) {
  IsolatedHome home;
  // clear_recent empties the recent list but keeps the other setting, here show_frontmatter false,
  // on disk.
  ASSERT_TRUE(save_settings(Settings{.recent = {"/a.md", "/b.md"}, .show_frontmatter = false}));
  FakeHost host;
  dispatch_menu_event(host, "clear_recent");
  EXPECT_EQ(load_settings(), (Settings{.show_frontmatter = false}));
  ASSERT_EQ(host.announced.size(), 1u);
  // Rebuilding the bar from what was announced must show the empty submenu, the same as the
  // shell's own rebuild would.
  EXPECT_EQ(describe_open_recent(build_menu_model(host.announced[0].recent, host.announced[0].show_frontmatter, false)),
            Lines{"command recent_none \"No Recent Files\" disabled"});
}

TEST(dispatch_menu_event, either_details_item_flips_both_marks_and_the_second_flip_restores_them) {
  IsolatedHome home;
  ASSERT_TRUE(save_settings(Settings{.recent = {"/a.md"}}));
  FakeHost host;
  // Both ids flip the same stored flag. The first turns it false, the second back to true. The
  // announcements follow it, and the file ends where it began.
  dispatch_menu_event(host, "toggle_fm");
  dispatch_menu_event(host, "toggle_fm_claude");
  EXPECT_EQ(host.announced,
            (std::vector<Settings>{{.recent = {"/a.md"}, .show_frontmatter = false}, {.recent = {"/a.md"}}}));
  EXPECT_EQ(load_settings(), Settings{.recent = {"/a.md"}});
}

TEST(dispatch_menu_event, reveal_skills_starts_nothing_when_the_folder_cannot_be_made) {
  IsolatedHome home;
  // A file at ".claude" makes creating the skills folder fail, and then the opener must not be
  // started.
  std::ofstream(home.home() / ".claude") << "a file where the folder would go";
  FakeHost host;
  dispatch_menu_event(host, "reveal_skills");
  EXPECT_TRUE(host.started.empty());
}

// ---- Toggle Skill Details ----------------------------------------------------------------------

fs::path settings_file(const IsolatedHome& home) { return home.config() / kApplicationIdentifier / "settings.json"; }

// Makes every save fail: the configuration folder is a file.
void block_the_configuration_folder(const IsolatedHome& home) { std::ofstream(home.config()) << "not a folder"; }

// Two toggles must leave the file byte for byte as it was. Saving the same settings writes the
// same bytes.
TEST(toggle_skill_details, twice_returns_the_file_and_the_announced_settings_to_their_first_state) {
  IsolatedHome home;
  const Settings stored{.recent = {"/a.md"}};
  ASSERT_TRUE(save_settings(stored));
  const std::string first_bytes = read_bytes(settings_file(home));
  FakeHost host;

  // The middle check reads the file, not the host, to confirm the first toggle really saved false.
  toggle_skill_details(host);
  EXPECT_FALSE(load_settings().show_frontmatter);
  toggle_skill_details(host);
  EXPECT_EQ(read_bytes(settings_file(home)), first_bytes);

  EXPECT_EQ(host.announced, (std::vector<Settings>{{.recent = {"/a.md"}, .show_frontmatter = false}, stored}));
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_EQ(host.events[0].name, "set_frontmatter");
  EXPECT_EQ(host.events[0].payload, Json(false));
  EXPECT_EQ(host.events[1].name, "set_frontmatter");
  EXPECT_EQ(host.events[1].payload, Json(true));
}

// The save fails, yet the host is still told and the page still gets false. With nothing on disk,
// the announced settings are the defaults with the flag turned off.
TEST(toggle_skill_details, announces_and_emits_even_when_the_save_fails) {
  IsolatedHome home;
  block_the_configuration_folder(home);
  FakeHost host;
  toggle_skill_details(host);
  EXPECT_EQ(host.announced, std::vector<Settings>{Settings{.show_frontmatter = false}});
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].payload, Json(false));
}

// Now the reverse: both host calls fail, but the new flag is still saved.
TEST(toggle_skill_details, saves_when_the_announcement_and_the_event_fail) {
  IsolatedHome home;
  FakeHost host;
  host.announce_failure = "menu bar refused";
  host.emit_failure = "no page";
  toggle_skill_details(host);
  EXPECT_FALSE(load_settings().show_frontmatter);
}

}  // namespace
}  // namespace penwick
