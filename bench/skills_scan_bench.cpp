// Scan throughput. PENWICK_SCAN_TREE names a tree to walk (bench/scan_vs_find.sh makes one of
// 100,000 folders and runs this against find); without it a smaller tree is generated here.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings.h"
#include "skills/skill_scan.h"

namespace {

namespace fs = std::filesystem;
using namespace penwick;

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// 20 x 10 x 100 leaf folders, a SKILL.md in every hundredth, and folders the walk passes over.
class GeneratedTree {
 public:
  GeneratedTree() {
    char pattern[] = "/tmp/penwick-scan-bench-XXXXXX";
    m_root = ::mkdtemp(pattern);
    for (int p = 0; p < 20; ++p) {
      const fs::path top = m_root / ("p" + two_digits(p));
      for (int m = 0; m < 10; ++m) {
        for (int l = 0; l < 100; ++l) fs::create_directories(top / ("m" + two_digits(m)) / ("l" + two_digits(l)));
        std::ofstream(top / ("m" + two_digits(m)) / "l00" / "SKILL.md") << "---\nname: l00\n---\n";
      }
      for (const char* pruned : {"node_modules/a/b", ".git/objects/aa", "build/out"})
        fs::create_directories(top / pruned);
    }
  }
  ~GeneratedTree() { fs::remove_all(m_root); }
  const fs::path& root() const { return m_root; }

 private:
  fs::path m_root;
};

std::string tree_root() {
  if (const char* given = std::getenv("PENWICK_SCAN_TREE")) return given;
  static const GeneratedTree tree;
  return tree.root().string();
}

const ScanClock kClock = [] { return std::chrono::steady_clock::now(); };

// Arg 1: the walk keeps a progress record up to date, as it does in the program while a page
// shows how far a scan has come; arg 0: nobody watches.
void BM_walk_tree(benchmark::State& state) {
  const std::string root = tree_root();
  ScanProgress progress;
  ScanProgress* watched = state.range(0) != 0 ? &progress : nullptr;
  WalkOutcome walk;
  for (auto _ : state) {
    walk = walk_folders({root}, std::chrono::seconds(60), kClock, watched);
    benchmark::DoNotOptimize(walk);
  }
  if (walk.missing_folder || walk.stopped_early) state.SkipWithError("the walk did not finish");
  state.counters["folders"] = static_cast<double>(walk.folders_listed);
  state.counters["skills"] = static_cast<double>(walk.found_dirs.size());
  state.counters["folders_per_second"] = benchmark::Counter(
      static_cast<double>(walk.folders_listed) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_walk_tree)->ArgName("progress")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole command: the walk, then merging into the catalogue, saving and listing every skill found.
void BM_scan_command(benchmark::State& state) {
  const std::string root = tree_root();
  char pattern[] = "/tmp/penwick-scan-home-XXXXXX";
  const fs::path home = ::mkdtemp(pattern);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  std::size_t found = 0;
  for (auto _ : state) {
    Outcome outcome = scan_skills_in("folder", root);
    auto& running = std::get<LongRunning>(outcome);
    running.work();
    const Answer answer = running.finish();
    found = answer.ok() ? (*answer)["found"].get<std::size_t>() : 0;
  }
  fs::remove_all(home);
  state.counters["skills"] = static_cast<double>(found);
}
BENCHMARK(BM_scan_command)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
