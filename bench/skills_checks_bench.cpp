// The skill checks: one large SKILL.md, and every skill of a big catalogue as the skills window asks.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "skills/skill_checks.h"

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
