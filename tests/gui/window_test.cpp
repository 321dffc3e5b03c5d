// The main window, for real under the offscreen platform: start-up, the
// analysis run, the table, tickets, copy and export, layout, dialogs, and the
// program's window entry.
#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTreeWidget>

#include "app/app_info.h"
#include "app/help_texts.h"
#include "app/ticket_choice.h"
#include "gui/gui_world.h"
#include "lambda/match_filters.h"
#include "lambda/row_fixture.h"
#include "lambda/tickets.h"
#include "review/archive_store.h"
#include "support/process.h"
#include "support/read_files.h"

using namespace corvane;
using namespace corvane::gui_test;
using namespace corvane::testing_rows;

namespace {

// Six rows of a day: strong home, near-level, strong away, big total with a
// deep line, one without λ, and one without a weekday code.
std::vector<MatchRow> table_rows() {
  return {analysed("周六002", "阿森纳", "切尔西", 2.1, 0.7, -1.0),
          analysed("周五001", "埃弗顿", "富勒姆", 1.2, 1.15, 0.0),
          analysed("周日001", "狼队", "利物浦", 0.6, 2.0, 1.0),
          analysed("周六001", "曼城", "卢顿", 3.2, 1.4, -2.0),
          without_summary("周天003"),
          analysed("第9场", "国际米兰", "AC米兰", 1.0, 0.9, -0.5)};
}

void save_today(const std::vector<MatchRow>& rows, bool with_tickets = true) {
  ArchivePayload p;
  p.rows = rows;
  if (with_tickets)
    for (const auto& info : TICKET_KINDS) p.tickets[std::string(info.key)] = build_ticket_text(rows, info.kind, 3);
  p.tool = TOOL_NAME;
  p.author = AUTHOR;
  save_archive(p, today_iso());
}

std::vector<std::string> ids(std::initializer_list<int> idx) {
  std::vector<std::string> out;
  for (int i : idx) out.push_back("r" + std::to_string(i));
  return out;
}

void select_ids(LambdaApp& w, const std::vector<std::string>& want) {
  w.tree->clearSelection();
  for (int i = 0; i < w.tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = w.tree->topLevelItem(i);
    if (std::find(want.begin(), want.end(), it->data(0, Qt::UserRole).toString().toStdString()) != want.end())
      it->setSelected(true);
  }
}

std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

}  // namespace

TEST(Window, StartsWithTodaysArchiveWithoutAskingTheServer) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  EXPECT_EQ(w->status_text(), "已加载今日存档 " + today_iso() + "（6 场）。赛果出后点「对照赛果」。");
  EXPECT_EQ(world.server.request_count(), 0u);
  EXPECT_EQ(w->tree->topLevelItemCount(), 6);
  EXPECT_EQ(w->shown_ids(), ids({0, 1, 2, 3, 4, 5}));
  // The first line is selected and its report shown.
  EXPECT_EQ(w->detail->toPlainText().toStdString(), shown_report(w->rows()[0]));
  EXPECT_EQ(w->archive_combo->currentText().toStdString(), today_iso());
  EXPECT_EQ(w->windowTitle().toStdString(), std::string("Corvane  —  ") + AUTHOR);
  EXPECT_EQ(w->width(), 1440);
  EXPECT_EQ(w->height(), 900);
  EXPECT_EQ(w->minimumSize(), QSize(1080, 720));
}

TEST(Window, StartsTheRunWithoutArchiveAndShowsEveryProgressLine) {
  GuiWorld world;
  auto w = world.open();
  QSignalSpy statuses(w.get(), &LambdaApp::statusChanged);
  QSignalSpy steps(w->progress, &QProgressBar::valueChanged);
  ASSERT_TRUE(wait_until([&] { return w->busy(); }));
  EXPECT_TRUE(w->progress->isVisible());
  // Presses while the run goes start nothing more.
  w->start();
  QTest::mouseClick(w->btn, Qt::LeftButton);
  ASSERT_TRUE(GuiWorld::settled(*w));

  std::vector<std::string> seen;
  for (const auto& args : statuses) seen.push_back(args.at(0).toString().toStdString());
  auto at = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) - seen.begin(); };
  const auto n = static_cast<long>(seen.size());
  ASSERT_LT(at("今日无存档，开始自动分析并生成全部出号…"), n);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "分析中，61 场左右可能要几分钟…"), 1);
  EXPECT_LT(at("正在拉取竞彩在售对阵…"), at("共 15 场，正在连接图库…"));
  long last = -1;
  for (int i = 1; i <= 15; ++i) {
    auto it = std::find_if(seen.begin(), seen.end(),
                           [&](const std::string& s) { return s.starts_with("[" + std::to_string(i) + "/15] "); });
    ASSERT_NE(it, seen.end()) << i;
    EXPECT_GT(it - seen.begin(), last);
    last = it - seen.begin();
  }
  const std::string file = "lambda_" + *day_compact(today_iso()) + ".json";
  // Rows counted by where their λ came from: one side of 周日002 is unknown to the
  // graph and its odds are on sale; 周六003 fails on an unreadable history score.
  EXPECT_EQ(seen.back(), "完成 15 场：λ 来自图库 13 场、赔率 1 场、默认 0 场、无 λ 1 场，已生成全部出号并保存 " + file);
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.starts_with("完成 "); }), 1);
  // The λ source has a column of its own.
  EXPECT_EQ(w->tree->headerItem()->text(7).toStdString(), "来源");
  ASSERT_EQ(w->tree->topLevelItemCount(), 15);
  for (int i = 0; i < 15; ++i) {
    const MatchRow& row = w->rows()[static_cast<size_t>(i)];
    EXPECT_EQ(w->tree->topLevelItem(i)->text(7).toStdString(), row.lambda_source ? row.lambda_source->label() : "-")
        << row.match_num;
  }
  EXPECT_EQ(w->tree->topLevelItem(0)->text(7).toStdString().substr(0, 6), "图库");

  ojson a = must_read_json(world.archive());
  EXPECT_EQ(a["rows"].size(), 15u);
  for (const char* k : {"had", "score_hot", "draw", "ttg", "deep_hc"}) {
    ASSERT_TRUE(a["tickets"].contains(k)) << k;
    EXPECT_TRUE(a["tickets"][k].get<std::string>().ends_with(ticket_footer())) << k;
  }
  EXPECT_EQ(a["tool"], "Corvane");
  EXPECT_TRUE(w->btn->isEnabled());
  EXPECT_EQ(w->ticket->toPlainText().toStdString(), a["tickets"]["score_hot"].get<std::string>());
  // The bar followed the "[i/15]" lines and is put away when the run ends.
  std::vector<int> values;
  for (const auto& args : steps) values.push_back(args.at(0).toInt());
  EXPECT_NE(std::find(values.begin(), values.end(), 8), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), 15), values.end());
  EXPECT_FALSE(w->progress->isVisible());
}

TEST(Window, FailedRunSaysSoAndActionsAskForData) {
  GuiWorld world(false);  // nothing on sale
  auto w = world.open();
  ASSERT_TRUE(wait_until([&] { return w->status_text() == "失败"; }));
  EXPECT_TRUE(world.boxes.saw("错误", "没有拉到在售场次（可能已停售或网络失败）"));
  EXPECT_FALSE(fs::exists(world.archive()));
  EXPECT_TRUE(w->btn->isEnabled());

  w->export_all();
  w->copy_one();
  w->compare_results();
  w->ticket->clear();
  w->copy_ticket();
  w->ticket_kind_box->setCurrentText("平局串");
  w->make_ticket(TicketKind::draw);  // no lines: still no failure
  for (const auto& [title, text] : std::vector<std::pair<std::string, std::string>>{{"提示", "请先分析"},
                                                                                    {"提示", "请先点一场"},
                                                                                    {"提示", "请先分析或打开存档"},
                                                                                    {"提示", "请先点一种出号方案"}})
    EXPECT_TRUE(world.boxes.saw(title, text)) << text;
}

TEST(Window, FiltersShowTheRightLinesAndSaySo) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  const auto rows = table_rows();

  struct Case {
    const char* mode;
    const char* band;
    const char* threshold;
    const char* status;
  } cases[] = {
      {"全部", "0.35", "2", "筛选「全部」：6/6 场（近乎≤0.35，深让≥2）"},
      {"深让", "0.35", "2", nullptr},
      {"深让", "0.35", "1", nullptr},
      {"近乎", "abc", "2", nullptr},
      {"大球", "0.35", "2", nullptr},
      {"小球", "0.35", "2", nullptr},
      {"主强", "0.35", "2", nullptr},
      {"客强", "0.35", "2", nullptr},
      {"盘深于形态", "0.35", "2", nullptr},
  };
  for (const auto& c : cases) {
    w->filter_box->setCurrentText(QString::fromUtf8(c.mode));
    w->gd_band_edit->setText(QString::fromUtf8(c.band));
    w->hc_abs_edit->setText(QString::fromUtf8(c.threshold));
    w->apply_filter();
    const double band = std::string(c.band) == "abc" ? 0.35 : std::stod(c.band);
    const double thr = std::stod(c.threshold);
    std::vector<std::string> expected;
    for (size_t i = 0; i < rows.size(); ++i)
      if (match_filter(rows[i], parse_filter_mode(c.mode).value(), band, thr))
        expected.push_back("r" + std::to_string(i));
    // Lines that come back are attached at the end of an unsorted table, so compare the sets.
    auto shown = w->shown_ids();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected) << c.mode;
    if (std::string(c.mode) != "全部") {
      EXPECT_EQ(std::count(expected.begin(), expected.end(), "r4"), 0) << "a row without λ shows under " << c.mode;
    }
    const std::string status = c.status ? c.status
                                        : "筛选「" + std::string(c.mode) + "」：" + std::to_string(expected.size()) +
                                              "/6 场（近乎≤" + (band == 0.35 ? "0.35" : c.band) + "，深让≥" +
                                              c.threshold + "）";
    EXPECT_EQ(w->status_text(), status);
  }
  // The table's "-" cells.
  w->filter_box->setCurrentText("全部");
  w->apply_filter();
  QTreeWidgetItem* bare = nullptr;
  for (int i = 0; i < w->tree->topLevelItemCount(); ++i)
    if (w->tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == "r4") bare = w->tree->topLevelItem(i);
  ASSERT_TRUE(bare);
  for (int c : {3, 4, 5, 6, 7}) EXPECT_EQ(bare->text(c).toStdString(), "-");
  EXPECT_EQ(bare->text(9).toStdString(), "图库样本不足，λ 不可用");
}

TEST(Window, HeadingSortsAreStableBothWaysAndReturningLinesComeBackSorted) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));

  w->sort_by("编号");
  EXPECT_EQ(w->shown_ids(), ids({1, 3, 0, 2, 4, 5}));
  EXPECT_EQ(w->tree->headerItem()->text(0).toStdString(), "编号 ▲");
  EXPECT_EQ(w->status_text(), "已按「编号」从小到大排序");
  w->sort_by("编号");
  EXPECT_EQ(w->shown_ids(), ids({5, 4, 2, 0, 3, 1}));
  EXPECT_EQ(w->tree->headerItem()->text(0).toStdString(), "编号 ▼");
  EXPECT_EQ(w->status_text(), "已按「编号」从大到小排序");

  // 净胜: the "-" line after every number ascending, before them descending.
  w->sort_by("净胜");
  EXPECT_EQ(w->tree->headerItem()->text(0).toStdString(), "编号");
  EXPECT_EQ(w->tree->headerItem()->text(5).toStdString(), "净胜 ▲");
  auto by_gd = w->shown_ids();
  EXPECT_EQ(by_gd.back(), "r4");
  std::vector<double> gds;
  for (size_t i = 0; i + 1 < by_gd.size(); ++i) gds.push_back(*w->_row_of(by_gd[i])->gd);
  EXPECT_TRUE(std::is_sorted(gds.begin(), gds.end()));
  w->sort_by("净胜");
  EXPECT_EQ(w->shown_ids().front(), "r4");
  w->sort_by("净胜");
  EXPECT_EQ(w->shown_ids(), by_gd);

  // Lines hidden by a filter return in sorted order, not at the end.
  w->filter_box->setCurrentText("主强");
  w->apply_filter();
  EXPECT_LT(w->shown_ids().size(), 6u);
  w->filter_box->setCurrentText("全部");
  w->apply_filter();
  EXPECT_EQ(w->shown_ids(), by_gd);

  // Several lines selected: the detail shows the first one in table order.
  select_ids(*w, {by_gd[3], by_gd[1]});
  EXPECT_EQ(w->detail->toPlainText().toStdString(), w->_row_of(by_gd[1])->report);
  w->select_visible();
  EXPECT_EQ(w->tree->selectedItems().size(), 6);
}

TEST(Window, TicketButtonsUseTheChosenLinesAndSaveTheDay) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  const auto rows = table_rows();

  // Nothing selected: every shown line.
  w->tree->clearSelection();
  w->pick_n_box->setCurrentText("4");
  w->make_ticket(TicketKind::score_hot);
  const std::string all_lines = build_ticket_text(rows, TicketKind::score_hot, 4) + ticket_footer();
  EXPECT_EQ(w->tickets()["score_hot"], all_lines);
  EXPECT_EQ(w->ticket_kind_box->currentText().toStdString(), "比分串");
  EXPECT_EQ(w->ticket->toPlainText().toStdString(), all_lines);
  EXPECT_EQ((must_read_json(world.archive()))["tickets"]["score_hot"], all_lines);

  // Two lines selected: only those, in table order.
  select_ids(*w, {"r3", "r0"});
  w->make_ticket(TicketKind::score_hot);
  EXPECT_EQ(w->tickets()["score_hot"],
            build_ticket_text({rows[0], rows[3]}, TicketKind::score_hot, 4) + ticket_footer());

  // The 胜平负串 button narrows to strong rows, and switches the viewer.
  w->tree->clearSelection();
  w->make_ticket(TicketKind::had);
  EXPECT_EQ(w->ticket_kind_box->currentText().toStdString(), "胜平负串");
  EXPECT_EQ(
      w->tickets()["had"],
      build_ticket_text(rows_for_ticket(TicketKind::had, rows, filter_args("全部", "0.35", "2")), TicketKind::had, 4) +
          ticket_footer());

  // Copy: the shown text with its footer unchanged; the placeholder gets the notice.
  w->copy_ticket();
  EXPECT_EQ(clipboard(), w->tickets()["had"].get<std::string>());
  EXPECT_EQ(w->status_text(), "已复制出号结果（含风险与责任）");
  w->ticket_kind_box->setCurrentText("赛果对照");
  emit w->ticket_kind_box->activated(5);
  EXPECT_EQ(w->ticket->toPlainText().toStdString(), "尚无该方案。请先分析，或点对应出号按钮。");
  w->copy_ticket();
  EXPECT_EQ(clipboard(), std::string("尚无该方案。请先分析，或点对应出号按钮。\n\n") + RISK_BRIEF);

  select_ids(*w, {"r2"});
  w->copy_one();
  std::string report = shown_report(rows[2]);
  while (!report.empty() && (report.back() == '\n' || report.back() == ' ')) report.pop_back();
  EXPECT_EQ(clipboard(), report + "\n\n" + RISK_BRIEF);
  EXPECT_EQ(w->status_text(), "已复制本场明细（含风险与责任）");

  // Export: the dialog's choice is the only stand-in; the file is the real report file.
  std::string asked_dir, asked_name;
  const fs::path chosen = world.root.path() / "mine";
  w->choose_save_file = [&](const std::string& dir, const std::string& name) {
    asked_dir = dir;
    asked_name = name;
    return chosen.string();
  };
  w->export_all();
  EXPECT_EQ(asked_dir, world.reports().string());
  EXPECT_EQ(asked_name, "lambda_" + *day_compact(today_iso()) + ".txt");
  const fs::path written = chosen.string() + ".txt";
  ASSERT_TRUE(fs::exists(written));
  EXPECT_NE(must_read_text(written).find("共 6 场\n" + std::string(RISK_BRIEF)), std::string::npos);
  EXPECT_TRUE(world.boxes.saw("已保存", written.string()));
  const size_t boxes = world.boxes.seen.size();
  w->choose_save_file = [](const std::string&, const std::string&) { return std::string(); };
  w->export_all();
  EXPECT_EQ(world.boxes.seen.size(), boxes);
}

TEST(Window, ArchivesOpenByRealDaysOnlyAndGetTheirTicketsWritten) {
  GuiWorld world;
  auto rows = table_rows();
  save_today(rows, false);  // rows but no tickets
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  ojson stored = must_read_json(world.archive());
  for (const char* k : {"had", "score_hot", "draw", "ttg", "deep_hc"}) EXPECT_TRUE(stored["tickets"].contains(k)) << k;

  // An earlier day opens; a day that is not a date builds no path and changes nothing.
  ArchivePayload old;
  old.rows = {rows[0], rows[1]};
  save_archive(old, "2026-11-30");
  w->archive_combo->setEditText("2026-11-30");
  w->open_archive();
  EXPECT_EQ(w->status_text(), "已打开存档 2026-11-30，共 2 场");
  EXPECT_EQ(w->archive_day(), "2026-11-30");
  EXPECT_EQ(w->tree->topLevelItemCount(), 2);

  for (const char* bad : {"2026-13-45", "../../etc/passwd", "2026-11-29"}) {
    w->archive_combo->setEditText(QString::fromUtf8(bad));
    w->open_archive();
    EXPECT_TRUE(world.boxes.saw("提示", std::string("没有 ") + bad + " 的存档")) << bad;
    EXPECT_EQ(w->status_text(), "已打开存档 2026-11-30，共 2 场");
    EXPECT_EQ(w->rows().size(), 2u);
  }
  // The archive choices: newest first.
  ASSERT_EQ(w->archive_combo->count(), 2);
  EXPECT_EQ(w->archive_combo->itemText(0).toStdString(), today_iso());
}

TEST(Window, LayoutIsRestoredWithinItsBoundsAndWrittenOnClose) {
  struct Case {
    const char* stored;  // nullptr: no file
    int width;
    double h_ratio;
    double v_ratio;
  } cases[] = {
      {nullptr, 1440, 0.72, 0.58},
      {R"({"geometry": "1200x800+10+20", "h_ratio": 0.95, "v_ratio": 0.9})", 1200, 0.85, 0.72},
      {R"({"geometry": "1300x860", "h_ratio": 0.30, "v_ratio": 0.2})", 1300, 0.55, 0.42},
      {R"({"geometry": "huge", "h_ratio": 0, "v_ratio": null})", 1440, 0.72, 0.58},
      // Off every screen: the first-start size (a 999999 x 999999 window once hung the start).
      {R"({"geometry": "999999x999999", "h_ratio": 0.6, "v_ratio": 0.5})", 1440, 0.6, 0.5},
      {R"({"geometry": "1200x800+3000+20"})", 1440, 0.72, 0.58},
      {"{not json", 1440, 0.72, 0.58},
  };
  for (const auto& c : cases) {
    GuiWorld world;
    save_today(table_rows());
    if (c.stored) write_text_atomic(world.reports() / "lambda_ui.json", c.stored);
    auto w = world.open();
    ASSERT_TRUE(GuiWorld::settled(*w));
    EXPECT_EQ(w->width(), c.width) << (c.stored ? c.stored : "none");
    EXPECT_EQ(w->_mid->sizes().front(), static_cast<int>(std::max(w->_mid->width(), 400) * c.h_ratio))
        << (c.stored ? c.stored : "none");
    EXPECT_EQ(w->_split->sizes().front(), static_cast<int>(std::max(w->_split->height(), 300) * c.v_ratio))
        << (c.stored ? c.stored : "none");

    w->close();
    ojson saved = must_read_json(world.reports() / "lambda_ui.json");
    std::vector<std::string> keys;
    for (auto& [k, v] : saved.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"geometry", "h_ratio", "v_ratio", "h_sash", "v_sash"}));
    EXPECT_EQ(saved["h_sash"], w->_mid->sizes().front());
    EXPECT_EQ(saved["geometry"].get<std::string>().substr(0, std::to_string(c.width).size() + 1),
              std::to_string(c.width) + "x");
  }
}

TEST(Window, HelpAndAboutOpenNewReadOnlyDialogs) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  w->show_help();
  w->show_help();
  w->show_about();
  auto dialogs = w->findChildren<QDialog*>();
  ASSERT_EQ(dialogs.size(), 3);
  int help = 0;
  for (QDialog* d : dialogs) {
    auto* text = d->findChild<QPlainTextEdit*>("dialog_text");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_FALSE(d->isModal());
    if (d->windowTitle() == "Corvane — 使用说明") {
      ++help;
      EXPECT_EQ(d->size(), QSize(840, 820));
      EXPECT_EQ(text->toPlainText().toStdString(), help_text());
      EXPECT_TRUE(text->toPlainText().startsWith("风险与责任声明"));
    } else {
      EXPECT_EQ(d->windowTitle().toStdString(), "Corvane — 作者与版权");
      EXPECT_EQ(d->size(), QSize(640, 520));
      EXPECT_EQ(text->toPlainText().toStdString(), about_text());
      d->resize(300, 200);
      EXPECT_GE(d->width(), 560);
      EXPECT_GE(d->height(), 420);
    }
  }
  EXPECT_EQ(help, 2);
}

namespace {

// Starts the real program in the background.
pid_t spawn(const std::string& exe, const std::vector<std::pair<std::string, std::string>>& env) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        unsetenv(k.c_str());
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Exit status within `ms`, or -1 (the process is then killed).
int wait_exit(pid_t pid, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace

TEST(WindowProgram, ClosingDuringARunEndsCleanlyWithinASecond) {
  GuiWorld world;
  world.server.push_fault(FakeFault::slow(std::chrono::milliseconds(20000)), FakeLotteryServer::ONSALE_PATH);
  pid_t pid = spawn(bin_path("corvane"), {{"CORVANE_ROOT", world.root.path().string()},
                                          {"CORVANE_RESOURCES", (world.root.path() / "resources").string()},
                                          {"CORVANE_API_HOST", world.server.base_url()},
                                          {"CORVANE_SITE_HOST", world.server.base_url()},
                                          {"QT_QPA_PLATFORM", "offscreen"}});
  ASSERT_GT(pid, 0);
  // The run is under way once the on-sale request has reached the server.
  ASSERT_TRUE(wait_until([&] { return world.server.request_count(FakeLotteryServer::ONSALE_PATH) > 0; }, 30000));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(pid, 1000), 0);
  std::optional<ojson> layout = read_json_file(world.reports() / "lambda_ui.json");
  ASSERT_TRUE(layout);
  EXPECT_EQ((*layout)["geometry"].get<std::string>().substr(0, 9), "1440x900+");
  EXPECT_FALSE(fs::exists(world.archive()));
  for (const auto& e : fs::directory_iterator(world.reports()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(WindowProgram, WithoutADisplayPointsToTheCommandLine) {
  ProcessResult r =
      run_process(bin_path("corvane"), {}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--cli"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("无法打开窗口"), std::string::npos) << r.err;
}
