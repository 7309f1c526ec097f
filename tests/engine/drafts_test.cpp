// Unsaved documents that the shell keeps for its pages: the record, the store, the two commands.
#include <gtest/gtest.h>

#include <functional>

#include "drafts/draft.h"
#include "test_support.h"

namespace penwick {
namespace {

using testing::CommandRig;

Json full_record() {
  return Json::parse(R"({"path":"/s/pdf/SKILL.md","name":"pdf","description":"Reads PDFs",
    "block":"---\r\nname: pdf\r\ndescription: >\r\n  Reads PDFs\r\nlicense: MIT\r\n---\r\n",
    "other_lines":["license: MIT"],"had_frontmatter":true,"line_break":"\r\n",
    "body":"# PDF\r\n\r\nText\r\n","dirty":true})");
}

TEST(draft_record, reads_and_writes_every_member_in_order) {
  const Result<Draft> draft = draft_from_json(full_record());
  ASSERT_TRUE(draft.ok()) << draft.error();
  EXPECT_EQ(draft->path, "/s/pdf/SKILL.md");
  EXPECT_EQ(draft->block.substr(0, 5), "---\r\n");
  EXPECT_EQ(draft->line_break, "\r\n");
  EXPECT_TRUE(draft->dirty);
  EXPECT_EQ(draft_to_json(*draft), full_record());
  EXPECT_EQ(draft_from_json(draft_to_json(*draft)).value(), *draft);
}

TEST(draft_record, a_new_document_has_no_path) {
  Json null_path = full_record();
  null_path["path"] = nullptr;
  Json no_path = full_record();
  no_path.erase("path");
  for (const Json& record : {null_path, no_path}) {
    const Result<Draft> draft = draft_from_json(record);
    ASSERT_TRUE(draft.ok()) << draft.error();
    EXPECT_FALSE(draft->path.has_value());
  }
}

struct BadRecord {
  const char* label;
  std::function<void(Json&)> spoil;
  const char* error;
};

class draft_record_errors : public ::testing::TestWithParam<BadRecord> {};

TEST_P(draft_record_errors, name_the_member_and_the_mismatch) {
  Json record = full_record();
  GetParam().spoil(record);
  const Result<Draft> draft = draft_from_json(record);
  ASSERT_FALSE(draft.ok());
  EXPECT_EQ(draft.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    cases, draft_record_errors,
    ::testing::Values(
        BadRecord{"not_a_map", [](Json& r) { r = Json::array(); }, "draft: invalid type: sequence, expected a map"},
        BadRecord{"body_missing", [](Json& r) { r.erase("body"); }, "draft member `body`: missing"},
        BadRecord{"path_a_number", [](Json& r) { r["path"] = 3; },
                  "draft member `path`: invalid type: integer `3`, expected a string"},
        BadRecord{"dirty_a_string", [](Json& r) { r["dirty"] = "yes"; },
                  "draft member `dirty`: invalid type: string \"yes\", expected a boolean"},
        BadRecord{"other_lines_missing", [](Json& r) { r.erase("other_lines"); },
                  "draft member `other_lines`: missing"},
        BadRecord{"a_line_not_text",
                  [](Json& r) {
                    r["other_lines"] = Json::array({"a", 1});
                  },
                  "draft member `other_lines`: invalid type: integer `1`, expected a string"},
        BadRecord{"unknown_line_break", [](Json& r) { r["line_break"] = "\r"; },
                  "draft member `line_break`: invalid value: string \"\\r\", expected \"\\n\" or \"\\r\\n\""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(draft_commands, each_page_takes_back_what_it_kept_until_it_keeps_nothing) {
  CommandRig rig;
  rig.context.caller = "main";
  EXPECT_EQ(rig.call("take_draft").value(), Json::parse(R"({"draft":null,"times_lost":0})"));

  const Answer kept = rig.call("keep_draft", {{"draft", full_record()}});
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_TRUE(kept.value().is_null());
  rig.drafts.note_lost("main");
  EXPECT_EQ(rig.call("take_draft").value()["draft"], full_record());
  EXPECT_EQ(rig.call("take_draft").value()["times_lost"], 1) << "taking leaves the draft kept";
  EXPECT_EQ(rig.call("take_draft").value()["draft"], full_record());

  rig.context.caller = "skills";
  EXPECT_TRUE(rig.call("take_draft").value()["draft"].is_null()) << "another page has its own";

  rig.context.caller = "main";
  ASSERT_TRUE(rig.call("keep_draft", {{"draft", nullptr}}).ok());
  EXPECT_TRUE(rig.call("take_draft").value()["draft"].is_null());
}

TEST(draft_commands, refuse_a_bad_record_and_keep_the_last_good_one) {
  CommandRig rig;
  ASSERT_TRUE(rig.call("keep_draft", {{"draft", full_record()}}).ok());
  Json bad = full_record();
  bad["body"] = 7;
  EXPECT_EQ(rig.call("keep_draft", {{"draft", bad}}).error(),
            "invalid args `draft` for command `keep_draft`: draft member `body`: invalid type: integer `7`, "
            "expected a string");
  EXPECT_EQ(rig.call("keep_draft", Json::object()).error(),
            "invalid args `draft` for command `keep_draft`: command keep_draft missing required key draft");
  EXPECT_EQ(rig.call("take_draft").value()["draft"], full_record());
}

TEST(draft_commands, answer_an_error_where_no_store_is_kept) {
  CommandRig rig;
  rig.context.drafts = nullptr;
  EXPECT_FALSE(rig.call("take_draft").ok());
  EXPECT_FALSE(rig.call("keep_draft", {{"draft", nullptr}}).ok());
}

}  // namespace
}  // namespace penwick
