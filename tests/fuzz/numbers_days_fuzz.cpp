// Number, day and goal-line readers on any text: no undefined behaviour, and
// what they accept reads back the same.
#include <cmath>

#include "base/json_file.h"
#include "base/local_time.h"
#include "base/numbers.h"
#include "fuzz_support.h"
#include "lambda/score_model.h"

using namespace corvane;

// Only crashes and read-back failures are checked here, not whether any text should be accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::as_text(data, size));
  if (std::optional<double> x = parse_number(text)) {
    if (!std::isfinite(*x)) fuzz::fail("parse_number gave a non-finite value for " + text);
    // The shortest printed form must parse back to exactly the same double.
    if (parse_number(format_shortest(*x)) != *x) fuzz::fail("shortest form does not read back: " + text);
  }
  // An accepted integer printed in canonical form must parse to the same value.
  if (std::optional<long long> n = parse_int(text); n && parse_int(std::to_string(*n)) != n)
    fuzz::fail("integer does not read back: " + text);
  if (is_valid_day(text)) {
    // A valid day's compact form must be eight characters long.
    if (!day_compact(text) || day_compact(text)->size() != 8) fuzz::fail("valid day without compact form: " + text);
    std::optional<std::string> next = add_days(text, 1);
    // One day forward and one back must return the original text.
    if (!next || add_days(*next, -1) != text) fuzz::fail("add_days does not go back: " + text);
  }
  (void)parse_goal_line(ojson(text));
  if (std::optional<ojson> v = parse_json_text(text)) (void)parse_goal_line(*v);
  return 0;
}
