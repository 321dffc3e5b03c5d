// Damaged small files: read as damaged (never a crash or a stall), kept aside
// before a new file takes their place; leftovers of cut-short writes removed.
#include <filesystem>
#include <fstream>
#include <regex>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/damaged_file.h"
#include "base/json_file.h"
#include "base/paths.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Opened in binary mode with truncation, so NUL bytes and invalid UTF-8 are written exactly as
// given and nothing of an earlier case remains.
void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Puts depth opening brackets and then depth closing ones under "leagues"; 100000 levels is far
// past the 256-level limit.
std::string deep_member(size_t depth) {
  return R"({"leagues": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// A process id that no longer runs: a child that has ended and been reaped.
pid_t ended_pid() {
  // The child exits at once, and after waitpid reaps it, its pid belongs to no running process
  // unless the system reuses it.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

// An empty expected problem marks the cases that must read fine; the others must be damaged, with
// a problem text containing the given words. A leading byte-order mark is skipped. A missing path
// is reported as missing rather than damaged, and a folder is damaged as not a regular file.
TEST(SmallJsonFile, DamagedContentsAreNamedNeverThrown) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;  // empty: reads fine
  };
  const std::vector<Case> cases = {
      {"object", R"({"a": 1})", ""},
      {"object after a byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", ""},
      {"empty", "", "文件是空的"},
      {"truncated", R"({"a": [1, 2)", "不是有效的 JSON"},
      {"binary", std::string("\x00\x01\xff\xfe{", 5), "不是有效的 JSON"},
      {"not UTF-8", "{\"a\": \"\xC3\x28\"}", "不是有效的 JSON"},
      {"array", "[1]", "顶层不是 JSON 对象"},
      {"string", "\"x\"", "顶层不是 JSON 对象"},
      {"null", "null", "顶层不是 JSON 对象"},
      {"100,000 deep", deep_member(100000), "嵌套超过 256 层"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir.path() / "f.json";
    write_bytes(file, c.bytes);
    SmallJsonFile f = read_small_json_object(file);
    if (*c.problem == '\0') {
      ASSERT_TRUE(f.ok()) << f.problem;
      EXPECT_EQ(f.value["a"], 1);
    } else {
      EXPECT_TRUE(f.damaged());
      EXPECT_NE(f.problem.find(c.problem), std::string::npos) << f.problem;
    }
  }
  EXPECT_EQ(read_small_json_object(dir.path() / "none.json").state, SmallJsonFile::State::missing);
  fs::create_directory(dir.path() / "folder.json");
  EXPECT_EQ(read_small_json_object(dir.path() / "folder.json").problem, "不是普通文件");

  // Over the limit: refused by its size before a byte is read (a sparse file costs nothing).
  fs::path big = dir.path() / "big.json";
  write_bytes(big, "{}");
  fs::resize_file(big, SMALL_FILE_MAX_BYTES + 1);
  SmallJsonFile f = read_small_json_object(big);
  EXPECT_TRUE(f.damaged());
  EXPECT_EQ(f.problem, "大小 16777217 字节，超过上限 16777216 字节");
  // This text is exactly 19 bytes. A limit of 19 accepts it and 18 refuses it, so a size equal to
  // the limit passes.
  write_bytes(big, R"({"pad": "12345678"})");
  EXPECT_TRUE(read_small_json_object(big, 19).ok());
  EXPECT_TRUE(read_small_json_object(big, 18).damaged());
}

// keep_bad_file moves the file away under a name stamped with the date and time, then prints one
// line naming the kind, the path, the problem, the kept copy and what happens next. It returns the
// new path.
TEST(SmallJsonFile, KeptAsideUnderAStampedNameThatNeverOverwritesAnEarlierOne) {
  TempDir dir;
  fs::path file = dir.path() / "ledger.json";
  write_bytes(file, "[broken");
  testing::internal::CaptureStderr();
  fs::path kept = keep_bad_file(file, "台账", "不是有效的 JSON", "重新开始记录", "test");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(std::regex_match(kept.filename().string(), std::regex(R"(ledger\.json\.bad-\d{8}-\d{6})"))) << kept;
  EXPECT_EQ(must_read_text(kept), "[broken");
  EXPECT_NE(
      err.find("台账 " + file.string() + " 已损坏（不是有效的 JSON），已另存为 " + kept.string() + "，重新开始记录"),
      std::string::npos)
      << err;

  // A second bad file within the same second gets its own name.
  write_bytes(file, "second");
  // A second call within the same second must pick a fresh name, and the first kept copy must keep
  // its bytes.
  testing::internal::CaptureStderr();
  fs::path again = keep_bad_file(file, "台账", "x", "y", "test");
  testing::internal::GetCapturedStderr();
  EXPECT_NE(again, kept);
  EXPECT_EQ(must_read_text(again), "second");
  EXPECT_EQ(must_read_text(kept), "[broken");

  // What cannot be kept is an error, so the caller writes nothing: a folder stays where it is.
  EXPECT_THROW(keep_bad_file(dir.path() / "gone.json", "台账", "x", "y", "test"), std::runtime_error);
  fs::create_directory(file);
  EXPECT_THROW(keep_bad_file(file, "台账", "不是普通文件", "y", "test"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(file));
}

TEST(AtomicWrite, RemovesLeftoversOfCutShortWritesOfTheSameFileOnly) {
  TempDir dir;
  const fs::path file = dir.path() / "calib.json";
  const std::string dead = std::to_string(ended_pid());
  const std::string me = std::to_string(::getpid());
  auto touch = [&](const std::string& name) {
    write_bytes(dir.path() / name, "partial");
    return dir.path() / name;
  };
  const fs::path dead_tmp = touch("calib.json.tmp-" + dead + "-123456");
  const fs::path live_tmp = touch("calib.json.tmp-" + me + "-42");  // a write that may be in progress
  const fs::path old_live_tmp = touch("calib.json.tmp-" + me + "-43");
  // Back-dated two hours so this file of a live process counts as abandoned, while the -42 file,
  // just written, counts as a write still in progress.
  fs::last_write_time(old_live_tmp, fs::file_time_type::clock::now() - std::chrono::hours(2));
  const std::vector<fs::path> others = {touch("other.json.tmp-" + dead + "-1"), touch("calib.json.tmp-x-1"),
                                        touch("calib.json.tmp-" + dead), touch("calib.json.bad-20260101-000000"),
                                        touch("xcalib.json.tmp-" + dead + "-1")};

  write_text_atomic(file, "{}");
  EXPECT_EQ(must_read_text(file), "{}");
  EXPECT_FALSE(fs::exists(dead_tmp));
  EXPECT_FALSE(fs::exists(old_live_tmp));
  EXPECT_TRUE(fs::exists(live_tmp));
  for (const auto& p : others) EXPECT_TRUE(fs::exists(p)) << p;
}

// root_dir() throws a runtime_error whose message names the missing path and how to correct it; a
// path to a regular file throws too.
TEST(Paths, AProgramFolderThatDoesNotExistIsAClearError) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", (dir.path() / "missing").string());
  try {
    root_dir();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "环境变量 CORVANE_ROOT 指定的程序目录不存在或不是文件夹：" +
                                         (dir.path() / "missing").string() + "（请先创建该目录，或改正 CORVANE_ROOT）");
  }
  write_bytes(dir.path() / "file", "");
  ScopedEnv file_root("CORVANE_ROOT", (dir.path() / "file").string());
  EXPECT_THROW(root_dir(), std::runtime_error);
}
