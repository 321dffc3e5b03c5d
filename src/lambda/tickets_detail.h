#pragma once
// Internal pieces of the ticket texts, named for tests.
// Included only by the unit and its tests.
#include <string>
#include <string_view>

#include "lambda/tickets.h"

namespace corvane {

// "4串1", or the notice that fewer than 2 matches cannot pass.
std::string _pass_label(int count);
// The three banner lines for a title, joined with line feeds (the last one empty).
std::string _rules_banner(std::string_view title);

}  // namespace corvane
