#include "review/comparison_records.h"

#include "base/json_values.h"

namespace corvane {

ojson ComparisonItem::to_json() const {
  ojson j = ojson::object();
  j["match_num"] = match_num;
  j["home"] = home;
  j["away"] = away;
  j["gd"] = json_opt(gd);
  j["total"] = json_opt(total);
  j["actual"] = actual;
  j["note"] = note;
  return j;
}

ComparisonItem ComparisonItem::from_json(const ojson& j) {
  ComparisonItem it;
  it.match_num = json_str(j, "match_num");
  it.home = json_str(j, "home");
  it.away = json_str(j, "away");
  it.gd = json_num(j, "gd");
  it.total = json_num(j, "total");
  it.actual = json_str(j, "actual");
  it.note = json_str(j, "note");
  // An item may carry the probability record itself.
  if (j.is_object() && j.contains("p_1x2") && j["p_1x2"].is_object()) it._p1x2 = j["p_1x2"];
  return it;
}

ojson ComparisonSummary::to_json() const {
  ojson j = ojson::object();
  j["matched"] = matched;
  j["total_rows"] = total_rows;
  j["dir_hit"] = json_opt(dir_hit);
  j["dir_n"] = dir_n;
  j["near_draw_hit"] = json_opt(near_draw_hit);
  j["near_n"] = near_n;
  j["reasonable_hit"] = json_opt(reasonable_hit);
  j["top3_hit"] = json_opt(top3_hit);
  j["avg_total_err"] = json_opt(avg_total_err);
  j["compared_at"] = compared_at;
  return j;
}

ComparisonSummary ComparisonSummary::from_json(const ojson& j) {
  ComparisonSummary s;
  s.matched = json_int_or(j, "matched");
  s.total_rows = json_int_or(j, "total_rows");
  s.dir_hit = json_num(j, "dir_hit");
  s.dir_n = json_int_or(j, "dir_n");
  s.near_draw_hit = json_num(j, "near_draw_hit");
  s.near_n = json_int_or(j, "near_n");
  s.reasonable_hit = json_num(j, "reasonable_hit");
  s.top3_hit = json_num(j, "top3_hit");
  s.avg_total_err = json_num(j, "avg_total_err");
  s.compared_at = json_str(j, "compared_at");
  return s;
}

ojson ComparisonResult::to_json() const {
  ojson j = ojson::object();
  j["summary"] = summary.to_json();
  ojson arr = ojson::array();
  for (const auto& it : items) arr.push_back(it.to_json());
  j["items"] = std::move(arr);
  j["text"] = text;
  return j;
}

ComparisonResult ComparisonResult::from_json(const ojson& j) {
  ComparisonResult r;
  if (j.is_object() && j.contains("summary")) r.summary = ComparisonSummary::from_json(j["summary"]);
  if (j.is_object() && j.contains("items") && j["items"].is_array())
    for (const auto& e : j["items"]) r.items.push_back(ComparisonItem::from_json(e));
  r.text = json_str(j, "text");
  return r;
}

}  // namespace corvane
