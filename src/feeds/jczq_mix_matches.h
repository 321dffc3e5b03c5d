#pragma once
// All Jingcai football matches on sale with as many of the five pools as the API
// offers: the mixed pool first, the win/draw/loss pool when that is empty, missing
// pools filled from the single pools. A process-wide cache keeps the list 180 s.
#include <string>
#include <vector>

#include "feeds/feed_match.h"
#include "feeds/football_data_scraper.h"

namespace corvane {

constexpr double _JC_CACHE_TTL = 180.0;

struct JcCache {
  double ts = 0.0;                 // wall-clock seconds of the last completed fetch
  std::vector<FeedMatch> matches;  // its list
};
// The process-wide cache. fetch_jczq_mix_matches guards its own reads and stores;
// direct access is for tests.
JcCache& _jc_cache();

// Never fails: empty means nothing could be fetched or nothing is on sale.
// force: skip the cache (the daily run). options: waits and time-out of the clients made here.
std::vector<FeedMatch> fetch_jczq_mix_matches(bool force = false, const ScraperOptions& options = {});
std::vector<FeedMatch> fetch_jczq_had_matches(bool force = false, const ScraperOptions& options = {});

// One play type fetched and parsed by the given client, no time limit.
std::vector<FeedMatch> _parse_play(FootballDataScraper& client, const std::string& play_type);
// Fills pools of base (keys in order) from extra records with the same match_num.
void _merge_pools(std::vector<FeedMatch>& base, const std::vector<FeedMatch>& extra,
                  const std::vector<std::string>& keys);

}  // namespace corvane
