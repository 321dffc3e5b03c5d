// The football-data CSV reader on any bytes: it throws runtime_error or gives
// matches within the bounds (UTF-8 names, no club against itself, goals 0–99,
// real dates), and the file read in blocks gives what the text in memory gives.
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
  std::vector<CsvMatch> in_memory, from_file;
  const std::string error = outcome([&] { return parse_football_data_csv(text, "f.csv"); }, in_memory);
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
  const auto file = fuzz::scratch() / "f.csv";
  fuzz::put_file(file, text);
  const std::string file_error = outcome([&] { return read_football_data_csv(file); }, from_file);
  if (file_error != error) fuzz::fail("the file and the text differ: " + error + " / " + file_error);
  if (from_file.size() != in_memory.size()) fuzz::fail("the file and the text give different matches");
  for (size_t i = 0; i < in_memory.size(); ++i)
    if (from_file[i].home != in_memory[i].home || from_file[i].line != in_memory[i].line ||
        from_file[i].date != in_memory[i].date)
      fuzz::fail("match " + std::to_string(i) + " differs between the file and the text");
  return 0;
}
