/*
 * Draws the accuracy ledger as a line chart inside a rectangle inset from the widget's edges.
 * set_ledger turns the ledger into a series and asks for a repaint. x_of spreads the days evenly
 * across the plot and y_of maps 0–100 percent onto its height; paintEvent uses both for the
 * gridlines, the day labels, the overall line, the three series and the legend. Without a series
 * only the title and a note are drawn.
 */
#include "app/gui/accuracy_chart.h"

#include <algorithm>

#include <QPainter>

#include "app/gui/ui_fonts.h"
#include "base/numbers.h"

namespace corvane {

namespace {

// Fixed colours shared by each series and its legend swatch, so the two always match.
const QColor DIR_COLOUR(31, 119, 180);
const QColor RSN_COLOUR(230, 120, 0);
const QColor RUN_COLOUR(44, 160, 44);

// Joins the days that have a value. A day without one is skipped, so the line runs straight from
// the last drawn point to the next valued day, bridging the gap.
template <class Get>
void draw_series(QPainter& p, const AccuracyChart& c, const AccuracySeries& s, Get get, const QColor& colour,
                 bool points) {
  p.setPen(QPen(colour, 2));
  std::optional<QPoint> last;
  for (size_t i = 0; i < s.days.size(); ++i) {
    std::optional<double> v = get(s.days[i]);
    if (!v) continue;
    QPoint pt(c.x_of(i), c.y_of(*v));
    if (last) p.drawLine(*last, pt);
    if (points) {
      p.setBrush(colour);
      p.drawEllipse(pt, 4, 4);
      // The brush is cleared again so the lines drawn next (including the next series) are not
      // filled.
      p.setBrush(Qt::NoBrush);
    }
    last = pt;
  }
}

}  // namespace

AccuracyChart::AccuracyChart(QWidget* parent) : QWidget(parent) { setMinimumSize(520, 320); }

void AccuracyChart::set_ledger(const std::optional<ojson>& ledger) {
  // accuracy_series returns nullopt for a missing or unreadable ledger, and paintEvent then shows
  // the note.
  series_ = accuracy_series(ledger);
  update();
}

// Margins of 56 pixels left and right leave room for the percent labels, 40 at the top for the
// title and 64 at the bottom for the day labels and the legend.
QRect AccuracyChart::plot_rect() const { return rect().adjusted(56, 40, -56, -64); }

int AccuracyChart::y_of(double percent) const {
  const QRect r = plot_rect();
  // The percentage is clamped to 0–100 and rounded to the nearest pixel. For example, on a plot
  // 200 high whose bottom is at 260, 50% gives 260 − 100 = 160.
  return r.bottom() - static_cast<int>(r.height() * std::clamp(percent, 0.0, 100.0) / 100.0 + 0.5);
}

int AccuracyChart::x_of(size_t index) const {
  const QRect r = plot_rect();
  const size_t n = series_ ? series_->days.size() : 0;
  // With one day or none, the point sits at the centre. Otherwise index 0 lands on the left edge
  // and n−1 on the right. For example, 5 days on a 400-wide plot starting at 56 put index 2 at 56
  // + 200 = 256.
  if (n <= 1) return r.center().x();
  return r.left() + static_cast<int>(r.width() * static_cast<double>(index) / static_cast<double>(n - 1) + 0.5);
}

void AccuracyChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Antialiasing is off, which keeps the 1-pixel gridlines and axes crisp on integer coordinates.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(rect(), Qt::white);
  p.setFont(ui_font(10, true));
  p.setPen(Qt::black);
  p.drawText(QRect(0, 6, width(), 26), Qt::AlignCenter,
             QStringLiteral("每日命中走势（方向命中率 / 落在合理比分内的比例）"));
  if (!series_) {
    p.setFont(ui_font(10));
    p.drawText(rect().adjusted(24, 40, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("还没有可画的对照记录（lambda_accuracy.json 不存在、无法读取或没有任何一天）。\n"
                              "赛后先点「更新最近赛果」，再点「对照赛果」，这里就会按日显示命中走势。"));
    return;
  }
  const QRect r = plot_rect();
  p.setFont(ui_font(9));
  // Gridlines every 20 percent from 0 to 100, each labelled in the left margin, right-aligned
  // against the axis.
  for (int pct = 0; pct <= 100; pct += 20) {
    const int y = y_of(pct);
    p.setPen(QColor(225, 225, 225));
    p.drawLine(r.left(), y, r.right(), y);
    p.setPen(Qt::black);
    p.drawText(QRect(0, y - 9, r.left() - 6, 18), Qt::AlignRight | Qt::AlignVCenter, QString("%1%").arg(pct));
  }
  p.setPen(Qt::black);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.bottomLeft(), r.topLeft());

  const AccuracySeries& s = *series_;
  // Keeps the labels to about eight or ten. For example, 20 days give step 2 and label days 0, 2,
  // …, 18; fewer than 16 days give step 1 and label every day.
  const size_t step = std::max<size_t>(1, s.days.size() / 8);
  for (size_t i = 0; i < s.days.size(); i += step) {
    const int x = x_of(i);
    // A 90-pixel label centred on its x, then clamped inside the widget so the first and last
    // labels do not spill past the edges.
    const int left = std::clamp(x - 45, 0, std::max(0, width() - 90));
    p.drawText(QRect(left, r.bottom() + 4, 90, 18), Qt::AlignCenter, QString::fromStdString(s.days[i].day));
  }

  // The ledger's overall rate is drawn as a thin dark horizontal line with its figure just above
  // the line's left end, and only when the ledger has one.
  if (s.overall_dir) {
    const int y = y_of(*s.overall_dir);
    p.setPen(QPen(overall_colour(), 1));
    p.drawLine(r.left(), y, r.right(), y);
    p.drawText(QRect(r.left() + 4, y - 18, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString("总体方向命中 " + format_shortest(*s.overall_dir) + "%"));
  }
  // The running rate is drawn first, without dots, so the daily series paint over it; the
  // direction series comes last and sits on top.
  draw_series(
      p, *this, s, [](const AccuracyPoint& d) { return d.running_dir; }, RUN_COLOUR, false);
  draw_series(
      p, *this, s, [](const AccuracyPoint& d) { return d.reasonable_hit; }, RSN_COLOUR, true);
  draw_series(
      p, *this, s, [](const AccuracyPoint& d) { return d.dir_hit; }, DIR_COLOUR, true);

  // Legend.
  const int ly = height() - 26;
  int lx = r.left();
  auto legend = [&](const QColor& colour, const QString& text) {
    p.setPen(QPen(colour, 3));
    p.drawLine(lx, ly + 8, lx + 22, ly + 8);
    p.setPen(Qt::black);
    p.drawText(QRect(lx + 28, ly, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
    // The next legend entry starts after this one's swatch, its text and a fixed gap, measured
    // with the current font so Chinese labels do not overlap.
    lx += 34 + p.fontMetrics().horizontalAdvance(text) + 16;
  };
  legend(DIR_COLOUR, QStringLiteral("当日方向命中率"));
  legend(RSN_COLOUR, QStringLiteral("当日落在合理内"));
  legend(RUN_COLOUR, QStringLiteral("累计方向命中率"));
  legend(overall_colour(), QStringLiteral("账本总体"));
}

}  // namespace corvane
