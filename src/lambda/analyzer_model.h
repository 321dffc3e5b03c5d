#pragma once
// The chosen λ model inside the analyzer (the daily run, the one-match tool):
// its pair replaces the recipe's where it has one, fitted on the graph's
// scored matches of the match's competition.
#include <memory>
#include <optional>
#include <string>

#include "graph/local_graph_storage.h"
#include "lambda/lambda_model.h"
#include "model/dc_lambda_source.h"
#include "verdict/enhanced_analyzer.h"

namespace corvane {

class AnalyzerModel {
 public:
  // `store` must outlive this; a match without a date is read as of `today`.
  AnalyzerModel(LambdaModel model, LocalGraphStorage& store, std::string today);
  AnalyzerModel(const AnalyzerModel&) = delete;
  AnalyzerModel& operator=(const AnalyzerModel&) = delete;

  LambdaModel model() const { return model_; }
  // A model other than the recipe.
  bool fitted() const { return fitted_ != nullptr; }
  // Sets the analyzer's λ override (nothing for the recipe); this must outlive
  // the analyzer's use of it.
  void attach(EnhancedAnalyzer& analyzer);
  // The model's answer for the match analysed last: none where the recipe's pair stayed.
  const std::optional<FittedLambda>& last() const { return last_; }
  void forget_last() { last_.reset(); }

 private:
  LambdaModel model_;
  std::string today_;
  DcLambdaSource graph_;
  std::unique_ptr<FittedLambdaModel> fitted_;
  std::optional<FittedLambda> last_;
};

}  // namespace corvane
