/*
 * Finds a locale whose decimal point is a comma, for tests that need one. The system's
 * `de_DE.UTF-8` is tried first. If it is not there, the locale is compiled with
 * `/usr/bin/localedef` into a temporary folder that lives for the whole process, and then probed
 * with `LOCPATH` pointing there. The result, including a failure, is cached in a function-local
 * static, so the search runs at most once per process.
 */
#include "support/decimal_comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/process.h"
#include "support/temp_dir.h"

namespace corvane {

namespace {

// Whether `name` loads (with LOCPATH as it is now) and reads 0,5.
bool has_decimal_comma(const std::string& name) {
  // The returned name is copied because later `setlocale` calls may overwrite the buffer it points
  // into.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  // `setlocale` returns null when the locale cannot be loaded; `comma` then stays false.
  if (std::setlocale(LC_NUMERIC, name.c_str())) comma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  // The process's numeric locale is restored, so the probe leaves no trace.
  std::setlocale(LC_NUMERIC, old.c_str());
  return comma;
}

}  // namespace

std::optional<TestLocale> decimal_comma_locale() {
  static const std::optional<TestLocale> found = []() -> std::optional<TestLocale> {
    const std::string name = "de_DE.UTF-8";
    if (has_decimal_comma(name)) return TestLocale{name, ""};
    // `dir` is static so the compiled locale outlives this lambda for later tests.
    static TempDir dir;
    ProcessResult r = run_process("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (dir.path() / name).string()});
    // Success is judged by whether the `LC_NUMERIC` part was written.
    if (!std::filesystem::exists(dir.path() / name / "LC_NUMERIC")) return std::nullopt;
    const char* old = std::getenv("LOCPATH");
    const std::string saved = old ? old : "";
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    const bool ok = has_decimal_comma(name);
    if (old)
      ::setenv("LOCPATH", saved.c_str(), 1);
    else
      ::unsetenv("LOCPATH");
    if (!ok) return std::nullopt;
    // The caller gets the folder so it can set `LOCPATH` for itself.
    return TestLocale{name, dir.path().string()};
  }();
  return found;
}

}  // namespace corvane
