#pragma once
// All Jingcai football matches on sale with as many of the five pools as the API
// offers: the mixed pool first, the win/draw/loss pool when that is empty, missing
// pools filled from the single pools. A process-wide cache keeps the list 180 s.
#include <string>
#include <vector>

#include "feeds/feed_match.h"
#include "feeds/lottery_on_sale_client.h"

namespace corvane {

// Never fails: empty means nothing could be fetched or nothing is on sale.
// force: skip the cache (the daily run). options: waits and time-out of the clients made here.
std::vector<FeedMatch> fetch_jczq_mix_matches(bool force = false, const OnSaleClientOptions& options = {});
std::vector<FeedMatch> fetch_jczq_had_matches(bool force = false, const OnSaleClientOptions& options = {});
// Why the last fetch of this process gave no match, in Chinese (a time-out, a
// refused connection, a certificate, a body over the size limit, an HTTP
// status, ...); empty when it gave matches, or when the API answered that
// nothing is on sale.
std::string jczq_fetch_problem();

}  // namespace corvane
