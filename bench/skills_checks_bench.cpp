// The skill checks: one large SKILL.md, and every skill of a big catalogue as the skills window asks.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "skills/check_profiles.h"
#include "skills/skill_checks.h"
#include "skills/skill_links.h"

namespace {

namespace fs = std::filesystem;
using namespace penwick;

const fs::path kCorpus = fs::path(PENWICK_SOURCE_DIR) / "tests/fixtures/corpus/skills";

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 64 KiB skill: the longest corpus skill's body repeated under its own frontmatter.
void check_64k_skill(benchmark::State& state) {
  const std::string source = read_text(kCorpus / "claude-api/SKILL.md");
  const std::size_t body = source.find("\n---", 3) + 4;
  std::string text = source;
  while (text.size() < 64 * 1024) text += source.substr(body);
  for (auto _ : state) benchmark::DoNotOptimize(check_skill_text(text, kCorpus / "claude-api"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(check_64k_skill)->Unit(benchmark::kMillisecond);

// One body line of n characters full of what the link rules look for: finding its targets takes
// time in proportion to n alone.
void find_links_in_long_line(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::string line;
  while (line.size() < length) line += "[a](b ](x references/ [c]: scripts/y assets/ [d](e \"f ";
  line.resize(length);
  for (auto _ : state) benchmark::DoNotOptimize(link_targets(line));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(find_links_in_long_line)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A name of n letters: the name rules of every profile are linear in it.
void check_long_name(benchmark::State& state) {
  const std::string text = "---\nname: " + std::string(static_cast<std::size_t>(state.range(0)), 'a') +
                           "\ndescription: d\n---\n";
  for (auto _ : state) {
    for (CheckProfile profile : kCheckProfiles) benchmark::DoNotOptimize(check_skill_text(text, {}, profile));
  }
  state.SetComplexityN(state.range(0));
}
// Up to 128 Ki letters: a larger block is not read as YAML at all.
BENCHMARK(check_long_name)->RangeMultiplier(4)->Range(1 << 11, 1 << 17)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Reading and checking n skill files on disk, each a real corpus skill.
void check_skill_files(benchmark::State& state) {
  char pattern[] = "/tmp/penwick-check-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  std::vector<fs::path> files;
  std::vector<std::string> texts;
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    if (entry.is_directory()) texts.push_back(read_text(entry.path() / "SKILL.md"));
  }
  for (int i = 0; i < state.range(0); ++i) {
    const fs::path folder = root / ("skill-" + std::to_string(i));
    fs::create_directories(folder);
    std::ofstream(folder / "SKILL.md", std::ios::binary) << texts[static_cast<std::size_t>(i) % texts.size()];
    files.push_back(folder / "SKILL.md");
  }
  for (auto _ : state) {
    for (const fs::path& file : files) benchmark::DoNotOptimize(check_skill_file(file));
  }
  fs::remove_all(root);
}
BENCHMARK(check_skill_files)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
