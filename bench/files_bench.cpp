// Whole-file reads and writes done directly in C++, the floor under the same commands invoked
// from a page (bench/bridge.mjs), plus the engine's share of one bridge call: parsing the
// arguments' JSON text, running the command and encoding the answer envelope.
//
//   files_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
//
// The text is byte for byte what bench/common.mjs `benchText` makes, so the figures compare.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/program_commands.h"
#include "core/text.h"
#include "files/file_commands.h"
#include "files/text_fingerprint.h"
#include "platform/folder.h"
#include "null_host.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1 << 20;

// Numbered lines with a fixed tail holding quotes and non-ASCII letters; the last line is padded
// with "x" so that the text is exactly `bytes` long.
std::string bench_text(std::size_t bytes) {
  static const std::string tail =
      ": the quick brown fox jumps over the \"lazy\" dog \u2014 na\u00efve caf\u00e9, 12 \u00d7 3 \u2264 40.\n";
  std::string text;
  text.reserve(bytes);
  for (std::size_t i = 1;; ++i) {
    const std::string head = "Line " + std::to_string(i);
    if (text.size() + head.size() + tail.size() > bytes) break;
    text += head;
    text += tail;
  }
  if (text.size() < bytes) {
    text.append(bytes - text.size() - 1, 'x');
    text += '\n';
  }
  return text;
}

std::vector<std::uint8_t> bench_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + 7) & 0xff);
  return bytes;
}

// A temporary folder removed with everything in it when the object ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "penwick-files-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    fs::remove_all(m_path, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

// One temporary folder for the whole run, removed at exit: its own destructor removes it, since a
// handler registered while the folder is made would run after the folder's path had been destroyed.
const fs::path& scratch() {
  static const ScratchFolder folder;
  return folder.path();
}

std::string scratch_file(const std::string& name) { return (scratch() / name).string(); }

// What the command runner does with one call: parse the arguments' text, run, encode the answer.
std::string run_call(std::string_view command, const std::string& args_json) {
  static NullHost host;
  static penwick::PendingFile pending;
  static penwick::DraftStore drafts;
  static penwick::OwnFiles own_files;
  static penwick::OwnFiles remote_grants;
  static const penwick::CommandList commands = penwick::program_commands({pending, drafts, own_files, remote_grants});
  penwick::CallContext context{host, "main"};
  return penwick::answer_envelope(penwick::run_command_text(commands, command, args_json, context));
}

void set_bytes(benchmark::State& state, std::int64_t bytes) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["MiB"] = static_cast<double>(bytes) / kMiB;
}

void BM_read_file(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string path = scratch_file("read-" + std::to_string(state.range(0)) + ".txt");
  if (!penwick::write_file(path, bench_text(bytes))) state.SkipWithError("cannot write the input");
  for (auto _ : state) {
    penwick::Result<std::string> text = penwick::read_file(path);
    if (!text || static_cast<std::int64_t>(text->size()) != bytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(text);
  }
  set_bytes(state, bytes);
}

// The check before a save: the fingerprint of a file just written (its stamp too fresh to trust,
// so the text is read, checked and hashed) and of one that stood still (its stamp decides).
void BM_file_fingerprint(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const bool settled = state.range(1) != 0;
  const std::string path =
      scratch_file("fingerprint-" + std::to_string(state.range(0)) + (settled ? "-settled" : "") + ".txt");
  static std::set<std::string> waited;  // the settled file is written and waited for once per run
  if (!settled || !waited.contains(path)) {
    if (!penwick::write_file(path, bench_text(bytes))) state.SkipWithError("cannot write the input");
    if (settled) std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    waited.insert(path);
  }
  for (auto _ : state) {
    penwick::Result<std::string> fingerprint = penwick::file_fingerprint(path);
    if (!fingerprint) state.SkipWithError("no fingerprint");
    benchmark::DoNotOptimize(fingerprint);
  }
  set_bytes(state, bytes);
}

void BM_write_file(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string path = scratch_file("write-" + std::to_string(state.range(0)) + ".txt");
  const std::string text = bench_text(bytes);
  for (auto _ : state) {
    if (!penwick::write_file(path, text)) state.SkipWithError("write failed");
  }
  set_bytes(state, bytes);
}

void BM_write_binary(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string path = scratch_file("binary-" + std::to_string(state.range(0)) + ".bin");
  const std::vector<std::uint8_t> data = bench_bytes(bytes);
  for (auto _ : state) {
    if (!penwick::write_binary(path, data)) state.SkipWithError("write failed");
  }
  set_bytes(state, bytes);
}

// The floor for a whole-file read: the size from fstat, one buffer of that size, read into it.
void BM_read_floor(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string path = scratch_file("floor-" + std::to_string(state.range(0)) + ".txt");
  if (!penwick::write_file(path, bench_text(bytes))) state.SkipWithError("cannot write the input");
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t count = ::read(fd, text.data() + done, text.size() - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    ::close(fd);
    if (static_cast<std::int64_t>(done) != bytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(text);
  }
  set_bytes(state, bytes);
}

// The UTF-8 check that read_file makes on every byte it read.
void BM_is_valid_utf8(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string text = bench_text(bytes);
  for (auto _ : state) {
    if (!penwick::is_valid_utf8(text)) state.SkipWithError("invalid");
  }
  set_bytes(state, bytes);
}

// The engine's part of a read_file call from a page: the file read plus the answer envelope.
void BM_read_file_call(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string path = scratch_file("call-read-" + std::to_string(state.range(0)) + ".txt");
  if (!penwick::write_file(path, bench_text(bytes))) state.SkipWithError("cannot write the input");
  const std::string args = penwick::Json{{"path", path}}.dump();
  for (auto _ : state) {
    std::string envelope = run_call("read_file", args);
    if (static_cast<std::int64_t>(envelope.size()) < bytes) state.SkipWithError("short answer");
    benchmark::DoNotOptimize(envelope);
  }
  set_bytes(state, bytes);
}

// The engine's part of a write_file call: parsing the arguments' text, then the write.
void BM_write_file_call(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string path = scratch_file("call-write-" + std::to_string(state.range(0)) + ".txt");
  const std::string args = penwick::Json{{"path", path}, {"contents", bench_text(bytes)}}.dump();
  for (auto _ : state) {
    std::string envelope = run_call("write_file", args);
    if (envelope != R"({"ok":true,"value":null})") state.SkipWithError(envelope.c_str());
  }
  set_bytes(state, bytes);
}

// The engine's part of a write_binary call: a byte list as JSON text, decoded element by element.
void BM_write_binary_call(benchmark::State& state) {
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string path = scratch_file("call-binary-" + std::to_string(state.range(0)) + ".bin");
  const std::vector<std::uint8_t> data = bench_bytes(bytes);
  const std::string args = penwick::Json{{"path", path}, {"data", data}}.dump();
  for (auto _ : state) {
    std::string envelope = run_call("write_binary", args);
    if (envelope != R"({"ok":true,"value":null})") state.SkipWithError(envelope.c_str());
  }
  set_bytes(state, bytes);
}

// A skill folder of `count` files beside its SKILL.md, made once per count.
std::string panel_folder(std::int64_t count) {
  const fs::path folder = scratch() / ("panel-" + std::to_string(count));
  if (!fs::exists(folder / "SKILL.md")) {
    fs::create_directories(folder);
    for (std::int64_t i = 0; i < count; ++i) {
      if (!penwick::write_file((folder / ("reference-" + std::to_string(i) + ".md")).string(), "x"))
        throw std::runtime_error("cannot write the folder");
    }
    if (!penwick::write_file((folder / "SKILL.md").string(), "---\nname: panel\n---\n"))
      throw std::runtime_error("cannot write the folder");
  }
  return (folder / "SKILL.md").string();
}

// The engine's part of the side panel's tree: the walk, the sort, the bound and the answer.
void BM_panel_tree_call(benchmark::State& state) {
  const std::string args = penwick::Json{{"path", panel_folder(state.range(0))}}.dump();
  for (auto _ : state) {
    std::string envelope = run_call("panel_tree", args);
    if (!envelope.starts_with(R"({"ok":true)")) state.SkipWithError(envelope.c_str());
    benchmark::DoNotOptimize(envelope);
  }
}

// The floor: listing the same folder's names and nothing else.
void BM_panel_list_floor(benchmark::State& state) {
  const std::string folder = fs::path(panel_folder(state.range(0))).parent_path().string();
  for (auto _ : state) {
    std::unique_ptr<penwick::platform::Folder> listing = penwick::platform::Folder::open(folder);
    if (!listing) state.SkipWithError("cannot list the folder");
    std::size_t names = 0;
    penwick::platform::Folder::Entry entry;
    while (listing && listing->next(entry)) names += entry.name.size();
    benchmark::DoNotOptimize(names);
  }
}

}  // namespace

BENCHMARK(BM_panel_tree_call)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_panel_list_floor)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Real time: a write waits for the disk (fsync), which CPU time would not count.
BENCHMARK(BM_read_file)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_file_fingerprint)->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_file)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_binary)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_floor)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_is_valid_utf8)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_file_call)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_file_call)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_binary_call)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
