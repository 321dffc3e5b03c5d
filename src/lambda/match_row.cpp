/*
 * Reads and writes MatchRow as JSON through one field table that both to_json and from_json walk,
 * so a field added there is written and read alike. The λ source key is written only when a source
 * is set, the model keys only for a model other than the recipe, and the history keys only when
 * present. shown_report adds the source's line to the stored report.
 */
#include "lambda/match_row.h"

#include "base/json_fields.h"
#include "base/logging.h"

namespace corvane {
namespace {

// Rows of the recipe carry no model keys; those of another model carry both.
bool has_model(const MatchRow& r) { return r.lambda_model != LambdaModel::recipe; }
void write_model(const MatchRow& r, const char* key, ojson& out) { out[key] = lambda_model_name(r.lambda_model); }
void read_model(MatchRow& r, const ojson& v) {
  r.lambda_model = LambdaModel::recipe;
  if (v.is_null()) return;
  // A non-string value is tried in its dumped form; a number 1 becomes "1", names no model and is
  // warned about.
  const std::string key = v.is_string() ? v.get<std::string>() : v.dump();
  if (std::optional<LambdaModel> model = parse_lambda_model(key))
    r.lambda_model = *model;
  else if (!key.empty())
    get_logger("archive")->warn("λ 模型无法识别：{}（该场按配方 λ 读取）", key);
}

// Rows without λ (and rows of older archives) carry no source key.
bool has_source(const MatchRow& r) { return r.lambda_source.has_value(); }
void write_source(const MatchRow& r, const char* key, ojson& out) { out[key] = r.lambda_source->to_json(); }
void read_source(MatchRow& r, const ojson& v) {
  // A non-object or empty value leaves the source unset, and so does from_json's nullopt for an
  // unknown kind.
  if (v.is_object() && !v.empty()) r.lambda_source = LambdaSource::from_json(v);
}

// model_rho shares has_model with lambda_model, so a recipe row archives neither, and reading that
// row leaves the model at recipe.
const JsonField<MatchRow> MATCH_ROW_FIELDS[] = {
    json_field<&MatchRow::match_num>("match_num"),
    json_field<&MatchRow::league>("league"),
    json_field<&MatchRow::home>("home"),
    json_field<&MatchRow::away>("away"),
    json_field<&MatchRow::date>("date"),
    json_field<&MatchRow::time>("time"),
    json_field<&MatchRow::goal_line>("goal_line"),
    json_field<&MatchRow::hhad, JsonObjectOrEmpty>("hhad"),
    json_field<&MatchRow::had, JsonObjectOrEmpty>("had"),
    json_field<&MatchRow::raw_home_lambda>("raw_home_lambda"),
    json_field<&MatchRow::raw_away_lambda>("raw_away_lambda"),
    json_field<&MatchRow::home_lambda>("home_lambda"),
    json_field<&MatchRow::away_lambda>("away_lambda"),
    json_field<&MatchRow::gd>("gd"),
    json_field<&MatchRow::total>("total"),
    json_field<&MatchRow::who>("who"),
    json_field<&MatchRow::summary>("summary"),
    json_field<&MatchRow::report>("report"),
    json_field<&MatchRow::error>("error"),
    JsonField<MatchRow>{"lambda_source", write_source, read_source}.only_when(has_source),
    JsonField<MatchRow>{"lambda_model", write_model, read_model}.only_when(has_model),
    json_field<&MatchRow::model_rho>("model_rho").only_when(has_model),
    json_field_if_present<&MatchRow::home_history>("home_history"),
    json_field_if_present<&MatchRow::away_history>("away_history"),
};

}  // namespace

ojson MatchRow::to_json() const { return write_json_fields(*this, MATCH_ROW_FIELDS); }

MatchRow MatchRow::from_json(const ojson& j) {
  MatchRow r;
  read_json_fields(j, r, MATCH_ROW_FIELDS);
  return r;
}

std::string shown_report(const MatchRow& row) {
  // A row without a source shows its report unchanged; otherwise the source's line follows on a
  // new line.
  if (!row.lambda_source) return row.report;
  return row.report + "\n" + row.lambda_source->report_line();
}

}  // namespace corvane
