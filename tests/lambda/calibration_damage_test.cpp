// A damaged or nonsensical calibration file: the defaults serve, and a refit
// keeps the damaged file (with the user's hand-written overrides) aside.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/damaged_file.h"
#include "base/json_file.h"
#include "base/paths.h"
#include "lambda/calibration.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Gives each test its own program root: root is a fresh temporary folder and env sets CORVANE_ROOT
// to it, so calib_file() points into that folder.
class DamagedCalib : public ::testing::Test {
 protected:
  TempDir root;
  // Members are built in declaration order, so root already exists when its path is read here;
  // swapping the two declarations would read an unbuilt TempDir.
  ScopedEnv env{"CORVANE_ROOT", root.path().string()};

  // Writes the bytes exactly as given, in binary and truncating, creating the calibration folder
  // first because a fresh root has none.
  void write_bytes(const std::string& bytes) {
    fs::create_directories(calib_file().parent_path());
    std::ofstream(calib_file(), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Collects files beside the calibration file whose names start with lambda_calib.json.bad-, the
  // prefix a kept-aside damaged file must carry; directory_iterator gives no particular order.
  std::vector<fs::path> kept_files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(calib_file().parent_path()))
      if (e.path().filename().string().starts_with("lambda_calib.json.bad-")) out.push_back(e.path());
    return out;
  }
};

}  // namespace

TEST_F(DamagedCalib, DefaultsServeAndARefitKeepsTheDamagedFileAside) {
  // Cut off after the last key so it cannot parse, yet it still holds a hand-written league
  // override; the kept copy must preserve it byte for byte.
  const std::string overrides = R"({"leagues": {"英超": {"total_scale": 0.9}}, "total_scale": )";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The binary case gives its length, 6, explicitly so the embedded zero byte is kept. The deep
  // case is balanced but nested 100,000 levels; like the others, it must read as the defaults.
  const std::vector<Case> cases = {
      {"truncated", overrides},
      {"binary", std::string("\x7f"
                             "ELF\x00\x01",
                             6)},
      {"not UTF-8", "{\"note\": \"\xff\xfe\"}"},
      {"array", "[0.88]"},
      {"string", "\"0.88\""},
      {"null", "null"},
      {"100,000 deep", R"({"leagues": )" + std::string(100000, '{') + std::string(100000, '}') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(c.bytes);
    EXPECT_EQ(load_calib(), default_calib());
    CalibParams fitted = default_calib();
    fitted.total_scale = 0.9;
    // Only the save's stderr is captured, so the report checked below comes from the save and not
    // from the load.
    testing::internal::CaptureStderr();
    save_calib(fitted);
    std::string err = testing::internal::GetCapturedStderr();
    auto kept = kept_files();
    // ASSERT ends this case before kept[0] is indexed when there is no copy or more than one.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(must_read_text(kept[0]), c.bytes);
    EXPECT_NE(err.find("校准文件 " + calib_file().string() + " 已损坏（"), std::string::npos) << err;
    EXPECT_NE(err.find("已另存为 " + kept[0].string()), std::string::npos) << err;
    EXPECT_EQ(load_calib().total_scale, 0.9);
    // Removing the copy lets the next case count from zero again; the sound file saved here is
    // overwritten by the next write_bytes.
    fs::remove(kept[0]);
  }

  // Too large: not read at all (a sparse file, so the test writes nothing), kept aside on the refit.
  write_bytes("{}");
  // 64u << 20 is 64 MiB. resize_file only extends the length, and the test expects that size to be
  // over the loader's limit.
  fs::resize_file(calib_file(), 64u << 20);
  EXPECT_EQ(load_calib(), default_calib());
  testing::internal::CaptureStderr();
  save_calib(default_calib());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("超过上限"), std::string::npos);
  EXPECT_EQ(kept_files().size(), 1u);
  EXPECT_EQ(load_calib(), default_calib());

  // A good file is simply replaced: nothing is kept.
  fs::remove(kept_files()[0]);
  // The file being replaced was readable, so this save must keep nothing aside.
  save_calib(default_calib());
  EXPECT_TRUE(kept_files().empty());
}

// Out-of-range numbers fall back to their defaults one key at a time, sound neighbours stay, and
// each warning is logged only once however often it is read.
TEST_F(DamagedCalib, ValuesOutOfBoundsReadAsMissingWithOneWarningEach) {
  write_bytes(R"({"total_scale": 1e308, "gd_shrink": 1e308, "home_shift": -1e308, "dc_rho": 5,
                  "dir_gap": 0.2, "fav_fade": -0.5, "near_draw_p": 2, "n_fitted": 1e300,
                  "leagues": {"英超": {"total_scale": 1e308, "gd_shrink": 0.5}}})");
  LogCapture log("lambda_calib");
  // stderr is captured and discarded; the warnings are counted from the lambda_calib log instead.
  testing::internal::CaptureStderr();
  const CalibParams c = load_calib();
  // The second load and the second calibration must not add warnings, which is why every count
  // below is exactly 1.
  load_calib();
  const auto [h, a] = calibrate_lambdas(1.6, 1.1, std::nullopt, "英超");
  calibrate_lambdas(1.6, 1.1, std::nullopt, "英超");
  testing::internal::GetCapturedStderr();

  const CalibParams d = default_calib();
  EXPECT_EQ(c.total_scale, d.total_scale);
  EXPECT_EQ(c.gd_shrink, d.gd_shrink);
  EXPECT_EQ(c.home_shift, d.home_shift);
  EXPECT_EQ(c.dc_rho, d.dc_rho);
  EXPECT_EQ(c.fav_fade, d.fav_fade);
  EXPECT_EQ(c.near_draw_p, d.near_draw_p);
  EXPECT_EQ(c.n_fitted, d.n_fitted);
  EXPECT_EQ(c.dir_gap, 0.2);  // a sound value beside them is kept

  // The league's sound override applies, its nonsensical one does not.
  CalibParams expected = d;
  expected.gd_shrink = 0.5;
  // An explicit record with only gd_shrink 0.5 over the defaults must give the same pair, so the
  // league's total_scale 1e308 was dropped.
  EXPECT_EQ(std::pair(h, a), calibrate_lambdas(1.6, 1.1, expected));
  EXPECT_TRUE(std::isfinite(h) && std::isfinite(a));

  EXPECT_EQ(log.count("total_scale 的值 1e+308 超出合理范围，改用默认值"), 1u);
  EXPECT_EQ(log.count("leagues.英超.total_scale 的值 1e+308 超出合理范围"), 1u);
  // dir_gap is absent because 0.2 is sound. The spaces around each key match only the key as a
  // whole word.
  for (const char* key : {" gd_shrink ", " home_shift ", " dc_rho ", " fav_fade ", " near_draw_p ", " n_fitted "})
    EXPECT_EQ(log.count(key), 1u) << key;
}
