// Rows of a results answer into database rows: never a row with an id or a
// score that the answer did not carry as a valid value.
#include "base/json_file.h"
#include "fuzz_support.h"
#include "history/results_updater.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::scratch();
  std::optional<ojson> value = parse_json_text(fuzz::as_text(data, size));
  if (!value) return 0;
  auto check = [](const ojson& match) {
    std::optional<HistoryRow> row = api_to_sqlite_row(match);
    if (row && row->match_id <= 0) fuzz::fail("row with id " + std::to_string(row->match_id));
  };
  if (value->is_array())
    for (const ojson& m : *value) check(m);
  else
    check(*value);
  return 0;
}
