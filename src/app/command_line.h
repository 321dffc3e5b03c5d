#pragma once
// How every command reads its command line: help, usage and errors in Chinese,
// -h/--help and -V/--version on every command, status 2 for bad usage.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace corvane {

// The parts of a command's help after its options, as a Debian user expects
// them: the environment variables it reads (names from the table in
// command_line.cpp), the exit statuses (the same for every command) and one
// example.
struct HelpSections {
  std::vector<std::string> environment;
  std::string example;       // one command line
  std::string example_note;  // what it does, one line
};
void add_help_sections(CLI::App& app, const HelpSections& sections);

// Columns on a terminal: two for a wide (CJK, full-width) character, one for
// any other code point, so help columns line up where a line holds Chinese.
size_t display_width(std::string_view text);

// Parses the arguments into `app`. No value: go on. Otherwise the status to
// exit with: 0 after help or version (printed on standard output), 2 after a
// usage error (reason, usage line and a pointer to --help on standard error).
std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv);

// A usage error found after parsing (a check the parser cannot express),
// printed as parse errors are; returns 2.
int usage_error(const CLI::App& app, const std::string& message);

// Value checks whose refusals read in Chinese.
CLI::Validator whole_in_range(long long lo, long long hi);
CLI::Validator one_of(std::vector<std::string> choices);
CLI::Validator real_day();    // YYYY-MM-DD that exists on the calendar
CLI::Validator odds_value();  // 0 (not given) or a decimal odds of at least 1

}  // namespace corvane
