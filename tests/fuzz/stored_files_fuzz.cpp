// The files the program keeps between runs, as a disk or a hand may leave them:
// the first byte chooses which (calibration, day archive, ledger, name file,
// league profiles), the rest is its content.
#include "app/accuracy_series.h"
#include "base/json_file.h"
#include "fuzz_support.h"
#include "model/league_profiles.h"
#include "names/team_name_normalizer.h"
#include "lambda/calibration.h"
#include "review/archive_store.h"

using namespace corvane;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fs::path& root = fuzz::scratch();
  const std::string_view body = fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      fuzz::put_file(calib_file(), body);
      CalibParams c = load_calib();
      (void)calibrate_lambdas(1.4, 1.1, std::nullopt, "英超");
      (void)c;
      break;
    }
    case 1: {
      const std::string day = "2026-01-02";
      fuzz::put_file(archive_path(day), body);
      if (std::optional<ArchivePayload> p = load_archive(day)) (void)archive_text(*p);
      break;
    }
    case 2:
      (void)accuracy_series(parse_json_text(body));
      break;
    case 3: {
      const fs::path res = root / "names";
      fs::remove_all(res);
      fuzz::put_file(res / std::string(TEAM_NAME_FILES[0]), body);
      TeamNameNormalizer names(res);
      (void)names.normalize("Arsenal FC");
      break;
    }
    default: {
      const fs::path p = root / "league_profiles.json";
      fuzz::put_file(p, body);
      LeagueProfileTable table = load_league_profiles_file(p);
      (void)lookup_league_profile(table, "英超");
      break;
    }
  }
  // Damaged files may be set aside beside the original: keep the folder small.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".bad-") != std::string::npos) fs::remove(e.path());
  return 0;
}
