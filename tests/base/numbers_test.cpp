/*
 * Tests the number helpers. Fixed-place text rounds the exact binary value with ties going to
 * even, and round_to must give exactly the double that this text names. The shortest form must
 * read back to the same bits and admit no shorter text that does. Parsing accepts only whole
 * texts. Every text keeps a decimal point even under a locale whose decimal separator is a comma.
 * The randomized tests use a fixed seed, so a failing sample repeats on every run.
 */
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/numbers.h"
#include "support/decimal_comma_locale.h"
#include "support/temp_dir.h"

using namespace corvane;

TEST(Numbers, FixedRoundsExactDoubleTiesToEven) {
  struct Case {
    double x;
    int k;
    const char* want;
  };
  // The 2.675 and 1.005 cases look like ties in decimal, but their stored doubles lie below the
  // tie, so they round down. The -0.001 case keeps its minus sign after rounding to zero.
  const Case cases[] = {
      {0.125, 2, "0.12"},  // exact tie -> even
      {0.375, 2, "0.38"},  // exact tie -> even
      {2.675, 2, "2.67"},  // the double lies below the tie
      {1.005, 2, "1.00"},  // likewise
      {2.5, 0, "2"},      {3.5, 0, "4"}, {-0.001, 2, "-0.00"}, {1.3080000001, 3, "1.308"}, {0.0, 1, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_fixed(c.x, c.k), c.want) << c.x;
}

TEST(Numbers, RoundToGivesTheRoundedDouble) {
  EXPECT_EQ(round_to(0.125, 2), 0.12);
  EXPECT_EQ(round_to(2.675, 2), 2.67);
  EXPECT_EQ(round_to(1.2345, 3), 1.234);  // 1.2345 is stored below the tie
  EXPECT_EQ(round_to(-1.555, 1), -1.6);
  EXPECT_TRUE(std::signbit(round_to(-0.001, 2)));
}

TEST(Numbers, RoundToAgreesWithTheDecimalTextEverywhere) {
  // Random values of every size, and ties with their neighbours: a short cut
  // that picked another digit, or another double, shows here.
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-6, 12), places(0, 10);
  // Two hundred thousand samples with magnitudes from 1e-6 to 1e12 and from 0 to 10 places.
  for (int n = 0; n < 200000; ++n) {
    int k = places(rng);
    double x = unit(rng) * std::pow(10.0, scale(rng));
    // Three samples in four are moved onto an exact decimal tie at k places. For example, x=0.1234
    // with k=2 gives floor(12.34)=12, and (12+0.5)/100=0.125. Remainder 2 then steps one double up
    // and remainder 3 one double down, so each tie is tested together with its neighbours.
    if (n % 4) {
      double p = std::pow(10.0, k);
      x = (std::floor(x * p) + 0.5) / p;
      if (n % 4 == 2) x = std::nextafter(x, 1e300);
      if (n % 4 == 3) x = std::nextafter(x, -1e300);
    }
    // The expected value is the fixed text read back by strtod, so round_to must land on exactly
    // that double and not merely near it.
    double want = std::strtod(format_fixed(x, k).c_str(), nullptr);
    double got = round_to(x, k);
    // Comparing bytes rather than using == also catches a result of 0.0 where -0.0 was wanted.
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << std::hexfloat << x << " to " << k << " places";
  }
}

TEST(Numbers, ShortestFormLikeAFloatRepr) {
  struct Case {
    double x;
    const char* want;
  };
  // Integral values keep a trailing ".0". The exponent form starts at 1e16 and below 0.0001, and
  // it always prints at least two exponent digits.
  const Case cases[] = {
      {1.62, "1.62"},
      {1.5, "1.5"},
      {3.0, "3.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100.0"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-2.5e-7, "-2.5e-07"},
      {123.456, "123.456"},
      // Values the JSON library's printer spelled longer.
      {0.048759888767904797, "0.0487598887679048"},
      {0.00048534326328621217, "0.0004853432632862122"},
      {0.1, "0.1"},
      {1.0, "1.0"},
      {123456789012345.0, "123456789012345.0"},
      {1.5e16, "1.5e+16"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1e-300, "-1e-300"},
      {9999999999999998.0, "9999999999999998.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_shortest(c.x), c.want);
}

namespace {

// Significant digits of a decimal text: "0.00120" -> "12", "-3.0e+05" -> "3".
std::string significant_digits(const std::string& text) {
  std::string d;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9') d += c;
  }
  // Strips leading and then trailing zeros. For example, "0.00120" collects "000120", then becomes
  // "120", then "12". A zero such as "0.0" ends up empty, which the caller skips as having one
  // digit or fewer.
  d.erase(0, d.find_first_not_of('0'));
  d.erase(d.find_last_not_of('0') + 1);
  return d;
}

bool reads_back(const std::string& text, double x) {
  double y = std::strtod(text.c_str(), nullptr);
  // Compares bits, so a text that reads back as a different zero or a neighbouring double fails.
  return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

TEST(Numbers, ShortestFormReadsBackAndNoShorterTextDoes) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> prob(0.0, 1.0);
  for (int n = 0; n < 100000; ++n) {
    double x;
    // Odd samples are uniform in [0,1). Even samples are raw 64-bit patterns, which reach
    // subnormals and every exponent. Infinities and NaNs are skipped.
    if (n % 2) {
      x = prob(rng);  // the archive's probabilities
    } else {
      uint64_t bits = rng();
      std::memcpy(&x, &bits, sizeof x);
      if (!std::isfinite(x)) continue;
    }
    std::string s = format_shortest(x);
    ASSERT_TRUE(reads_back(s, x)) << s;
    int digits = static_cast<int>(significant_digits(s).size());
    // A form with one significant digit has no shorter form to rule out.
    if (digits <= 1) continue;
    // Every decimal with one digit less that could lie near x: the nearest one
    // (printf rounds correctly) and its two neighbours.
    char buf[64];
    // A precision of digits-2 prints digits-1 significant digits. For example,
    // s="0.0487598887679048" has 15 digits, so 14 are printed as "4.8759888767905e-02".
    std::snprintf(buf, sizeof buf, "%.*e", digits - 2, std::fabs(x));
    std::string near(buf);
    auto e = near.find('e');
    std::string mant = near.substr(0, e);
    mant.erase(std::remove(mant.begin(), mant.end(), '.'), mant.end());
    long long m = std::stoll(mant);
    // m times 10^exp10 equals the printed value. For the example above, m=48759888767905 and exp10
    // = -2 - 13 = -15.
    int exp10 = std::atoi(near.c_str() + e + 1) - (digits - 2);
    // The nearest shorter decimal and its two neighbours cover every shorter candidate near |x|.
    // If any of them reads back as |x|, the shortest form was not the shortest.
    for (long long cand : {m - 1, m, m + 1}) {
      std::string t = std::to_string(cand) + "e" + std::to_string(exp10);
      ASSERT_FALSE(reads_back(t, std::fabs(x))) << s << " has a shorter form " << t;
    }
  }
}

TEST(Numbers, GeneralSignedAndPercentForms) {
  EXPECT_EQ(format_general(1.0), "1");
  EXPECT_EQ(format_general(-0.5), "-0.5");
  EXPECT_EQ(format_general(0.35), "0.35");
  EXPECT_EQ(format_general(2.0), "2");
  EXPECT_EQ(format_general(1234567.0), "1.23457e+06");
  EXPECT_EQ(format_signed(0.35, 2), "+0.35");
  EXPECT_EQ(format_signed(-1.2, 2), "-1.20");
  EXPECT_EQ(format_percent(0.374), "37%");
  EXPECT_EQ(format_percent(0.225, 1), "22.5%");
  EXPECT_EQ(format_percent(0.005), "0%");  // 0.5 -> even
}

// Whitespace around the number and a leading plus sign are accepted. Trailing text, an empty text,
// a lone sign and "nan" give no value, and parse_int refuses a fraction.
TEST(Numbers, ParsingIsWholeTextOnly) {
  EXPECT_EQ(parse_number(" 2.50 "), 2.5);
  EXPECT_EQ(parse_number("+1"), 1.0);
  EXPECT_EQ(parse_number("-1"), -1.0);
  EXPECT_FALSE(parse_number("2.5x"));
  EXPECT_FALSE(parse_number(""));
  EXPECT_FALSE(parse_number("-"));
  EXPECT_FALSE(parse_number("nan"));
  EXPECT_EQ(parse_int("12"), 12);
  EXPECT_FALSE(parse_int("1.5"));
}

TEST(Numbers, TextsKeepThePointUnderADecimalCommaLocale) {
  std::optional<TestLocale> loc = decimal_comma_locale();
  if (!loc) GTEST_SKIP() << "no de_DE.UTF-8 and no localedef (Debian package locales)";
  std::optional<ScopedEnv> locpath;
  // LOCPATH is set only when the locale lives in its own folder rather than the system one.
  if (!loc->locpath.empty()) locpath.emplace("LOCPATH", loc->locpath);
  // The old name is copied into a string because the next setlocale call may overwrite the text
  // its pointer refers to.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  ASSERT_TRUE(std::setlocale(LC_ALL, loc->name.c_str()));
  // Without a comma here the checks below would prove nothing about locale independence.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");  // what a toolkit leaves behind under de_DE
  EXPECT_EQ(format_fixed(-0.36, 2), "-0.36");
  EXPECT_EQ(format_signed(0.32, 2), "+0.32");
  EXPECT_EQ(format_percent(0.374, 1), "37.4%");
  EXPECT_EQ(format_general(0.35), "0.35");
  EXPECT_EQ(format_general(1234567.0), "1.23457e+06");
  EXPECT_EQ(format_shortest(1.62), "1.62");
  EXPECT_EQ(round_to(2.675, 2), 2.67);
  EXPECT_EQ(round_to(0.125, 2), 0.12);  // a tie goes through the decimal text
  // The expected text shows that -1 gives the compact form with no spaces.
  EXPECT_EQ(dump_json(ojson::parse("[1.5, 0.001]"), -1), "[1.5,0.001]");
  EXPECT_EQ(parse_number("1.25"), 1.25);
  std::setlocale(LC_ALL, old.c_str());
}
