#pragma once
// Shared by the fuzz targets: the libFuzzer entry point and a scratch folder
// (also the program's root, so that path-based readers find the input there).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace corvane::fuzz {

// Made once per process, removed at exit; CORVANE_ROOT and CORVANE_RESOURCES point into it.
const std::filesystem::path& scratch();

// Writes `bytes` to `path` (plain write: the readers under test must cope with anything).
void put_file(const std::filesystem::path& path, std::string_view bytes);

// A regular file in memory (one memfd per process, reused) holding `bytes`, by a
// path that opens it anew (/proc/self/fd/N): a file for readers that take a
// path, without a disk's cost for every input.
std::filesystem::path memory_file(std::string_view bytes);

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A failed oracle: print and abort, so both libFuzzer and the replay report it.
[[noreturn]] void fail(const std::string& what);

}  // namespace corvane::fuzz
