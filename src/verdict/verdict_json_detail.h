#pragma once
// How the verdict's records write the parts the common codecs do not cover:
// for the verdict's units only.
#include <optional>
#include <string>
#include <vector>

#include "base/json_fields.h"
#include "model/score_grid.h"
#include "verdict/market_blend.h"

namespace corvane::verdict_detail {

// [[label, percent], ...].
struct LabelledSharesCodec {
  static ojson write(const LabelledShares& pairs) {
    ojson out = ojson::array();
    for (const auto& [k, v] : pairs) out.push_back(ojson::array({k, v}));
    return out;
  }
};

// A list of texts.
struct StringListCodec {
  static ojson write(const std::vector<std::string>& list) { return list; }
};

// {home, draw, away}.
struct GridProbabilitiesCodec {
  static ojson write(const GridProbabilities& p) { return {{"home", p.home}, {"draw", p.draw}, {"away", p.away}}; }
};

// A step that did not apply is written as an empty record.
template <class T>
struct EmptyWhenAbsent {
  static ojson write(const std::optional<T>& v) { return v ? v->to_json() : ojson::object(); }
};

}  // namespace corvane::verdict_detail
