/*
 * Checks the logging set-up from a fresh child process, because set-up takes effect once per
 * process and another test may have logged first. The parent re-runs its own executable with only
 * this test selected and a temporary folder passed in an environment variable. The child sees that
 * variable and runs the checks. It calls set-up twice and expects the second call to do nothing.
 * It then requires that the file copy matches the standard error copy, that debug lines are
 * filtered out, and that size-based rotation keeps exactly two old files.
 */
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/logging.h"
#include "support/process.h"
#include "support/read_files.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The set-up runs once per process, and any test that logs first makes it: the
// checks run in a fresh copy of this program, told its folder by this variable.
constexpr const char* CHILD_DIR = "CORVANE_LOGGING_TEST_DIR";

void check_set_up_once(const fs::path& dir) {
  fs::path logs = dir / "logs";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The later checks tie 400 to the size cap of app.log and 2 to the number of rotated files kept
  // (app.log.1 and app.log.2, never app.log.3).
  setup_logging(logs, spdlog::level::info, 400, 2);
  // A second set-up must be ignored: the "other" folder is never created and the handler count
  // stays at 2.
  setup_logging(dir / "other");  // changes nothing
  auto log = get_logger("football_data_scraper");
  // Asking for the same name twice must give back the same logger object, so every caller shares
  // one set of handlers.
  EXPECT_EQ(get_logger("football_data_scraper"), log);
  // At info level this debug line must reach neither the console nor the file.
  log->debug("hidden");
  log->info("第一行");
  log->warn("careful");
  // The console copy goes to standard error: standard output is for results.
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(logging_handler_count(), 2u);
  EXPECT_FALSE(fs::exists(dir / "other"));
  std::string file = must_read_text(logs / "app.log");
  // Equal texts show that both handlers use one format and receive the same lines.
  EXPECT_EQ(file, out);
  EXPECT_EQ(file.find("hidden"), std::string::npos);
  std::regex info_line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[INFO \] football_data_scraper: 第一行\n)");
  // This line is written by set-up itself under the logger named root, and it ends with the log
  // folder.
  std::regex root_line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[INFO \] root: 日志系统已初始化，日志目录: .*logs\n)");
  EXPECT_TRUE(std::regex_search(file, info_line)) << file;
  EXPECT_TRUE(std::regex_search(file, root_line)) << file;
  // Warnings print their level as WARNING, while info is padded to "INFO " inside the brackets.
  EXPECT_NE(file.find("[WARNING] football_data_scraper: careful\n"), std::string::npos);

  testing::internal::CaptureStderr();
  // Twenty lines of about forty bytes each pass the 400-byte cap several times, forcing at least
  // two rotations. Standard error is captured only to keep the run quiet.
  for (int i = 0; i < 20; ++i) log->info("line {} padding padding padding", i);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(logs / "app.log.1"));
  EXPECT_TRUE(fs::exists(logs / "app.log.2"));
  EXPECT_FALSE(fs::exists(logs / "app.log.3"));
  EXPECT_LE(fs::file_size(logs / "app.log"), 400u);
}

}  // namespace

TEST(Logging, SetUpOnceFormatLevelsAndRotation) {
  // Child branch: the variable is set only by the parent below, so a normal run always takes the
  // spawning path.
  if (const char* given = std::getenv(CHILD_DIR)) {
    check_set_up_once(given);
    return;
  }
  TempDir dir;
  // /proc/self/exe resolves to the running test binary on Linux, and the filter limits the child
  // to this one test.
  ProcessResult child = run_process(fs::read_symlink("/proc/self/exe").string(),
                                    {"--gtest_filter=Logging.SetUpOnceFormatLevelsAndRotation"},
                                    {{CHILD_DIR, dir.path().string()}, {"GTEST_SHUFFLE", ""}});
  EXPECT_EQ(child.status, 0) << child.out << child.err;
  // Status 0 alone would also pass if the filter matched nothing, so the passed line proves the
  // checks really ran.
  EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}
