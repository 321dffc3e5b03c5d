// The window's layout file on any bytes: a size and place that fit a screen or
// the first-start size, ratios within their bounds, and a geometry text that
// is read reads back the same.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/window_layout.h"
#include "base/json_file.h"
#include "fuzz_support.h"

using namespace corvane;

namespace {

// Two screens side by side. The second starts at y = -200 and reaches 824, so negative positions
// are legitimate.
const std::vector<ScreenArea> SCREENS = {{0, 0, 1920, 1050}, {1920, -200, 1280, 1024}};

// Writes the geometry back as WxH, then +X or -X and +Y or -Y from the sign and absolute value,
// for the read-back check.
std::string text_of(const WindowGeometry& g) {
  std::string t = std::to_string(g.width) + "x" + std::to_string(g.height);
  if (g.has_position)
    t += (g.x < 0 ? "-" : "+") + std::to_string(std::abs(g.x)) + (g.y < 0 ? "-" : "+") + std::to_string(std::abs(g.y));
  return t;
}

// A layout passes if its geometry is the first-start one or fits wholly within one screen. The
// size is first raised to the same 1080 by 720 minimum passed to read_window_layout below.
void check(const WindowLayout& layout) {
  const WindowGeometry& g = layout.geometry;
  if (!(g == FIRST_START_GEOMETRY)) {
    bool fits = false;
    for (const ScreenArea& s : SCREENS) {
      // A 64-bit type keeps x plus width from overflowing int on extreme values.
      const long long w = std::max(g.width, 1080), h = std::max(g.height, 720);
      // Example: x = 1920, y = -200 at 1280 by 1024 fits the second screen exactly. Without a
      // position only the size is compared.
      fits = fits || (g.has_position ? g.x >= s.x && g.y >= s.y && g.x + w <= s.x + s.width && g.y + h <= s.y + s.height
                                     : w <= s.width && h <= s.height);
    }
    if (!fits) fuzz::fail("a geometry off every screen: " + text_of(g));
  }
  // Written as a negated range check so a NaN ratio also fails.
  if (!(layout.h_ratio >= 0.55 && layout.h_ratio <= 0.85 && layout.v_ratio >= 0.42 && layout.v_ratio <= 0.72))
    fuzz::fail("a ratio out of bounds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::as_text(data, size));
  if (std::optional<WindowGeometry> g = parse_window_geometry(text)) {
    // Any accepted size must lie within 1 to 999999 on each side.
    if (g->width < 1 || g->height < 1 || g->width > 999999 || g->height > 999999) fuzz::fail("a size out of range");
    // Optional comparison: the reparsed text must give the same geometry, including whether it has
    // a position.
    if (parse_window_geometry(text_of(*g)) != g) fuzz::fail("geometry does not read back: " + text);
  }
  // The input is tried both as a geometry string inside a layout and, below, as a whole layout in
  // JSON.
  check(read_window_layout(ojson::object({{"geometry", text}}), SCREENS, 1080, 720));
  if (std::optional<ojson> v = parse_json_text(text)) check(read_window_layout(*v, SCREENS, 1080, 720));
  return 0;
}
