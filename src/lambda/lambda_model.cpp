/*
 * Maps a LambdaModel to its LAMBDA_MODELS row, its key and help text, reads the choice from the
 * environment, builds the fitted unit for it, and words a fit's report lines. Every lookup scans
 * the table, so one new row reaches parsing, key lists and help text alike.
 */
#include "lambda/lambda_model.h"

#include <cctype>
#include <cstdlib>

#include "base/numbers.h"
#include "lambda/dc_model.h"

namespace corvane {

const LambdaModelInfo& lambda_model_info(LambdaModel model) {
  for (const auto& info : LAMBDA_MODELS)
    if (info.model == model) return info;
  // An enum value that no row names falls back to the first row, the recipe.
  return LAMBDA_MODELS.front();
}

std::string lambda_model_name(LambdaModel model) { return std::string(lambda_model_info(model).key); }

std::optional<LambdaModel> parse_lambda_model(std::string_view text) {
  // Blanks are dropped anywhere in the text, not only trimmed, so " D c " parses as dc.
  std::string t;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)))
      t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& info : LAMBDA_MODELS)
    if (info.key == t) return info.model;
  return std::nullopt;
}

std::vector<std::string> lambda_model_keys() {
  std::vector<std::string> keys;
  for (const auto& info : LAMBDA_MODELS) keys.emplace_back(info.key);
  return keys;
}

std::string lambda_model_choices() {
  std::string out;
  for (size_t i = 0; i < LAMBDA_MODELS.size(); ++i) {
    // "、" goes before each later key and "或 " before the last; with the two rows this gives
    // "recipe（默认）或 dc（Dixon-Coles 拟合）".
    if (i > 0) out += i + 1 == LAMBDA_MODELS.size() ? "或 " : "、";
    out += std::string(LAMBDA_MODELS[i].key) + "（" + std::string(LAMBDA_MODELS[i].title) + "）";
  }
  return out;
}

LambdaModel lambda_model_setting(const LogFn& warn) {
  const char* value = std::getenv("CORVANE_LAMBDA_MODEL");
  // An unset or empty variable means the recipe without any warning; only a non-empty value that
  // names no model is reported.
  if (value == nullptr || *value == '\0') return LambdaModel::recipe;
  if (std::optional<LambdaModel> model = parse_lambda_model(value)) return *model;
  if (warn)
    warn(std::string("CORVANE_LAMBDA_MODEL 的值 ") + value + " 不是 λ 模型（可选 " + lambda_model_choices() +
         "），本次按 recipe");
  return LambdaModel::recipe;
}

std::unique_ptr<FittedLambdaModel> make_fitted_model(LambdaModel model, PlayedMatchesFn matches, const FitPlan& plan) {
  switch (model) {
    case LambdaModel::recipe:
      // nullptr marks the recipe, whose pair comes from the analyzer rather than from a fit.
      return nullptr;
    case LambdaModel::dc:
      return make_dc_model(std::move(matches), plan);
  }
  // Reached only for an enum value outside the switch's cases.
  return nullptr;
}

std::string fitted_model_note(LambdaModel model, double rho) {
  return "λ 模型：" + std::string(lambda_model_info(model).title) + "（ρ " + format_signed(rho, 3) + "），不经校准";
}

std::string fitted_model_line(LambdaModel model, const std::optional<FittedLambda>& fit) {
  // Without a fit the line names the model's key rather than its title, and it says that the
  // recipe's λ stay.
  if (!fit) return "λ 模型：" + lambda_model_name(model) + " 在该赛事没有更早的场次可拟合，沿用配方 λ";
  return "λ 模型：" + std::string(lambda_model_info(model).title) + "（" + fit->competition + "，" +
         std::to_string(fit->match_count) + " 场，ρ " + format_signed(fit->rho, 3) + "）";
}

}  // namespace corvane
