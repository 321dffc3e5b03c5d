/*
 * Carries out the one-shot command-line jobs: the day's analysis with archive and printed reports,
 * the plain-text report file, the --since day count, the results update with its progress display,
 * and the comparison of an archived day. Results go to standard output, while progress, warnings
 * and failures go to standard error. Each job catches its own exceptions and returns an exit
 * status: 0 on success, 1 on failure, and 2 for a malformed day given to run_compare.
 */
#include "app/cli_run.h"

#include <iostream>
#include <stdexcept>
#include <string_view>

#include <unistd.h>

#include "app/app_info.h"
#include "app/backfill_offer.h"
#include "app/compare_action.h"
#include "app/results_graph_import.h"
#include "app/ticket_choice.h"
#include "base/damaged_file.h"
#include "base/json_file.h"
#include "base/local_time.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/plain_files.h"
#include "history/results_updater.h"
#include "lambda/daily_run.h"
#include "lambda/tickets.h"
#include "review/archive_store.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

const std::string RULE_EQ(72, '=');
const char* const NO_MATCHES_ON_SALE = "没有拉到在售场次";
const char* const OFFLINE_HINT =
    "不联网也能用：从 https://www.football-data.co.uk/data.php 下载 E0.csv 等赛季文件，"
    "corvane-graph import-csv 导入后用 corvane-analyze 主队 客队 分析单场、corvane-backtest 回测（见 README 第一节）";
// The comparison text names the window's button; a command-line user runs the command.
const char* const WINDOW_UPDATE_HINT = "请先「更新最近赛果」写入历史库";
// run_compare swaps this text in for WINDOW_UPDATE_HINT wherever that exact wording appears in the
// comparison. If the wording there ever differs, the window's hint is printed unchanged.
const char* const CLI_UPDATE_HINT = "请先运行 corvane --update-results 写入历史库";
const std::string RULE_DASH(72, '-');

// Every kind from every row, in the order the archive stores them.
ojson build_all_tickets(const std::vector<MatchRow>& rows) {
  ojson tickets = ojson::object();
  // Every kind is built with 3 as the last argument. The same function is handed to compare_day in
  // run_compare.
  for (const auto& info : TICKET_KINDS) tickets[std::string(info.key)] = build_ticket_text(rows, info.kind, 3);
  return tickets;
}

}  // namespace

int run_cli(LambdaModel model) {
  std::vector<MatchRow> rows;
  try {
    DayRunOptions options;
    options.model = model;
    // Progress is not the result: standard error, so `--cli > day.txt` holds the reports alone.
    options.log = [](const std::string& line) { std::cerr << line << std::endl; };
    options.warn = [](const std::string& line) { std::cerr << line << std::endl; };
    rows = analyze_jingcai_matches(options);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    // Only a failure whose message starts with the no-matches-on-sale text gets the offline hint.
    // Every other failure prints just its message.
    if (std::string_view(e.what()).starts_with(NO_MATCHES_ON_SALE)) std::cerr << OFFLINE_HINT << std::endl;
    return 1;
  }
  ArchivePayload payload;
  payload.rows = rows;
  payload.tickets = build_all_tickets(rows);
  payload.tool = TOOL_NAME;
  payload.author = AUTHOR;
  fs::path saved;
  try {
    // The archive is saved before anything is printed, so a save failure returns 1 with no reports
    // on standard output.
    saved = save_archive(payload, today_iso());
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  std::cout << "\n" << RULE_EQ << "\n";
  for (const auto& r : rows) std::cout << shown_report(r) << "\n" << RULE_DASH << "\n";
  std::cout << "已保存存档 " << saved.string() << std::endl;
  // The hint goes to standard error, and only when fewer than half of the counted teams were
  // known.
  if (const TeamCoverage coverage = team_coverage(rows); coverage.thin())
    std::cerr << backfill_hint_line(coverage) << std::endl;
  return 0;
}

fs::path save_reports(const std::vector<MatchRow>& rows, const std::optional<fs::path>& path) {
  fs::create_directories(export_dir());
  // Without a path, the file is named by local minute, as lambda_YYYYMMDD_HHMM.txt. Two saves
  // within the same minute write the same name.
  fs::path out = path ? *path : export_dir() / ("lambda_" + format_local(std::time(nullptr), "%Y%m%d_%H%M") + ".txt");
  std::string text;
  text += std::string(TOOL_NAME) + "  " + format_local(std::time(nullptr), "%Y-%m-%d %H:%M") + "\n";
  text += credit_line() + "\n";
  text += contact_line() + "\n";
  text += "共 " + std::to_string(rows.size()) + " 场\n";
  text += RISK_BRIEF;
  text += "\n";
  for (const auto& r : rows) text += "\n" + shown_report(r) + "\n\n" + RULE_DASH + "\n";
  write_user_file(out, text);
  return out;
}

std::optional<int> days_since(const std::string& since, std::string& why) {
  const std::string today = today_iso();
  if (!is_valid_day(since)) {
    why = "--since 应为真实存在的日期 YYYY-MM-DD，收到 " + since;
    return std::nullopt;
  }
  // YYYY-MM-DD strings order like the days they name, so plain string comparison is enough here
  // and in the loop below.
  if (since > today) {
    why = "--since 的日期 " + since + " 还没到（今天是 " + today + "）";
    return std::nullopt;
  }
  const std::string earliest = *add_days(today, -MAX_UPDATE_DAYS);
  if (since < earliest) {
    why = "--since 最早只能是 " + std::to_string(MAX_UPDATE_DAYS) + " 天前（" + earliest + "），收到 " + since;
    return std::nullopt;
  }
  int days = 0;
  // Steps one day at a time from since up to, but not including, today. Since equal to today gives
  // 0, and yesterday gives 1.
  for (std::string d = since; d < today; d = *add_days(d, 1)) ++days;
  return days;
}

int run_update_results(int days) {
  // The bar is drawn only when standard error is a terminal. Otherwise progress prints as whole
  // lines, so a redirected log holds no carriage returns or escape codes.
  const bool bar = ::isatty(STDERR_FILENO) == 1;
  std::string drawn;  // the bar as last drawn, "" when none is on screen
  auto clear_bar = [&] {
    if (drawn.empty()) return;
    // A carriage return plus erase-to-end-of-line wipes the bar's line in place.
    std::cerr << "\r\033[K" << std::flush;
    drawn.clear();
  };
  auto draw_bar = [&](const UpdateProgress& p) {
    constexpr int WIDTH = 30;
    // For example, 3 of 12 chunks gives 30*3/12 = 7 '#' and 23 '.' (integer division). With no
    // chunks known, the bar shows full.
    const int filled = p.chunks > 0 ? WIDTH * p.chunks_done / p.chunks : WIDTH;
    std::string text = "赛果 [" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(WIDTH - filled), '.') + "] " + std::to_string(p.chunks_done) +
                       "/" + std::to_string(p.chunks) + " 段，" + std::to_string(p.pages) + " 页，已入库 " +
                       std::to_string(p.stored) + " 场";
    if (!p.last.empty()) text += "（到 " + p.last + "）";
    std::cerr << "\r" << text << "\033[K" << std::flush;
    drawn = text;
  };
  UpdateOptions options;
  options.days = days;
  options.log = [&](const std::string& line) {
    // The bar is saved before clearing, because clear_bar empties drawn. The log line is printed
    // on a clean line, then the same bar is redrawn below it.
    const std::string shown = drawn;
    clear_bar();
    std::cerr << line << std::endl;
    if (!shown.empty()) {
      std::cerr << "\r" << shown << "\033[K" << std::flush;
      drawn = shown;
    }
  };
  options.progress = [&](const UpdateProgress& p) {
    if (bar) {
      draw_bar(p);
    } else if (p.chunks_done > 0) {
      std::cerr << "进度 " << p.chunks_done << "/" << p.chunks << " 段，" << p.pages << " 页，已入库 " << p.stored
                << " 场" << std::endl;
    }
  };
  UpdateResult result;
  try {
    result = update_results(options);
    // The bar is cleared on both paths so that the closing lines, or the failure, start on a fresh
    // line.
    clear_bar();
  } catch (const std::exception& e) {
    clear_bar();
    std::cerr << "更新赛果失败：" << e.what() << std::endl;
    return 1;
  }
  std::cout << "赛果已更新：写入 " << result.upserted << " 场完赛，库内共 " << result.sqlite.count << " 场（"
            << result.sqlite.date_min << " ~ " << result.sqlite.date_max << "）" << std::endl;
  // Nothing new was written, so the graph import is skipped and the run still succeeds.
  if (result.upserted == 0) return 0;
  try {
    std::cout << results_import_line(import_results_into_graph()) << std::endl;
  } catch (const std::exception& e) {
    // The database rows stay written; only the graph import failed, yet the status is 1.
    std::cerr << "赛果已入库，但导入图库失败：" << e.what() << std::endl;
    return 1;
  }
  return 0;
}

int run_compare(const std::string& day) {
  if (!is_valid_day(day)) {
    std::cerr << "日期应为 YYYY-MM-DD：" << day << std::endl;
    // Returns 2, the usage-error status, rather than the 1 used for the failures below.
    return 2;
  }
  try {
    StoredArchive stored = read_archive(day);
    // A damaged archive is reported through warn_file_problem and stops the comparison. A missing
    // archive, or one with no rows, gets its own message on standard error.
    if (stored.damaged()) {
      warn_file_problem("lambda_archive", stored.damage_text() + "，无法对照");
      return 1;
    }
    if (!stored.ok() || stored.payload.rows.empty()) {
      std::cerr << "没有 " << day << " 的存档，请先分析或打开存档" << std::endl;
      return 1;
    }
    CompareOutcome outcome =
        compare_day(stored.payload.rows, stored.payload.tickets, day, ticket_footer(), build_all_tickets);
    std::string text = outcome.comparison.text;
    if (auto at = text.find(WINDOW_UPDATE_HINT); at != std::string::npos)
      text.replace(at, std::string_view(WINDOW_UPDATE_HINT).size(), CLI_UPDATE_HINT);
    std::cout << text << std::endl;
    // With no matched results, the status line is replaced by the order of commands to run first.
    if (outcome.comparison.summary.matched > 0)
      std::cout << outcome.status << std::endl;
    else
      std::cout << "存档已保存。历史库还没有这些场的比分：先运行 corvane --update-results，再运行 corvane --compare "
                << day << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}

}  // namespace corvane
