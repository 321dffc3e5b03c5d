#pragma once
// The fitted Dixon-Coles λ: one fit per competition and day of the played
// matches before that day (see FitPlan for fits kept over several days).
#include <memory>

#include "lambda/lambda_model.h"

namespace corvane {

std::unique_ptr<FittedLambdaModel> make_dc_model(PlayedMatchesFn matches, const FitPlan& plan);

}  // namespace corvane
