/*
 * Helpers shared by every fuzz target. scratch() builds one per-process folder on first use,
 * points the program's root and resource variables at it, and silences logging. put_file writes
 * inputs into that folder. memory_file reuses one memfd for path-taking readers. fail prints and
 * aborts, so every broken oracle becomes a crash report.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/logging.h"

namespace corvane::fuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path dir;
  Scratch() {
    // The process id keeps parallel fuzzing processes out of each other's folders.
    dir = fs::temp_directory_path() / ("corvane-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir / "resources");
    ::setenv("CORVANE_ROOT", dir.c_str(), 1);
    ::setenv("CORVANE_RESOURCES", (dir / "resources").c_str(), 1);
    // Millions of runs: warnings about the damaged inputs are expected, not wanted on screen.
    setup_logging(std::nullopt, spdlog::level::off);
  }
  // Runs at static destruction; the error_code overload keeps a failed removal from throwing
  // during exit.
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

const fs::path& scratch() {
  // A function-local static, so the folder and environment are set up exactly once, on the first
  // call.
  static Scratch s;
  return s.dir;
}

void put_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  // Truncation matters because files are rewritten per input: a shorter input must not leave the
  // previous input's tail behind.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path memory_file(std::string_view bytes) {
  // Created once and reused; if creation fails, every later call fails at the next line.
  static const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
  // Truncating to zero drops the previous input before the new one is written.
  if (fd < 0 || ::ftruncate(fd, 0) != 0) fail("no memory file");
  for (size_t done = 0; done < bytes.size();) {
    // Writing at an explicit offset and looping covers partial writes without depending on the
    // descriptor's position.
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) fail("the memory file cannot be written");
    done += static_cast<size_t>(n);
  }
  // Opening this path gives a fresh description starting at offset 0.
  return "/proc/self/fd/" + std::to_string(fd);
}

void fail(const std::string& what) {
  std::fprintf(stderr, "oracle failed: %s\n", what.c_str());
  // Abort rather than exit, so libFuzzer records a crash and the replay run stops.
  std::abort();
}

}  // namespace corvane::fuzz
