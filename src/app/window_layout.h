#pragma once
// The window's remembered layout (exports/lambda_reports/lambda_ui.json) as the
// window restores it: whatever the file holds, the result is a size and place
// that fit a screen, or the first-start size.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowGeometry {
  int width = 0;
  int height = 0;
  bool has_position = false;
  int x = 0;
  int y = 0;

  bool operator==(const WindowGeometry&) const = default;
};

// The first-start size, and the fallback for anything that does not fit.
constexpr WindowGeometry FIRST_START_GEOMETRY{1440, 900};

// "1440x900+40+30", "1440x900-8+0" or "1440x900": up to 6 digits a number, a
// size of at least 1 x 1. nullopt for anything else.
std::optional<WindowGeometry> parse_window_geometry(std::string_view text);

// `stored` when the window (size, and the whole window at its position when it
// has one) lies within one of the screens' available areas; otherwise the
// first-start size, without a position. A stored size below the minimum is
// measured at the minimum, as the window will show it.
WindowGeometry fit_window_geometry(const std::optional<WindowGeometry>& stored, const std::vector<ScreenArea>& screens,
                                   int min_width, int min_height);

// The first start: at most 90% of the screen's available area (and never over
// the preferred size), at least the minimum where the screen has room, centred.
WindowGeometry first_start_geometry(const ScreenArea& screen, int min_width, int min_height);

struct WindowLayout {
  WindowGeometry geometry = FIRST_START_GEOMETRY;
  bool first_start = true;  // nothing usable stored: size and place by first_start_geometry
  double h_ratio = 0.72;    // table's share of the upper area's width, 0.55–0.85
  double v_ratio = 0.58;    // upper panes' share of the pane area's height, 0.42–0.72
};

// The layout to restore from the file's JSON (any value: a non-object is the defaults).
WindowLayout read_window_layout(const ojson& saved, const std::vector<ScreenArea>& screens, int min_width,
                                int min_height);

// What the window shows besides its size, remembered in the same file. Every
// member is optional: files of older versions lack them, and a value out of
// range reads as absent.
struct RememberedView {
  std::vector<std::pair<std::string, int>> column_widths;  // column key -> pixels (20..2000)
  std::string sort_column;                                 // column key, empty for none
  bool sort_descending = false;
  std::optional<std::string> filter_mode;
  std::optional<double> gd_band;    // 0..5
  std::optional<double> threshold;  // 0..10
  std::string league;
  std::optional<int> pick_count;  // 2..4
  std::string ticket_view;        // ticket key
  std::string lambda_model;       // "recipe" or "dc"

  bool operator==(const RememberedView&) const = default;
};
RememberedView read_remembered_view(const ojson& saved);
// Adds the view's keys to `record` (an object), leaving its other keys alone.
void write_remembered_view(ojson& record, const RememberedView& view);

}  // namespace corvane
