#pragma once
// A locale whose decimal point is a comma (de_DE.UTF-8), for tests that the
// program's texts keep the point whatever the environment says.
#include <optional>
#include <string>

namespace corvane {

struct TestLocale {
  std::string name;     // for setlocale / LC_ALL
  std::string locpath;  // LOCPATH that holds it; empty when the system has it
};

// The system's de_DE.UTF-8, else one compiled once per process with localedef
// (Debian's locales package) into a temporary folder; nullopt when neither works.
std::optional<TestLocale> decimal_comma_locale();

}  // namespace corvane
