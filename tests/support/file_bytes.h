#pragma once
// Files of exact bytes for the tests of damaged and unusual files.
#include <filesystem>
#include <fstream>
#include <string>

namespace corvane {

inline const std::string BOM = "\xEF\xBB\xBF";

// Writes `bytes` to `file` as they are (folders made as needed).
inline void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// {"x": [[[…]]]} nested n deep.
inline std::string deep_object(size_t n) { return "{\"x\": " + std::string(n, '[') + std::string(n, ']') + "}"; }

}  // namespace corvane
