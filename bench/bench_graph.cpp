// Graph store figures on a generated history of 200,000 matches (or a given file):
// connect (load + index) speed, peak memory, and a 60-match batch with fresh
// team names (analyze_matches straight after connect, then bare name queries).
//
//   bench_graph [--matches N] [--keep FILE]   generate, then measure in a fresh process
//   bench_graph FILE                          measure FILE
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <simdjson.h>

#include "base/json_file.h"
#include "verdict/enhanced_analyzer.h"
#include "graph/graph_file.h"
#include "graph/graph_file_builder.h"
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"
#include "graph/sample_graph.h"

using namespace corvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
  return -1;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// CPU time of this process (user + system): on a shared, busy machine the wall
// time mostly measures the queue for a core.
double cpu_ms() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto ms = [](const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

// Fixed workloads timed next to the figures: this shared machine's speed varies
// by half from one minute to the next, mostly in memory access, and the
// figures move with it. One chases pointers through 64 MB (cache misses, like
// the graph's), one hashes 64 MB of the file in order (the core alone).
void reference(const fs::path& file) {
  std::vector<uint32_t> next(16u << 20);
  for (uint32_t k = 0; k < next.size(); ++k) next[k] = k;
  uint64_t seed = 88172645463325252ull;
  for (size_t k = next.size() - 1; k > 0; --k) {  // one cycle through every slot
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    std::swap(next[k], next[seed % k]);
  }
  auto t0 = Clock::now();
  uint32_t at = 0;
  for (int k = 0; k < (2 << 20); ++k) at = next[at];
  double chase_ms = ms_since(t0);

  std::ifstream in(file, std::ios::binary);
  std::string text(64u << 20, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  t0 = Clock::now();
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  double hash_ms = ms_since(t0);
  std::printf("machine reference    2M dependent loads over 64 MB: %.0f ms; FNV-1a over 64 MB: %.0f ms (%u %llx)\n",
              chase_ms, hash_ms, at, static_cast<unsigned long long>(h));
}

// The limit of the load: simdjson On-Demand visiting every value of the file,
// one reused parser over runs of about 1 MB of records, nothing kept. The file
// is read before the clock starts; the best of three walks is shown.
void limit_line(const fs::path& file) {
  if (!ondemand_reader_usable()) {
    std::printf("limit (chunked walk) not measured: no On-Demand kernel on this CPU\n");
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t len = text.size();
  text.append(simdjson::SIMDJSON_PADDING, '\0');
  std::optional<RecordLayout> layout = writer_layout(text.data(), len);
  if (!layout) {
    std::printf("limit (chunked walk) not measured: the file is not in the writer's layout\n");
    return;
  }
  double best = 0;
  uint64_t sum = 0;
  for (int k = 0; k < 3; ++k) {
    auto t0 = Clock::now();
    if (!walk_graph_runs_ondemand(text.data(), len, text.size(), *layout, sum)) {
      std::printf("limit (chunked walk) failed to parse the file\n");
      return;
    }
    double ms = ms_since(t0);
    if (k == 0 || ms < best) best = ms;
  }
  double mb = static_cast<double>(len) / 1e6;
  std::printf("limit: chunked walk  %.0f ms -> %.0f MB/s (On-Demand over 1 MB runs of records, every value; %llx)\n",
              best, mb / (best / 1000), static_cast<unsigned long long>(sum));
}

int measure(const fs::path& file) {
  double mb = static_cast<double>(fs::file_size(file)) / 1e6;
  long rss_before = status_kb("VmRSS:");
  std::printf("file                 %s (%.1f MB)\n", file.c_str(), mb);
  std::printf("simdjson kernel      %s\n", graph_parser_kernel().c_str());

  LocalGraphStorage store(ojson::object(), file);
  auto t0 = Clock::now();
  double c0 = cpu_ms();
  store.connect();
  double connect_ms = ms_since(t0);
  double connect_cpu = cpu_ms() - c0;
  long hwm = status_kb("VmHWM:");
  long rss = status_kb("VmRSS:");
  ojson stats = store.get_stats();
  std::printf("graph                %lld nodes, %lld relations\n", stats["total_nodes"].get<long long>(),
              stats["total_relationships"].get<long long>());
  std::printf("connect (load+index) %.0f ms wall -> %.0f MB/s; %.0f ms CPU -> %.0f MB/s\n", connect_ms,
              mb / (connect_ms / 1000), connect_cpu, mb / (connect_cpu / 1000));
  std::printf("peak memory (VmHWM)  %.0f MB = %.2f x file (RSS before %.0f MB, after connect %.0f MB)\n", hwm / 1024.0,
              hwm / 1024.0 / (mb / 1.048576), rss_before / 1024.0, rss / 1024.0);

  // Fresh names: every team once, the Chinese names of half the teams for the
  // analyzer batch (run first, straight after connect), the English names of the
  // other half for the batch of bare name queries.
  auto teams = store.get_all_teams();
  std::vector<std::string> en, zh;
  for (size_t k = 0; k < teams->size(); ++k) {
    const ojson& t = (*teams)[k];
    (k % 2 ? zh : en).push_back(k % 2 ? json_str(t, "name_zh") : json_str(t, "name"));
  }
  if (en.size() < 120 || zh.size() < 120) {
    std::printf("too few teams for a 60-match batch\n");
    return 0;
  }
  EnhancedAnalyzer analyzer(&store);
  t0 = Clock::now();
  c0 = cpu_ms();
  double lambda_sum = 0;
  for (int k = 0; k < 60; ++k) {
    AnalysisResult r = analyzer.analyze_matches(zh[2 * k], zh[2 * k + 1]);
    lambda_sum += r.raw_poisson.home_lambda + r.raw_poisson.away_lambda;
  }
  double analyze_ms = ms_since(t0), analyze_cpu = cpu_ms() - c0;
  std::printf("60-match batch, analyze_matches    %.1f ms wall, %.1f ms CPU (mean raw λ total %.2f)\n", analyze_ms,
              analyze_cpu, lambda_sum / 60);
  t0 = Clock::now();
  c0 = cpu_ms();
  int found = 0;
  for (int k = 0; k < 120; ++k) found += store_detail::StoreAccess::find_matches_by_team_name(store, en[k])->total;
  double query_ms = ms_since(t0), query_cpu = cpu_ms() - c0;
  std::printf("60-match batch, 120 name queries   %.1f ms wall, %.1f ms CPU (%d matches returned)\n", query_ms,
              query_cpu, found);
  reference(file);
  limit_line(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int matches = 200000;
  std::string keep;
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--matches") && k + 1 < argc)
      matches = std::atoi(argv[++k]);
    else if (!std::strcmp(argv[k], "--keep") && k + 1 < argc)
      keep = argv[++k];
    else
      return measure(argv[k]);
  }
  fs::path file =
      keep.empty() ? fs::temp_directory_path() / fmt::format("bench_graph_{}.json", ::getpid()) : fs::path(keep);
  auto t0 = Clock::now();
  write_text_atomic(file, generate_sample_graph({matches, 20261216}));
  std::printf("generated %d matches in %.0f ms\n", matches, ms_since(t0));
  std::fflush(stdout);
  // Measure in a fresh process so the generator's memory does not count.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  pid_t pid = fork();
  if (pid == 0) {
    execl(self.c_str(), self.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (keep.empty()) fs::remove(file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
