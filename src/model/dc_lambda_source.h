#pragma once
// The history graph's scored matches of one competition, as the fitted λ
// models read them (lambda/lambda_model.h), each competition read once.
#include <map>
#include <string>
#include <vector>

#include "graph/local_graph_storage.h"
#include "model/dixon_coles.h"

namespace corvane {

class DcLambdaSource {
 public:
  explicit DcLambdaSource(LocalGraphStorage& store);
  // Every scored match of `competition` (clubs by canonical name), of any day.
  const std::vector<PlayedMatch>& matches_of(const std::string& competition);

 private:
  LocalGraphStorage& store_;
  std::map<std::string, std::vector<PlayedMatch>> matches_;
};

}  // namespace corvane
