// The real executables against hostile files and limits: paths the user names
// that are no regular files, CSV rows out of bounds, a file-size limit, a
// standard output that cannot be written, a damaged archive, the window's
// layout file and a decimal-comma locale.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "support/decimal_comma_locale.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The fixture folder comes from the build definition. The CSV fixtures and a saved day (graph and
// on-sale lists) sit under it.
const fs::path CSV_DIR = fs::path(CORVANE_FIXTURES_DIR) / "football_data";
const fs::path DAY_DIR = fs::path(CORVANE_FIXTURES_DIR) / "day";

// Every program run gets the temporary folder as its root and a resources path that these tests
// never create.
std::map<std::string, std::string> env_of(const TempDir& root) {
  return {{"CORVANE_ROOT", root.path().string()}, {"CORVANE_RESOURCES", (root.path() / "none").string()}};
}

// Reads the whole file as bytes. A missing file gives an empty string because the stream fails at
// once.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binding creates the socket file. Closing the descriptor afterwards leaves that file on disk for
// the tests to aim at. The path must fit in sun_path.
void make_socket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // the socket file stays
}

// True if any file or folder below dir has ".tmp-" in its name, which is how the tests detect
// leftovers from an interrupted write.
bool has_temporary(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

// The commands that write a file the user names, with the path as their last say.
struct Writer {
  // The name of the binary, resolved with bin_path.
  const char* exe;
  // Arguments that come before the output option.
  std::vector<std::string> args;
  // The option that takes the output path. Each test appends it together with the path.
  const char* option;
};
// The two commands whose output file the user chooses. The backtest uses --csv, and the sample
// graph uses --out with a fixed seed, so reruns print the same bytes.
const Writer WRITERS[] = {
    {"corvane-backtest",
     {(CSV_DIR / "X1_2122.csv").string(), (CSV_DIR / "X1_2223.csv").string(), "--lambda-model", "recipe"},
     "--csv"},
    {"corvane-sample-graph", {"--matches", "40", "--seed", "7"}, "--out"},
};

// Exit status of a background process, or -1 when it is still running after `limit`.
int wait_for(RunningProcess& p, std::chrono::seconds limit) {
  // The steady clock is used so that a change to the wall clock cannot stretch or cut the wait.
  const auto end = std::chrono::steady_clock::now() + limit;
  int st = 0;
  while (std::chrono::steady_clock::now() < end) {
    // WNOHANG polls without blocking, so the loop can give up once the limit passes.
    pid_t done = ::waitpid(p.pid, &st, WNOHANG);
    // A death by signal maps to 128 plus the signal number, as shells report it, so SIGTERM gives
    // 143 rather than 0.
    if (done == p.pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(p.pid, SIGKILL);
  ::waitpid(p.pid, &st, 0);
  // Reached only after SIGKILL and a blocking waitpid have reaped the child, so no zombie is left
  // behind.
  return -1;
}

}  // namespace

TEST(HostileFilesCli, AChosenOutputThatIsNoFileIsRefusedAndALinkIsFollowed) {
  // Each writer meets a FIFO, a folder, a socket and a link to the FIFO. Each must be refused with
  // status 1 and left as it was. After that, a link to a regular file is followed, and /dev/stdout
  // is written in place.
  for (const Writer& w : WRITERS) {
    TempDir root;
    const fs::path d = root.path();
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    fs::create_directory(d / "folder");
    make_socket(d / "sock");
    // The link to the FIFO checks that the refusal is judged by the link's target and that the
    // link itself survives.
    fs::create_symlink(d / "fifo", d / "null-like");  // a stand-in for /dev/null: never the real one
    struct Case {
      std::string path;
      std::string message;
    };
    // Messages are matched as substrings. The link case only needs the kind of file, while the
    // FIFO and folder cases also need the promise not to replace it.
    const Case refused[] = {{"fifo", "是管道（FIFO），不是普通文件，不会用新文件替换它"},
                            {"null-like", "是管道（FIFO），不是普通文件"},
                            {"folder", "是文件夹，不会用新文件替换它"},
                            {"sock", "是套接字，不是普通文件"}};
    for (const Case& c : refused) {
      std::vector<std::string> args = w.args;
      args.insert(args.end(), {w.option, (d / c.path).string()});
      ProcessResult r = run_process(bin_path(w.exe), args, env_of(root));
      EXPECT_EQ(r.status, 1) << w.exe << " " << c.path << "\n" << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << w.exe << " " << c.path << "\n" << r.err;
    }
    // After all four refusals, every special file is still there and of the same kind, and the
    // folder is still empty.
    EXPECT_TRUE(fs::is_fifo(d / "fifo"));
    EXPECT_TRUE(fs::is_symlink(d / "null-like"));
    EXPECT_TRUE(fs::is_empty(d / "folder"));
    EXPECT_TRUE(fs::is_socket(d / "sock"));

    // A link: its target takes the text, the link stays.
    std::ofstream(d / "target") << "old";
    // The link points at a regular file holding three bytes.
    fs::create_symlink(d / "target", d / "link");
    std::vector<std::string> args = w.args;
    args.insert(args.end(), {w.option, (d / "link").string()});
    ProcessResult r = run_process(bin_path(w.exe), args, env_of(root));
    ASSERT_EQ(r.status, 0) << w.exe << r.err;
    EXPECT_TRUE(fs::is_symlink(d / "link"));
    // The target now holds more than 100 bytes, so the three old bytes were replaced by real
    // output, while the link stayed a link.
    EXPECT_GT(fs::file_size(d / "target"), 100u) << w.exe;

    // Standard output by its name (a pipe here) is written in place.
    args = w.args;
    // Under run_process, standard output is the pipe it reads, so output written in place shows up
    // in r.out.
    args.insert(args.end(), {w.option, "/dev/stdout"});
    r = run_process(bin_path(w.exe), args, env_of(root));
    ASSERT_EQ(r.status, 0) << w.exe << r.err;
    // The bytes written through the link must appear in this run's standard output, which holds
    // because both runs use the same arguments.
    EXPECT_EQ(r.out.find(bytes_of(d / "target")) == std::string::npos, false) << w.exe;
    // Neither the link run nor the standard-output run leaves a temporary anywhere under the
    // folder.
    EXPECT_FALSE(has_temporary(d)) << w.exe;
  }
}

TEST(HostileFilesCli, AGraphFileNamedThroughALinkIsWrittenAtItsTarget) {
  TempDir root;
  // Three links lead to the graph: an absolute one, a relative chain through another link, and a
  // dangling one to a graph not yet made. The import must write at each target and keep each link.
  const fs::path d = root.path(), data = d / "data", links = d / "links";
  fs::create_directories(data);
  fs::create_directories(links / "deeper");
  fs::copy_file(DAY_DIR / "graph_db_data.json", data / "graph.json");
  fs::create_symlink(data / "graph.json", links / "absolute");
  // The relative target is resolved from links/deeper, so "../absolute" names links/absolute,
  // which in turn names data/graph.json.
  fs::create_symlink("../absolute", links / "deeper" / "chain");  // relative, to another link
  // Resolved from the links folder, so the target is data/new.json, which the import creates.
  fs::create_symlink("../data/new.json", links / "dangling");     // a graph not made yet
  const std::string csv = (CSV_DIR / "X1_2122.csv").string();
  struct Case {
    fs::path link;
    fs::path target;
  };
  for (const Case& c :
       {Case{links / "absolute", data / "graph.json"}, Case{links / "deeper" / "chain", data / "graph.json"},
        Case{links / "dangling", data / "new.json"}}) {
    // A fresh copy each round, so every import starts from the same graph.
    fs::remove(data / "graph.json");
    fs::copy_file(DAY_DIR / "graph_db_data.json", data / "graph.json");
    ProcessResult r =
        run_process(bin_path("corvane-graph"), {"--data", c.link.string(), "import-csv", csv}, env_of(root));
    ASSERT_EQ(r.status, 0) << c.link << "\n" << r.err;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
    // A club name from the imported CSV shows up in the target's bytes.
    EXPECT_NE(bytes_of(c.target).find("Westfield"), std::string::npos) << c.link;
    r = run_process(bin_path("corvane-graph"), {"--data", c.link.string(), "stats"}, env_of(root));
    EXPECT_EQ(r.status, 0) << c.link << "\n" << r.err;
    // The file named is the target (a path through the link's folder, as the link spells it).
    const std::string named = r.out.substr(0, r.out.find('\n'));
    ASSERT_EQ(named.rfind("图库文件：", 0), 0u) << r.out;
    // fs::equivalent compares file identity, so a path spelled through the links' folder still
    // matches the target. It needs both paths to exist.
    EXPECT_TRUE(fs::equivalent(named.substr(std::string("图库文件：").size()), c.target)) << named;
  }
  // The lock and the temporaries live beside the target; nothing but links is left beside the links.
  EXPECT_TRUE(fs::exists(data / "graph.json.lock"));
  for (const auto& e : fs::recursive_directory_iterator(links))
    EXPECT_TRUE(e.is_symlink() || e.is_directory()) << e.path();
  EXPECT_FALSE(has_temporary(d));

  // A graph file that is no regular file is refused before it is read, and stays.
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);  // a stand-in for /dev/null: never the real one
  // A link to the FIFO must be refused by its target's kind before the file is read. The folder
  // and the bare FIFO must be refused the same way.
  fs::create_symlink(d / "fifo", links / "null-like");
  fs::create_directory(d / "folder");
  for (const fs::path& p : {d / "fifo", links / "null-like", d / "folder"}) {
    ProcessResult r = run_process(bin_path("corvane-graph"), {"--data", p.string(), "import-csv", csv}, env_of(root));
    EXPECT_EQ(r.status, 1) << p;
    // The message starts with the path exactly as given, including the link's own path, followed
    // by what it is.
    EXPECT_NE(r.err.find(p.string() + " 是"), std::string::npos) << p << "\n" << r.err;
    EXPECT_NE(r.err.find("不会用新文件替换它"), std::string::npos) << p << "\n" << r.err;
  }
  // All three refused paths stay as they were.
  EXPECT_TRUE(fs::is_fifo(d / "fifo"));
  EXPECT_TRUE(fs::is_symlink(links / "null-like"));
  EXPECT_TRUE(fs::is_empty(d / "folder"));
}

TEST(HostileFilesCli, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
  TempDir root;
  const fs::path fifo = root.path() / "x.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nobody writes it: a command that waits never ends
  // The same FIFO reaches each program directly, or, for the backtest, by walking the folder that
  // holds it.
  for (const auto& [exe, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"corvane-graph", {"import-csv", fifo.string()}},
           {"corvane-backtest", {fifo.string()}},
           {"corvane-backtest", {root.path().string()}}}) {  // the folder walked finds the FIFO
    ProcessResult r = run_process(bin_path(exe), args, env_of(root));
    EXPECT_EQ(r.status, 1) << exe;
    // The message names the FIFO by its file name, followed by a full-width colon and the kind of
    // file.
    EXPECT_NE(r.err.find("x.csv：是管道（FIFO），不是普通文件"), std::string::npos) << exe << "\n" << r.err;
  }

  // import-csv takes a folder as the backtest does: its .csv files, by name.
  TempDir data;
  // The files are renamed to a.csv and b.csv, so a folder import can pick up any .csv file and not
  // only the fixture names.
  fs::copy_file(CSV_DIR / "X1_2122.csv", data.path() / "a.csv");
  fs::copy_file(CSV_DIR / "X1_2223.csv", data.path() / "b.csv");
  ProcessResult r = run_process(bin_path("corvane-graph"), {"import-csv", data.path().string()}, env_of(root));
  ASSERT_EQ(r.status, 0) << r.err;
  // Together the two fixture files add 24 matches.
  EXPECT_NE(r.out.find("导入完成：新增 24 场比赛"), std::string::npos) << r.out;
}

TEST(HostileFilesCli, CsvRowsOutOfBoundsImportNothingAndNeverOverflow) {
  struct Case {
    const char* what;
    std::string row;
    std::string message;
  };
  const Case cases[] = {
      {"GBK names", "X1,06/08/2022,\xB1\xB1\xBE\xA9,\xC9\xCF\xBA\xA3,2,1", "第 2 行：不是 UTF-8 文本"},
      {"a club against itself", "X1,06/08/2022,Arsenal,Arsenal,2,1", "第 2 行：主队与客队相同：Arsenal"},
      {"2^31-1 goals", "X1,06/08/2022,A,B,2147483647,2147483647", "第 2 行：比分超出 0–99"},
  };
  for (const Case& c : cases) {
    TempDir root;
    const fs::path file = root.path() / "rows.csv";
    // Each case's six fields are completed with three odds so the row matches the nine-column
    // header.
    std::ofstream(file, std::ios::binary) << "Div,Date,HomeTeam,AwayTeam,FTHG,FTAG,B365H,B365D,B365A\n"
                                          << c.row << ",2.1,3.2,3.3\n";
    for (const auto& [exe, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"corvane-graph", {"import-csv", file.string()}}, {"corvane-backtest", {file.string()}}}) {
      ProcessResult r = run_process(bin_path(exe), args, env_of(root));
      EXPECT_EQ(r.status, 1) << c.what << " " << exe;
      EXPECT_NE(r.err.find("rows.csv " + c.message), std::string::npos) << c.what << " " << exe << "\n" << r.err;
      // Neither program prints a negative goal average, so no summed score has wrapped around.
      EXPECT_EQ(r.out.find("进球均值 -"), std::string::npos) << c.what;
    }
    // A rejected file imports nothing: no graph file is created under the root.
    EXPECT_FALSE(fs::exists(root.path() / "graph_db_data.json")) << c.what;
  }
}

TEST(HostileFilesCli, AFileSizeLimitIsSaidAndNothingIsDamaged) {
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    const char* file;  // under the root, holding a graph file before the run
  };
  // Three writers run under a file-size limit, each aimed at an existing file. Each must report
  // the limit, exit 1, leave the old bytes as they were and leave no temporaries.
  const Case cases[] = {
      {"corvane-sample-graph", {"--matches", "400", "--seed", "3", "--out", "OUT"}, "out.json"},
      {"corvane-backtest",
       {(CSV_DIR / "X1_2122.csv").string(), (CSV_DIR / "X1_2223.csv").string(), "--csv", "OUT"},
       "pred.csv"},
      {"corvane-graph", {"import-csv", (CSV_DIR / "X1_2122.csv").string()}, "graph_db_data.json"},
  };
  for (const Case& c : cases) {
    TempDir root;
    const fs::path file = root.path() / c.file;
    // The graph fixture is the real input for the import, and only bytes to keep for the other two
    // commands.
    fs::copy_file(DAY_DIR / "graph_db_data.json", file);  // a graph for the import, "any old bytes" for the others
    const std::string old = bytes_of(file);
    std::vector<std::string> args = c.args;
    // Every "OUT" argument becomes the path of the existing file.
    for (auto& a : args)
      if (a == "OUT") a = file.string();
    ProcessSetup setup;
    setup.file_size_limit = 2048;  // ulimit -f 2
    // The limit is set on the child process only, so the test's own files are unaffected.
    ProcessResult r = run_process_with(bin_path(c.exe), args, env_of(root), setup);
    EXPECT_EQ(r.status, 1) << c.exe << "\n" << r.err;  // not 153, killed by SIGXFSZ
    EXPECT_NE(r.err.find("无法写入文件: " + file.string() + "（超出文件大小限制）"), std::string::npos) << c.exe << "\n"
                                                                                                        << r.err;
    // A write that hit the limit did not change the named file.
    EXPECT_EQ(bytes_of(file), old) << c.exe;
    EXPECT_FALSE(has_temporary(root.path())) << c.exe;
  }
}

TEST(HostileFilesCli, StandardOutputThatCannotBeWrittenFailsEveryCommand) {
  TempDir root;
  // Each command must first succeed normally, so the later failure comes from standard output
  // alone. Then it must exit 1 with the same message whether standard output is closed or is
  // /dev/full, where writes fail for lack of space.
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"corvane-graph", {"stats", "--json"}},
      {"corvane-sample-graph", {"--matches", "3", "--seed", "1"}},
      {"corvane-analyze", {"阿森纳", "切尔西"}},
      {"corvane-names", {}},
      {"corvane-backtest",
       {(CSV_DIR / "X1_2122.csv").string(), (CSV_DIR / "X1_2223.csv").string(), "--lambda-model", "recipe", "--csv",
        (root.path() / "p.csv").string()}},
      {"corvane", {"--version"}},
      {"corvane-feed", {"--help"}},
  };
  // The graph file gives the stats and analyze commands data to print.
  fs::copy_file(DAY_DIR / "graph_db_data.json", root.path() / "graph_db_data.json");
  for (const auto& [exe, args] : commands) {
    ProcessResult ok = run_process(bin_path(exe), args, env_of(root));
    ASSERT_EQ(ok.status, 0) << exe << "\n" << ok.err;
    for (ProcessSetup::Stdout mode : {ProcessSetup::Stdout::closed, ProcessSetup::Stdout::file}) {
      ProcessSetup setup;
      setup.stdout_mode = mode;
      // The file is used only in file mode. In closed mode, descriptor 1 is not open at all.
      setup.stdout_file = "/dev/full";
      ProcessResult r = run_process_with(bin_path(exe), args, env_of(root), setup);
      const char* how = mode == ProcessSetup::Stdout::closed ? "closed" : "/dev/full";
      EXPECT_EQ(r.status, 1) << exe << " " << how << "\n" << r.err;
      EXPECT_NE(r.err.find("无法写入标准输出"), std::string::npos) << exe << " " << how << "\n" << r.err;
    }
  }
  // Nothing written to a closed standard output landed in a file the command opened.
  for (const auto& e : fs::recursive_directory_iterator(root.path())) {
    if (e.is_regular_file()) {
      EXPECT_EQ(bytes_of(e.path()).find("\"total_nodes\""), std::string::npos) << e.path();
    }
  }
}

TEST(HostileFilesCli, AnArchiveWithMembersOfTheWrongTypeIsDamagedNotMissing) {
  // Today's archive holds members of the wrong type: rows as a string, rows as numbers, tickets as
  // an array. --compare must call it damaged rather than missing, and must not touch it.
  TempDir root;
  const fs::path dir = root.path() / "exports" / "lambda_reports";
  fs::create_directories(dir);
  // The archive name is "lambda_" followed by today's date in compact form. day_compact gives an
  // optional, which is taken as present.
  const fs::path archive = dir / ("lambda_" + *day_compact(today_iso()) + ".json");
  for (const char* text : {R"({"rows": "x"})", R"({"rows": [1, 2]})", R"({"rows": [{}], "tickets": ["had"]})"}) {
    // Truncating rewrites the same archive in each round.
    std::ofstream(archive, std::ios::trunc) << text;
    ProcessResult r = run_process(bin_path("corvane"), {"--compare"}, env_of(root));
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_NE(r.err.find("存档 " + archive.string() + " 已损坏（"), std::string::npos) << text << "\n" << r.err;
    // A message starting with "没有 " would mean the archive was treated as absent.
    EXPECT_EQ(r.err.find("没有 "), std::string::npos) << text << "\n" << r.err;
    // The archive keeps exactly the text written into it.
    EXPECT_EQ(bytes_of(archive), text);
  }
}

TEST(HostileFilesCli, TheWindowStartsAndClosesWhateverItsLayoutFileHolds) {
  // The window is started offscreen with stored geometry far outside any screen and ratios out of
  // range. It must start, close with status 0 on SIGTERM, and save the first-start size.
  TempDir root;
  const fs::path reports = root.path() / "exports" / "lambda_reports";
  fs::create_directories(reports);
  // Today's archive, so the window loads it and never goes to the network.
  ojson row = {{"match_num", "周一001"}, {"league", "英超"}, {"home", "甲"}, {"away", "乙"}};
  // One row and an empty tickets object are enough for the window to load the day.
  write_json_atomic(reports / ("lambda_" + *day_compact(today_iso()) + ".json"),
                    {{"rows", ojson::array({row})}, {"tickets", ojson::object()}});
  for (const char* geometry : {"999999x999999", "999999x999999+999999+999999", "1200x800-999999+0"}) {
    // 1e308 and -1 are out of range for a split ratio.
    write_json_atomic(reports / "lambda_ui.json", {{"geometry", geometry}, {"h_ratio", 1e308}, {"v_ratio", -1}});
    auto env = env_of(root);
    env["QT_QPA_PLATFORM"] = "offscreen";
    // Port 1 on loopback, where nothing is expected to answer, so any network call fails quickly.
    env["CORVANE_API_HOST"] = "http://127.0.0.1:1";
    RunningProcess window(bin_path("corvane"), {}, env, (root.path() / "err.txt").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the layout's restore (80 ms)
    ::kill(window.pid, SIGTERM);
    // Status 0 after SIGTERM means the window handled the signal and closed normally. wait_for
    // gives -1 if it is still running after 20 seconds.
    EXPECT_EQ(wait_for(window, std::chrono::seconds(20)), 0) << geometry << "\n" << bytes_of(window.err_file);
    std::optional<ojson> saved = read_json_file(reports / "lambda_ui.json");
    ASSERT_TRUE(saved) << geometry;
    // The first-start size: 90% of the offscreen screen, never the stored one.
    EXPECT_EQ((*saved)["geometry"].get<std::string>().substr(0, 8), "900x720+") << geometry;
  }
}

TEST(HostileFilesCli, TheWindowWritesPointsUnderADecimalCommaLocale) {
  // The same day is analysed twice: by the command line in the C locale, then by the window under
  // a locale with decimal commas. Reports and summaries must match, and no figure in the tickets
  // or the text twin may carry a decimal comma.
  std::optional<TestLocale> loc = decimal_comma_locale();
  if (!loc) GTEST_SKIP() << "no de_DE.UTF-8 and no localedef (Debian package locales)";
  FakeLotteryServer server(false);
  // The fake server serves each pool's on-sale list from the day fixtures.
  const std::pair<const char*, const char*> pools[] = {{FakeLotteryServer::MIX_POOLS, "mix.json"},
                                                       {"had,hhad", "had.json"},
                                                       {"crs", "crs.json"},
                                                       {"ttg", "ttg.json"},
                                                       {"hafu", "hafu.json"}};
  for (const auto& [pool, file] : pools) server.set_onsale(pool, must_read_json(DAY_DIR / file));
  TempDir root;
  fs::copy_file(DAY_DIR / "graph_db_data.json", root.path() / "graph_db_data.json");
  auto env = env_of(root);
  env["CORVANE_API_HOST"] = server.base_url();
  // Both hosts point at the fake server, so neither run goes to the real network.
  env["CORVANE_SITE_HOST"] = server.base_url();
  const fs::path archive =
      root.path() / "exports" / "lambda_reports" / ("lambda_" + *day_compact(today_iso()) + ".json");

  // The day in the C locale, by the command line.
  ProcessResult cli = run_process(bin_path("corvane"), {"--cli"}, env);
  ASSERT_EQ(cli.status, 0) << cli.err;
  // The command-line rows are kept, and the archive is removed so the window's own write can be
  // seen appearing.
  const ojson c_rows = (must_read_json(archive))["rows"];
  fs::remove(archive);

  // The same day by the window, under de_DE.
  env["QT_QPA_PLATFORM"] = "offscreen";
  env["LC_ALL"] = loc->name;
  // LOCPATH is set only when the locale was built into a private folder rather than found on the
  // system.
  if (!loc->locpath.empty()) env["LOCPATH"] = loc->locpath;
  RunningProcess window(bin_path("corvane"), {}, env, (root.path() / "err.txt").string());
  std::optional<ojson> saved;
  // Polls for up to 600 × 100 ms = 60 s. A read that yields nothing keeps the loop going.
  for (int i = 0; i < 600 && !saved; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (fs::exists(archive)) saved = read_json_file(archive);
  }
  ::kill(window.pid, SIGTERM);
  EXPECT_EQ(wait_for(window, std::chrono::seconds(20)), 0) << bytes_of(window.err_file);
  ASSERT_TRUE(saved) << bytes_of(window.err_file);
  const ojson& rows = (*saved)["rows"];
  ASSERT_EQ(rows.size(), c_rows.size());
  ASSERT_GT(rows.size(), 0u);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Report and summary texts must be identical row by row, so the locale changed no number in
    // them.
    EXPECT_EQ(rows[i]["report"], c_rows[i]["report"]) << i;
    EXPECT_EQ(rows[i]["summary"], c_rows[i]["summary"]) << i;
  }
  // The tickets and the readable twin: no figure with a decimal comma.
  fs::path twin = archive;
  twin.replace_extension(".txt");
  // A label, optional spaces, an optional sign, digits, a comma and a digit: "净胜 +0,20" would
  // match, "净胜 +0.20" would not.
  const std::regex comma(R"((净胜|信心|λ主|λ客|总量|λ)\s*[-+]?[0-9]+,[0-9])");
  std::smatch m;
  std::string tickets_text = bytes_of(twin);
  // The archive's ticket texts are added to the text twin's bytes, so one search covers both.
  for (const auto& [kind, text] : (*saved)["tickets"].items()) tickets_text += text.get<std::string>();
  // Makes sure there is real text to search, so an empty result cannot pass the comma check.
  EXPECT_GT(tickets_text.size(), 100u);
  EXPECT_FALSE(std::regex_search(tickets_text, m, comma)) << m.str();
}
