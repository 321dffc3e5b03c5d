/*
 * Runs one day's comparison in a fixed order. It compares the rows with the results, writes the
 * comparison into the compare ticket and the archive, merges the day's summary into the accuracy
 * ledger, and then tries a calibration refit from this day's fit items plus the archived ones.
 * Only when the refit yields parameters does it save them, rescore every row, rebuild the
 * generated tickets through the caller's `regenerate` and save the archive a second time with the
 * calibration. The status line is chosen last, from the matched count and whether a refit
 * happened.
 */
#include "app/compare_action.h"

#include <string>

#include "base/numbers.h"
#include "lambda/score_model.h"
#include "review/archive_store.h"
#include "review/calib_fit.h"
#include "review/result_comparison.h"

namespace corvane {

namespace {

// Saves over the stored day so keys this window does not set (tool, author,
// an earlier calib) stay in the file.
void save_day(const std::string& day, const std::vector<MatchRow>& rows, const ojson& tickets,
              const ComparisonResult& cmp, const std::optional<CalibParams>& calib) {
  // Starts from the stored payload when one loads, else from an empty one. Only the fields set
  // below are replaced; everything else read from the file is written back unchanged.
  ArchivePayload payload = load_archive(day).value_or(ArchivePayload{});
  payload.rows = rows;
  payload.tickets = tickets;
  payload.comparison = cmp;
  if (calib) payload.calib = calib->to_json();
  save_archive(payload, day);
}

}  // namespace

CompareOutcome compare_day(std::vector<MatchRow>& rows, ojson& tickets, const std::string& day,
                           const std::string& footer,
                           const std::function<ojson(const std::vector<MatchRow>&)>& regenerate) {
  CompareOutcome out;
  out.comparison = compare_archive_rows(rows);
  const ComparisonResult& cmp = out.comparison;
  tickets["compare"] = cmp.text + footer;
  // Saved without a calibration, so a refit that yields nothing leaves any calib key already in
  // the archive as it was.
  save_day(day, rows, tickets, cmp, std::nullopt);
  merge_accuracy(day, cmp.summary);

  const int matched = cmp.summary.matched;
  // Read after this day's save, so the walk over every archive includes it.
  out.calib = refit_after_compare(load_calib(), fit_items_of_day(rows, cmp), archived_fit_items);
  if (out.calib) {
    save_calib(*out.calib);
    for (auto& row : rows) rescore_row(row);
    ojson fresh = regenerate(rows);
    // Only the keys `regenerate` returns are overwritten; the compare key set above and any other
    // stored ticket keep their text.
    for (auto& [key, text] : fresh.items()) tickets[key] = text;
    // Written after the fresh tickets are merged, so the compare ticket now also carries the refit
    // note between the comparison text and the footer.
    tickets["compare"] = cmp.text + "\n\n" + out.calib->note.value_or("") + footer;
    // Second save of the same day: the rows now hold their rescored values and the payload gains
    // the calib JSON.
    save_day(day, rows, tickets, cmp, out.calib);
    out.rescored = true;
  }

  // No row found a score in the results database, so there is no hit rate to report; the status
  // asks for a results update first.
  if (matched <= 0) {
    out.status = "存档已保存。历史库还没有这些场的比分，请先更新最近赛果再对照。";
  } else {
    // A summary without a direction hit shows as "0". For example, with 8 matched rows the status
    // reads "（8 场有赛果）" after the percentage.
    std::string hit = cmp.summary.dir_hit ? format_shortest(*cmp.summary.dir_hit) : "0";
    std::string extra = out.calib ? "；已按赛果修正 λ（" + out.calib->note.value_or("") + "）" : "";
    out.status = "对照完成并已写入存档。方向命中 " + hit + "%（" + std::to_string(matched) + " 场有赛果）" + extra;
  }
  return out;
}

}  // namespace corvane
