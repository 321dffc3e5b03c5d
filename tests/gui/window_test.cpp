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
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QTableView>

#include "app/app_info.h"
#include "app/gui/score_heatmap.h"
#include "app/window_layout.h"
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
  // Tests name these rows by index. For example, row 5 is the only 米兰 match and row 4 the only one
  // without λ, so reordering them breaks the expected lists below.
  return {analysed("周六002", "阿森纳", "切尔西", 2.1, 0.7, -1.0),
          analysed("周五001", "埃弗顿", "富勒姆", 1.2, 1.15, 0.0),
          analysed("周日001", "狼队", "利物浦", 0.6, 2.0, 1.0),
          analysed("周六001", "曼城", "卢顿", 3.2, 1.4, -2.0),
          without_summary("周天003"),
          analysed("第9场", "国际米兰", "AC米兰", 1.0, 0.9, -0.5)};
}

// Stores rows as a finished day would, with the five ticket texts built for 3 picks. with_tickets
// false leaves the tickets out, to show that opening fills them in. value() throws on an unknown
// kind.
void save_today(const std::vector<MatchRow>& rows, bool with_tickets = true) {
  ArchivePayload p;
  p.rows = rows;
  if (with_tickets)
    for (const char* k : {"had", "score_hot", "draw", "ttg", "deep_hc"})
      p.tickets[k] = build_ticket_text(rows, parse_ticket_kind(k).value(), 3);
  p.tool = TOOL_NAME;
  p.author = AUTHOR;
  save_archive(p, today_iso());
}

std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

// The text of a shown line's cell, by column key.
std::string cell(const LambdaApp& w, int day_index, const char* key) {
  // Looks through the shown proxy lines for the one whose ROW_INDEX_ROLE is the day index. It
  // works after sorting and filtering, and gives "<not shown>" for a hidden row.
  const int c = *match_column_index(key);
  for (int r = 0; r < w.table_proxy()->rowCount(); ++r) {
    const QModelIndex i = w.table_proxy()->index(r, c);
    if (i.data(MatchTableModel::ROW_INDEX_ROLE).toInt() == day_index) return i.data().toString().toStdString();
  }
  return "<not shown>";
}

// Every file under the program folder with its bytes, to compare before and after.
std::map<std::string, std::string> stored_files(const GuiWorld& world) {
  // The layout file and logs are left out, so the comparison covers only the other stored files.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(world.root.path()))
    if (e.is_regular_file() && e.path().filename() != "lambda_ui.json" && e.path().extension() != ".log")
      out[fs::relative(e.path(), world.root.path()).string()] = read_text_file(e.path()).value_or("");
  return out;
}

// Finds an action by object name; null if there is none.
QAction* action(LambdaApp& w, const char* name) { return w.findChild<QAction*>(QString::fromUtf8(name)); }

}  // namespace

TEST(Window, StartsWithTodaysArchiveWithoutAskingTheServer) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  EXPECT_EQ(w->status_text(), "已加载今日存档 " + today_iso() + "（6 场）。赛果出后点「对照赛果」。");
  // No request reached the fake server, so the rows came from the archive.
  EXPECT_EQ(world.server.request_count(), 0u);
  EXPECT_EQ(w->shown_rows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // The first line is current and its report shown.
  EXPECT_EQ(w->detail->toPlainText().toStdString(), shown_report(w->rows()[0]));
  EXPECT_EQ(w->archive_combo->currentText().toStdString(), today_iso());
  // The title names the open day.
  EXPECT_EQ(w->windowTitle().toStdString(), "Corvane  —  " + today_iso() + "  —  " + AUTHOR);
  EXPECT_FALSE(w->windowIcon().isNull());
  // First start on the 1920 x 1080 test screen: the preferred size, centred.
  EXPECT_EQ(w->geometry().size(), QSize(1440, 900));
  EXPECT_EQ(w->x(), (1920 - 1440) / 2);
  EXPECT_EQ(w->y(), (1080 - 900) / 2);
  EXPECT_LE(w->minimumWidth(), 1024);
  EXPECT_LE(w->minimumHeight(), 700);
}

TEST(Window, AtTenTwentyFourByHundredSixtyEightEveryControlIsOnScreen) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  // Includes 1024 x 740, shorter than 768.
  for (QSize size : {QSize(1024, 768), QSize(1024, 740), QSize(1200, 760), QSize(1366, 768)}) {
    w->resize(size);
    QTest::qWait(50);
    ASSERT_EQ(w->size(), size);
    for (QWidget* c : w->findChildren<QWidget*>()) {
      // Hidden widgets and those in other windows, such as open dialogs, are skipped.
      if (!c->isVisible() || c->window() != w.get()) continue;
      // Only buttons, combo boxes and line edits are checked.
      if (!qobject_cast<QAbstractButton*>(c) && !qobject_cast<QComboBox*>(c) && !qobject_cast<QLineEdit*>(c)) continue;
      // Skips widgets whose grandparent is a scroll area; that area moves them, so they can lie
      // outside the window.
      if (c->parentWidget() && qobject_cast<QAbstractScrollArea*>(c->parentWidget()->parentWidget())) continue;
      // The control's rectangle in window coordinates, so it compares directly with the window's
      // rect.
      const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
      EXPECT_TRUE(w->rect().contains(r)) << size.width() << "x" << size.height() << " " << c->metaObject()->className()
                                         << " "
                                         << (qobject_cast<QAbstractButton*>(c)
                                                 ? qobject_cast<QAbstractButton*>(c)->text().toStdString()
                                                 : "")
                                         << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      // Nothing squeezed below what it needs to show its text.
      if (auto* b = qobject_cast<QPushButton*>(c)) {
        EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
      }
    }
    // The detail and the heat map share the right pane.
    EXPECT_GE(w->detail->height(), 80);
    EXPECT_GE(w->heatmap->height(), 120);
  }
  // A long status line ends in "…" and keeps its whole text.
  w->resize(1024, 768);
  // 300 characters of search text make the status line longer than its label. The label elides it,
  // while status_text keeps the whole line.
  const std::string needle(300, 'x');
  w->search_edit->setText(QString::fromStdString(needle));
  QTest::qWait(20);
  auto* line = w->findChild<QLabel*>("status_line");
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->text().endsWith(QStringLiteral("…"))) << line->text().toStdString();
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
  EXPECT_TRUE(w->status_text().ends_with("，搜索「" + needle + "」")) << w->status_text();
}

TEST(Window, StartsTheRunWithoutArchiveAndShowsEveryProgressLine) {
  GuiWorld world;
  auto w = world.open();
  // Both spies are attached before the run goes on, so they record every status line and progress
  // value from here.
  QSignalSpy statuses(w.get(), &LambdaApp::statusChanged);
  QSignalSpy steps(w->progress, &QProgressBar::valueChanged);
  // With no archive for today, opening the window starts the run by itself.
  ASSERT_TRUE(wait_until([&] { return w->busy(); }));
  EXPECT_TRUE(w->progress->isVisible());
  EXPECT_TRUE(w->stop_button->isEnabled());
  // Presses while the run goes start nothing more; they say why.
  w->start();
  // Waits until the run is idle. The extra press has by then shown its refusal box, and the stop
  // button is off again.
  ASSERT_TRUE(GuiWorld::settled(*w));
  EXPECT_TRUE(world.boxes.saw("提示", "正在处理，请稍候"));
  EXPECT_FALSE(w->stop_button->isEnabled());

  std::vector<std::string> seen;
  for (const auto& args : statuses) seen.push_back(args.at(0).toString().toStdString());
  // Position of the first matching line, or n if the line never came.
  auto at = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) - seen.begin(); };
  const auto n = static_cast<long>(seen.size());
  ASSERT_LT(at("今日无存档，开始自动分析并生成全部出号…"), n);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "分析中，61 场左右可能要几分钟…"), 1);
  EXPECT_LT(at("正在拉取竞彩在售对阵…"), at("共 15 场，正在连接图库…"));
  long last = -1;
  // Every step from [1/15] to [15/15] appears, each later than the one before.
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
  // The new columns: kick-off, the odds, the λ source and the sample behind it.
  ASSERT_EQ(w->shown_rows().size(), 15u);
  for (int i = 0; i < 15; ++i) {
    const MatchRow& row = w->rows()[static_cast<size_t>(i)];
    EXPECT_EQ(cell(*w, i, "source"), row.lambda_source ? row.lambda_source->label() : "-") << row.match_num;
    // substr(5) drops "YYYY-", so a date such as 2026-12-19 shows as "12-19" before the time.
    EXPECT_EQ(cell(*w, i, "kickoff"), row.date.substr(5) + " " + row.time) << row.match_num;
    if (row.home_lambda) {
      EXPECT_EQ(cell(*w, i, "home_lambda"), format_fixed(*row.home_lambda, 2));
    }
    if (had_on_sale(row)) {
      EXPECT_NE(cell(*w, i, "odds_win"), "-") << row.match_num;
    }
    if (row.home_history && row.away_history) {
      EXPECT_EQ(cell(*w, i, "history"), std::to_string(*row.home_history) + "/" + std::to_string(*row.away_history));
    }
  }
  // Six bytes, because the two characters of 图库 take three bytes each in UTF-8.
  EXPECT_EQ(cell(*w, 0, "source").substr(0, 6), "图库");

  ojson a = must_read_json(world.archive());
  EXPECT_EQ(a["rows"].size(), 15u);
  for (const char* k : {"had", "score_hot", "draw", "ttg", "deep_hc"}) {
    ASSERT_TRUE(a["tickets"].contains(k)) << k;
    // Each of the five stored tickets ends with the footer.
    EXPECT_TRUE(a["tickets"][k].get<std::string>().ends_with(ticket_footer())) << k;
  }
  EXPECT_TRUE(w->btn->isEnabled());
  EXPECT_EQ(w->ticket->toPlainText().toStdString(), a["tickets"]["score_hot"].get<std::string>());
  std::vector<int> values;
  for (const auto& args : steps) values.push_back(args.at(0).toInt());
  // Progress passed through the values 8 and 15.
  EXPECT_NE(std::find(values.begin(), values.end(), 8), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), 15), values.end());
  EXPECT_FALSE(w->progress->isVisible());
}

TEST(Window, FailedRunSaysSoAndActionsAskForData) {
  // The fake server has nothing on sale, so the run fails.
  GuiWorld world(false);  // nothing on sale
  auto w = world.open();
  ASSERT_TRUE(wait_until([&] { return w->status_text() == "失败"; }));
  EXPECT_TRUE(world.boxes.saw("错误", "没有拉到在售场次（可能已停售或网络失败）"));
  EXPECT_FALSE(fs::exists(world.archive()));
  EXPECT_TRUE(w->btn->isEnabled());

  // Each action finds no data and says so in a box instead of acting. The ticket viewer is cleared
  // first so copy_ticket has nothing to copy.
  w->export_all();
  w->copy_one();
  w->compare_results();
  w->ticket->clear();
  w->copy_ticket();
  w->make_ticket(TicketKind::draw);
  for (const auto& [title, text] : std::vector<std::pair<std::string, std::string>>{{"提示", "请先分析"},
                                                                                    {"提示", "请先点一场"},
                                                                                    {"提示", "请先分析或打开存档"},
                                                                                    {"提示", "请先点一种出号方案"}})
    EXPECT_TRUE(world.boxes.saw(title, text)) << text;
  // None of these calls wrote an archive.
  EXPECT_FALSE(fs::exists(world.archive()));
}

TEST(Window, FiltersSearchAndLeagueShowTheRightLinesAndBadNumbersAreRefused) {
  GuiWorld world;
  auto rows = table_rows();
  // A second league, so the league box lists two leagues plus the entry for all.
  rows[2].league = "德甲";
  save_today(rows);
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));

  struct Case {
    const char* mode;
    const char* band;
    const char* threshold;
  } cases[] = {{"全部", "0.35", "2"}, {"深让", "0.35", "2"}, {"深让", "0.35", "1"},
               {"近乎", "0.5", "2"},  {"大球", "0.35", "2"}, {"小球", "0.35", "2"},
               {"主强", "0.35", "2"}, {"客强", "0.35", "2"}, {"盘深于形态", "0.35", "2"}};
  for (const auto& c : cases) {
    w->filter_box->setCurrentText(QString::fromUtf8(c.mode));
    w->gd_band_edit->setText(QString::fromUtf8(c.band));
    w->hc_abs_edit->setText(QString::fromUtf8(c.threshold));
    // Enter in a number field applies the filter.
    QTest::keyClick(w->hc_abs_edit, Qt::Key_Return);
    // The expected lines come from match_filter on the stored rows with the same mode, band and
    // threshold.
    std::vector<int> expected;
    for (size_t i = 0; i < rows.size(); ++i)
      if (match_filter(rows[i], parse_filter_mode(c.mode).value(), std::stod(c.band), std::stod(c.threshold)))
        expected.push_back(int(i));
    EXPECT_EQ(w->shown_rows(), expected) << c.mode;
    EXPECT_EQ(w->status_text(), "筛选「" + std::string(c.mode) + "」：" + std::to_string(expected.size()) +
                                    "/6 场（近乎≤" + c.band + "，深让≥" + c.threshold + "）");
  }

  // A number that is none is refused where it was typed: the lines stay as they were.
  const auto before = w->shown_rows();
  const TableFilter applied = w->table_proxy()->table_filter();
  // Not a number, negative, above 5, and empty. Each is refused, the proxy keeps its filter, and
  // the field is marked through its style sheet.
  for (const char* bad : {"abc", "-1", "99", ""}) {
    w->gd_band_edit->setText(QString::fromUtf8(bad));
    EXPECT_FALSE(w->apply_filter()) << bad;
    EXPECT_EQ(w->shown_rows(), before) << bad;
    EXPECT_EQ(w->table_proxy()->table_filter(), applied) << bad;
    EXPECT_EQ(w->status_text(), "近乎带宽须是 0 到 5 之间的数（如 0.35），筛选未改动") << bad;
    EXPECT_FALSE(w->gd_band_edit->styleSheet().isEmpty()) << bad;
  }
  // A good band with a bad threshold: still refused, and the mark leaves the band field.
  w->gd_band_edit->setText("0.35");
  w->hc_abs_edit->setText("x");
  EXPECT_FALSE(w->apply_filter());
  EXPECT_TRUE(w->gd_band_edit->styleSheet().isEmpty());
  w->hc_abs_edit->setText("2");

  // Search by team or league (any case), and the league choice.
  w->filter_box->setCurrentText("全部");
  w->search_edit->setText("米兰");  // typing filters at once
  EXPECT_EQ(w->shown_rows(), (std::vector<int>{5}));
  w->search_edit->setText("德甲");
  EXPECT_EQ(w->shown_rows(), (std::vector<int>{2}));
  w->search_edit->clear();
  ASSERT_EQ(w->league_box->count(), 3);  // 全部联赛, 德甲, 英超
  EXPECT_EQ(w->league_box->itemText(1).toStdString(), "德甲");
  w->league_box->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, so the test emits it as a user's pick would.
  emit w->league_box->activated(2);
  // Row 2 is 德甲 and row 4 names no league, so four lines remain under 英超.
  EXPECT_EQ(w->shown_rows(), (std::vector<int>{0, 1, 3, 5}));  // row 4 names no league
  EXPECT_EQ(w->status_text(), "筛选「全部」：4/6 场（近乎≤0.35，深让≥2），联赛「英超」");
  w->league_box->setCurrentIndex(0);
  emit w->league_box->activated(0);
  EXPECT_EQ(w->shown_rows().size(), 6u);

  // The "-" cells and the mark of a line without an official 编号.
  EXPECT_EQ(cell(*w, 4, "gd"), "-");
  EXPECT_EQ(cell(*w, 4, "source"), "-");
  EXPECT_EQ(cell(*w, 4, "note"), "图库样本不足，λ 不可用");
  // Asked of the model, not the proxy, so row 5 is the stored row itself.
  const QModelIndex no_code = w->table_model()->index(5, 0);
  EXPECT_TRUE(no_code.data(Qt::BackgroundRole).isValid());
  EXPECT_NE(no_code.data(Qt::ToolTipRole).toString().toStdString().find("没有官方编号"), std::string::npos);
  EXPECT_FALSE(w->table_model()->index(0, 0).data(Qt::BackgroundRole).isValid());
}

TEST(Window, TheDetailFollowsTheCurrentShownLineAndIsEmptyWithoutOne) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  // Selecting a line makes it current; the detail shows its report and the heat map gets a grid.
  w->select_rows({3});
  EXPECT_EQ(w->detail->toPlainText().toStdString(), shown_report(w->rows()[3]));
  EXPECT_TRUE(w->heatmap->has_grid());
  // 大球 keeps 周六001 (row 3): the detail stays on it.
  w->filter_box->setCurrentText("大球");
  w->apply_filter();
  ASSERT_FALSE(w->shown_rows().empty());
  ASSERT_NE(w->current_row(), nullptr);
  EXPECT_EQ(w->detail->toPlainText().toStdString(), shown_report(*w->current_row()));
  // A search that leaves no line: nothing shown, no hidden match in the detail.
  w->search_edit->setText("没有这支球队");
  EXPECT_TRUE(w->shown_rows().empty());
  EXPECT_EQ(w->current_row(), nullptr);
  EXPECT_TRUE(w->detail->toPlainText().isEmpty());
  EXPECT_FALSE(w->heatmap->has_grid());
}

TEST(Window, HeadingSortsUseNumbersNotTheShownText) {
  GuiWorld world;
  auto rows = table_rows();
  // 1.2 and 1.21 once sorted by their text; and one row with no 编号 at all.
  rows[0].away_lambda = 1.21;
  rows[1].away_lambda = 1.2;
  rows[2].away_lambda = 10.5;
  save_today(rows);
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));

  // The first sort on a column is ascending; sorting the same column again flips it.
  w->sort_by("code");
  EXPECT_EQ(w->shown_rows(), (std::vector<int>{1, 3, 0, 2, 4, 5}));
  EXPECT_EQ(w->status_text(), "已按「编号」从小到大排序");
  EXPECT_EQ(w->table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
  w->sort_by("code");
  // Here the descending order is exactly the reverse of the ascending one.
  EXPECT_EQ(w->shown_rows(), (std::vector<int>{5, 4, 2, 0, 3, 1}));
  EXPECT_EQ(w->status_text(), "已按「编号」从大到小排序");

  w->sort_by("away_lambda");
  std::vector<double> seen;
  // Only rows with a value are checked for order; row 4 has none.
  for (int i : w->shown_rows())
    if (w->rows()[static_cast<size_t>(i)].away_lambda) seen.push_back(*w->rows()[static_cast<size_t>(i)].away_lambda);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(w->shown_rows().back(), 4);  // no λ: after every number ascending
  EXPECT_EQ(cell(*w, 1, "away_lambda"), "1.20");
  EXPECT_EQ(cell(*w, 0, "away_lambda"), "1.21");
  w->sort_by("away_lambda");
  EXPECT_EQ(w->shown_rows().front(), 4);  // ... and before them descending
  EXPECT_EQ(w->shown_rows()[1], 2);       // 10.5 above 1.21

  // Lines hidden by a filter come back in sorted order.
  const auto sorted = w->shown_rows();
  w->filter_box->setCurrentText("主强");
  w->apply_filter();
  EXPECT_LT(w->shown_rows().size(), 6u);
  w->filter_box->setCurrentText("全部");
  w->apply_filter();
  EXPECT_EQ(w->shown_rows(), sorted);
  // Selects every shown line, here all six.
  w->select_visible();
  EXPECT_EQ(w->selected_rows().size(), 6u);
}

TEST(Window, CtrlCCopiesTheSelectedLinesAsTabSeparatedTextWithAHeading) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  // Selected out of order; the copy follows table order 0, 2, 3.
  w->select_rows({2, 0, 3});
  w->table->setFocus();
  QTest::keyClick(w->table, Qt::Key_C, Qt::ControlModifier);
  const std::string text = clipboard();
  EXPECT_EQ(text, w->table_model()->rows_tsv({0, 2, 3}));  // in table order
  // Four newlines: the heading plus three lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_TRUE(
      text.starts_with("编号\t开赛\t联赛\t对阵\t胜\t平\t负\tλ主\tλ客\t净胜\t总量\t来源\t主/客样本\t让球\t对照\n"));
  EXPECT_NE(text.find("\n周六002\t12-19 23:00\t英超\t阿森纳 vs 切尔西\t"), std::string::npos) << text;
  EXPECT_EQ(w->status_text(), "已复制 3 行（制表符分隔，含表头）");
}

TEST(Window, TicketButtonsUseTheChosenLinesAndAnEmptyChoiceChangesNothing) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  const auto rows = table_rows();

  // Nothing selected: every shown line.
  w->table->clearSelection();
  w->pick_n_box->setCurrentText("4");
  w->make_ticket(TicketKind::score_hot);
  // The stored text is the built ticket plus the footer. Making it also switches the viewer to
  // that kind and writes the archive.
  const std::string all_lines = build_ticket_text(rows, TicketKind::score_hot, 4) + ticket_footer();
  EXPECT_EQ(w->tickets()["score_hot"], all_lines);
  EXPECT_EQ(w->ticket_kind_box->currentText().toStdString(), "比分串");
  EXPECT_EQ(w->ticket->toPlainText().toStdString(), all_lines);
  EXPECT_EQ(must_read_json(world.archive())["tickets"]["score_hot"], all_lines);

  // Two lines selected: only those, in table order.
  w->select_rows({3, 0});
  w->make_ticket(TicketKind::score_hot);
  EXPECT_EQ(w->tickets()["score_hot"],
            build_ticket_text({rows[0], rows[3]}, TicketKind::score_hot, 4) + ticket_footer());

  // A filter that leaves no line: the button changes nothing stored.
  const auto files = stored_files(world);
  const ojson tickets = w->tickets();
  w->search_edit->setText("没有这支球队");
  w->make_ticket(TicketKind::score_hot);
  EXPECT_TRUE(world.boxes.saw("提示", "当前选中或显示的场次里没有可用于「比分串」的场次，出号未改动"));
  EXPECT_EQ(w->tickets(), tickets);
  EXPECT_EQ(stored_files(world), files);
  w->search_edit->clear();

  // The 胜平负串 button narrows to strong rows, and switches the viewer.
  w->table->clearSelection();
  w->make_ticket(TicketKind::had);
  EXPECT_EQ(w->ticket_kind_box->currentText().toStdString(), "胜平负串");
  // The had ticket takes only the rows rows_for_ticket keeps under the current filter values.
  EXPECT_EQ(
      w->tickets()["had"],
      build_ticket_text(rows_for_ticket(TicketKind::had, rows, filter_args("全部", "0.35", "2")), TicketKind::had, 4) +
          ticket_footer());

  w->copy_ticket();
  EXPECT_EQ(clipboard(), w->tickets()["had"].get<std::string>());
  EXPECT_EQ(w->status_text(), "已复制出号结果（含风险与责任）");
  // A kind with no ticket shows a placeholder. Copying it still appends a blank line and the risk
  // brief.
  w->ticket_kind_box->setCurrentText("赛果对照");
  emit w->ticket_kind_box->activated(5);
  EXPECT_EQ(w->ticket->toPlainText().toStdString(), "尚无该方案。请先分析，或点对应出号按钮。");
  w->copy_ticket();
  EXPECT_EQ(clipboard(), std::string("尚无该方案。请先分析，或点对应出号按钮。\n\n") + RISK_BRIEF);

  w->select_rows({2});
  w->copy_one();
  std::string report = shown_report(rows[2]);
  while (!report.empty() && (report.back() == '\n' || report.back() == ' ')) report.pop_back();
  EXPECT_EQ(clipboard(), report + "\n\n" + RISK_BRIEF);
  EXPECT_EQ(w->status_text(), "已复制本场明细（含风险与责任）");
}

TEST(Window, ExportsGetANameOfTheirOwnAndNeverReplaceAnArchiveFile) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  std::string asked_dir, asked_name;
  fs::path chosen = world.root.path() / "mine";
  // Stands in for the save dialog, recording the folder and suggested name and answering with the
  // chosen path.
  w->choose_save_file = [&](const std::string& dir, const std::string& name) {
    asked_dir = dir;
    asked_name = name;
    return chosen.string();
  };
  w->export_all();
  EXPECT_EQ(asked_dir, world.reports().string());
  const std::string prefix = "lambda_" + *day_compact(today_iso()) + "_";
  // The suggested name is the prefix plus eight characters: four digits of time and ".txt".
  ASSERT_EQ(asked_name.size(), prefix.size() + 8) << asked_name;  // HHMM.txt
  EXPECT_TRUE(asked_name.starts_with(prefix)) << asked_name;
  EXPECT_TRUE(asked_name.ends_with(".txt")) << asked_name;
  // The chosen path had no extension, so ".txt" is added.
  const fs::path written = chosen.string() + ".txt";
  ASSERT_TRUE(fs::exists(written));
  EXPECT_NE(must_read_text(written).find("共 6 场\n" + std::string(RISK_BRIEF)), std::string::npos);
  EXPECT_TRUE(world.boxes.saw("已保存", written.string()));

  // Choosing the day's archive or its twin (by hand) is refused; both stay as they were.
  const auto files = stored_files(world);
  // Both the day's JSON archive and its .txt twin are refused, with a box titled 不能导出, and both
  // files stay as they were.
  for (const std::string ext : {".txt", ".json"}) {
    chosen = world.reports() / ("lambda_" + *day_compact(today_iso()) + ext);
    w->export_all();
    EXPECT_EQ(stored_files(world), files) << ext;
  }
  bool refused = false;
  for (const auto& b : world.boxes.seen) refused |= b.title == "不能导出";
  EXPECT_TRUE(refused);

  const size_t boxes = world.boxes.seen.size();
  // An empty path means the dialog was cancelled: nothing written and no box.
  w->choose_save_file = [](const std::string&, const std::string&) { return std::string(); };
  w->export_all();
  EXPECT_EQ(world.boxes.seen.size(), boxes);
}

TEST(Window, ArchivesOpenByRealDaysOnlyAndADamagedOneIsSaidAndKept) {
  GuiWorld world;
  auto rows = table_rows();
  save_today(rows, false);  // rows but no tickets
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  ojson stored = must_read_json(world.archive());
  // The archive was saved without tickets; opening it wrote all five in.
  for (const char* k : {"had", "score_hot", "draw", "ttg", "deep_hc"}) EXPECT_TRUE(stored["tickets"].contains(k)) << k;

  ArchivePayload old;
  old.rows = {rows[0], rows[1]};
  save_archive(old, "2026-11-30");
  w->archive_combo->setEditText("2026-11-30");
  w->open_archive();
  EXPECT_EQ(w->status_text(), "已打开存档 2026-11-30，共 2 场");
  EXPECT_EQ(w->archive_day(), "2026-11-30");
  EXPECT_NE(w->windowTitle().toStdString().find("2026-11-30"), std::string::npos);
  EXPECT_EQ(w->shown_rows().size(), 2u);

  // An impossible date, a path and a real date without an archive. Each gets a box, and the day
  // that was open stays open.
  for (const char* bad : {"2026-13-45", "../../etc/passwd", "2026-11-29"}) {
    w->archive_combo->setEditText(QString::fromUtf8(bad));
    w->open_archive();
    EXPECT_TRUE(world.boxes.saw("提示", std::string("没有 ") + bad + " 的存档")) << bad;
    EXPECT_EQ(w->status_text(), "已打开存档 2026-11-30，共 2 场");
    EXPECT_EQ(w->rows().size(), 2u);
  }
  // The combo lists only days with archives: today first, then 2026-11-30.
  ASSERT_EQ(w->archive_combo->count(), 2);
  EXPECT_EQ(w->archive_combo->itemText(0).toStdString(), today_iso());

  // A damaged day: said in the window, moved aside whole, the open day kept.
  const fs::path damaged = world.reports() / "lambda_20261128.json";
  // JSON cut off mid-array.
  write_text_atomic(damaged, "{\"rows\": [1, 2");
  w->archive_combo->setEditText("2026-11-28");
  w->open_archive();
  EXPECT_TRUE(w->status_text().starts_with("存档已损坏，已另存为 " + damaged.string() + ".bad-")) << w->status_text();
  EXPECT_FALSE(fs::exists(damaged));
  // The status ends with the path of the moved-aside copy; its bytes are unchanged.
  const fs::path kept = w->status_text().substr(std::string("存档已损坏，已另存为 ").size());
  EXPECT_EQ(read_text_file(kept), "{\"rows\": [1, 2");
  EXPECT_EQ(w->archive_day(), "2026-11-30");
}

TEST(Window, ADamagedArchiveAtStartIsSaidKeptAndTheDayAnalysedAgain) {
  GuiWorld world;
  // A damaged archive for today: opening moves it aside and, with no usable archive left, runs the
  // day again.
  fs::create_directories(world.reports());
  write_text_atomic(world.archive(), "not json");
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  EXPECT_TRUE(w->status_text().starts_with("存档已损坏，已另存为 " + world.archive().string() + ".bad-"))
      << w->status_text();
  bool kept = false;
  for (const auto& e : fs::directory_iterator(world.reports()))
    kept |= e.path().filename().string().starts_with(world.archive().filename().string() + ".bad-") &&
            read_text_file(e.path()) == "not json";
  EXPECT_TRUE(kept);
  // The fresh run stored 15 rows under today's name.
  EXPECT_EQ(must_read_json(world.archive())["rows"].size(), 15u);
}

TEST(Window, AnalysingOverTheDaysArchiveAsksFirstAndNoChangesNothing) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  const auto files = stored_files(world);
  // The answer queue says No to the overwrite question.
  world.boxes.answers = {QMessageBox::No};
  w->btn->setFocus();
  // Enter presses the focused analyse button, which asks first because today has an archive.
  QTest::keyClick(w->btn, Qt::Key_Return);  // Enter presses the focused button
  ASSERT_FALSE(world.boxes.seen.empty());
  EXPECT_EQ(world.boxes.seen.back().title, "分析今日在售");
  EXPECT_TRUE(world.boxes.seen.back().text.starts_with("今日已有存档（6 场）。")) << world.boxes.seen.back().text;
  EXPECT_FALSE(w->busy());
  EXPECT_EQ(world.server.request_count(), 0u);
  EXPECT_EQ(stored_files(world), files);
  // Yes runs it.
  world.boxes.answers = {QMessageBox::Yes};
  GuiWorld::activate(*w);
  QTest::keyClick(w.get(), Qt::Key_F5);
  ASSERT_TRUE(wait_until([&] { return !w->busy() && w->rows().size() == 15; }, 30000)) << w->status_text();
}

TEST(Window, EveryActionRefusesWhileAJobRunsAndStopLeavesTheStoredFilesWhole) {
  GuiWorld world;
  save_today(table_rows());
  // The on-sale response is slowed by 1.5 s, so the run is still busy while the actions below are
  // tried.
  world.server.push_fault(FakeFault::slow(std::chrono::milliseconds(1500)), FakeLotteryServer::ONSALE_PATH);
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  const auto files = stored_files(world);
  const ojson tickets = w->tickets();
  // Yes to the overwrite question, so start() begins the run.
  world.boxes.answers = {QMessageBox::Yes};
  w->start();
  ASSERT_TRUE(w->busy());

  const size_t boxes = world.boxes.seen.size();
  w->start();
  w->open_archive();
  w->make_ticket(TicketKind::had);
  w->export_all();
  w->update_recent_results();
  w->compare_results();
  w->start_backfill();
  // Seven calls, seven boxes, each with the busy message.
  EXPECT_EQ(world.boxes.seen.size(), boxes + 7);
  for (size_t i = boxes; i < world.boxes.seen.size(); ++i) EXPECT_EQ(world.boxes.seen[i].text, "正在处理，请稍候");
  EXPECT_EQ(w->tickets(), tickets);
  EXPECT_EQ(stored_files(world), files);

  // 停止 (Esc): idle at once, the day's rows and files as they were.
  GuiWorld::activate(*w);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_FALSE(w->busy());
  EXPECT_EQ(w->status_text(), "已停止分析，存档未改动");
  EXPECT_EQ(w->rows().size(), 6u);
  // After the workers end, status, rows and files are still as they were, so the stopped work
  // wrote nothing late.
  EXPECT_TRUE(wait_until([] { return LambdaApp::workers_alive() == 0; }, 20000));
  QTest::qWait(50);
  EXPECT_EQ(w->status_text(), "已停止分析，存档未改动");
  EXPECT_EQ(w->rows().size(), 6u);
  EXPECT_EQ(stored_files(world), files);
}

TEST(Window, MenusCarryEveryActionWithShortcutsAndMnemonics) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  std::vector<std::string> menus;
  for (QAction* a : w->menuBar()->actions()) menus.push_back(a->text().toStdString());
  EXPECT_EQ(menus, (std::vector<std::string>{"文件(&F)", "分析(&A)", "出号(&T)", "帮助(&H)"}));
  const std::pair<const char*, QKeySequence> keys[] = {{"act_analyse", QKeySequence(Qt::Key_F5)},
                                                       {"act_open", QKeySequence(Qt::CTRL | Qt::Key_O)},
                                                       {"act_export", QKeySequence(Qt::CTRL | Qt::Key_E)},
                                                       {"act_search", QKeySequence(Qt::CTRL | Qt::Key_F)},
                                                       {"act_help", QKeySequence(Qt::Key_F1)},
                                                       {"act_quit", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
  for (const auto& [name, key] : keys) {
    QAction* a = action(*w, name);
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->shortcut(), key) << name;
    // Each text carries an & mnemonic.
    EXPECT_NE(a->text().indexOf('&'), -1) << name;
  }
  for (const char* name : {"act_stop", "act_update", "act_compare", "act_chart", "act_copy_one", "act_ticket_had",
                           "act_ticket_score_hot", "act_ticket_draw", "act_ticket_ttg", "act_ticket_deep_hc",
                           "act_copy_ticket", "act_about", "act_model_recipe", "act_model_dc"})
    EXPECT_TRUE(action(*w, name)) << name;

  // Ctrl+F puts focus in the search field; F1 opens help.
  QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(w->search_edit->hasFocus());
  QTest::keyClick(w.get(), Qt::Key_F1);
  bool help = false;
  for (QDialog* d : w->findChildren<QDialog*>()) help |= d->windowTitle() == "Corvane — 使用说明";
  EXPECT_TRUE(help);
  // Ctrl+Q closes the window (and writes its layout).
  QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(fs::exists(world.reports() / "lambda_ui.json"));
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
    // The first pane gets the ratio of the splitter's width, counted as at least 400, truncated to
    // an int. With 1440 and 0.72 that would be int(1440 × 0.72).
    EXPECT_EQ(w->upper_panes->sizes().front(), static_cast<int>(std::max(w->upper_panes->width(), 400) * c.h_ratio))
        << (c.stored ? c.stored : "none");
    EXPECT_EQ(w->split_panes->sizes().front(), static_cast<int>(std::max(w->split_panes->height(), 300) * c.v_ratio))
        << (c.stored ? c.stored : "none");

    w->close();
    ojson saved = must_read_json(world.reports() / "lambda_ui.json");
    std::vector<std::string> keys;
    for (auto& [k, v] : saved.items()) keys.push_back(k);
    // Keys are compared in order, so the written file's key order is checked too.
    EXPECT_EQ(keys, (std::vector<std::string>{"geometry", "h_ratio", "v_ratio", "h_sash", "v_sash", "columns", "sort",
                                              "filter", "pick_count", "ticket_view", "lambda_model"}));
    EXPECT_EQ(saved["h_sash"], w->upper_panes->sizes().front());
    EXPECT_EQ(saved["geometry"].get<std::string>().substr(0, std::to_string(c.width).size() + 1),
              std::to_string(c.width) + "x");
  }
}

TEST(Window, ColumnWidthsSortFilterScoreCountViewAndModelAreRemembered) {
  GuiWorld world;
  save_today(table_rows());
  {
    auto w = world.open();
    ASSERT_TRUE(GuiWorld::settled(*w));
    w->table->setColumnWidth(*match_column_index("teams"), 250);
    // Two sorts on one column end descending.
    w->sort_by("gd");
    w->sort_by("gd");
    w->filter_box->setCurrentText("大球");
    w->gd_band_edit->setText("0.5");
    w->apply_filter();
    w->pick_n_box->setCurrentText("4");
    emit w->pick_n_box->activated(2);
    w->ticket_kind_box->setCurrentText("总进球串");
    emit w->ticket_kind_box->activated(3);
    w->model_box->setCurrentIndex(1);
    emit w->model_box->activated(1);
    w->close();
  }
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  // A new window on the same folder restores width, sort, filter, pick count, ticket view and
  // model.
  EXPECT_EQ(w->table->columnWidth(*match_column_index("teams")), 250);
  EXPECT_EQ(w->table->horizontalHeader()->sortIndicatorSection(), *match_column_index("gd"));
  EXPECT_EQ(w->table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(w->table_proxy()->table_filter().mode, FilterMode::high_total);
  EXPECT_EQ(w->table_proxy()->table_filter().band, 0.5);
  EXPECT_EQ(w->gd_band_edit->text().toStdString(), "0.5");
  EXPECT_EQ(w->pick_n_box->currentText().toStdString(), "4");
  EXPECT_EQ(w->ticket_kind_box->currentText().toStdString(), "总进球串");
  EXPECT_EQ(w->lambda_model(), LambdaModel::dc);
  EXPECT_TRUE(action(*w, "act_model_dc")->isChecked());
  std::vector<int> expected;
  for (int i = 0; i < 6; ++i)
    if (match_filter(w->rows()[static_cast<size_t>(i)], FilterMode::high_total, 0.5, 2)) expected.push_back(i);
  auto shown = w->shown_rows();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, expected);
}

TEST(Window, TheChosenLambdaModelMakesTheRun) {
  GuiWorld world;
  fs::create_directories(world.reports());
  // A layout file naming only the model, and no archive, so opening runs the day with it.
  write_text_atomic(world.reports() / "lambda_ui.json", R"({"lambda_model": "dc"})");
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  EXPECT_EQ(w->lambda_model(), LambdaModel::dc);
  ASSERT_EQ(w->rows().size(), 15u);
  const long fitted = std::count_if(w->rows().begin(), w->rows().end(),
                                    [](const MatchRow& r) { return r.lambda_model == LambdaModel::dc; });
  EXPECT_GT(fitted, 0);
  ojson stored = must_read_json(world.archive());
  // The stored rows marked dc match the rows in the window.
  EXPECT_EQ(std::count_if(stored["rows"].begin(), stored["rows"].end(),
                          [](const ojson& r) { return json_str(r, "lambda_model") == "dc"; }),
            fitted);
}

TEST(Window, HelpAndAboutOpenNewReadOnlyDialogs) {
  GuiWorld world;
  save_today(table_rows());
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  // Each call opens a new dialog, so two help dialogs and one about dialog are open, none modal.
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
      // Resizing below its minimum leaves the about dialog at least 560 x 420.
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
  // In the child, each pair is set, or unset when its value is empty, before the program replaces
  // the process. 127 is the exit code if exec fails. The parent gets the child's pid, or -1 if
  // fork failed.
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
  // Polls every 10 ms. A child ended by a signal reports 128 plus the signal number; on timeout
  // the child is killed and reaped.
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
  // A 20 s delay on the on-sale request keeps the run going when SIGTERM arrives.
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
  // SIGTERM must end the program with status 0 within one second.
  EXPECT_EQ(wait_exit(pid, 1000), 0);
  // It still wrote a layout with a readable geometry, wrote no archive, and left no .tmp file
  // behind.
  std::optional<ojson> layout = read_json_file(world.reports() / "lambda_ui.json");
  ASSERT_TRUE(layout);
  EXPECT_TRUE(parse_window_geometry((*layout)["geometry"].get<std::string>())) << (*layout)["geometry"];
  EXPECT_FALSE(fs::exists(world.archive()));
  for (const auto& e : fs::directory_iterator(world.reports()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(WindowProgram, WithoutADisplayPointsToTheCommandLine) {
  // The display variables are given empty values, and the platform name as well.
  ProcessResult r =
      run_process(bin_path("corvane"), {}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  // Exits with status 1 and names the --cli option on stderr.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--cli"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("无法打开窗口"), std::string::npos) << r.err;
}
