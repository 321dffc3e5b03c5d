/*
 * Chooses the λ model from a text or the CORVANE_LAMBDA_MODEL environment variable, falling back
 * to the recipe.
 */
#include "model/lambda_model.h"

#include <cctype>
#include <cstdlib>

namespace corvane {

std::optional<LambdaModel> parse_lambda_model(std::string_view text) {
  std::string t;
  // All whitespace is removed, not only at the ends, so " D C " parses as dc.
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)))
      t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "recipe") return LambdaModel::recipe;
  if (t == "dc") return LambdaModel::dc;
  return std::nullopt;
}

// Every value other than dc is named recipe.
const char* lambda_model_name(LambdaModel model) { return model == LambdaModel::dc ? "dc" : "recipe"; }

LambdaModel lambda_model_from_env() {
  const char* v = std::getenv("CORVANE_LAMBDA_MODEL");
  if (!v) return LambdaModel::recipe;
  return parse_lambda_model(v).value_or(LambdaModel::recipe);
}

}  // namespace corvane
