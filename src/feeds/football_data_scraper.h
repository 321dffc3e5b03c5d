#pragma once
// Client of the official on-sale API: fetches the Jingcai football matches on sale
// with the odds of the five pools and turns them into FeedMatch records.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/http_client.h"
#include "base/json_fwd.h"
#include "feeds/feed_match.h"

namespace corvane {

struct PlayType {
  std::string key;
  std::string name;
  std::string short_name;
  std::string pool_code;
};

// How the client waits and where it finds the browser. The defaults are the
// program's; tests shorten the waits or record them instead of sleeping.
struct ScraperOptions {
  std::chrono::milliseconds request_timeout{15000};
  // Every wait between attempts goes through this (seconds); default: sleep.
  std::function<void(double)> sleep;
  // Local wall-clock time (time window, league cache); default: the system's.
  std::function<std::chrono::local_seconds()> now;
  // Browser fallback: empty = look the program up on PATH.
  std::string chromium_path;
  std::string chromedriver_path;
  std::chrono::milliseconds page_wait{30000};  // until the page shows its match list
  double page_settle_seconds = 3.0;            // then this much more (through sleep)
};

class FootballDataScraper {
 public:
  // had, crs, ttg, hafu, mix in that order.
  static const std::vector<PlayType>& play_types();
  // The entry of a key; an unknown key gives the mix entry.
  static const PlayType& play_type(const std::string& key);
  static std::string BASE_API_URL();      // api host + /gateway/jc/football/getMatchCalculatorV1.qry
  static std::string FALLBACK_API_URL();  // api host + /gateway/uniform/football/getMatchCalculatorV1.qry

  FootballDataScraper();
  explicit FootballDataScraper(ScraperOptions options);

  // User-Agent, Accept, Referer (the site's root page); sent with every request.
  HttpParams headers;

  std::optional<std::string> get_sale_status() const;
  std::vector<std::string> get_available_leagues(const std::string& play_type = "mix", bool force_refresh = false);

  std::chrono::local_seconds _get_time_range_deadline(int hours) const;
  std::vector<FeedMatch> _filter_matches_by_time(const std::vector<FeedMatch>& matches, int hours) const;
  std::string _build_api_url(const std::string& play_type = "mix", bool use_fallback = false) const;

  std::optional<ojson> fetch_via_api(const std::string& play_type = "mix", int max_retries = 3);
  // Why the last fetch_via_api gave nothing, in Chinese (the last attempt's cause); empty after a success.
  std::string last_fetch_problem() const;
  std::optional<ojson> fetch_via_browser(const std::string& play_type = "mix");

  std::vector<FeedMatch> parse_match_data(const ojson& answer) const;
  std::optional<FeedMatch> _extract_match_info(const ojson& match) const;
  static ojson _parse_score_odds(const ojson& crs);

  std::pair<std::string, std::vector<FeedMatch>> _fetch_single_play_type(
      const std::string& play_type, int hours, const std::set<std::string>& filter_match_nums = {});
  // Play type → non-empty list, in the order the five workers finished.
  std::vector<std::pair<std::string, std::vector<FeedMatch>>> fetch_all_play_types(int hours = 72);
  std::vector<std::pair<std::string, std::vector<FeedMatch>>> fetch_all_play_types_for_matches(
      const std::vector<FeedMatch>& matches, int hours = 72);

  const ScraperOptions& options() const { return options_; }

 private:
  std::vector<std::pair<std::string, std::vector<FeedMatch>>> fetch_concurrently(
      const std::set<std::string>& filter_match_nums, int hours);
  void wait(double seconds) const;
  std::chrono::local_seconds now() const;

  ScraperOptions options_;
  std::map<std::string, std::vector<std::string>> _cached_leagues;
  std::map<std::string, std::chrono::local_seconds> _leagues_cache_time;
  mutable std::mutex status_mutex_;  // the five workers may all store a notice
  std::optional<std::string> _last_sale_status;
  std::string _last_fetch_problem;  // under status_mutex_
};

// "YYYY-MM-DD HH:MM:SS" as a local wall-clock time; nullopt when the text is not of that form.
std::optional<std::chrono::local_seconds> parse_local_datetime(const std::string& text);
// A local wall-clock time as text in the given strftime-like form ("%Y-%m-%d %H:%M").
std::string format_local_seconds(std::chrono::local_seconds t, bool with_seconds = true);

}  // namespace corvane
