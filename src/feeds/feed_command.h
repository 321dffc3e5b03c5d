#pragma once
// The standalone feed command: fetch one play type, print its text, hand the
// matches to the outside archive component, save the dated file and copy the
// text to the clipboard. Each step after the fetch goes on when another failed.
#include <functional>
#include <ostream>
#include <string>

#include "feeds/lottery_on_sale_client.h"

namespace corvane {

struct FeedCommandOptions {
  std::string mode = "api";  // "api" (browser as fallback) or "browser"
  bool no_clipboard = false;
  std::string play_type = "mix";
};

// Puts a text on the clipboard; false (logged) on failure. The window toolkit
// lives in the executable, so the command receives it.
using ClipboardFn = std::function<bool(const std::string&)>;

// True when a text was produced; otherwise the line that says why went to
// `err`. A correct-score odds value that cannot be ranked throws FeedTextError
// (the caller reports it).
bool run_feed_command(LotteryOnSaleClient& scraper, const FeedCommandOptions& options,
                      const ClipboardFn& copy_to_clipboard, std::ostream& out, std::ostream& err);

}  // namespace corvane
