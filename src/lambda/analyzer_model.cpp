/*
 * Fits the chosen λ model through a callback that reads each competition's played matches from the
 * graph source, and installs an analyzer override that stores the model's answer in last_ before
 * returning its pair.
 */
#include "lambda/analyzer_model.h"

#include <utility>

namespace corvane {

AnalyzerModel::AnalyzerModel(LambdaModel model, LocalGraphStorage& store, std::string today)
    : model_(model),
      today_(std::move(today)),
      graph_(store),
      fitted_(make_fitted_model(model, [this](const std::string& competition) -> const std::vector<PlayedMatch>& {
        return graph_.matches_of(competition);
      })) {}

void AnalyzerModel::attach(EnhancedAnalyzer& analyzer) {
  if (!fitted_) return;
  analyzer.set_lambda_override([this](const std::string& competition, const std::string& home, const std::string& away,
                                      const std::string& day) -> std::optional<std::pair<double, double>> {
    last_.reset();
    // A day that day_number cannot read leaves last_ empty, so the recipe's pair stays.
    std::optional<int> d = day_number(day.empty() ? today_ : day);
    if (d) last_ = fitted_->lambdas(competition, home, away, *d);
    if (!last_) return std::nullopt;
    return std::pair{last_->home_lambda, last_->away_lambda};
  });
}

}  // namespace corvane
