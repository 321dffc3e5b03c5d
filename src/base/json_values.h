#pragma once
// Small tolerant conversions between record fields and JSON values.
#include <optional>

#include "base/json_file.h"

namespace corvane {

// A number, or null when absent.
inline ojson json_opt(const std::optional<double>& v) { return v ? ojson(*v) : ojson(nullptr); }

// The number under `key`, or `fallback` when it is missing or not a number.
inline double json_num_or(const ojson& obj, const char* key, double fallback = 0.0) {
  return json_num(obj, key).value_or(fallback);
}

}  // namespace corvane
