#pragma once
// All Jingcai football matches on sale with as many of the five pools as the API
// offers: the mixed pool first, the win/draw/loss pool when that is empty, missing
// pools filled from the single pools. A process-wide cache keeps the list 180 s.
#include <string>
#include <vector>

#include "feeds/feed_match.h"
#include "feeds/football_data_scraper.h"

namespace corvane {

// Never fails: empty means nothing could be fetched or nothing is on sale.
// force: skip the cache (the daily run). options: waits and time-out of the clients made here.
std::vector<FeedMatch> fetch_jczq_mix_matches(bool force = false, const ScraperOptions& options = {});
std::vector<FeedMatch> fetch_jczq_had_matches(bool force = false, const ScraperOptions& options = {});

}  // namespace corvane
