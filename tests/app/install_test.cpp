// The program installed into a temporary prefix (cmake --install --strip), run
// as a user would run it: its files go to the per-user data folder, never under
// the prefix, also when the prefix is the user's own ~/.local.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The first capture of `pattern` in a file of the build folder.
std::string build_value(const std::string& file, const std::string& pattern) {
  std::smatch m;
  std::string text = file_text(fs::path(CORVANE_BIN_DIR) / file);
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

// Every path under `dir` with its size and modification time.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    files[fs::relative(e.path(), dir).string()] =
        std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

// Key=value lines of the [Desktop Entry] group.
std::map<std::string, std::string> desktop_entry(const fs::path& p) {
  std::map<std::string, std::string> keys;
  std::istringstream in(file_text(p));
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos && line[0] != '#') keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

std::vector<std::string> tool_names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(CORVANE_FIXTURES_DIR) / ".." / ".." / "src" / "tools")) {
    std::string stem = e.path().stem().string();
    std::replace(stem.begin(), stem.end(), '_', '-');
    names.push_back(stem);
  }
  return names;
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    std::string cmake = build_value("CMakeCache.txt", "CMAKE_COMMAND:INTERNAL=(.*)");
    install_ = run_process(cmake, {"--install", CORVANE_BIN_DIR, "--strip", "--prefix", prefix().string()});
  }
  static void TearDownTestSuite() { delete prefix_; }
  void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.err << install_.out; }

  // Laid out as a home folder's ~/.local, for the test that makes it one.
  static fs::path prefix() { return prefix_->path() / "home" / ".local"; }
  static fs::path bin(const std::string& name) { return prefix() / "bin" / name; }
  static fs::path desktop_file() { return prefix() / "share" / "applications" / "corvane.desktop"; }

  static TempDir* prefix_;
  static ProcessResult install_;
};
TempDir* Installed::prefix_ = nullptr;
ProcessResult Installed::install_;

TEST_F(Installed, TreeHoldsTheProgramsTheSharedFolderTheMenuEntryAndTheIcon) {
  for (const std::string& tool : tool_names()) {
    fs::path exe = bin(tool);
    ASSERT_TRUE(fs::is_regular_file(exe)) << exe;
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::others_exec, fs::perms::none) << exe;
  }
  EXPECT_TRUE(fs::is_regular_file(prefix() / "share" / "corvane" / "installed-by-corvane"));
  // Each program's manual page and completion; the licence and changelog.
  for (const std::string& tool : tool_names()) {
    EXPECT_GT(fs::file_size(prefix() / "share" / "man" / "man1" / (tool + ".1.gz")), 200u) << tool;
    EXPECT_TRUE(fs::is_regular_file(prefix() / "share" / "bash-completion" / "completions" / tool)) << tool;
  }
  EXPECT_NE(file_text(prefix() / "share" / "doc" / "corvane" / "copyright").find("License: Expat"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(prefix() / "share" / "doc" / "corvane" / "changelog.gz"));
  EXPECT_TRUE(fs::is_regular_file(prefix() / "share" / "metainfo" / "corvane.metainfo.xml"));
  fs::path icon = prefix() / "share" / "icons" / "hicolor" / "scalable" / "apps" / "corvane.svg";
  ASSERT_TRUE(fs::is_regular_file(icon));
  EXPECT_NE(file_text(icon).find("<svg"), std::string::npos);

  // The menu entry opens the window of an installed program and names the installed icon.
  ASSERT_TRUE(fs::is_regular_file(desktop_file()));
  auto entry = desktop_entry(desktop_file());
  EXPECT_EQ(entry["Type"], "Application");
  EXPECT_EQ(entry["Exec"], "corvane");
  EXPECT_TRUE(fs::is_regular_file(bin(entry["Exec"])));
  EXPECT_EQ(fs::path(icon).stem(), entry["Icon"]);
  EXPECT_FALSE(entry["Name"].empty());
  EXPECT_NE(entry["Name[zh_CN]"].find("竞彩"), std::string::npos) << entry["Name[zh_CN]"];
  EXPECT_TRUE(entry["Categories"].find("Office;") != std::string::npos ||
              entry["Categories"].find("Utility;") != std::string::npos)
      << entry["Categories"];
}

TEST_F(Installed, MenuEntryPassesDesktopFileValidate) {
  const fs::path tool = "/usr/bin/desktop-file-validate";
  if (!fs::exists(tool)) GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
  ProcessResult r = run_process(tool.string(), {desktop_file().string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");  // no warnings either
}

TEST_F(Installed, EveryProgramReportsThePackageVersion) {
  std::string version = build_value("CPackConfig.cmake", R"re(set\(CPACK_PACKAGE_VERSION "([^"]*)"\))re");
  ASSERT_FALSE(version.empty());
  for (const std::string& tool : tool_names()) {
    ProcessResult r = run_process(bin(tool).string(), {"--version"});
    EXPECT_EQ(r.status, 0) << tool << r.err;
    EXPECT_TRUE(r.out.ends_with(" " + version + "\n")) << tool << ": " << r.out;
  }
}

// One day's run of the installed program; where its files go depends on the environment.
struct DataCase {
  const char* name;
  bool xdg, root;        // XDG_DATA_HOME set, CORVANE_ROOT set
  const char* expected;  // the program folder, under the temporary home folder
};

class InstalledRun : public Installed, public ::testing::WithParamInterface<DataCase> {};

TEST_P(InstalledRun, WritesTheDayToTheUserFolderAndNothingUnderThePrefix) {
  const DataCase& c = GetParam();
  TempDir home;
  FakeLotteryServer server;
  if (c.root) fs::create_directory(home.path() / "root");  // a folder the user chose exists
  auto before = snapshot(prefix());
  std::map<std::string, std::string> env{{"HOME", home.path().string()},
                                         {"XDG_DATA_HOME", c.xdg ? (home.path() / "xdg").string() : ""},
                                         {"CORVANE_ROOT", c.root ? (home.path() / "root").string() : ""},
                                         {"CORVANE_RESOURCES", ""},
                                         {"CORVANE_API_HOST", server.base_url()},
                                         {"CORVANE_SITE_HOST", server.base_url()}};
  ProcessResult r = run_process(bin("corvane").string(), {"--cli"}, env);
  ASSERT_EQ(r.status, 0) << r.err << r.out;

  fs::path root = home.path() / c.expected;
  fs::path archive = root / "exports" / "lambda_reports" / ("lambda_" + *day_compact(today_iso()) + ".json");
  EXPECT_TRUE(r.out.ends_with("已保存存档 " + archive.string() + "\n")) << r.out;
  ASSERT_TRUE(fs::is_regular_file(archive));
  EXPECT_FALSE(must_read_json(archive).at("rows").empty());
  EXPECT_TRUE(fs::is_regular_file(fs::path(archive).replace_extension(".txt")));
  if (!c.root) {  // a data folder the program made is the user's alone
    EXPECT_EQ(fs::status(root).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  }

  // Only the chosen folder was made.
  for (const char* other : {"xdg/corvane", ".local/share/corvane", "root"})
    if (root != home.path() / other) {
      EXPECT_FALSE(fs::exists(home.path() / other)) << other;
    }
  EXPECT_EQ(snapshot(prefix()), before);
}

// prefix = ~/.local: the data folder ~/.local/share/corvane is the shared folder
// too. Neither a data folder there nor its removal makes the programs write into bin.
TEST_F(Installed, LocalPrefixKeepsTheDataWithTheUserNeverInBin) {
  const fs::path home = prefix().parent_path();
  const fs::path data = prefix() / "share" / "corvane";
  TempDir saved;  // the shipped files, put back for the other tests
  fs::copy(data, saved.path() / "corvane", fs::copy_options::recursive);
  const auto bin_before = snapshot(prefix() / "bin");
  const std::map<std::string, std::string> env{
      {"HOME", home.string()}, {"XDG_DATA_HOME", ""}, {"CORVANE_ROOT", ""}, {"CORVANE_RESOURCES", ""}};
  const std::string csv = (fs::path(CORVANE_FIXTURES_DIR) / "football_data" / "X1_2122.csv").string();
  for (const char* round : {"installed", "after rm -rf ~/.local/share/corvane"}) {
    ProcessResult r = run_process(bin("corvane-graph").string(), {"import-csv", csv}, env);
    EXPECT_EQ(r.status, 0) << round << r.err;
    EXPECT_TRUE(fs::is_regular_file(data / "graph_db_data.json")) << round;
    EXPECT_TRUE(fs::is_directory(data / "logs")) << round;
    EXPECT_EQ(snapshot(prefix() / "bin"), bin_before) << round;
    fs::remove_all(data);
  }
  fs::copy(saved.path() / "corvane", data, fs::copy_options::recursive);
}

INSTANTIATE_TEST_SUITE_P(Folders, InstalledRun,
                         ::testing::Values(DataCase{"XdgDataHome", true, false, "xdg/corvane"},
                                           DataCase{"HomeDefault", false, false, ".local/share/corvane"},
                                           DataCase{"CorvaneRootWins", true, true, "root"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
