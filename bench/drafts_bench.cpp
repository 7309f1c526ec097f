// Drafts at start with 2,000 of them, and with one large one, left by a program that ended: each
// step the next start takes, against the floor of only reading the same files.
//
//   drafts_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//
// Steps: taking over the ended program's drafts (DraftFolder::gather), the whole `take_drafts`
// answer the page gets (records without bodies), and reading one body back (`read_draft_body`);
// beside them, what taking over cost when every draft was written again.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bridge/command_call.h"
#include "drafts/draft.h"
#include "drafts/draft_commands.h"
#include "drafts/draft_folder.h"
#include "platform/files.h"
#include "platform/path.h"
#include "null_host.h"

namespace {

namespace fs = std::filesystem;

penwick::Draft draft_of(const std::string& id, std::string body) {
  penwick::Draft draft;
  draft.id = id;
  draft.path = "/home/someone/notes/" + id + ".md";
  draft.name = id;
  draft.body = std::move(body);
  draft.dirty = true;
  return draft;
}

// A folder of drafts whose program ended, made once per shape and removed at exit.
struct EndedDrafts {
  std::string folder;
  std::string first_id;

  EndedDrafts(int count, std::size_t body_bytes) {
    std::string pattern = (fs::temp_directory_path() / "penwick-drafts-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder = penwick::platform::join(pattern, "drafts");
    penwick::DraftFolder ended(folder, 4 * body_bytes + (1 << 20));
    const std::string body = std::string(body_bytes - 1, 'x') + "\n";
    for (int i = 0; i < count; ++i) {
      const std::string id = "draft-" + std::to_string(i);
      if (i == 0) first_id = id;
      if (!ended.save(draft_of(id, body))) throw std::runtime_error("a draft could not be written");
    }
  }
  ~EndedDrafts() { fs::remove_all(fs::path(folder).parent_path()); }
};

const EndedDrafts& many() {
  static const EndedDrafts drafts(2000, 2048);
  return drafts;
}

const EndedDrafts& large() {
  static const EndedDrafts drafts(1, std::size_t{60} << 20);
  return drafts;
}

const EndedDrafts& shape(std::int64_t which) { return which == 0 ? many() : large(); }

void label(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "2,000 drafts of 2 KiB" : "one draft of 60 MiB"); }

// The floor: every draft file read whole, nothing parsed.
void BM_read_the_files(benchmark::State& state) {
  const EndedDrafts& drafts = shape(state.range(0));
  for (auto _ : state) {
    std::size_t bytes = 0;
    const auto names = penwick::platform::folder_names(drafts.folder);
    for (const std::string& name : names.value()) {
      auto read = penwick::platform::read_regular_file(penwick::platform::join(drafts.folder, name), std::size_t{1} << 30);
      if (read) bytes += read->bytes.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  label(state);
}

// A new start takes over the ended program's drafts; when it ends they pass to the next run.
void BM_take_over(benchmark::State& state) {
  const EndedDrafts& drafts = shape(state.range(0));
  for (auto _ : state) {
    penwick::DraftFolder next(drafts.folder, std::size_t{1} << 30);
    benchmark::DoNotOptimize(next.gather());
  }
  label(state);
}

// For comparison, what taking over cost before: every draft written again (atomically, synced) as
// the new program's.
void BM_write_every_draft_again(benchmark::State& state) {
  const EndedDrafts& drafts = shape(state.range(0));
  for (auto _ : state) {
    penwick::DraftFolder next(drafts.folder, std::size_t{1} << 30);
    for (const penwick::StoredDraft& stored : next.gather().drafts) benchmark::DoNotOptimize(next.save(stored.draft));
  }
  label(state);
}

// What the page asks at start: the records without bodies, as the JSON it is sent.
void BM_take_drafts_answer(benchmark::State& state) {
  const EndedDrafts& drafts = shape(state.range(0));
  NullHost host;
  penwick::CallContext context{host, "main"};
  for (auto _ : state) {
    penwick::DraftStore store(std::make_shared<penwick::DraftFolder>(drafts.folder, std::size_t{1} << 30));
    const penwick::CommandList commands = penwick::draft_commands(store);
    benchmark::DoNotOptimize(penwick::run_command(commands, "take_drafts", penwick::Json::object(), context).value().dump());
  }
  label(state);
}

// Bringing one back: its body read on demand, once the drafts were taken over.
void BM_read_one_body(benchmark::State& state) {
  const EndedDrafts& drafts = shape(state.range(0));
  NullHost host;
  penwick::CallContext context{host, "main"};
  penwick::DraftStore store(std::make_shared<penwick::DraftFolder>(drafts.folder, std::size_t{1} << 30));
  const penwick::CommandList commands = penwick::draft_commands(store);
  (void)run_command(commands, "take_drafts", penwick::Json::object(), context);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        penwick::run_command(commands, "read_draft_body", {{"id", drafts.first_id}}, context).value());
  }
  label(state);
}

}  // namespace

BENCHMARK(BM_read_the_files)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_take_over)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_every_draft_again)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_take_drafts_answer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_one_body)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
