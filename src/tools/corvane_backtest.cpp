// corvane-backtest: walk-forward test of the λ models on football-data.co.uk match files.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "app/plot/backtest_chart.h"
#include "base/command_run.h"
#include "base/local_time.h"
#include "base/paths.h"
#include "base/text.h"
#include "review/backtest.h"

namespace {

// Splits on commas and drops every space, including spaces inside an item. Empty items are
// skipped, and the set removes duplicates and sorts the rest, so "E0, SP1,,E0" gives {"E0","SP1"}
// and an empty text gives an empty set. The "," appended to the text flushes the last item.
std::set<std::string> split_list(const std::string& text) {
  std::set<std::string> out;
  std::string item;
  for (char c : text + ",") {
    if (c == ',') {
      if (!item.empty()) out.insert(item);
      item.clear();
    } else if (c != ' ') {
      item += c;
    }
  }
  return out;
}

// A bar on standard error, redrawn in place.
void draw_progress(const std::string& label, size_t done, size_t total) {
  const int width = 30;
  // Integer division rounds down, so 7 of 20 days fills 30*7/20 = 10 cells. A total of 0 draws a
  // full bar.
  int filled = total ? static_cast<int>(width * done / total) : width;
  std::fprintf(stderr, "\r%s [%s%s] %zu/%zu 天", label.c_str(), std::string(filled, '#').c_str(),
               std::string(width - filled, '-').c_str(), done, total);
  // Each redraw starts with "\r" to overwrite the line. The newline comes only once done reaches
  // total, so later output starts on a fresh line.
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

static int run_main(int argc, char** argv) {
  using namespace corvane;
  namespace fs = std::filesystem;
  CLI::App app{"λ 模型回测：逐日只用更早的场次预测，与赛果和收盘赔率对照"};
  add_help_sections(app, {{"CORVANE_ROOT", "XDG_DATA_HOME", "CORVANE_RESOURCES"},
                          "corvane-backtest --leagues E0 --seasons 2023-24 E0_2223.csv E0_2324.csv",
                          "用 2022-23 赛季热身，回测英超 2023-24 赛季"});
  std::vector<std::string> files;
  std::string model = "both", leagues, seasons, refit = "daily", csv, calibration = "loop";
  app.add_option("文件", files, "football-data.co.uk 格式的 CSV 文件（或含这些文件的文件夹）")
      ->type_name("")
      ->required();
  // The help text lists only the model keys; "both" is appended afterwards, so the check accepts
  // the keys plus "both".
  std::vector<std::string> choices = lambda_model_keys();
  app.add_option("--lambda-model", model, join(choices, "、") + " 或 both（默认 both）")->type_name("模型");
  choices.push_back("both");
  app.get_option("--lambda-model")->check(one_of(choices));
  app.add_option("--leagues", leagues, "只评估这些联赛代码，逗号分隔（如 E0,SP1）")->type_name("联赛");
  app.add_option("--seasons", seasons, "评估的赛季，逗号分隔（如 2022-23,2023-24；默认文件中最后两个赛季）")
      ->type_name("赛季");
  app.add_option("--refit", refit, "dc 重新拟合的频率：daily 或 weekly")
      ->type_name("频率")
      ->check(one_of({"daily", "weekly"}));
  app.add_option(
         "--calibration", calibration,
         "配方 λ 的校准：loop（默认，逐日像 --compare 一样对照并重新拟合，用于下一天）、defaults（始终用默认参数）"
         "或 none（不校准）")
      ->type_name("方式")
      ->check(one_of({"loop", "defaults", "none"}));
  app.add_option("--csv", csv, "逐场预测写入的 CSV 文件（默认 exports/backtest/backtest_YYYYMMDD_HHMM.csv）")
      ->type_name("文件");
  // A present status (help shown, bad arguments) ends the program with that code before any file
  // is read.
  if (auto status = parse_command_line(app, argc, argv)) return *status;

  std::vector<CsvMatch> matches;
  try {
    // Any read failure prints its message and exits with 1 before any backtest runs.
    matches = read_football_data_files(files);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }

  BacktestOptions opt;
  // An empty --leagues or --seasons leaves the set empty, and run_backtest decides what that
  // means; the help names the last two seasons in the files as the seasons default.
  opt.leagues = split_list(leagues);
  for (const auto& s : split_list(seasons)) {
    auto season = parse_season(s);
    // The first season that does not parse stops the command with a usage error that names it.
    if (!season) return usage_error(app, "选项 --seasons：赛季应写作 2022-23 或 2223，收到 " + s);
    opt.seasons.insert(*season);
  }
  opt.weekly_refit = refit == "weekly";
  // The check on --calibration limits the text to loop, defaults or none; the dereference relies
  // on parse_calibration_mode accepting each of them.
  opt.calibration = *parse_calibration_mode(calibration);

  std::vector<BacktestRun> runs;
  // One run per model, in LAMBDA_MODELS order, skipping the others unless "both" was chosen. The
  // same options are reused with only model and progress changed.
  for (const LambdaModelInfo& info : LAMBDA_MODELS) {
    const LambdaModel m = info.model;
    if (model != "both" && model != lambda_model_name(m)) continue;
    opt.model = m;
    const std::string label = std::string("回测 ") + lambda_model_name(m);
    // A bar is for eyes: redrawn into a file it is only noise.
    if (::isatty(STDERR_FILENO) == 1)
      opt.progress = [&](size_t done, size_t total) { draw_progress(label, done, total); };
    runs.push_back(run_backtest(matches, opt));
    // A run with no predictions aborts the whole command with exit 1, before any table is printed
    // or any file is written.
    if (runs.back().predictions.empty()) {
      std::cerr << "所选联赛与赛季中没有带赔率的场次" << std::endl;
      return 1;
    }
  }
  // Tables are printed only after every run has finished, so progress bars and tables never
  // interleave.
  for (const auto& run : runs) std::cout << format_backtest_table(run) << "\n" << format_backtest_months(run) << "\n";

  fs::path out = csv, png;
  try {
    // "-" sends the CSV to standard output. Both "-" and an empty --csv still compute a
    // timestamped default path beside export_dir under "backtest", named by local time to the
    // minute.
    const bool to_default = csv.empty() || csv == "-";
    const fs::path default_csv = to_default
                                     ? export_dir().parent_path() / "backtest" /
                                           ("backtest_" + format_local(std::time(nullptr), "%Y%m%d_%H%M") + ".csv")
                                     : fs::path();
    // Only an empty --csv takes the default path; "-" stays "-" for write_backtest_csv.
    if (csv.empty()) out = default_csv;
    // The picture goes next to the CSV; a CSV on standard output leaves it in the default folder.
    png = csv == "-" ? default_csv : out;
    // The chart takes the CSV's name with a .png extension; a --csv without an extension simply
    // gains one.
    png.replace_extension(".png");
    // "-" has no parent path, so no folder is created for it.
    if (out.has_parent_path()) fs::create_directories(out.parent_path());
    write_backtest_csv(out, runs);
    if (png.has_parent_path()) fs::create_directories(png.parent_path());
    write_backtest_chart(png, runs);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  // With the CSV on standard output the notes go to standard error.
  std::ostream& note = csv == "-" ? std::cerr : std::cout;
  note << "逐场预测已写入 " << out.string() << "\n参数与逐月 RPS 图已写入 " << png.string() << std::endl;
  return 0;
}

int main(int argc, char** argv) { return corvane::run_command(argc, argv, run_main); }
