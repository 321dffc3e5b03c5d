#pragma once
// Internal pieces of the ticket texts, named for tests.
// Included only by the unit and its tests.
#include <string>
#include <string_view>

#include "lambda/tickets.h"

namespace corvane {

// "4串1", or the notice that fewer than 2 matches cannot pass.
std::string pass_label(int count);
// The three banner lines for a title, joined with line feeds (the last one empty).
std::string rules_banner(std::string_view title);
// `pattern` with each {play} replaced by the most matches of that play's pass.
std::string with_pass_limits(std::string_view pattern);

}  // namespace corvane
