// Imports into a big graph, the real corvane-graph end to end (load, add, save):
// football-data.co.uk CSV rows with `import-csv` and a year of official results
// with `import-results`, each into a fresh copy of a generated 200,000-match
// graph, beside `stats` (the load alone) as the floor.
//
//   bench_import [--matches N] [--csv-rows R] [--results K] [--rounds n] [--bin DIR] [--keep DIR]
//
// --keep leaves the generated files (graph, CSV files, results database) in DIR.
// --bin names the folder of the corvane-graph to time (default: the one built
// beside this benchmark), so an older build can be measured on the same files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/json_file.h"
#include "graph/sample_graph.h"
#include "history/history_db.h"

using namespace corvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Runs `exe args` with CORVANE_ROOT = root; standard output into `out`, its
// CPU time (user + system) into `cpu_ms`: on this shared machine the wall time
// mostly measures the queue for a core.
int run(const fs::path& exe, const std::vector<std::string>& args, const fs::path& root, std::string& out,
        double* cpu_ms = nullptr) {
  const fs::path out_file = root / "bench.out";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("CORVANE_ROOT", root.c_str(), 1);
    ::setenv("CORVANE_RESOURCES", (root / "none").c_str(), 1);
    int fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(fd, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  auto ms = [](const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; };
  if (cpu_ms) *cpu_ms = ms(ru.ru_utime) + ms(ru.ru_stime);
  out = read_text_file(out_file).value_or("");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Made-up clubs in made-up divisions, 20 clubs each, double round robins, one
// round a week; every row a new match for the graph.
std::vector<fs::path> write_csv_files(const fs::path& dir, int rows) {
  std::vector<fs::path> files;
  int written = 0;
  for (int file = 0; written < rows; ++file) {
    const std::string div = fmt::format("Z{}", file % 20);
    const int season = 2000 + file / 20;
    fs::path path = dir / fmt::format("{}_{}.csv", div, season);
    std::ofstream out(path);
    out << "Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\n";
    int round = 0;
    for (int h = 0; h < 20 && written < rows; ++h)
      for (int a = 0; a < 20 && written < rows; ++a) {
        if (h == a) continue;
        const int day = 1 + (round % 28), month = 1 + (round / 28) % 12;
        out << fmt::format("{},{:02d}/{:02d}/{},Bench {} Club {},Bench {} Club {},{},{}\n", div, day, month, season,
                           div, h, div, a, (h + a + round) % 4, (h * a + round) % 3);
        ++round;
        ++written;
      }
    files.push_back(path);
  }
  return files;
}

// A year of finished matches as the results update stores them: 40 leagues of
// 16 clubs, Chinese names as the official feed gives them.
void write_results(const fs::path& db, int count) {
  std::vector<HistoryRow> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const int league = k % 40, h = (k / 40) % 16, a = (h + 1 + (k / 640) % 15) % 16;
    HistoryRow r;
    r.match_id = 9000000 + k;
    r.match_date = fmt::format("2025-{:02d}-{:02d}", 1 + (k / 900) % 12, 1 + (k / 30) % 28);
    r.match_num = fmt::format("周六{:03d}", k % 1000);
    r.league = fmt::format("测试联赛{}", league);
    r.home_team = fmt::format("测试联赛{}队{}", league, h);
    r.away_team = fmt::format("测试联赛{}队{}", league, a);
    r.score = fmt::format("{}:{}", k % 4, (k / 4) % 3);
    rows.push_back(std::move(r));
  }
  upsert_sqlite(rows, db);
}

struct Timing {
  std::vector<double> ms, cpu_ms;
  std::string out;
};

// The median and range of `rounds` runs, each on a fresh copy of the graph.
Timing time_command(const fs::path& exe, const std::vector<std::string>& args, const fs::path& root,
                    const fs::path& base, int rounds) {
  Timing t;
  for (int k = 0; k < rounds; ++k) {
    fs::copy_file(base, root / "graph_db_data.json", fs::copy_options::overwrite_existing);
    // Read once so every round finds the file in the page cache.
    std::string warm;
    run(exe, {"stats"}, root, warm);
    auto t0 = Clock::now();
    double cpu = 0;
    int status = run(exe, args, root, t.out, &cpu);
    t.ms.push_back(ms_since(t0));
    t.cpu_ms.push_back(cpu);
    if (status != 0) {
      std::printf("%s %s failed with status %d\n", exe.c_str(), args[0].c_str(), status);
      std::exit(1);
    }
  }
  return t;
}

std::string median_range(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return fmt::format("{:.0f} ms ({:.0f}–{:.0f})", ms[ms.size() / 2], ms.front(), ms.back());
}

std::string summary(const Timing& t) {
  return fmt::format("wall {}, CPU {}", median_range(t.ms), median_range(t.cpu_ms));
}

double load_average() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The command's own summary line among the log lines.
std::string first_line(const std::string& text) {
  size_t at = text.find("导入完成");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

int main(int argc, char** argv) {
  int matches = 200000, csv_rows = 40000, results = 10000, rounds = 3;
  fs::path bin = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  fs::path keep;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (!std::strcmp(argv[k], "--matches"))
      matches = std::atoi(argv[k + 1]);
    else if (!std::strcmp(argv[k], "--csv-rows"))
      csv_rows = std::atoi(argv[k + 1]);
    else if (!std::strcmp(argv[k], "--results"))
      results = std::atoi(argv[k + 1]);
    else if (!std::strcmp(argv[k], "--rounds"))
      rounds = std::max(1, std::atoi(argv[k + 1]));
    else if (!std::strcmp(argv[k], "--bin"))
      bin = argv[k + 1];
    else if (!std::strcmp(argv[k], "--keep"))
      keep = argv[k + 1];
  }
  const fs::path exe = bin / "corvane-graph";
  const fs::path work = keep.empty() ? fs::temp_directory_path() / fmt::format("bench_import_{}", ::getpid()) : keep;
  const fs::path root = work / "root";
  fs::create_directories(root / "data");
  fs::create_directories(work / "csv");
  const fs::path base = work / "base.json";

  auto t0 = Clock::now();
  write_text_atomic(base, generate_sample_graph({matches, 20261216}));
  const std::vector<fs::path> csv = write_csv_files(work / "csv", csv_rows);
  write_results(root / "data" / "jcw_history.db", results);
  std::printf("generated %d-match graph (%.0f MB), %d CSV rows in %zu files, %d results rows in %.0f ms\n", matches,
              static_cast<double>(fs::file_size(base)) / 1e6, csv_rows, csv.size(), results, ms_since(t0));
  std::printf("timing %s, %d rounds each, median (range), wall\n", exe.c_str(), rounds);
  std::fflush(stdout);

  Timing load = time_command(exe, {"stats"}, root, base, rounds);
  std::printf("stats (load only)       %s\n", summary(load).c_str());
  std::fflush(stdout);
  std::vector<std::string> csv_args = {"import-csv"};
  for (const auto& f : csv) csv_args.push_back(f.string());
  Timing imported = time_command(exe, csv_args, root, base, rounds);
  std::printf("import-csv %6d rows   %s | %s\n", csv_rows, summary(imported).c_str(), first_line(imported.out).c_str());
  std::fflush(stdout);
  Timing backfill = time_command(exe, {"import-results"}, root, base, rounds);
  std::printf("import-results %6d   %s | %s\n", results, summary(backfill).c_str(), first_line(backfill.out).c_str());
  std::printf("load average (1 min) at the end: %.1f on %ld cores\n", load_average(), ::sysconf(_SC_NPROCESSORS_ONLN));
  if (keep.empty()) fs::remove_all(work);
  return 0;
}
