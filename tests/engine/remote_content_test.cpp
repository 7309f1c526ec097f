// Remote pictures and diagrams load only with consent: the kept choice (ask, always, never), the
// folders allowed, the grants the host fetches under, and which addresses it fetches at all.
#include "files/remote_content.h"

#include <gtest/gtest.h>

#include <fstream>

#include "settings/theme.h"
#include "settings/view_file.h"
#include "test_support.h"

namespace penwick::testing {
namespace {

fs::path view_file(const IsolatedHome& home) { return home.config() / kApplicationIdentifier / "view.json"; }

// A document in a folder of the isolated home; no file needs to exist for the choice.
std::string document_in(const IsolatedHome& home, const char* folder) {
  // testing::written gives the path as UTF-8 text. The choice depends only on the path, so the
  // file need not exist.
  return written(home.home() / folder / "SKILL.md");
}

Json answer_of(CommandRig& rig, const char* command, const Json& args) {
  Answer answer = rig.call(command, args);
  // A failed call is recorded, but a null Json is still returned so the test goes on to its other
  // checks.
  EXPECT_TRUE(answer) << command << ": " << answer.error();
  return answer ? *answer : Json();
}

TEST(remote_choice, is_ask_until_chosen_and_keeps_what_else_view_json_holds) {
  IsolatedHome home;
  CommandRig rig;
  EXPECT_EQ(answer_of(rig, "get_remote_content", Json::object())["choice"], "ask");
  // The theme is written to the same view.json, so each saved choice must leave it in place.
  ASSERT_TRUE(save_theme("dark"));
  for (const char* choice : {"always", "never", "ask"}) {
    ASSERT_TRUE(rig.call("set_remote_content", Json{{"choice", choice}}));
    EXPECT_EQ(answer_of(rig, "get_remote_content", Json::object())["choice"], choice);
  }
  EXPECT_EQ(load_theme(), "dark");

  // An unknown choice is refused with a message naming the three choices, and the last choice,
  // "ask", stays.
  const Answer refused = rig.call("set_remote_content", Json{{"choice", "sometimes"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("ask, always or never"), std::string::npos) << refused.error();
  EXPECT_EQ(load_remote_choice(), "ask");
}

TEST(remote_choice, damaged_or_strange_values_read_as_ask_and_no_folder) {
  IsolatedHome home;
  // Wrong kinds, non-text folder entries, broken JSON and a top-level array all read as "ask" with
  // no folders. So a document in "a" is not allowed even though the first file names "/a".
  for (const char* contents : {R"({"remote_content": "yes", "remote_content_folders": "/a"})",
                               R"({"remote_content": 1, "remote_content_folders": [1, null]})", "{not json", "[]"}) {
    std::filesystem::create_directories(view_file(home).parent_path());
    std::ofstream(view_file(home), std::ios::binary | std::ios::trunc) << contents;
    EXPECT_EQ(load_remote_choice(), "ask") << contents;
    EXPECT_TRUE(load_remote_folders().empty()) << contents;
    EXPECT_FALSE(remote_content_allowed(document_in(home, "a"))) << contents;
  }
}

struct ConsentCase {
  const char* label;
  const char* choice;
  const char* document;  // a folder in the home (its SKILL.md), or nullptr for a new document
  bool allowed;
};

void PrintTo(const ConsentCase& c, std::ostream* out) { *out << c.label; }

class remote_consent : public ::testing::TestWithParam<ConsentCase> {};

// The folder "allowed" was allowed; "allowed/sub" and "other" were not.
TEST_P(remote_consent, follows_the_choice_and_the_folders_allowed) {
  const ConsentCase& c = GetParam();
  IsolatedHome home;
  CommandRig rig;
  // The folder is allowed before the choice is saved, because allow_remote_content is refused once
  // the choice is "never".
  ASSERT_TRUE(rig.call("allow_remote_content", Json{{"document", document_in(home, "allowed")}}));
  ASSERT_TRUE(save_remote_choice(c.choice));
  // A nullptr document is sent as JSON null, which stands for a document that has not been saved.
  const Json document = c.document ? Json(document_in(home, c.document)) : Json();
  const Json answer = answer_of(rig, "remote_content_for", Json{{"document", document}});
  EXPECT_EQ(answer["choice"], c.choice);
  EXPECT_EQ(answer["allowed"], c.allowed);
  if (!c.allowed) {
    // When content is not allowed, no address is given.
    EXPECT_TRUE(answer["address"].is_null());
    return;
  }
  // The address carries a grant for this document, which the host fetches under.
  const std::optional<std::string> token = remote_content_token(answer["address"].get<std::string>());
  ASSERT_TRUE(token) << answer.dump();
  // remote_grants maps the token back to the document it was issued for, or to an empty string for
  // a new document.
  EXPECT_EQ(rig.remote_grants.document_of(*token), document.is_null() ? "" : document.get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    cases, remote_consent,
    ::testing::Values(ConsentCase{"ask_allowed_folder", "ask", "allowed", true},
                      ConsentCase{"ask_folder_below_allowed_one", "ask", "allowed/sub", false},
                      ConsentCase{"ask_other_folder", "ask", "other", false},
                      ConsentCase{"ask_new_document", "ask", nullptr, false},
                      ConsentCase{"always_other_folder", "always", "other", true},
                      ConsentCase{"always_new_document", "always", nullptr, true},
                      ConsentCase{"never_allowed_folder", "never", "allowed", false},
                      ConsentCase{"never_new_document", "never", nullptr, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(allow_remote_content, remembers_each_folder_once_and_a_new_document_not_at_all) {
  IsolatedHome home;
  CommandRig rig;
  const std::string first = document_in(home, "one");
  // Two files in the same folder, the first again, then a new document: each call is granted an
  // address, but only the one folder is remembered.
  for (const Json& document : {Json(first), Json(written(home.home() / "one" / "other.md")), Json(first), Json()}) {
    const Json answer = answer_of(rig, "allow_remote_content", Json{{"document", document}});
    EXPECT_EQ(answer["allowed"], true);
    EXPECT_TRUE(remote_content_token(answer["address"].get<std::string>()));
  }
  EXPECT_EQ(load_remote_folders(), std::vector<std::string>{written(home.home() / "one")});
  EXPECT_TRUE(remote_content_allowed(first));
  // A new document is never allowed under "ask", even after its grant was given.
  EXPECT_FALSE(remote_content_allowed(std::nullopt));
}

TEST(allow_remote_content, is_refused_under_never_and_for_a_relative_path) {
  IsolatedHome home;
  CommandRig rig;
  ASSERT_TRUE(save_remote_choice("never"));
  Answer refused = rig.call("allow_remote_content", Json{{"document", document_in(home, "one")}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Remote images and diagrams are turned off in Settings.");
  EXPECT_TRUE(load_remote_folders().empty());

  ASSERT_TRUE(save_remote_choice("ask"));
  refused = rig.call("allow_remote_content", Json{{"document", "notes/SKILL.md"}});
  ASSERT_FALSE(refused);
  // The path must be absolute; a relative one is refused and nothing is stored.
  EXPECT_NE(refused.error().find("no absolute path"), std::string::npos) << refused.error();
  EXPECT_TRUE(load_remote_folders().empty());
}

TEST(allow_remote_content, keeps_the_latest_folders_when_there_are_too_many) {
  IsolatedHome home;
  // kMostRemoteFolders + 1 folders are allowed, f0 through fN, so the oldest, f0, is dropped and
  // the list runs from f1 to fN.
  for (std::size_t i = 0; i <= kMostRemoteFolders; ++i) {
    ASSERT_TRUE(allow_remote_folder(written(home.home() / ("f" + std::to_string(i)) / "a.md")));
  }
  const std::vector<std::string> folders = load_remote_folders();
  ASSERT_EQ(folders.size(), kMostRemoteFolders);
  EXPECT_EQ(folders.front(), written(home.home() / "f1"));
  EXPECT_EQ(folders.back(), written(home.home() / ("f" + std::to_string(kMostRemoteFolders))));
  EXPECT_FALSE(remote_content_allowed(written(home.home() / "f0" / "a.md")));
  // Long folder names still fit the file the view is read from.
  const std::string long_name(240, 'x');
  // Exactly kMostRemoteFolders of these replace every earlier entry, so the first long folder is
  // still allowed.
  for (std::size_t i = 0; i < kMostRemoteFolders; ++i) {
    ASSERT_TRUE(allow_remote_folder(written(home.home() / (long_name + std::to_string(i)) / long_name / "a.md")));
  }
  EXPECT_EQ(load_remote_folders().size(), kMostRemoteFolders);
  EXPECT_TRUE(remote_content_allowed(written(home.home() / (long_name + "0") / long_name / "b.md")));
}

TEST(remote_addresses, the_host_fetches_only_web_addresses_with_a_host) {
  // Only the http and https schemes count, in any letter case, and only with a non-empty host; an
  // address with an IP and a port qualifies. No host, other schemes, scheme-relative forms, data,
  // the app's own scheme, script and empty text are all refused.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a.png", true},  {"HTTP://example.com/a.png", true}, {"http://127.0.0.1:8080/x", true},
      {"https:///a.png", false},            {"https://", false},                {"file:///etc/passwd", false},
      {"ftp://example.com/a.png", false},   {"//example.com/a.png", false},     {"data:image/png;base64,AA", false},
      {"penwick://app/index.html", false},  {"javascript:alert(1)", false},     {"", false},
  };
  for (const auto& [url, fetched] : cases) EXPECT_EQ(is_fetchable_address(url), fetched) << url;
}

TEST(remote_addresses, the_grant_path_carries_only_a_token) {
  // remote_content_address builds a path from the token, and remote_content_token recovers it
  // unchanged.
  const std::string path = remote_content_address("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(remote_content_token(path), "0123456789abcdef0123456789abcdef");
  // An empty token, a path that climbs out with "..", another prefix, and a token with a space are
  // all rejected.
  for (const char* other : {"/remote/", "/remote/../own/x", "/own/0123456789abcdef0123456789abcdef", "/remote/a b"}) {
    EXPECT_FALSE(remote_content_token(other)) << other;
  }
}

}  // namespace
}  // namespace penwick::testing
