// After the matches in the window: the results update with its automatic
// comparison, the comparison itself, the same archive as `corvane --compare`,
// and the two pictures (score heat map, accuracy chart).
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QProgressBar>
#include <QTableView>

#include "app/gui/accuracy_chart.h"
#include "app/gui/score_heatmap.h"
#include "app/ticket_choice.h"
#include "base/loopback_port.h"
#include "gui/gui_world.h"
#include "lambda/row_fixture.h"
#include "support/process.h"
#include "support/read_files.h"

using namespace corvane;
using namespace corvane::gui_test;

namespace {

// The local results database the update writes; whether it exists tells if a failed or stopped
// update stored anything.
fs::path results_db(const GuiWorld& w) { return w.root.path() / "data" / "jcw_history.db"; }

// The comparison text's first line carries the time it was made.
std::string unstamped(const std::string& text) {
  // The first line is replaced by the bare heading, e.g. "赛果对照 12:00\nA" becomes "赛果对照\nA"; a text
  // with no newline becomes the heading alone.
  const size_t eol = text.find('\n');
  return "赛果对照" + (eol == std::string::npos ? "" : text.substr(eol));
}

// An archive without the parts that only tell when it was written.
ojson without_times(ojson a) {
  // Only time stamps are removed, so two archives made at different moments can be compared field
  // by field.
  a.erase("saved_at");
  if (a.contains("comparison")) {
    a["comparison"]["summary"].erase("compared_at");
    a["comparison"]["text"] = unstamped(a["comparison"]["text"]);
  }
  // The ticket's compare text starts with the same stamped line as the comparison text, so it is
  // cut the same way.
  if (a["tickets"].contains("compare")) a["tickets"]["compare"] = unstamped(a["tickets"]["compare"]);
  return a;
}

}  // namespace

TEST(WindowResults, UpdateThenCompareStoresComparisonLedgerAndRefit) {
  GuiWorld world;
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  // A copy of the rows before the update, used later to show that the refit changed λ.
  const auto rows_before = w->rows();
  add_day_results(world.server, DAY_SCORES);

  // BoxWatcher takes queued answers in order; this Yes answers the update's confirmation question.
  world.boxes.answers = {QMessageBox::Yes};
  w->update_recent_results();
  // The ticket kind turning to 赛果对照 marks the automatic comparison after the update as finished.
  ASSERT_TRUE(wait_until([&] { return w->ticket_kind_box->currentText() == "赛果对照"; }));

  EXPECT_TRUE(world.boxes.saw("更新最近赛果",
                              "从竞彩官网拉取最近 14 天完赛场次，写入本地历史库 data/jcw_history.db。\n\n"
                              "未完赛场没有比分，不会入库。更新后再点「对照赛果」。是否继续？"));
  // The done box shows the last 12 log lines at most.
  const SeenBox* done = nullptr;
  // Keeps the last box titled 更新完成 if there were several.
  for (const auto& b : world.boxes.seen)
    if (b.title == "更新完成") done = &b;
  ASSERT_TRUE(done);
  // At most 11 newlines means at most 12 lines of log.
  EXPECT_LE(std::count(done->text.begin(), done->text.end(), '\n'), 11);
  EXPECT_NE(done->text.find("本地历史库 12 场"), std::string::npos) << done->text;
  // The graph grew by the finished matches, on the worker, as the command line does it.
  EXPECT_TRUE(done->text.ends_with("\n图库导入完成：新增 12 场比赛，涉及 24 支球队、7 个联赛；无比分跳过 0 场"))
      << done->text;

  ASSERT_TRUE(fs::exists(results_db(world)));
  // The status names the direction hits after the comparison is written to the archive.
  EXPECT_TRUE(w->status_text().starts_with("对照完成并已写入存档。方向命中 ")) << w->status_text();
  // Twelve results, one of them for the match that has no λ (so no item).
  EXPECT_NE(w->status_text().find("（11 场有赛果）；已按赛果修正 λ（"), std::string::npos) << w->status_text();
  EXPECT_FALSE(w->busy());
  EXPECT_FALSE(w->progress->isVisible());  // idle again

  ojson a = must_read_json(world.archive());
  ASSERT_TRUE(a.contains("comparison"));
  // Eleven, not twelve: one of the day's matches has no λ, so its result has no item to match.
  EXPECT_EQ(a["comparison"]["summary"]["matched"], 11);
  ASSERT_TRUE(a.contains("calib"));
  const std::string compare = a["tickets"]["compare"];
  // The compare text is the comparison text, a blank line and the calibration note, then the
  // ticket footer at the end.
  EXPECT_TRUE(
      compare.starts_with(a["comparison"]["text"].get<std::string>() + "\n\n" + a["calib"]["note"].get<std::string>()));
  EXPECT_TRUE(compare.ends_with(ticket_footer()));
  EXPECT_EQ(w->ticket->toPlainText().toStdString(), compare);
  ojson ledger = must_read_json(world.reports() / "lambda_accuracy.json");
  EXPECT_TRUE(ledger["days"].contains(today_iso()));
  EXPECT_TRUE(fs::exists(world.reports() / "lambda_calib.json"));
  // Rows were rescored with the refit calibration.
  bool changed = false;
  // Any change in either λ of any row counts as a rescore.
  for (size_t i = 0; i < rows_before.size(); ++i)
    changed |= rows_before[i].home_lambda != w->rows()[i].home_lambda ||
               rows_before[i].away_lambda != w->rows()[i].away_lambda;
  EXPECT_TRUE(changed);

  // A second comparison replaces the day's ledger entry.
  ASSERT_TRUE(GuiWorld::compare_and_wait(*w));
  // A second comparison of the same day leaves one ledger entry and one day overall: the entry is
  // replaced, not appended.
  ojson again = must_read_json(world.reports() / "lambda_accuracy.json");
  EXPECT_EQ(again["days"].size(), 1u);
  EXPECT_EQ(again["overall"]["days"], 1);
}

TEST(WindowResults, BusyAndFailedUpdatesChangeNothing) {
  GuiWorld world;
  // The first load is held 1.5 s by a slow on-sale reply, so the update below arrives while the
  // window is busy.
  world.server.push_fault(FakeFault::slow(std::chrono::milliseconds(1500)), FakeLotteryServer::ONSALE_PATH);
  auto w = world.open();
  ASSERT_TRUE(wait_until([&] { return w->busy(); }));
  // While busy, the update only shows the 正在处理 hint and starts nothing.
  w->update_recent_results();
  EXPECT_TRUE(world.boxes.saw("提示", "正在处理，请稍候"));
  ASSERT_TRUE(GuiWorld::settled(*w));

  // Saying no starts nothing.
  const std::string status = w->status_text();
  // Answering No to the confirmation must leave the window idle and the status as it was.
  world.boxes.answers = {QMessageBox::No};
  w->update_recent_results();
  EXPECT_FALSE(w->busy());
  EXPECT_EQ(w->status_text(), status);

  // A server error ends as a failed update and writes no database.
  world.server.push_fault(FakeFault::http_status(500), FakeLotteryServer::RESULTS_PATH, 50);
  // The HTTP 500 fault is queued for the results path for its next 50 requests, so the update
  // cannot succeed.
  world.boxes.answers = {QMessageBox::Yes};
  w->update_recent_results();
  ASSERT_TRUE(wait_until([&] { return w->status_text().starts_with("更新赛果失败"); }));
  // Said in Chinese with the cause first, the HTTP status named.
  EXPECT_TRUE(w->status_text().starts_with("更新赛果失败：服务器的回答不是预期的数据：")) << w->status_text();
  EXPECT_NE(w->status_text().find("HTTP 500（服务器内部错误）"), std::string::npos) << w->status_text();
  bool failed_box = false;
  for (const auto& b : world.boxes.seen) failed_box |= b.title == "更新失败";
  EXPECT_TRUE(failed_box);
  // A failed update leaves no database behind.
  EXPECT_FALSE(fs::exists(results_db(world)));

  // A server that is not there: a refused connection, said so.
  {
    // A free loopback port has nothing listening, so the connection is refused; ScopedEnv restores
    // the real host when the block ends.
    const int port = free_loopback_port();
    ScopedEnv down("CORVANE_API_HOST", "http://127.0.0.1:" + std::to_string(port));
    world.boxes.answers = {QMessageBox::Yes};
    w->update_recent_results();
    ASSERT_TRUE(wait_until([&] { return !w->busy(); }));
    EXPECT_TRUE(w->status_text().starts_with("更新赛果失败：网络连接失败（连接被拒绝或服务器不可达）"))
        << w->status_text();
  }
  EXPECT_FALSE(fs::exists(results_db(world)));
}

TEST(WindowResults, StopEndsAnUpdateAfterTheWeekItReads) {
  GuiWorld world;
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  // The day's archive text before the update, to check that a stopped update leaves it unchanged.
  const std::string archive = must_read_text(world.archive());
  add_day_results(world.server, DAY_SCORES);
  // A slow results reply keeps the update running long enough for the stop click to land mid-way.
  world.server.push_fault(FakeFault::slow(std::chrono::milliseconds(800)), FakeLotteryServer::RESULTS_PATH);
  world.boxes.answers = {QMessageBox::Yes};
  w->update_recent_results();
  // Busy right after the call: the update runs on the worker, not on the window's thread.
  ASSERT_TRUE(w->busy());
  EXPECT_TRUE(w->stop_button->isEnabled());
  QTest::mouseClick(w->stop_button, Qt::LeftButton);
  // The status changes at the click itself, before the worker has stopped.
  EXPECT_EQ(w->status_text(), "正在停止…已写入的部分会保留");
  ASSERT_TRUE(wait_until([&] { return !w->busy(); }));
  EXPECT_TRUE(w->status_text().starts_with("已停止更新：")) << w->status_text();
  // Stopped: no comparison follows, the day's archive is as it was.
  EXPECT_NE(w->ticket_kind_box->currentText().toStdString(), "赛果对照");
  EXPECT_EQ(must_read_text(world.archive()), archive);
  // No file with .tmp in its name may remain anywhere under the program folder.
  for (const auto& e : fs::recursive_directory_iterator(world.root.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(WindowResults, TheComparisonRunsOnTheWorkerAndKeepsSortAndSelection) {
  GuiWorld world;
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  add_day_results(world.server, DAY_SCORES);
  // Results are stored directly, not through the window, so the comparison below has 12 scores to
  // use.
  ASSERT_EQ(update_recent(14).upserted, 12);
  w->sort_by("total");
  w->select_rows({4, 7});
  // The visible order and the rows before the comparison, to check afterwards that sort, selection
  // and row count survive the rescore.
  const auto order = w->shown_rows();
  const auto before = w->rows();
  w->compare_results();
  // The window's thread is free meanwhile, and every action waits its turn.
  EXPECT_TRUE(w->busy());
  // An action during the comparison gets the hint box instead of running.
  w->make_ticket(TicketKind::had);
  EXPECT_TRUE(world.boxes.saw("提示", "正在处理，请稍候"));
  ASSERT_TRUE(wait_until([&] { return !w->busy(); }));
  EXPECT_TRUE(w->status_text().starts_with("对照完成并已写入存档。")) << w->status_text();
  bool rescored = false;
  for (size_t i = 0; i < before.size(); ++i) rescored |= before[i].home_lambda != w->rows()[i].home_lambda;
  EXPECT_TRUE(rescored);
  // The sort column is still total and the selection is still rows 4 and 7 after the rows were
  // rescored.
  EXPECT_EQ(w->table->horizontalHeader()->sortIndicatorSection(), *match_column_index("total"));
  std::vector<int> selected = w->selected_rows();
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<int>{4, 7}));
  std::vector<double> totals;
  // Rows without a total are left out; the rest must still be in ascending order.
  for (int i : w->shown_rows())
    if (w->rows()[static_cast<size_t>(i)].total) totals.push_back(*w->rows()[static_cast<size_t>(i)].total);
  EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
  EXPECT_EQ(w->shown_rows().size(), order.size());
}

// With no update first the database has no scores: the archive is still written, with matched 0
// and no calibration.
TEST(WindowResults, ComparisonWithoutResultsIsStillSaved) {
  GuiWorld world;
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  ASSERT_TRUE(GuiWorld::compare_and_wait(*w));
  EXPECT_EQ(w->status_text(), "存档已保存。历史库还没有这些场的比分，请先更新最近赛果再对照。");
  ojson a = must_read_json(world.archive());
  ASSERT_TRUE(a.contains("comparison"));
  EXPECT_EQ(a["comparison"]["summary"]["matched"], 0);
  EXPECT_FALSE(a.contains("calib"));
  // Without a calibration note the compare text is the comparison text followed directly by the
  // footer.
  EXPECT_EQ(a["tickets"]["compare"], a["comparison"]["text"].get<std::string>() + ticket_footer());
}

TEST(WindowResults, TheButtonAndCompareOnTheCommandLineWriteTheSameArchive) {
  // One analysed day with results, copied into two program folders.
  GuiWorld first;
  // The environment that points a separate process at this world's folder and fake server.
  auto env = [](const GuiWorld& w) {
    return std::map<std::string, std::string>{{"CORVANE_ROOT", w.root.path().string()},
                                              {"CORVANE_RESOURCES", (w.root.path() / "resources").string()},
                                              {"CORVANE_API_HOST", w.server.base_url()},
                                              {"CORVANE_SITE_HOST", w.server.base_url()}};
  };
  // The command line analyses the day and then stores its results in the first folder.
  ASSERT_EQ(run_process(bin_path("corvane"), {"--cli"}, env(first)).status, 0);
  add_day_results(first.server, DAY_SCORES);
  ASSERT_EQ(run_process(bin_path("corvane"), {"--update-results"}, env(first)).status, 0);
  GuiWorld second;
  // copy_file does not create parent folders, so the reports and data folders are made first.
  fs::create_directories(second.reports());
  fs::create_directories(results_db(second).parent_path());
  fs::copy_file(first.archive(), second.archive());
  fs::copy_file(results_db(first), results_db(second));

  // The command line compares in the first folder and the window in the second, both from the same
  // archive and database.
  ProcessResult cli = run_process(bin_path("corvane"), {"--compare"}, env(first));
  ASSERT_EQ(cli.status, 0) << cli.err;

  auto w = second.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  ASSERT_TRUE(GuiWorld::compare_and_wait(*w));

  // Time stamps are removed before comparing, since the two runs happen at different moments.
  ojson by_cli = without_times(must_read_json(first.archive()));
  ojson by_window = without_times(must_read_json(second.archive()));
  EXPECT_EQ(by_cli["rows"], by_window["rows"]);
  EXPECT_EQ(by_cli["comparison"], by_window["comparison"]);
  EXPECT_EQ(by_cli["calib"], by_window["calib"]);
  EXPECT_EQ(by_cli["tickets"]["compare"], by_window["tickets"]["compare"]);
  EXPECT_TRUE(by_cli["tickets"]["compare"].get<std::string>().ends_with(ticket_footer()));
  EXPECT_EQ(must_read_json(first.reports() / "lambda_accuracy.json")["overall"],
            must_read_json(second.reports() / "lambda_accuracy.json")["overall"]);
}

TEST(WindowPictures, HeatMapShowsTheLikeliestScoreDarkestAndMarksUnlikelyOnes) {
  // An analysed row with λ 2.2 and 0.8 whose summary has unlikely scores to mark.
  MatchRow row = testing_rows::analysed("周六001", "阿森纳", "切尔西", 2.2, 0.8, -1.0);
  const LambdaSummary& s = *row.summary;
  ASSERT_FALSE(s.unreasonable.empty());
  ScoreHeatmap map;
  map.resize(360, 300);
  map.set_summary(s);
  QImage img = map.grab().toImage();

  // Darkness is 255 minus the grey level sampled 5 px inside the cell's left edge at its vertical
  // centre, so a darker cell gives a larger number.
  auto darkness = [&](int h, int a) {
    const QRect r = map.cell_rect(h, a);
    return 255 - qGray(img.pixel(r.left() + 5, r.center().y()));
  };
  // The most likely score; on a tie the first one listed is kept.
  const ScoreProb* best = &s.all_scores.front();
  for (const auto& sp : s.all_scores)
    if (sp.p > best->p) best = &sp;
  for (const auto& sp : s.all_scores)
    EXPECT_GE(darkness(best->home, best->away), darkness(sp.home, sp.away)) << sp.score;
  // The likeliest cell must be strictly darker than the 6:6 cell, not merely as dark.
  EXPECT_GT(darkness(best->home, best->away), darkness(6, 6));

  const ScoreProb& bad = s.unreasonable.front();
  EXPECT_EQ(map.mark(bad.home, bad.away), ScoreHeatmap::Mark::unreasonable);
  const QRect corner = map.unreasonable_mark_rect(bad.home, bad.away);
  // A pixel just inside the top-right corner of the mark area must be the mark's grey for an
  // unlikely score and must not be for a likely one.
  const QPoint inside(corner.right() - 1, corner.top() + 1);
  EXPECT_EQ(QColor(img.pixel(inside)), QColor(90, 90, 90));
  const ScoreProb& good = s.reasonable.front();
  const QRect good_corner = map.unreasonable_mark_rect(good.home, good.away);
  EXPECT_NE(QColor(img.pixel(good_corner.right() - 1, good_corner.top() + 1)), QColor(90, 90, 90));
}

// A narrow right pane (1024-wide screens) must not cut the legend at the edge or the bottom.
TEST(WindowPictures, HeatMapLegendStaysWholeAtEveryWidth) {
  MatchRow row = testing_rows::analysed("周六001", "阿森纳", "切尔西", 2.2, 0.8, -1.0);
  for (int width : {260, 300, 360, 480}) {
    ScoreHeatmap map;
    map.resize(width, 200);
    map.set_summary(*row.summary);
    const QImage img = map.grab().toImage();
    // The top-right pixel is taken as the background colour.
    const QRgb background = img.pixel(width - 1, 0);
    // The legend is looked for from 2 px below the bottom row of cells (home 6).
    const int legend_top = map.cell_rect(6, 0).bottom() + 2;
    int inked = 0;
    for (int y = legend_top; y < img.height(); ++y) {
      for (int x = 0; x < width; ++x) {
        const bool ink = img.pixel(x, y) != background;
        inked += ink;
        if (ink) {
          // Ink in the last two columns or rows counts as a legend cut at that edge.
          EXPECT_LT(x, width - 2) << "legend cut at the right edge, width " << width;
          EXPECT_LT(y, img.height() - 2) << "legend cut at the bottom, width " << width;
        }
        // Stops at the first failure so a cut legend does not report once per pixel.
        if (::testing::Test::HasFailure()) return;
      }
    }
    EXPECT_GT(inked, 0) << "no legend drawn, width " << width;
  }
}

TEST(WindowPictures, AccuracyChartDrawsEachDayAndTheOverallLine) {
  // Three days with different hit rates, and an overall direction rate of 70.8.
  ojson ledger = ojson::parse(R"({
    "days": {
      "2026-12-01": {"matched": 10, "dir_hit": 50.0, "dir_n": 10, "reasonable_hit": 40.0},
      "2026-12-02": {"matched": 30, "dir_hit": 80.0, "dir_n": 30, "reasonable_hit": 30.0},
      "2026-12-03": {"matched": 20, "dir_hit": 65.0, "dir_n": 20, "reasonable_hit": 55.0}
    },
    "overall": {"dir_hit": 70.8, "near_draw_hit": null, "reasonable_hit": 40.0, "days": 3}
  })");
  AccuracyChart chart;
  chart.resize(800, 460);
  chart.set_ledger(ledger);
  ASSERT_TRUE(chart.series());
  EXPECT_EQ(chart.series()->days.size(), 3u);
  QImage img = chart.grab().toImage();
  // The overall line runs across the plot at 70.8%.
  const int y = chart.y_of(70.8);
  int on_line = 0;
  for (int x = chart.x_of(0); x <= chart.x_of(2); x += 7)
    on_line += QColor(img.pixel(x, y)) == AccuracyChart::overall_colour();
  EXPECT_GT(on_line, 40);

  // With no ledger the chart has no series to draw.
  AccuracyChart empty;
  empty.set_ledger(std::nullopt);
  EXPECT_FALSE(empty.series());
}
