#pragma once
// Every rounding and number-to-text conversion of the program goes through here,
// so a report never shows a digit that differs from the stored value.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Correct rounding of the exact double to k decimals, ties to even.
double round_to(double x, int k);
// Fixed k decimals, same rounding ("%.kf" on the exact value).
std::string format_fixed(double x, int k);
// Fixed with a sign always shown: +0.35, -1.20.
std::string format_signed(double x, int k);
// p x 100 with k decimals and "%": 0.374 -> "37%" (k = 0).
std::string format_percent(double p, int k = 0);
// Shortest text that reads back as the same double; ".0" on whole values
// (1.62, 1.5, 3.0); exponent form below 1e-4 and from 1e16 on.
std::string format_shortest(double x);
// At most 6 significant digits, no trailing zeros or point ("%g"): 1, -0.5, 0.35.
std::string format_general(double x);

// Whole text as a finite decimal number (blanks around allowed); nullopt otherwise.
std::optional<double> parse_number(std::string_view text);
// Whole text as an integer (blanks around allowed); nullopt otherwise.
std::optional<long long> parse_int(std::string_view text);

}  // namespace corvane
