// list_skills with many catalogued skills and a skills folder of 500 links.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_call.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "skills/skill_commands.h"
#include "skills/skill_list.h"
#include "skills/skill_reader.h"
#include "null_host.h"

namespace {

namespace fs = std::filesystem;
using namespace penwick;

constexpr int kLinks = 500;

// The real skills of the corpus, so that every read parses a real-sized file.
std::vector<std::string> corpus_texts() {
  std::vector<std::string> texts;
  const fs::path corpus = fs::path(PENWICK_SOURCE_DIR) / "tests/fixtures/corpus/skills";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(corpus, error)) {
    std::ifstream in(entry.path() / "SKILL.md", std::ios::binary);
    if (!in) continue;
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (texts.empty()) texts.push_back("---\nname: skill\ndescription: A skill.\n---\n\n# Skill\n");
  return texts;
}

// A home folder with `count` catalogued skills, the first 500 of them linked into the skills folder.
class Home {
 public:
  explicit Home(int count) {
    char pattern[] = "/tmp/penwick-list-bench-XXXXXX";
    m_root = ::mkdtemp(pattern);
    const std::vector<std::string> texts = corpus_texts();
    fs::create_directories(m_root / ".claude/skills");
    Settings settings;
    for (int i = 0; i < count; ++i) {
      const fs::path folder = m_root / "projects" / ("Skill-" + std::to_string(count - i));
      fs::create_directories(folder);
      std::ofstream(folder / "SKILL.md", std::ios::binary) << texts[i % texts.size()];
      settings.catalog.push_back(folder.string());
      if (i < kLinks) fs::create_directory_symlink(folder, m_root / ".claude/skills" / ("link-" + std::to_string(i)));
    }
    use();
    if (!save_settings(settings)) throw std::runtime_error("cannot save the benchmark's settings");
  }
  ~Home() { fs::remove_all(m_root); }

  void use() const {
    ::setenv("HOME", m_root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_root / ".config").c_str(), 1);
  }

 private:
  fs::path m_root;
};

const Home& home_with(int count) {
  static std::map<int, std::unique_ptr<Home>> homes;
  auto& home = homes[count];
  if (!home) home = std::make_unique<Home>(count);
  home->use();
  return *home;
}

// Runs a command that answers the skill list (or an object holding it as `member`) over and over.
void run_list_command(benchmark::State& state, std::string_view command, const char* member = nullptr) {
  home_with(static_cast<int>(state.range(0)));
  NullHost host;
  const CommandList commands = skills_commands();
  CallContext context{host, "skills"};
  std::size_t records = 0;
  for (auto _ : state) {
    const Answer answer = run_command(commands, command, Json::object(), context);
    records = !answer.ok() ? 0 : member ? (*answer)[member].size() : answer->size();
    benchmark::DoNotOptimize(records);
  }
  if (records != static_cast<std::size_t>(state.range(0))) state.SkipWithError("the list is incomplete");
  state.SetComplexityN(state.range(0));
  state.counters["records"] = static_cast<double>(records);
}

void BM_list_skills(benchmark::State& state) { run_list_command(state, "list_skills"); }
BENCHMARK(BM_list_skills)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

// Reads every catalogued SKILL.md with `read`, which gives the bytes it read.
template <typename Read>
void read_catalogued_files(benchmark::State& state, Read read) {
  home_with(static_cast<int>(state.range(0)));
  const std::vector<std::string> catalog = load_settings().catalog;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const std::string& dir : catalog) bytes += read(dir + "/SKILL.md");
    benchmark::DoNotOptimize(bytes);
  }
  if (bytes == 0) state.SkipWithError("nothing was read");
  state.SetComplexityN(state.range(0));
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The floor: only reading the same SKILL.md files whole, as the list must before it reads them.
void BM_read_skill_files(benchmark::State& state) {
  read_catalogued_files(state, [](const std::string& path) {
    auto file = platform::read_regular_file(path, platform::kMaxReadBytes);
    return file ? file->bytes.size() : 0;
  });
}
BENCHMARK(BM_read_skill_files)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

// The same reads with the text check of each whole file that the list makes.
void BM_read_skill_texts(benchmark::State& state) {
  read_catalogued_files(state, [](const std::string& path) {
    auto text = read_skill_text(path);
    return text ? text->text.size() : 0;
  });
}
BENCHMARK(BM_read_skill_texts)->Arg(2000)->Unit(benchmark::kMillisecond);

// The list with each skill's scope, same-name skills and the listing budget worked out.
void BM_skill_overview(benchmark::State& state) { run_list_command(state, "skill_overview", "skills"); }
BENCHMARK(BM_skill_overview)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same list with the skills folder listed and resolved again for every record, for comparison.
void BM_list_skills_listing_per_record(benchmark::State& state) {
  home_with(static_cast<int>(state.range(0)));
  std::size_t records = 0;
  for (auto _ : state) {
    std::vector<SkillRecord> list;
    for (const std::string& dir : load_settings().catalog) {
      if (auto record = read_skill(fs::path(dir) / "SKILL.md")) list.push_back(std::move(*record));
    }
    sort_skill_list(list);
    records = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.SetComplexityN(state.range(0));
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_list_skills_listing_per_record)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
