// The window's layout file: whatever it holds, the size and place restored fit a screen.
#include "app/window_layout.h"

#include <gtest/gtest.h>

#include "base/json_file.h"

using namespace corvane;

namespace {
const std::vector<ScreenArea> ONE_SCREEN = {{0, 0, 1920, 1050}};  // a 1080p desktop less its panel
// The second area starts at x 1920, so a window counts as on it only if it lies wholly inside 1920
// to 3200 across and 0 to 1024 down.
const std::vector<ScreenArea> TWO_SCREENS = {{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};
// These minimums go to the fit and read functions; a stored size smaller than them is checked as
// if it were this size.
constexpr int MIN_W = 1080, MIN_H = 720;
}  // namespace

// Parsing is strict: only a lowercase x, no surrounding spaces, both offsets or none, and signs
// allowed on offsets ("-8", "+-3"). Sizes and offsets of seven digits are refused, while 999999 is
// accepted. A zero size is refused. The third field is set only when offsets were given.
TEST(WindowLayout, GeometryTextsAreReadStrictly) {
  EXPECT_EQ(parse_window_geometry("1440x900+40+30"), (WindowGeometry{1440, 900, true, 40, 30}));
  EXPECT_EQ(parse_window_geometry("1440x900-8+-3"), (WindowGeometry{1440, 900, true, -8, -3}));
  EXPECT_EQ(parse_window_geometry("1300x860"), (WindowGeometry{1300, 860}));
  EXPECT_EQ(parse_window_geometry("999999x999999"), (WindowGeometry{999999, 999999}));
  for (const char* bad : {"", "huge", "1440x", "x900", "0x900", "1440x0", "1234567x900", "1440x900+1", "1440x900+1+2+3",
                          "1440X900", " 1440x900", "1440x900 ", "-1440x900", "1440x900+1234567+0"})
    EXPECT_FALSE(parse_window_geometry(bad)) << bad;
}

// Worked cases on the 1920x1050 area: "1200x800+800+300" ends at 300+800=1100, past 1050, so it is
// replaced. "1921x800" is one column too wide. Without offsets, only the size is checked, so
// 1300x860 is kept.
TEST(WindowLayout, WhatDoesNotFitAScreenGivesTheFirstStartSize) {
  struct Case {
    const char* geometry;
    const std::vector<ScreenArea>* screens;
    bool kept;
  } cases[] = {
      {"1200x800+10+20", &ONE_SCREEN, true},
      {"1300x860", &ONE_SCREEN, true},
      {"1000x700+0+0", &ONE_SCREEN, true},  // below the minimum: measured at 1080 x 720, fits
      {"1920x1050+0+0", &ONE_SCREEN, true},
      {"999999x999999", &ONE_SCREEN, false},  // the file that hung the window
      {"999999x999999+0+0", &ONE_SCREEN, false},
      {"1921x800", &ONE_SCREEN, false},
      {"1200x800+5000+20", &ONE_SCREEN, false},  // a screen since removed
      {"1200x800-3000+0", &ONE_SCREEN, false},
      {"1200x800+800+300", &ONE_SCREEN, false},    // reaches past the bottom
      {"1200x800+2000+100", &TWO_SCREENS, true},   // wholly on the second screen
      {"1200x800+1500+100", &TWO_SCREENS, false},  // across the two
      {"1440x900", nullptr, false},                // no screen known
      {"1440x900+0+0", nullptr, false},
  };
  // The cases with no screen pass this empty list, and then nothing fits.
  const std::vector<ScreenArea> none;
  for (const auto& c : cases) {
    const auto stored = parse_window_geometry(c.geometry);
    ASSERT_TRUE(stored) << c.geometry;
    WindowGeometry got = fit_window_geometry(stored, c.screens ? *c.screens : none, MIN_W, MIN_H);
    EXPECT_EQ(got, c.kept ? *stored : FIRST_START_GEOMETRY) << c.geometry;
  }
  // Nothing stored at all (nullopt) also gives the first-start geometry.
  EXPECT_EQ(fit_window_geometry(std::nullopt, ONE_SCREEN, MIN_W, MIN_H), FIRST_START_GEOMETRY);
  EXPECT_EQ(FIRST_START_GEOMETRY, (WindowGeometry{1440, 900}));
}

// Each field falls back on its own. Huge ratios are clamped: 1e308 gives 0.85 and -1e308 gives
// 0.42. A missing, null, string-typed or zero ratio gives the defaults 0.72 and 0.58. A top level
// that is not an object gives all defaults.
TEST(WindowLayout, AnyFileContentGivesAUsableLayout) {
  struct Case {
    const char* json;
    WindowGeometry geometry;
    double h_ratio, v_ratio;
  } cases[] = {
      {R"({"geometry": "1200x800+10+20", "h_ratio": 0.6, "v_ratio": 0.5})", {1200, 800, true, 10, 20}, 0.6, 0.5},
      {R"({"geometry": "999999x999999", "h_ratio": 1e308, "v_ratio": -1e308})", FIRST_START_GEOMETRY, 0.85, 0.42},
      {R"({"geometry": 1440, "h_ratio": "0.6", "v_ratio": null})", FIRST_START_GEOMETRY, 0.72, 0.58},
      {R"({"geometry": "", "h_ratio": 0})", FIRST_START_GEOMETRY, 0.72, 0.58},
      {R"([1, 2])", FIRST_START_GEOMETRY, 0.72, 0.58},
      {R"("1200x800")", FIRST_START_GEOMETRY, 0.72, 0.58},
  };
  for (const auto& c : cases) {
    WindowLayout got = read_window_layout(*parse_json_text(c.json), ONE_SCREEN, MIN_W, MIN_H);
    EXPECT_EQ(got.geometry, c.geometry) << c.json;
    EXPECT_EQ(got.h_ratio, c.h_ratio) << c.json;
    EXPECT_EQ(got.v_ratio, c.v_ratio) << c.json;
  }
}

// When the preferred 1440x900 fits, it is centred: on 1920x1050 that puts x at (1920-1440)/2=240
// and y at (1050-900)/2=75. Otherwise the window takes 90% of the area, truncated and centred. On
// 1366x740 that gives 1229x666 at x (1366-1229)/2=68 and y 37.
TEST(WindowLayout, TheFirstStartTakesAtMostNinetyPercentOfTheScreenCentred) {
  struct Case {
    ScreenArea screen;
    WindowGeometry expected;
  } cases[] = {
      {{0, 0, 1920, 1050}, {1440, 900, true, 240, 75}},  // room for the preferred size
      {{0, 0, 1366, 740}, {1229, 666, true, 68, 37}},    // 90% of a laptop's area
      {{0, 0, 1024, 740}, {921, 666, true, 51, 37}},
      {{0, 0, 800, 600}, {800, 600, true, 0, 0}},  // smaller than the minimum: the whole area
      {{1920, 30, 1280, 994}, {1152, 894, true, 1984, 80}},
  };
  // Here 900 and 600 are the minimums, not MIN_W and MIN_H. On the 800x600 area, 90% would fall
  // below 900 wide, so the whole area is used. Offsets count from the area's own origin:
  // 1920+(1280-1152)/2 gives 1984.
  for (const auto& c : cases)
    EXPECT_EQ(first_start_geometry(c.screen, 900, 600), c.expected) << c.screen.width << "x" << c.screen.height;
  // A zero-sized area gives the fixed FIRST_START_GEOMETRY, not a zero-sized window.
  EXPECT_EQ(first_start_geometry({0, 0, 0, 0}, 900, 600), FIRST_START_GEOMETRY);
  // Whatever is stored, a layout either keeps it or is marked as a first start.
  EXPECT_TRUE(read_window_layout(*parse_json_text("{}"), ONE_SCREEN, MIN_W, MIN_H).first_start);
  // 9999x9999 does not fit, so it is replaced and marked as a first start. 1440x900 without
  // offsets fits, so it is kept and not marked.
  EXPECT_TRUE(
      read_window_layout(*parse_json_text(R"({"geometry": "9999x9999"})"), ONE_SCREEN, MIN_W, MIN_H).first_start);
  EXPECT_FALSE(
      read_window_layout(*parse_json_text(R"({"geometry": "1440x900"})"), ONE_SCREEN, MIN_W, MIN_H).first_start);
}

TEST(WindowLayout, TheRememberedViewReadsBackAndOlderOrDamagedFilesGiveDefaults) {
  RememberedView view;
  view.column_widths = {{"code", 80}, {"teams", 250}};
  view.sort_column = "gd";
  view.sort_descending = true;
  view.filter_mode = "大球";
  view.gd_band = 0.5;
  view.threshold = 1.5;
  view.league = "英超";
  view.pick_count = 4;
  view.ticket_view = "ttg";
  view.lambda_model = "dc";
  ojson record = *parse_json_text(R"({"geometry": "1200x800", "h_ratio": 0.6})");
  // The view's keys are merged into an existing record; the assertion below shows that geometry
  // stays untouched.
  write_remembered_view(record, view);
  EXPECT_EQ(record["geometry"], "1200x800");  // other keys left alone
  EXPECT_EQ(read_remembered_view(*parse_json_text(dump_json(record))), view);

  // A file of an older version, and values out of range or of the wrong type.
  EXPECT_EQ(read_remembered_view(*parse_json_text(R"({"geometry": "1200x800", "h_ratio": 0.6})")), RememberedView{});
  // Each value is judged on its own. In columns, only "total" 60 survives: 5 is too narrow, 3000
  // too wide, and "wide" is not a number. A number as the sort column, or a string as descending,
  // falls back to the defaults. Mode 7, band -1, threshold 11 and pick count 3.5 come out unset.
  const RememberedView odd = read_remembered_view(*parse_json_text(
      R"({"columns": {"code": 5, "teams": "wide", "gd": 3000, "total": 60}, "sort": {"column": 3, "descending": "yes"},)"
      R"( "filter": {"mode": 7, "gd_band": -1, "threshold": 11}, "pick_count": 3.5, "lambda_model": null})"));
  EXPECT_EQ(odd.column_widths, (std::vector<std::pair<std::string, int>>{{"total", 60}}));
  EXPECT_EQ(odd.sort_column, "");
  EXPECT_FALSE(odd.sort_descending);
  EXPECT_FALSE(odd.filter_mode);
  EXPECT_FALSE(odd.gd_band);
  EXPECT_FALSE(odd.threshold);
  EXPECT_FALSE(odd.pick_count);
  // A top level that is not an object reads as the default view.
  EXPECT_EQ(read_remembered_view(*parse_json_text("[1]")), RememberedView{});
}
