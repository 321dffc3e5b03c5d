// The football-data CSV reader on any bytes: it throws runtime_error or gives
// matches within the bounds (UTF-8 names, no club against itself, goals 0–99,
// real dates), and the file read in blocks of any size gives what the text in
// memory gives.
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "base/local_time.h"
#include "base/text.h"
#include "base/utf8.h"
#include "fuzz_support.h"
#include "graph/football_data_csv.h"

using namespace corvane;

namespace {

std::string outcome(const std::function<std::vector<CsvMatch>()>& read, std::vector<CsvMatch>& out) {
  try {
    out = read();
    return "";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto file = fuzz::memory_file(text);
  std::vector<CsvMatch> in_memory, from_file;
  const std::string error = outcome([&] { return parse_football_data_csv(text, file.filename().string()); }, in_memory);
  for (const CsvMatch& m : in_memory) {
    if (!is_valid_utf8(m.home) || !is_valid_utf8(m.away) || !is_valid_utf8(m.div)) fuzz::fail("a name is not UTF-8");
    if (to_lower_unicode(m.home) == to_lower_unicode(m.away)) fuzz::fail("a club against itself: " + m.home);
    if (m.home_goals < 0 || m.home_goals > CSV_MAX_GOALS || m.away_goals < 0 || m.away_goals > CSV_MAX_GOALS)
      fuzz::fail("goals out of bounds");
    if (!is_valid_day(m.date)) fuzz::fail("no calendar day: " + m.date);
    if (m.odds)
      for (double p : *m.odds)
        if (!(p > 1.0) || !std::isfinite(p)) fuzz::fail("a price that is no price");
  }
  // Read in blocks of the whole, a half, a quarter or an eighth of the input, so
  // that line ends, "\r\n" pairs and UTF-8 sequences fall on the blocks' edges.
  const size_t block = std::max<size_t>(1, size >> (size % 4));
  const std::string file_error =
      outcome([&] { return read_football_data_csv(file, CSV_MAX_MATCHES, block); }, from_file);
  if (file_error != error) fuzz::fail("the file and the text differ: " + error + " / " + file_error);
  if (from_file.size() != in_memory.size()) fuzz::fail("the file and the text give different matches");
  for (size_t i = 0; i < in_memory.size(); ++i) {
    const CsvMatch &a = in_memory[i], &b = from_file[i];
    if (a.div != b.div || a.home != b.home || a.away != b.away || a.line != b.line || a.date != b.date ||
        a.home_goals != b.home_goals || a.away_goals != b.away_goals || a.odds != b.odds)
      fuzz::fail("match " + std::to_string(i) + " differs between the file and the text");
  }
  return 0;
}
