#pragma once
// The fitted Dixon-Coles λ of a match from the history graph: the graph's
// scored matches of the match's competition, dated before the day, one fit per
// competition and day.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/local_graph_storage.h"
#include "model/dixon_coles.h"
#include "model/recipe_lambda.h"

namespace corvane {

struct DcLambda {
  double home_lambda = 0;
  double away_lambda = 0;
  double rho = 0;
  int match_count = 0;      // matches in the fit
  std::string competition;  // the competition fitted
};

class DcLambdaSource {
 public:
  explicit DcLambdaSource(LocalGraphStorage& store, DcOptions options = {});
  // λ of two clubs (canonical names) in `competition` as of `day` (YYYY-MM-DD;
  // matches of that day and later are not read). nullopt when the graph has no
  // scored match of the competition before the day, or the day is not a date.
  std::optional<DcLambda> lambdas(const std::string& competition, const std::string& home_canon,
                                  const std::string& away_canon, const std::string& day);

 private:
  const std::vector<PlayedMatch>& matches_of(const std::string& competition);

  LocalGraphStorage& store_;
  DcOptions options_;
  std::map<std::string, std::vector<PlayedMatch>> matches_;
  std::map<std::pair<std::string, int>, DixonColesModel> fits_;
};

// The analyzer's λ override that takes the pair from `source` (which must
// outlive it); `last`, when given, gets the answer of each match (nullopt where
// the recipe's pair stays). A match without a date is read as of `today`.
LambdaOverrideFn dc_lambda_override(DcLambdaSource& source, const std::string& today,
                                    std::optional<DcLambda>* last = nullptr);

}  // namespace corvane
