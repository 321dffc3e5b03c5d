/*
 * Renders a list of backtest runs into a fixed 1200×860 PNG with Qt's painter and hands the
 * encoded bytes to write_user_file. write_backtest_chart makes sure a Qt Gui application exists,
 * then paint fills the image. paint first scans every run for the date span and the set of months,
 * then draws two panels. The upper panel shows each calibrated run's parameters as step lines
 * across its refits, and the lower panel shows each run's monthly RPS lines. Both panels share one
 * day axis, so their month labels line up; the run's index picks the line style and the parameter
 * or series picks the colour.
 */
#include "app/plot/backtest_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "app/gui/ui_fonts.h"
#include "base/plain_files.h"
#include "model/dixon_coles.h"

namespace corvane {

namespace {

// The accuracy chart's colours first, so both pictures read alike.
const QColor COLOURS[] = {{31, 119, 180}, {230, 120, 0}, {44, 160, 44}, {214, 39, 40}, {148, 103, 189}};
const QColor MARKET_COLOUR(60, 60, 60);
constexpr int WIDTH = 1200;
constexpr int HEIGHT = 860;

// Text needs a running Qt Gui; a command-line tool has none, and no display.
void ensure_gui() {
  // Returns when any Qt application object already exists, such as the window's own, so the
  // message handler and a new application are only installed in a process that has none.
  if (QCoreApplication::instance()) return;
  // The arguments are static because a Qt application keeps referring to argc and argv for as long
  // as it lives; "-platform offscreen" selects the offscreen plugin, which needs no display.
  static int argc = 3;
  static char name[] = "corvane-backtest", option[] = "-platform", platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  // The toolkit's notes on a headless machine (no runtime folder, ...) are no news to the user.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Only critical and fatal messages reach stderr; debug, info and warning text is dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
  new QGuiApplication(argc, argv);  // kept to the end of the program, as Qt expects
}

// Maps data into the pixel rectangle r: x from day numbers x0..x1, and y from values y0..y1 with
// larger values drawn higher. Both round to the nearest pixel by adding 0.5 before truncating.
// Example: with x0 = 0, x1 = 10, r.left() = 70 and width 1090, day 5 maps to 70 + int(545 + 0.5) =
// 615. Callers must keep x1 ≠ x0 and y1 ≠ y0.
struct Axis {
  QRect r;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  int x(double day) const { return r.left() + static_cast<int>(r.width() * (day - x0) / (x1 - x0) + 0.5); }
  int y(double v) const { return r.bottom() - static_cast<int>(r.height() * (v - y0) / (y1 - y0) + 0.5); }
};

// A date that day_number cannot read counts as day 0 instead of failing.
double day_of(const std::string& date) { return static_cast<double>(day_number(date).value_or(0)); }

// The title sits in a 22-pixel band just above the plot. Gridlines run at each multiple of step
// from the first one at or above y0, with 1e-9 slack so a top value reached by repeated addition
// is not lost to rounding. Example: y0 = -0.3, y1 = 1.1 and step 0.2 give lines at -0.2, 0, 0.2 …
// 1.0.
void draw_frame(QPainter& p, const Axis& a, const QString& title, double step, int decimals) {
  p.setFont(ui_font(10, true));
  p.setPen(Qt::black);
  p.drawText(QRect(a.r.left(), a.r.top() - 28, a.r.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, title);
  p.setFont(ui_font(9));
  for (double v = std::ceil(a.y0 / step) * step; v <= a.y1 + 1e-9; v += step) {
    const int y = a.y(v);
    p.setPen(QColor(225, 225, 225));
    p.drawLine(a.r.left(), y, a.r.right(), y);
    p.setPen(Qt::black);
    p.drawText(QRect(0, y - 9, a.r.left() - 6, 18), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(v, 'f', decimals));
  }
  // The two axis lines are drawn after the gridlines, so they stay black where a gridline falls on
  // the bottom edge.
  p.setPen(Qt::black);
  p.drawLine(a.r.bottomLeft(), a.r.bottomRight());
  p.drawLine(a.r.bottomLeft(), a.r.topLeft());
}

// Month names under the time axis, every few months so they never overlap.
void draw_months(QPainter& p, const Axis& a, const std::vector<std::string>& months) {
  p.setFont(ui_font(9));
  p.setPen(Qt::black);
  // With 25 months the step is 2, labelling months 0, 2 … 24 (13 labels); below 20 months every
  // month is labelled.
  const size_t step = std::max<size_t>(1, months.size() / 10);
  for (size_t i = 0; i < months.size(); i += step) {
    // Each label is centred on the 15th: the month text plus "-15" is read as a date.
    const int x = a.x(day_of(months[i] + "-15"));
    p.drawText(QRect(x - 40, a.r.bottom() + 4, 80, 18), Qt::AlignCenter, QString::fromStdString(months[i]));
  }
}

// Lays the items out left to right on one row, without wrapping: a 22-pixel stroke at width 3,
// then the text. Each following item starts after the text's measured width plus 50 pixels of
// spacing.
void draw_legend(QPainter& p, int x, int y, const std::vector<std::pair<QPen, QString>>& items) {
  p.setFont(ui_font(9));
  for (const auto& [pen, text] : items) {
    QPen thick = pen;
    thick.setWidth(3);
    p.setPen(thick);
    p.drawLine(x, y + 8, x + 22, y + 8);
    p.setPen(Qt::black);
    p.drawText(QRect(x + 28, y, 300, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += 34 + p.fontMetrics().horizontalAdvance(text) + 16;
  }
}

// Pairs a legend name with a pointer to one optional member of CalibParams, so the drawing loop
// can read any parameter by its index; a parameter's position in PARAMS also picks its colour from
// COLOURS.
struct Param {
  const char* name;
  std::optional<double> CalibParams::*field;
};
const Param PARAMS[] = {{"总量×", &CalibParams::total_scale},
                        {"gd_shrink", &CalibParams::gd_shrink},
                        {"主场修正", &CalibParams::home_shift},
                        {"fav_fade", &CalibParams::fav_fade},
                        {"dir_gap", &CalibParams::dir_gap}};

// The first run is drawn solid and every later run dashed, so runs are told apart by style while
// each colour stays tied to a parameter or series.
Qt::PenStyle run_style(size_t k) { return k == 0 ? Qt::SolidLine : Qt::DashLine; }

QString run_name(const BacktestRun& run) {
  return QString::fromStdString(run.model + " / " + std::string(calibration_mode_key(run.calibration)));
}

void paint(QPainter& p, const std::vector<BacktestRun>& runs) {
  p.fillRect(QRect(0, 0, WIDTH, HEIGHT), Qt::white);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setFont(ui_font(11, true));
  p.setPen(Qt::black);
  p.drawText(QRect(0, 8, WIDTH, 26), Qt::AlignCenter, QStringLiteral("回测：校准参数与逐月 RPS"));

  // The date span starts inverted so that the first prediction sets both ends. figures holds each
  // run's month_figures by run index for the lower panel, and months collects each month once
  // across all runs.
  double first = std::numeric_limits<double>::max(), last = std::numeric_limits<double>::lowest();
  std::vector<std::string> months;
  std::vector<std::vector<MonthFigures>> figures;
  // The RPS range also starts inverted (lo 1, hi 0), so that any figure widens it.
  double rps_lo = 1, rps_hi = 0;
  for (const auto& run : runs) {
    for (const auto& pr : run.predictions) {
      first = std::min(first, day_of(pr.match.date));
      last = std::max(last, day_of(pr.match.date));
    }
    figures.push_back(month_figures(run));
    for (const auto& f : figures.back()) {
      if (std::find(months.begin(), months.end(), f.month) == months.end()) months.push_back(f.month);
      rps_lo = std::min({rps_lo, f.rps_model, f.rps_blend, f.rps_market});
      rps_hi = std::max({rps_hi, f.rps_model, f.rps_blend, f.rps_market});
    }
  }
  std::sort(months.begin(), months.end());
  // With no predictions the span collapses to day 0, and a span under one day is widened to one
  // day, so Axis never divides by zero.
  if (first > last) first = last = 0;
  if (last - first < 1) last = first + 1;

  // Parameters in force, as steps from one refit to the next.
  Axis top{QRect(70, 70, WIDTH - 110, 330), first, last, -0.3, 1.1};
  draw_frame(p, top, QStringLiteral("校准参数（每次对照后重新拟合；defaults 为一条直线，none 不用参数）"), 0.2, 1);
  draw_months(p, top, months);
  for (size_t k = 0; k < runs.size(); ++k) {
    const BacktestRun& run = runs[k];
    // A run without calibration has no parameters to draw, but it still keeps its index k, so
    // later runs keep their line style.
    if (run.calibration == CalibrationMode::none) continue;
    for (size_t i = 0; i < std::size(PARAMS); ++i) {
      p.setPen(QPen(COLOURS[i], 2, run_style(k)));
      // Each parameter is drawn as a step line: start_calib holds from the first day until the day
      // after the first refit, where a vertical jump goes to that refit's value, and the last
      // value runs to the end of the axis. Example: refits on days 100 and 130 give flat pieces
      // first..101, 101..131 and 131..last.
      double x = first;
      const CalibParams* c = &run.start_calib;
      // A parameter that is absent is drawn at 0.
      auto value = [&](const CalibParams& params) { return (params.*PARAMS[i].field).value_or(0.0); };
      for (const CalibStep& step : run.refits) {
        const double until = day_of(step.date) + 1;  // in force from the next day
        p.drawLine(top.x(x), top.y(value(*c)), top.x(until), top.y(value(*c)));
        p.drawLine(top.x(until), top.y(value(*c)), top.x(until), top.y(value(step.calib)));
        x = until;
        c = &step.calib;
      }
      p.drawLine(top.x(x), top.y(value(*c)), top.x(last), top.y(value(*c)));
    }
  }
  // The legend has one solid entry per parameter in its colour; run styles are not listed here.
  std::vector<std::pair<QPen, QString>> legend;
  for (size_t i = 0; i < std::size(PARAMS); ++i)
    legend.push_back({QPen(COLOURS[i]), QString::fromUtf8(PARAMS[i].name)});
  draw_legend(p, top.r.left(), top.r.bottom() + 26, legend);

  // Monthly RPS: each run's model, its shown blend, and the market.
  if (rps_lo > rps_hi) rps_lo = rps_hi = 0.2;
  // Pads by at least half a hundredth and snaps to hundredths, so lo and hi can never be equal.
  // Example: 0.183..0.231 gives floor(17.8)/100 = 0.17 and ceil(23.6)/100 = 0.24; the flat 0.2
  // gives 0.19..0.21.
  const double lo = std::floor(rps_lo * 100 - 0.5) / 100, hi = std::ceil(rps_hi * 100 + 0.5) / 100;
  Axis bottom{QRect(70, 500, WIDTH - 110, 280), first, last, lo, hi};
  // A span over 0.08 gets gridlines every 0.02, and a narrower one gets gridlines every 0.01.
  draw_frame(p, bottom, QStringLiteral("逐月 RPS（越低越好）"), hi - lo > 0.08 ? 0.02 : 0.01, 2);
  draw_months(p, bottom, months);
  legend.clear();
  for (size_t k = 0; k < runs.size(); ++k) {
    struct Line {
      double MonthFigures::*value;
      QColor colour;
      QString name;
    };
    // Every run contributes its model and blend lines in the first two colours. The market line is
    // drawn once, from the first run's figures.
    std::vector<Line> lines = {{&MonthFigures::rps_model, COLOURS[0], run_name(runs[k]) + QStringLiteral(" 模型")},
                               {&MonthFigures::rps_blend, COLOURS[1], run_name(runs[k]) + QStringLiteral(" 展示混合")}};
    if (k == 0) lines.push_back({&MonthFigures::rps_market, MARKET_COLOUR, QStringLiteral("市场")});
    for (const Line& line : lines) {
      const QPen pen(line.colour, 2, run_style(k));
      p.setPen(pen);
      std::optional<QPoint> prev;
      // Points sit on the 15th of each month and are joined in the order month_figures returned
      // them.
      for (const MonthFigures& f : figures[k]) {
        const QPoint pt(bottom.x(day_of(f.month + "-15")), bottom.y(f.*line.value));
        if (prev) p.drawLine(*prev, pt);
        // The brush fills only the dot, and it is cleared right after so the connecting lines and
        // later shapes stay unfilled.
        p.setBrush(line.colour);
        p.drawEllipse(pt, 3, 3);
        p.setBrush(Qt::NoBrush);
        prev = pt;
      }
      legend.push_back({pen, line.name});
    }
  }
  draw_legend(p, bottom.r.left(), bottom.r.bottom() + 26, legend);
}

}  // namespace

// Paints into an RGB32 image in memory and encodes the PNG into a byte buffer before the file is
// touched, so a failed encoding throws without writing anything. The painter's scope closes before
// saving because painting on the image must end first.
void write_backtest_chart(const std::filesystem::path& file, const std::vector<BacktestRun>& runs) {
  ensure_gui();
  QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
  {
    QPainter p(&image);
    paint(p, runs);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw std::runtime_error("无法生成回测图：" + file.string());
  write_user_file(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace corvane
