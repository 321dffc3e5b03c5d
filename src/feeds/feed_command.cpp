/*
 * Runs the feed command once for the chosen play type. It prints a banner, fetches the official
 * answer and parses it into matches, prints their text, and then archives, saves and copies that
 * text. In api mode a failed API fetch falls back to the browser; browser mode never tries the
 * API. It returns false only when nothing was fetched or no match is on sale; archive, file and
 * clipboard failures only change the messages.
 */
#include "feeds/feed_command.h"

#include "base/logging.h"
#include "feeds/archive_component.h"
#include "feeds/feed_text.h"

namespace corvane {

bool run_feed_command(LotteryOnSaleClient& scraper, const FeedCommandOptions& options,
                      const ClipboardFn& copy_to_clipboard, std::ostream& out, std::ostream& err) {
  auto log = get_logger("football_data_scraper");
  const PlayType& play = LotteryOnSaleClient::play_type(options.play_type);
  const std::string rule_eq(50, '='), rule_dash(50, '-');

  out << "\n"
      << rule_eq << "\n    竞彩足球 [" << play.name << "] - 数据自动获取工具\n"
      << rule_eq << "\n\n"
      << std::flush;

  std::optional<ojson> answer;
  if (options.mode == "browser") {
    answer = scraper.fetch_via_browser(play.key);
  } else {
    answer = scraper.fetch_via_api(play.key);
    if (!answer) {
      log->info("API获取失败，改用浏览器方式获取...");
      answer = scraper.fetch_via_browser(play.key);
    }
  }
  if (!answer) {
    err << "\n[错误] 无法获取竞彩数据，请检查网络连接后重试。\n" << std::flush;
    return false;
  }

  const std::vector<FeedMatch> matches = scraper.parse_match_data(*answer);
  if (matches.empty()) {
    err << "\n[提示] 当前无在售竞彩足球比赛。\n" << std::flush;
    return false;
  }

  const std::string text = format_for_ai(matches, play.key);
  out << "\n" << text << "\n\n" << rule_dash << "\n" << std::flush;

  // Archive errors are caught and logged, so the text is still saved and offered.
  try {
    archive_matches(matches, play.key);
    out << "[归档] 已写入 data/matches/ 与 DuckDB\n" << std::flush;
  } catch (const std::exception& e) {
    log->warn("数据库归档失败（不影响文本导出）: {}", e.what());
  }

  const auto path = save_to_file(text, play.key);
  // A file that could not be written is said so, never shown as saved.
  const std::string where = path ? path->string() : std::string("（文件保存失败）");

  // When the clipboard is wanted but fails, the user is pointed at the saved path or told that
  // saving failed.
  if (!options.no_clipboard) {
    if (copy_to_clipboard && copy_to_clipboard(text))
      out << "\n[成功] 数据已复制到剪贴板，可直接按 Ctrl+V 粘贴使用\n";
    else
      out << "\n[提示] 剪贴板操作失败，请从文件复制: " << where << "\n";
  } else if (path) {
    out << "\n[提示] 数据已保存到: " << where << "\n";
  } else {
    out << "\n[提示] 数据未能保存到文件，请查看日志\n";
  }
  out << std::flush;
  return true;
}

}  // namespace corvane
