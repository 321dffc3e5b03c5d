// A damaged day archive or ledger is kept aside before a new one is written.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "review/calib_fit.h"
#include "review/archive_store.h"
#include "review/result_comparison.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

struct Folder {
  TempDir dir;
  ScopedEnv root{"CORVANE_ROOT", dir.path().string()};

  // The folder where day archives and the ledger are written under the temporary root.
  fs::path reports() const { return dir.path() / "exports" / "lambda_reports"; }
  void write(const fs::path& file, const std::string& bytes) const {
    fs::create_directories(file.parent_path());
    // The file is opened binary and truncated so the exact bytes land on disk, including the NUL
    // in the invalid-UTF-8 case.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Files kept aside for `name`, removed as they are counted.
  std::vector<std::string> take_kept(const std::string& name) const {
    std::vector<std::string> contents;
    for (const auto& e : fs::directory_iterator(reports()))
      if (e.path().filename().string().starts_with(name + ".bad-")) {
        contents.push_back(must_read_text(e.path()));
        fs::remove(e.path());
      }
    return contents;
  }
};

// Gives JSON that is syntactically valid but nested `n` levels deep under `comparison`.
std::string deep(size_t n) { return R"({"comparison": )" + std::string(n, '[') + std::string(n, ']') + "}"; }

}  // namespace

// Four kinds of damage are tried in turn: a truncated document, nesting 100000 levels deep, an
// array instead of an object, and bytes that are not UTF-8. Each must be moved aside when the day
// is saved again.
TEST(DamagedArchive, ANewSaveOfTheDayKeepsTheDamagedOneAside) {
  Folder f;
  const std::string day = "2026-12-14";
  const fs::path file = archive_path(day);
  for (const std::string& bytes : {std::string(R"({"rows": [], "comparison": {"items": [)"), deep(100000),
                                   std::string("[]"), std::string("\xff\xfe\x00", 3)}) {
    SCOPED_TRACE(bytes.substr(0, 20));
    f.write(file, bytes);
    testing::internal::CaptureStderr();
    // A damaged file reads as no archive at all. The save that follows is what moves it aside.
    EXPECT_FALSE(load_archive(day));
    ArchivePayload p;
    save_archive(p, day);
    std::string err = testing::internal::GetCapturedStderr();
    // Exactly one copy is kept, and it holds the damaged bytes unchanged.
    EXPECT_EQ(f.take_kept("lambda_20261214.json"), std::vector<std::string>{bytes});
    EXPECT_NE(err.find("存档 " + file.string() + " 已损坏（"), std::string::npos) << err;
    EXPECT_NE(err.find("已另存为 "), std::string::npos) << err;
    // After the move, the new save must be readable.
    ASSERT_TRUE(load_archive(day));
  }
  // A sound archive is replaced in place: nothing is kept.
  ArchivePayload again;
  // Saving over a readable archive replaces it without keeping a copy.
  save_archive(again, day);
  EXPECT_TRUE(f.take_kept("lambda_20261214.json").empty());
}

TEST(DamagedArchive, ADeepLedgerIsKeptAsideLikeAnyUnreadableOne) {
  Folder f;
  // This is valid JSON whose depth goes past what the reader accepts. It must be treated like any
  // other unreadable ledger.
  const std::string bytes = R"({"days": )" + std::string(100000, '[') + "1" + std::string(100000, ']') + "}";
  f.write(accuracy_file(), bytes);
  testing::internal::CaptureStderr();
  merge_accuracy("2026-12-14", ComparisonSummary{});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("准确率台账 "), std::string::npos);
  EXPECT_EQ(f.take_kept("lambda_accuracy.json"), std::vector<std::string>{bytes});
  // The fresh ledger holds only the day just merged.
  EXPECT_EQ((must_read_json(accuracy_file()))["days"].size(), 1u);
}

TEST(DamagedArchive, MembersOfTheWrongTypeAreDamageNotAMissingDay) {
  Folder f;
  const std::string day = "2026-12-14";
  const fs::path file = archive_path(day);
  struct Case {
    const char* bytes;
    // When set, this is the exact problem text that `read_archive` must report.
    const char* problem;  // nullptr: read
  } cases[] = {
      {R"({"rows": "x"})", "rows 不是数组"},
      {R"({"rows": [{"match_num": "001"}, 7]})", "rows 第 2 项不是对象"},
      {R"({"rows": [], "tickets": ["had"]})", "tickets 不是对象"},
      {R"({"rows": [], "comparison": "x"})", "comparison 不是对象"},
      {R"({"rows": [], "day": 20261214})", "day 不是文本"},
      {R"({"rows": [{}], "tickets": {}, "comparison": null, "calib": {}, "tool": "t"})", nullptr},
      {R"({})", nullptr},
  };
  for (const auto& c : cases) {
    f.write(file, c.bytes);
    // `read_archive` tells three states apart: missing, damaged (with a problem text) and ok.
    StoredArchive stored = read_archive(day);
    if (c.problem) {
      EXPECT_TRUE(stored.damaged()) << c.bytes;
      EXPECT_EQ(stored.problem, c.problem) << c.bytes;
      EXPECT_EQ(stored.damage_text(), "存档 " + file.string() + " 已损坏（" + c.problem + "）");
      EXPECT_FALSE(load_archive(day)) << c.bytes;
    } else {
      EXPECT_TRUE(stored.ok()) << c.bytes << stored.problem;
    }
  }
  fs::remove(file);
  // A missing file is not damage.
  EXPECT_EQ(read_archive(day).state, StoredArchive::State::missing);
}

TEST(DamagedArchive, TheRefitNamesADamagedOlderDayOnce) {
  Folder f;
  // The first day is truncated. The second is readable but has no comparison, so it simply gives
  // no items.
  f.write(f.reports() / "lambda_20261201.json", R"({"rows": [], "comparison": {"items": [)");
  f.write(f.reports() / "lambda_20261202.json", R"({"rows": []})");
  LogCapture log("lambda_calib");
  EXPECT_TRUE(archived_fit_items().empty());
  EXPECT_EQ(log.count("lambda_20261201.json 已损坏（"), 1u);
  EXPECT_EQ(log.count("重新拟合时跳过该日"), 1u);
  // The day without a comparison is skipped quietly and is not reported as damaged.
  EXPECT_EQ(log.count("lambda_20261202.json"), 0u);
}
