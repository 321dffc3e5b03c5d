#pragma once
// Which model gives the day's λ: the recipe of attack/defence indexes (the
// default) or the fitted Dixon-Coles model.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class LambdaModel { recipe, dc };

// "recipe" or "dc" (blanks and case ignored); nullopt for anything else.
std::optional<LambdaModel> parse_lambda_model(std::string_view text);
const char* lambda_model_name(LambdaModel model);
// CORVANE_LAMBDA_MODEL (the window's choice); recipe when unset or not a model name.
LambdaModel lambda_model_from_env();

}  // namespace corvane
