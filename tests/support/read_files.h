#pragma once
// Reading a file a test expects to be there: a file that cannot be read fails
// the test with its path, where a bare dereference would be undefined.
#include <filesystem>
#include <stdexcept>
#include <optional>
#include <string>
#include <utility>

#include "base/json_file.h"

namespace corvane {

// gtest reports the exception as the test's failure, path and all.
inline std::string must_read_text(const std::filesystem::path& file) {
  std::optional<std::string> text = read_text_file(file);
  if (!text) throw std::runtime_error("cannot read the text file " + file.string());
  return std::move(*text);
}

// A file that is missing or no whole JSON fails the test the same way.
inline ojson must_read_json(const std::filesystem::path& file) {
  std::optional<ojson> value = read_json_file(file);
  if (!value) throw std::runtime_error("cannot read JSON from " + file.string());
  return std::move(*value);
}

}  // namespace corvane
