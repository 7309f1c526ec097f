// A document's own files: which links name one, what the scheme serves, and what following a link
// does. The folder below holds a document, its pictures and files, and the ways out of it that a
// hostile document would try.
#include <gtest/gtest.h>

#include "bridge/transfers.h"
#include "files/file_commands.h"
#include "files/own_files.h"
#include "test_support.h"

namespace penwick::testing {
namespace {

// Each refusal text is looked for as a part of the error, not compared whole, so these four serve
// both the own_file table and the open_link command tests.
constexpr const char* kLeaves = "leads out of the document's folder";
constexpr const char* kMissing = "does not exist beside the document";
constexpr const char* kNoFile = "names no file";
constexpr const char* kNotAFile = "does not name a file";

// root/doc/SKILL.md with its own files, and files outside that links try to reach.
struct Folder {
  TempDir root;
  fs::path doc;
  fs::path document;
  std::string no_links;  // why the links could not be made, when they could not

  Folder() {
    // doc is built by hand because no file is written at the folder itself; document takes the
    // path that root.write returns.
    doc = root / "doc";
    document = root.write("doc/SKILL.md", "# Skill\n");
    root.write("doc/img/logo.png", "png");
    root.write("doc/img/sub/deep.png", "png");
    root.write("doc/my logo.png", "png");
    root.write("doc/notes.md", "# Notes\n");
    root.write("doc/data.csv", "a,b\n");
    root.write("doc/scripts/tool.py", "print(1)\n");
    // outside/secret.png is the target that the escaping cases aim for, and a case is refused if
    // it reaches it by any route.
    root.write("outside/secret.png", "secret");
    // doc-sibling starts with the same letters as doc, so sib/x.png would pass a check that
    // compared path text by prefix; the table expects it refused.
    root.write("doc-sibling/x.png", "sibling");
    // Symbolic links need a privilege on Windows and do not exist under every Wine.
    try {
      // escape and img/evil.png lead out of doc, sib leads to the look-alike sibling, and inner
      // points back into doc/img, so it is the one link a case may follow.
      fs::create_symlink(root / "outside", doc / "escape");
      fs::create_symlink(root / "outside/secret.png", doc / "img/evil.png");
      fs::create_symlink(root / "doc-sibling", doc / "sib");
      fs::create_symlink(doc / "img", doc / "inner");
    } catch (const fs::filesystem_error& error) {
      // A failure can come after some links were already made, but any non-empty no_links makes
      // every case that needs a link skip, so a half-made set is never relied on.
      no_links = error.what();
    }
  }

  // The document as a string, the form that own_file and a grant are given.
  std::string path() const { return written(document); }
};

// Each case sets exactly one of file and error, and the test chooses its branch by whether file is
// null.
struct LinkCase {
  const char* label;
  std::string link;
  const char* file;   // relative to the document's folder, when the link names one of its files
  const char* error;  // a part of the refusal's text otherwise
};

// Prints only the label when a case fails, instead of the struct's bytes.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.label; }

class own_file_links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(own_file_links, name_only_files_in_the_documents_folder_tree) {
  const Folder folder;
  const LinkCase& c = GetParam();
  // The cases that go through a link; the others hold wherever links cannot be made.
  const bool through_link = c.link.starts_with("inner/") || c.link.starts_with("escape/") ||
                            c.link.starts_with("sib/") || c.link == "img/evil.png";
  // Only cases that pass through one of the four links are skipped; every other case still runs
  // where links cannot be made.
  if (through_link && !folder.no_links.empty()) GTEST_SKIP() << "no symbolic links here: " << folder.no_links;
  std::string link = c.link;
  // ROOT becomes the temporary root's absolute path, so the absolute-path cases name files that
  // really exist, including one inside the document's own folder.
  if (link.find("ROOT") != std::string::npos) link.replace(link.find("ROOT"), 4, written(folder.root.path()));
  const Result<fs::path> found = own_file(folder.path(), link);
  if (c.file != nullptr) {
    ASSERT_TRUE(found.ok()) << found.error();
    // The expected value is the canonical path, so own_file must return the resolved real file:
    // inner/logo.png has to come back as doc/img/logo.png, not doc/inner/logo.png.
    EXPECT_EQ(*found, fs::canonical(folder.doc / c.file));
  } else {
    // The message is printed only when the assertion fails, that is, when found holds a path, so
    // dereferencing it there is valid.
    ASSERT_FALSE(found.ok()) << "served " << found->string();
    EXPECT_NE(found.error().find(c.error), std::string::npos) << found.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    table, own_file_links,
    ::testing::Values(
        LinkCase{"beside", "img/logo.png", "img/logo.png", nullptr},
        LinkCase{"dot_first", "./img/logo.png", "img/logo.png", nullptr},
        LinkCase{"doubled_slash", "img//logo.png", "img/logo.png", nullptr},
        LinkCase{"dot_inside", "img/./sub/deep.png", "img/sub/deep.png", nullptr},
        LinkCase{"query_dropped", "img/logo.png?v=2", "img/logo.png", nullptr},
        LinkCase{"fragment_dropped", "img/logo.png#top", "img/logo.png", nullptr},
        LinkCase{"escaped_space", "my%20logo.png", "my logo.png", nullptr},
        LinkCase{"escaped_slash", "img%2Flogo.png", "img/logo.png", nullptr},
        LinkCase{"backslash_separator", "img\\logo.png", "img/logo.png", nullptr},
        LinkCase{"link_that_stays_inside", "inner/logo.png", "img/logo.png", nullptr},
        LinkCase{"a_folder", "img", "img", nullptr},
        LinkCase{"parent", "../outside/secret.png", nullptr, kLeaves},
        LinkCase{"parent_after_a_folder", "img/../../outside/secret.png", nullptr, kLeaves},
        LinkCase{"parent_that_would_come_back", "img/../img/logo.png", nullptr, kLeaves},
        LinkCase{"escaped_parent", "%2e%2e/outside/secret.png", nullptr, kLeaves},
        LinkCase{"escaped_parent_and_slash", "..%2Foutside%2Fsecret.png", nullptr, kLeaves},
        LinkCase{"parent_with_backslashes", "..\\outside\\secret.png", nullptr, kLeaves},
        LinkCase{"root", "/etc/passwd", nullptr, kLeaves},
        LinkCase{"absolute_path_to_outside", "ROOT/outside/secret.png", nullptr, kLeaves},
        LinkCase{"absolute_path_to_inside", "ROOT/doc/img/logo.png", nullptr, kLeaves},
        LinkCase{"network_path", "//server/share/x.png", nullptr, kLeaves},
        LinkCase{"network_path_backslashes", "\\\\server\\share\\x.png", nullptr, kLeaves},
        LinkCase{"drive", "C:/Windows/win.ini", nullptr, kLeaves},
        LinkCase{"drive_relative", "C:secret.png", nullptr, kLeaves},
        LinkCase{"folder_link_out", "escape/secret.png", nullptr, kLeaves},
        LinkCase{"file_link_out", "img/evil.png", nullptr, kLeaves},
        LinkCase{"link_to_a_folder_whose_name_starts_alike", "sib/x.png", nullptr, kLeaves},
        LinkCase{"missing", "img/missing.png", nullptr, kMissing},
        LinkCase{"empty", "", nullptr, kNoFile},
        LinkCase{"fragment_only", "#top", nullptr, kNoFile},
        LinkCase{"escaped_nul", "img/logo.png%00.txt", nullptr, kNotAFile},
        LinkCase{"control_character", std::string("img/\x01.png"), nullptr, kNotAFile},
        LinkCase{"not_utf8", "img/%FF.png", nullptr, kNotAFile}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.label); });

TEST(own_file, a_document_whose_folder_is_reached_through_a_link_keeps_its_files) {
  const Folder folder;
  if (!folder.no_links.empty()) GTEST_SKIP() << "no symbolic links here: " << folder.no_links;
  // The expected result is the canonical file under doc, so reaching the document's folder through
  // a link above it is not counted as leading out.
  PENWICK_LINK_FOLDER_OR_SKIP(folder.doc, folder.root / "linked");
  const Result<fs::path> found = own_file(written(folder.root / "linked/SKILL.md"), "img/logo.png");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, fs::canonical(folder.doc / "img/logo.png"));
}

TEST(own_file, a_document_in_a_missing_folder_has_none) {
  const Folder folder;
  // A document whose folder does not exist gets a "cannot be found" refusal rather than one of the
  // table's four texts.
  const Result<fs::path> found = own_file(written(folder.root / "gone/SKILL.md"), "img/logo.png");
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("cannot be found"), std::string::npos) << found.error();
}

// Media type and openability go by the last extension only, so logo.png.exe gets no type and does
// not open. Case is ignored, as LOGO.PNG and NOTES.Markdown show.
TEST(own_file_kinds, pictures_by_name_and_what_the_system_may_open) {
  struct Case {
    const char* name;
    const char* image;  // the media type, or null
    bool opens;
    bool markdown;
  };
  for (const Case& c : {Case{"logo.png", "image/png", true, false}, Case{"LOGO.PNG", "image/png", true, false},
                        Case{"photo.jpeg", "image/jpeg", true, false}, Case{"photo.jpg", "image/jpeg", true, false},
                        Case{"chart.svg", "image/svg+xml", true, false}, Case{"anim.gif", "image/gif", true, false},
                        Case{"pic.webp", "image/webp", true, false}, Case{"report.pdf", nullptr, true, false},
                        Case{"data.csv", nullptr, true, false}, Case{"notes.md", nullptr, false, true},
                        Case{"NOTES.Markdown", nullptr, false, true}, Case{"tool.py", nullptr, false, false},
                        Case{"run.sh", nullptr, false, false}, Case{"setup.exe", nullptr, false, false},
                        Case{"start.bat", nullptr, false, false}, Case{"script.js", nullptr, false, false},
                        Case{"page.html", nullptr, false, false}, Case{"app.desktop", nullptr, false, false},
                        Case{"logo.png.exe", nullptr, false, false}, Case{"Makefile", nullptr, false, false}}) {
    // A name with no image type is compared as an empty string, so one EXPECT_EQ covers both
    // outcomes.
    const std::optional<std::string_view> type = image_media_type(c.name);
    EXPECT_EQ(type ? std::string(*type) : std::string(), c.image ? c.image : "") << c.name;
    // Images, pdf and csv may be opened by the system; scripts, executables, html, desktop
    // entries, names with no extension and Markdown may not. Markdown is instead recognised as
    // such on the next line.
    EXPECT_EQ(opens_safely(c.name), c.opens) << c.name;
    EXPECT_EQ(is_markdown_file(c.name), c.markdown) << c.name;
  }
}

TEST(own_files_grants, each_grant_has_its_own_token_for_its_window_until_forgotten) {
  OwnFiles own;
  const std::string first = own.grant("main", "/a/SKILL.md");
  const std::string again = own.grant("main", "/a/SKILL.md");
  const std::string other = own.grant("skills", "/b/SKILL.md");
  // Granting the same document to the same window twice still yields two distinct tokens, and both
  // stay valid.
  EXPECT_NE(first, again);
  EXPECT_EQ(own.document_of(first), "/a/SKILL.md");
  EXPECT_EQ(own.document_of(again), "/a/SKILL.md");
  EXPECT_EQ(own.document_of(other), "/b/SKILL.md");
  // A well-formed token that was never granted maps to no document.
  EXPECT_EQ(own.document_of("0123456789abcdef0123456789abcdef"), std::nullopt);
  EXPECT_TRUE(own.granted("main", "/a/SKILL.md"));
  // granted checks the window and the document together, so a document granted to one window is
  // not granted to another.
  EXPECT_FALSE(own.granted("main", "/b/SKILL.md"));
  EXPECT_FALSE(own.granted("skills", "/a/SKILL.md"));

  // forget removes every grant of the named window and leaves other windows' grants in place.
  own.forget("main");
  EXPECT_EQ(own.document_of(first), std::nullopt);
  EXPECT_FALSE(own.granted("main", "/a/SKILL.md"));
  EXPECT_EQ(own.document_of(other), "/b/SKILL.md");
}

TEST(own_files_grants, a_window_keeps_only_its_latest_grants) {
  OwnFiles own;
  const std::string kept_elsewhere = own.grant("skills", "/other.md");
  std::vector<std::string> tokens;
  // With kGrantsPerWindow + 3 grants in main, the three oldest tokens (i = 0, 1, 2) are dropped
  // and the rest stay, whatever the limit is.
  for (std::size_t i = 0; i < OwnFiles::kGrantsPerWindow + 3; ++i)
    tokens.push_back(own.grant("main", "/doc" + std::to_string(i) + ".md"));
  for (std::size_t i = 0; i < tokens.size(); ++i)
    EXPECT_EQ(own.document_of(tokens[i]).has_value(), i >= 3) << i;
  // The limit is counted per window, so the grant made to skills before the loop survives.
  EXPECT_EQ(own.document_of(kept_elsewhere), "/other.md");
}

TEST(own_files_address, carries_a_token_that_only_such_a_path_gives_back) {
  const std::string token = random_token();
  // The address is "/own/" followed by the token, and own_files_token reverses it exactly.
  EXPECT_EQ(own_files_address(token), "/own/" + token);
  EXPECT_EQ(own_files_token(own_files_address(token)), token);
  // Refused forms: an empty token, a trailing segment, a dot segment, another prefix, no leading
  // slash, a run of 32 'g' characters, and a token one character short.
  for (const std::string& path : std::vector<std::string>{"/own/", "/own/" + token + "/x", "/own/../" + token, "/transfer/" + token,
                                 "own/" + token, "/own/" + std::string(32, 'g'), "/own/" + token.substr(1)}) {
    EXPECT_EQ(own_files_token(path), std::nullopt) << path;
  }
}

// Following links: what the system is asked to do, and what the page is told.
class open_link_command : public ::testing::Test {
 protected:
  // Each test gets a fresh Folder and rig, and the constructor grants main the folder's document
  // so relative links have a granted document to resolve against.
  Folder folder;
  CommandRig rig;

  open_link_command() {
    rig.context.caller = "main";
    rig.own_files.grant("main", folder.path());
  }
  // A null document stands for an unsaved document.
  Answer follow(const std::string& url, const Json& document) {
    return rig.call("open_link", {{"url", url}, {"document", document}});
  }
  Answer follow(const std::string& url) { return follow(url, folder.path()); }
};

TEST_F(open_link_command, sends_web_and_mail_addresses_to_the_system_opener) {
  // These addresses need no document, since each call passes null, and each goes as the sole
  // argument to system_opener.
  for (const std::string url : {"https://example.com/a?b=1", "http://example.com", "mailto:someone@example.com"}) {
    const Answer answer = follow(url, nullptr);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, (Json{{"opened", "browser"}}));
    ASSERT_FALSE(rig.host.started.empty());
    EXPECT_EQ(rig.host.started.back().program, system_opener());
    EXPECT_EQ(rig.host.started.back().args, std::vector<std::string>{url});
  }
}

TEST_F(open_link_command, refuses_other_kinds_of_address_and_starts_nothing) {
  // file: is refused along with the script and data schemes, so a local file is reached only as a
  // relative link from a granted document.
  for (const std::string url : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "vbscript:x",
                                "ftp://example.com/x"}) {
    const Answer answer = follow(url);
    ASSERT_FALSE(answer.ok()) << url;
    EXPECT_NE(answer.error().find("are not opened"), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(rig.host.started.empty());
}

TEST_F(open_link_command, hands_a_markdown_file_to_the_editor_and_others_to_the_system) {
  struct Case {
    const char* link;
    Json answer;
    const char* started;  // what the opener was given, relative to the folder; null for nothing
  };
  // Expected paths are canonical strings, the form in which both the answer and the started
  // arguments arrive.
  const auto at = [&](const char* relative) { return written(fs::canonical(folder.doc / relative)); };
  for (const Case& c : {Case{"notes.md", Json{{"edit", at("notes.md")}}, nullptr},
                        Case{"./notes.md#part", Json{{"edit", at("notes.md")}}, nullptr},
                        Case{"data.csv", Json{{"opened", "program"}}, "data.csv"},
                        Case{"img/logo.png", Json{{"opened", "program"}}, "img/logo.png"},
                        Case{"img", Json{{"opened", "folder"}}, "img"},
                        Case{"scripts/tool.py", Json{{"opened", "folder"}, {"instead", at("scripts/tool.py")}},
                             "scripts"}}) {
    // Cleared for each case so that the size check counts only what this link started.
    rig.host.started.clear();
    const Answer answer = follow(c.link);
    ASSERT_TRUE(answer.ok()) << c.link << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.link;
    if (c.started == nullptr) {
      EXPECT_TRUE(rig.host.started.empty()) << c.link;
    } else {
      ASSERT_EQ(rig.host.started.size(), 1u) << c.link;
      EXPECT_EQ(rig.host.started[0].args, std::vector<std::string>{at(c.started)}) << c.link;
    }
  }
}

TEST_F(open_link_command, follows_no_relative_link_out_of_the_folder_or_without_a_granted_document) {
  struct Case {
    std::string link;
    Json document;
    std::string caller;
    const char* error;
  };
  // A real document elsewhere, so the refusal comes from the grant and not from a missing file.
  const std::string other = written(folder.root.write("elsewhere/other.md", "x"));
  for (const Case& c : {Case{"../outside/secret.png", folder.path(), "main", kLeaves},
                        Case{"escape/secret.png", folder.path(), "main", kLeaves},
                        Case{"/etc/passwd", folder.path(), "main", kLeaves},
                        Case{"missing.md", folder.path(), "main", kMissing},
                        Case{"notes.md", nullptr, "main", "Save the document first"},
                        Case{"notes.md", other, "main", "is not open here"},
                        Case{"notes.md", folder.path(), "skills", "is not open here"}}) {
    // escape/ exists only when links could be made; the other cases run without it.
    if (c.link.starts_with("escape/") && !folder.no_links.empty()) continue;  // no symbolic links here
    rig.context.caller = c.caller;
    const Answer answer = follow(c.link, c.document);
    ASSERT_FALSE(answer.ok()) << c.link;
    EXPECT_NE(answer.error().find(c.error), std::string::npos) << answer.error();
  }
  // None of the refused links started any program.
  EXPECT_TRUE(rig.host.started.empty());
}

TEST_F(open_link_command, reports_an_opener_that_cannot_start) {
  // The opener's failure text is passed through to the page word for word as the error.
  rig.host.start_failure = "No such file or directory (os error 2)";
  const Answer answer = follow("data.csv");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
}

TEST(own_files_address_command, grants_the_calling_window_a_path_with_a_fresh_token) {
  CommandRig rig;
  rig.context.caller = "main";
  // The command grants the calling window and returns the address as a JSON string, which is
  // parsed back to its token below.
  const Answer first = rig.call("own_files_address", {{"path", "/d/SKILL.md"}});
  const Answer second = rig.call("own_files_address", {{"path", "/d/SKILL.md"}});
  ASSERT_TRUE(first.ok() && second.ok());
  const std::optional<std::string> token = own_files_token(first->get<std::string>());
  ASSERT_TRUE(token.has_value()) << *first;
  // Two calls for the same path give different addresses, as grant always makes a fresh token.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(rig.own_files.document_of(*token), "/d/SKILL.md");
  EXPECT_TRUE(rig.own_files.granted("main", "/d/SKILL.md"));
  // Only the caller, main, holds the grant; skills does not.
  EXPECT_FALSE(rig.own_files.granted("skills", "/d/SKILL.md"));
}

}  // namespace
}  // namespace penwick::testing
