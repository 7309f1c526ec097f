// The side panel's folder: which folder a document belongs to, the tree shown of it (what is left
// out, the order, the bound, links never followed), the folders watched, and opening what it shows.
#include <gtest/gtest.h>

#include <fstream>

#include "files/folder_tree.h"
#include "platform/environment.h"
#include "test_support.h"

namespace penwick::testing {
namespace {

// The tree as lines, children indented: "name/" for a folder, "(+N)" for entries left out.
void describe(const std::vector<PanelEntry>& entries, std::size_t more, const std::string& indent,
              std::vector<std::string>& out) {
  for (const PanelEntry& entry : entries) {
    out.push_back(indent + entry.name + (entry.folder ? "/" : ""));
    describe(entry.children, entry.more, indent + "  ", out);
  }
  if (more > 0) out.push_back(indent + "(+" + std::to_string(more) + ")");
}

std::vector<std::string> describe(const PanelTree& tree) {
  std::vector<std::string> out;
  describe(tree.entries, tree.more, "", out);
  return out;
}

// A corpus skill with the reference files its SKILL.md links to, and what tools leave beside them.
struct SkillFolder {
  TempDir dir;
  fs::path skill = dir / "mcp-builder";

  SkillFolder() {
    fs::create_directories(skill);
    fs::copy_file(fs::path(PENWICK_CORPUS_DIR) / "skills/mcp-builder/SKILL.md", skill / "SKILL.md");
    for (const char* name : {"mcp_best_practices.md", "node_mcp_server.md", "python_mcp_server.md", "evaluation.md"})
      dir.write(fs::path("mcp-builder/reference") / name, "# Reference\n");
    dir.write("mcp-builder/scripts/evaluation.py", "print(1)\n");
    dir.write("mcp-builder/scripts/__pycache__/evaluation.cpython-312.pyc", "x");
    dir.write("mcp-builder/scripts/Connections.py", "x");
    dir.write("mcp-builder/node_modules/left/index.js", "x");
    dir.write("mcp-builder/.git/HEAD", "ref: refs/heads/main\n");
    dir.write("mcp-builder/.DS_Store", "x");
    dir.write("mcp-builder/LICENSE.txt", "x");
    dir.write("mcp-builder/assets/Logo.png", "png");
  }
};

TEST(panel_tree, shows_the_skill_folder_of_a_reference_pruned_and_sorted) {
  SkillFolder folder;
  const Result<PanelTree> tree = panel_tree(written(folder.skill / "reference/evaluation.md"));
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->root.folder, folder.skill);
  EXPECT_TRUE(tree->root.skill);
  EXPECT_EQ(describe(*tree), (std::vector<std::string>{
                                 "assets/",
                                 "  Logo.png",
                                 "reference/",
                                 "  evaluation.md",
                                 "  mcp_best_practices.md",
                                 "  node_mcp_server.md",
                                 "  python_mcp_server.md",
                                 "scripts/",
                                 "  Connections.py",
                                 "  evaluation.py",
                                 "LICENSE.txt",
                                 "SKILL.md",
                             }));
  EXPECT_EQ(tree->entries[1].children[0].path, written(folder.skill / "reference/evaluation.md"));
  // Every folder shown is watched, and only those.
  EXPECT_EQ(tree->folders, (std::vector<std::string>{written(folder.skill), written(folder.skill / "assets"),
                                                     written(folder.skill / "reference"),
                                                     written(folder.skill / "scripts")}));
}

TEST(panel_tree, outside_a_skill_shows_the_documents_own_folder) {
  TempDir dir;
  dir.write("notes/today.md", "# Today\n");
  dir.write("notes/Archive/old.md", "x");
  dir.write("SKILL.txt", "not a skill file");
  const Result<PanelTree> tree = panel_tree(written(dir / "notes/today.md"));
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->root.folder, dir / "notes");
  EXPECT_FALSE(tree->root.skill);
  EXPECT_EQ(describe(*tree), (std::vector<std::string>{"Archive/", "  old.md", "today.md"}));
}

TEST(panel_tree, the_nearest_skill_folder_above_counts) {
  TempDir dir;
  dir.write("outer/SKILL.md", "---\nname: outer\n---\n");
  dir.write("outer/inner/SKILL.md", "---\nname: inner\n---\n");
  dir.write("outer/inner/docs/deep/page.md", "x");
  fs::create_directories(dir / "outer/fake/SKILL.md");  // a folder of that name is no skill file
  dir.write("outer/fake/page.md", "x");
  EXPECT_EQ(panel_root(written(dir / "outer/inner/docs/deep/page.md")).folder, dir / "outer/inner");
  EXPECT_EQ(panel_root(written(dir / "outer/fake/page.md")).folder, dir / "outer");
}

TEST(panel_tree, a_full_tree_shows_each_folders_own_entries_first_and_counts_the_rest) {
  TempDir dir;
  for (int i = 0; i < 6; ++i) dir.write("f" + std::to_string(i) + ".md", "x");
  for (int i = 0; i < 3; ++i) dir.write("sub/s" + std::to_string(i) + ".md", "x");
  dir.write("sub/deeper/x.md", "x");
  const Result<PanelTree> tree = panel_tree(written(dir / "f0.md"), 9);
  ASSERT_TRUE(tree) << tree.error();
  // The root's seven entries come before any of sub's; sub then gets the two that are left, and
  // the folder below it none.
  EXPECT_EQ(describe(*tree), (std::vector<std::string>{"sub/", "  deeper/", "    (+1)", "  s0.md", "  (+2)", "f0.md",
                                                       "f1.md", "f2.md", "f3.md", "f4.md", "f5.md"}));
  EXPECT_EQ(panel_tree_json(*tree)["entries"][0]["more"], 2);
}

TEST(panel_tree, links_are_shown_but_never_followed_out_of_the_root) {
  PENWICK_SKIP_WITHOUT_FOLDER_LINKS();
  TempDir dir;
  dir.write("skill/SKILL.md", "x");
  dir.write("outside/secret.md", "x");
  PENWICK_LINK_FOLDER_OR_SKIP(dir / "outside", dir / "skill/escape");
  const Result<PanelTree> tree = panel_tree(written(dir / "skill/SKILL.md"));
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(describe(*tree), (std::vector<std::string>{"escape", "SKILL.md"}));
  EXPECT_EQ(tree->folders, std::vector<std::string>{written(dir / "skill")});
}

TEST(panel_tree, a_root_that_cannot_be_listed_fails) {
  TempDir dir;
  EXPECT_FALSE(panel_tree(written(dir / "gone/page.md")));
}

// The command as the page calls it: the tree, with the folders shown watched for the caller.
TEST(panel_tree_command, answers_the_tree_and_watches_its_folders) {
  SkillFolder folder;
  CommandRig rig;
  rig.context.caller = "main";
  const Answer answer = rig.call("panel_tree", {{"path", written(folder.skill / "SKILL.md")}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["root"], written(folder.skill));
  EXPECT_EQ((*answer)["name"], "mcp-builder");
  EXPECT_EQ((*answer)["skill"], true);
  EXPECT_EQ((*answer)["entries"][1]["name"], "reference");
  EXPECT_EQ((*answer)["entries"][1]["folder"], true);
  EXPECT_EQ((*answer)["entries"][1]["children"].size(), 4u);
  EXPECT_EQ(rig.host.watched_folders["main"].size(), 4u);

  const Answer none = rig.call("panel_tree", {{"path", nullptr}});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, Json(nullptr));
  EXPECT_TRUE(rig.host.watched_folders["main"].empty());

  // A folder that went away stops the watch and says so.
  rig.host.watched_folders["main"] = {"x"};
  EXPECT_FALSE(rig.call("panel_tree", {{"path", written(folder.dir / "gone/SKILL.md")}}));
  EXPECT_TRUE(rig.host.watched_folders["main"].empty());
}

struct OpenCase {
  const char* label;
  const char* file;      // relative to the temporary folder
  const char* answer;    // the answer's JSON, with $FILE for the file's path
  const char* started;   // what the system's opener was given, relative to the temporary folder
  const char* error;     // a part of the refusal's text, when refused
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.label; }

class open_panel_file_table : public ::testing::TestWithParam<OpenCase> {};

TEST_P(open_panel_file_table, opens_what_the_panel_shows_and_nothing_beyond) {
  SkillFolder folder;
  folder.dir.write("outside/notes.md", "x");
  std::error_code no_link;
  fs::create_symlink(folder.dir / "outside/notes.md", folder.skill / "reference/linked.md", no_link);
  if (no_link && std::string(GetParam().label) == "link_out") GTEST_SKIP() << "no file links here";
  CommandRig rig;
  rig.context.caller = "main";
  const std::string document = written(folder.skill / "reference/evaluation.md");
  rig.own_files.grant("main", document);
  const std::string file = written(folder.dir / GetParam().file);
  const Answer answer = rig.call("open_panel_file", {{"path", file}, {"document", document}});
  if (GetParam().error) {
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find(GetParam().error), std::string::npos) << answer.error();
    EXPECT_TRUE(rig.host.started.empty());
    return;
  }
  ASSERT_TRUE(answer) << answer.error();
  std::string expected = GetParam().answer;
  // The path goes in as JSON writes it (a Windows path's backslashes are escaped).
  const std::string quoted = Json(file).dump();
  const std::string in_json = quoted.substr(1, quoted.size() - 2);
  if (const auto at = expected.find("$FILE"); at != std::string::npos) expected.replace(at, 5, in_json);
  EXPECT_EQ(answer->dump(), expected);
  if (GetParam().started) {
    ASSERT_EQ(rig.host.started.size(), 1u);
    EXPECT_EQ(rig.host.started[0].program, platform::system_opener());
    EXPECT_EQ(rig.host.started[0].args, std::vector<std::string>{written(folder.dir / GetParam().started)});
  } else {
    EXPECT_TRUE(rig.host.started.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, open_panel_file_table,
    ::testing::Values(
        OpenCase{"markdown_above_the_document", "mcp-builder/SKILL.md", R"({"edit":"$FILE"})", nullptr, nullptr},
        OpenCase{"picture", "mcp-builder/assets/Logo.png", R"({"opened":"program"})", "mcp-builder/assets/Logo.png",
                 nullptr},
        OpenCase{"script_shows_its_folder", "mcp-builder/scripts/evaluation.py",
                 R"({"opened":"folder","instead":"$FILE"})", "mcp-builder/scripts", nullptr},
        OpenCase{"outside_the_skill", "outside/notes.md", nullptr, nullptr, "lies outside the folder"},
        OpenCase{"link_out", "mcp-builder/reference/linked.md", nullptr, nullptr, "lies outside the folder"},
        OpenCase{"gone", "mcp-builder/reference/gone.md", nullptr, nullptr, "is not there any more"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(open_panel_file, refuses_for_a_document_not_open_in_the_page) {
  SkillFolder folder;
  CommandRig rig;
  rig.context.caller = "main";
  const std::string document = written(folder.skill / "SKILL.md");
  rig.own_files.grant("skills", document);
  const Answer answer = rig.call("open_panel_file", {{"path", document}, {"document", document}});
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("is not open here"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace penwick::testing
