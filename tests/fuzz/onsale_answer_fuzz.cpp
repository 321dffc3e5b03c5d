// An on-sale answer, as the network may deliver it, into matches, rows and market lines.
#include "base/json_file.h"
#include "feeds/lottery_on_sale_client.h"
#include "feeds/market_lines.h"
#include "fuzz_support.h"
#include "lambda/daily_run.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::scratch();
  std::optional<ojson> answer = parse_json_text(fuzz::as_text(data, size));
  if (!answer) return 0;
  static const LotteryOnSaleClient scraper;
  for (const FeedMatch& m : scraper.parse_match_data(*answer)) {
    MatchRow row = extract_match_fields(m);
    (void)row.to_json();
    (void)format_jc_market_lines(m.to_json());
  }
  return 0;
}
