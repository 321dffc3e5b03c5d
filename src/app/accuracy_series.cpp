/*
 * Turns the ledger's per-day entries into chart points in ledger order and copies the overall
 * rates. Each point also gets a running direction rate over that day and every earlier one.
 * Returns nullopt when there is no day to chart.
 */
#include "app/accuracy_series.h"

#include "base/numbers.h"

namespace corvane {

std::optional<AccuracySeries> accuracy_series(const std::optional<ojson>& ledger) {
  if (!ledger || !ledger->is_object()) return std::nullopt;
  auto days = ledger->find("days");
  if (days == ledger->end() || !days->is_object() || days->empty()) return std::nullopt;
  AccuracySeries out;
  double dir_n = 0, dir_ok = 0;
  for (const auto& [day, entry] : days->items()) {
    if (!entry.is_object()) continue;
    AccuracyPoint pt;
    pt.day = day;
    pt.dir_hit = json_num(entry, "dir_hit");
    pt.reasonable_hit = json_num(entry, "reasonable_hit");
    const double n = json_num(entry, "dir_n").value_or(0);
    if (pt.dir_hit && n > 0) {
      dir_n += n;
      // Turns the day's percent back into a hit count so that days weigh by size. For example, 60%
      // of 10 judged adds 6 to dir_ok and 10 to dir_n.
      dir_ok += *pt.dir_hit * n / 100.0;
    }
    // Days before the first judged day keep running_dir empty.
    if (dir_n > 0) pt.running_dir = round_to(100.0 * dir_ok / dir_n, 1);
    out.days.push_back(std::move(pt));
  }
  if (out.days.empty()) return std::nullopt;
  if (auto overall = ledger->find("overall"); overall != ledger->end()) {
    out.overall_dir = json_num(*overall, "dir_hit");
    out.overall_reasonable = json_num(*overall, "reasonable_hit");
  }
  return out;
}

}  // namespace corvane
