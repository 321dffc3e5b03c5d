#pragma once
// How every command reads its command line.
#include <optional>

#include <CLI/CLI.hpp>

namespace corvane {

// Parses the arguments into `app`. No value: go on. Otherwise the status to
// exit with: 0 after help, 2 after a usage error (CLI11 has printed why).
inline std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return std::nullopt;
}

}  // namespace corvane
