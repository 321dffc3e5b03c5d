// corvane-feed: prints the on-sale matches of one play type as a text for an
// outside text assistant, saves it and puts it on the clipboard.
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "base/command_run.h"
#include "base/interrupt.h"
#include "base/logging.h"
#include "feeds/feed_command.h"
#include "feeds/feed_text.h"
#include "feeds/lottery_on_sale_client.h"

#ifdef CORVANE_HAVE_QT_GUI
#include <QClipboard>
#include <QGuiApplication>
#endif

namespace {

// An empty variable counts as unset. QT_QPA_PLATFORM beginning with "offscreen" means no display
// even when DISPLAY is set.
bool has_display() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string(platform).rfind("offscreen", 0) == 0) return false;
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Every failure (no display, no Qt, no clipboard) is logged and returned as false, never thrown.
// It is the callback handed to run_feed_command.
bool copy_to_clipboard(const std::string& text) {
  auto log = corvane::get_logger("football_data_scraper");
  try {
    // Without a display the toolkit would abort the process instead of failing.
    if (!has_display()) throw std::runtime_error("没有可用的图形显示（DISPLAY/WAYLAND_DISPLAY 未设置）");
#ifdef CORVANE_HAVE_QT_GUI
    int argc = 1;
    char name[] = "corvane-feed";
    char* argv[] = {name, nullptr};
    // Qt keeps a reference to argc and uses argv, so both are locals in the same scope and outlive
    // the application object.
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw std::runtime_error("无法访问剪贴板");
    clipboard->clear();
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // Gives the event loop one pass so the new clipboard text is handled before the application
    // object is destroyed at the end of the scope.
    QCoreApplication::processEvents();
#else
    (void)text;
    throw std::runtime_error("本程序未带剪贴板支持（Qt 不可用）");
#endif
    log->info("数据已复制到剪贴板");
    return true;
  } catch (const std::exception& e) {
    log->error("剪贴板操作失败: {}", e.what());
    return false;
  }
}

}  // namespace

static int run_main(int argc, char** argv) {
  CLI::App app{"竞彩在售数据导出：把一种玩法的在售场次写成文本，存入程序目录并复制到剪贴板"};
  corvane::add_help_sections(app, {{"CORVANE_ROOT", "XDG_DATA_HOME", "CORVANE_API_HOST", "CORVANE_SITE_HOST"},
                                   "corvane-feed --play-type had --no-clip > had.txt",
                                   "胜平负在售场次写进 had.txt，不碰剪贴板"});
  bool browser = false;
  corvane::FeedCommandOptions options;
  app.add_flag("--browser", browser, "强制使用浏览器方式获取数据");
  app.add_flag("--no-clip", options.no_clipboard, "不复制到剪贴板");
  app.add_option("--play-type", options.play_type, "玩法类型（默认 mix 混合过关）")
      ->type_name("玩法")
      ->check(corvane::one_of({"had", "crs", "ttg", "hafu", "mix"}))
      ->capture_default_str();
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;
  // The mode string is set only after parsing, from the --browser flag; "api" is used otherwise.
  options.mode = browser ? "browser" : "api";
  corvane::exit_on_interrupt();

  try {
    corvane::LotteryOnSaleClient scraper;
    // No text (nothing fetched, nothing on sale): the command has not done its job.
    if (!corvane::run_feed_command(scraper, options, copy_to_clipboard, std::cout, std::cerr)) return 1;
  } catch (const std::exception& e) {
    // Flushes the text already written, so it comes before the error when both streams share a
    // terminal.
    std::cout.flush();
    std::cerr << "[错误] " << e.what() << std::endl;
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return corvane::run_command(argc, argv, run_main); }
