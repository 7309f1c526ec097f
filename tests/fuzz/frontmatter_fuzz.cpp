// The frontmatter reader and the name repair on any text: neither crashes, a repaired name reads
// back as the name asked for, and the text after the block stays as it was.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "skills/frontmatter.h"
#include "skills/skill_repair.h"

namespace {

std::string_view without_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)penwick::read_frontmatter(without_bom(text));

  static const std::string kName = "fuzzed-name_2";
  const penwick::Result<std::string> repaired = penwick::with_skill_name(text, kName);
  if (!repaired) return 0;
  FUZZ_CHECK(penwick::read_frontmatter(without_bom(*repaired)).name == kName, "the repaired name reads back otherwise");
  const std::optional<penwick::FrontmatterBlock> before = penwick::find_frontmatter_block(without_bom(text));
  const std::optional<penwick::FrontmatterBlock> after = penwick::find_frontmatter_block(without_bom(*repaired));
  FUZZ_CHECK(before && after && without_bom(text).substr(before->end) == without_bom(*repaired).substr(after->end),
             "the text after the block changed");
  return 0;
}
