// The skill file reader and the name repair on any text: neither crashes, every key lies inside
// the block, a repaired name reads back as the name asked for, and the text from the closing fence
// on stays as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "skills/skill_document.h"
#include "skills/skill_repair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const penwick::SkillDocument document = penwick::read_skill_document(text);
  const int last_block_line = static_cast<int>(document.block_lines.size()) + 1;
  for (const penwick::FrontmatterEntry& entry : document.entries) {
    FUZZ_CHECK(entry.place.line >= 2 && entry.last_line >= entry.place.line && entry.last_line <= last_block_line,
               "a key lies outside the block");
  }
  for (const penwick::FrontmatterError& error : document.errors) {
    FUZZ_CHECK(error.place.line >= 2 && error.place.line <= last_block_line, "an error lies outside the block");
  }

  static const std::string kName = "fuzzed-name_2";
  const penwick::Result<std::string> repaired = penwick::with_skill_name(text, kName);
  if (!repaired) return 0;
  const penwick::SkillDocument after = penwick::read_skill_document(*repaired);
  FUZZ_CHECK(after.text_of("name") == kName, "the repaired name reads back otherwise");
  FUZZ_CHECK(after.closed && std::string_view(text).substr(document.block.end) ==
                                 std::string_view(*repaired).substr(after.block.end),
             "the text from the closing fence on changed");
  return 0;
}
