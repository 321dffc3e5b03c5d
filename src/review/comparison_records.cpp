/*
 * Maps the three comparison records to and from JSON through one field table per type, so each
 * to_json and from_json pair reads and writes the same keys. write_json_fields walks a table over
 * a record, and read_json_fields fills a default-constructed one from an object. The tables are
 * the only place a key name is set, so renaming a key here changes both directions at once.
 */
#include "review/comparison_records.h"

#include "base/json_fields.h"

namespace corvane {
namespace {

const JsonField<ComparisonItem> ITEM_FIELDS[] = {
    json_field<&ComparisonItem::match_num>("match_num"),
    json_field<&ComparisonItem::home>("home"),
    json_field<&ComparisonItem::away>("away"),
    json_field<&ComparisonItem::gd>("gd"),
    json_field<&ComparisonItem::total>("total"),
    json_field<&ComparisonItem::actual>("actual"),
    json_field<&ComparisonItem::note>("note"),
    // An item may carry the probability record itself.
    json_field_read_only<&ComparisonItem::p_1x2>("p_1x2"),
};

// The accuracy ledger stores this object per day, and add_to_ledger reads dir_n, near_n, matched
// and the three hit rates back by these names, so renaming one of them here breaks its overall
// totals.
const JsonField<ComparisonSummary> SUMMARY_FIELDS[] = {
    json_field<&ComparisonSummary::matched>("matched"),
    json_field<&ComparisonSummary::total_rows>("total_rows"),
    json_field<&ComparisonSummary::dir_hit>("dir_hit"),
    json_field<&ComparisonSummary::dir_n>("dir_n"),
    json_field<&ComparisonSummary::near_draw_hit>("near_draw_hit"),
    json_field<&ComparisonSummary::near_n>("near_n"),
    json_field<&ComparisonSummary::reasonable_hit>("reasonable_hit"),
    json_field<&ComparisonSummary::top3_hit>("top3_hit"),
    json_field<&ComparisonSummary::avg_total_err>("avg_total_err"),
    json_field<&ComparisonSummary::compared_at>("compared_at"),
};

const JsonField<ComparisonResult> RESULT_FIELDS[] = {
    json_field<&ComparisonResult::summary>("summary"),
    json_field<&ComparisonResult::items>("items"),
    json_field<&ComparisonResult::text>("text"),
};

}  // namespace

ojson ComparisonItem::to_json() const { return write_json_fields(*this, ITEM_FIELDS); }

// Starting from a default-constructed item means any field read_json_fields leaves untouched keeps
// the struct's own default.
ComparisonItem ComparisonItem::from_json(const ojson& j) {
  ComparisonItem it;
  read_json_fields(j, it, ITEM_FIELDS);
  return it;
}

ojson ComparisonSummary::to_json() const { return write_json_fields(*this, SUMMARY_FIELDS); }

ComparisonSummary ComparisonSummary::from_json(const ojson& j) {
  ComparisonSummary s;
  read_json_fields(j, s, SUMMARY_FIELDS);
  return s;
}

ojson ComparisonResult::to_json() const { return write_json_fields(*this, RESULT_FIELDS); }

ComparisonResult ComparisonResult::from_json(const ojson& j) {
  ComparisonResult r;
  read_json_fields(j, r, RESULT_FIELDS);
  return r;
}

}  // namespace corvane
