/*
 * Draws the selected match's score grid from a LambdaSummary. set_summary copies each in-range
 * score probability into p_ and each score's group into mark_, then asks for a repaint. paintEvent
 * draws the title, headings, cells and legend, and every position comes from cell_rect. cell_rect
 * splits the room left after title, headings and legend into N by N equal cells, and the legend's
 * height depends on whether it fits on one line at the current width. Colours are scaled to the
 * largest probability, so the likeliest score gets the deepest blue.
 */
#include "app/gui/score_heatmap.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "app/gui/ui_fonts.h"
#include "base/numbers.h"

namespace corvane {

namespace {

constexpr int TITLE_H = 20;
constexpr int HEAD_W = 34;  // row headings, left of the grid
constexpr int HEAD_H = 24;  // column headings, above it: kept low so a short pane leaves the rows their height
constexpr int LEGEND_LINE_H = 20;

const QString& legend_first() {
  static const QString text = QStringLiteral("实线框＝合理　虚线框＝次合理");
  return text;
}
const QString& legend_second() {
  static const QString text = QStringLiteral("右上角标＝不宜　颜色越深概率越高");
  return text;
}

// White to deep blue: the darker the cell, the likelier the score.
QColor cell_colour(double t) {
  // Linear mix per channel, rounded by adding 0.5 before truncation; t = 0.5 gives red 247 + (8 −
  // 247) × 0.5 + 0.5 = 128.
  t = std::clamp(t, 0.0, 1.0);
  const QColor lo(247, 251, 255), hi(8, 48, 107);
  auto mix = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
  return {mix(lo.red(), hi.red()), mix(lo.green(), hi.green()), mix(lo.blue(), hi.blue())};
}

}  // namespace

ScoreHeatmap::ScoreHeatmap(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(140);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ScoreHeatmap::sizeHint() const { return {320, 260}; }

void ScoreHeatmap::set_summary(const std::optional<LambdaSummary>& summary) {
  // Everything is reset first, so a nullopt or a smaller summary leaves no values or marks from
  // the previous match.
  for (auto& row : p_) row.fill(0.0);
  for (auto& row : mark_) row.fill(Mark::none);
  has_grid_ = false;
  max_p_ = 0.0;
  if (summary) {
    for (const ScoreProb& sp : summary->all_scores) {
      // Scores outside 0..N-1 are skipped and do not count toward max_p_; has_grid_ turns true
      // only when at least one score lands in the grid.
      if (sp.home < 0 || sp.home >= N || sp.away < 0 || sp.away >= N) continue;
      p_[sp.home][sp.away] = sp.p;
      max_p_ = std::max(max_p_, sp.p);
      has_grid_ = true;
    }
    auto mark_all = [this](const std::vector<ScoreProb>& list, Mark m) {
      for (const ScoreProb& sp : list)
        if (sp.home >= 0 && sp.home < N && sp.away >= 0 && sp.away < N) mark_[sp.home][sp.away] = m;
    };
    // Later calls overwrite earlier ones, so a score listed in several groups shows as reasonable
    // over secondary over unreasonable.
    mark_all(summary->unreasonable, Mark::unreasonable);
    mark_all(summary->secondary, Mark::secondary);
    mark_all(summary->reasonable, Mark::reasonable);
  }
  update();
}

// A narrow pane gets the legend on two lines instead of a cut one.
bool ScoreHeatmap::legend_on_one_line() const {
  // Measured with the same font and the same full-width joiner that paintEvent draws with, so the
  // test matches what is painted.
  const QFontMetrics fm(ui_font(8));
  return fm.horizontalAdvance(legend_first() + QStringLiteral("　") + legend_second()) <= width();
}

QRect ScoreHeatmap::cell_rect(int home, int away) const {
  const int legend_h = legend_on_one_line() ? LEGEND_LINE_H : 2 * LEGEND_LINE_H;
  // Example at 320 x 260 with a one-line legend: grid_w = 320 − 34 − 2 = 284, so cw = 40; grid_h =
  // 260 − 20 − 24 − 20 − 2 = 194, so ch = 27. Remainders stay blank. The max with N keeps cells at
  // least one pixel.
  const int grid_w = std::max(width() - HEAD_W - 2, N);
  const int grid_h = std::max(height() - TITLE_H - HEAD_H - legend_h - 2, N);
  const int cw = grid_w / N, ch = grid_h / N;
  return {HEAD_W + away * cw, TITLE_H + HEAD_H + home * ch, cw, ch};
}

QRect ScoreHeatmap::unreasonable_mark_rect(int home, int away) const {
  const QRect r = cell_rect(home, away);
  // A third of the cell's shorter side, at least 6 px: a 40 x 27 cell gets a 9 px mark in its
  // top-right corner.
  const int size = std::max(6, std::min(r.width(), r.height()) / 3);
  return {r.right() - size, r.top() + 1, size, size};
}

void ScoreHeatmap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setFont(ui_font(9, true));
  p.setPen(palette().windowText().color());
  p.drawText(QRect(0, 0, width(), TITLE_H), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("比分热力图（行＝主队进球，列＝客队进球）"));
  // With no score in range, only the title and a hint are drawn.
  if (!has_grid_) {
    p.setFont(ui_font(9));
    p.drawText(QRect(0, TITLE_H, width(), height() - TITLE_H), Qt::AlignCenter,
               QStringLiteral("选中一场有 λ 的比赛后显示比分分布"));
    return;
  }

  p.setFont(ui_font(9));
  for (int i = 0; i < N; ++i) {
    const QRect col = cell_rect(0, i);
    p.drawText(QRect(col.left(), TITLE_H, col.width(), HEAD_H), Qt::AlignCenter, QString::number(i));
    const QRect row = cell_rect(i, 0);
    p.drawText(QRect(0, row.top(), HEAD_W, row.height()), Qt::AlignCenter, QString::number(i));
  }
  p.drawText(QRect(0, TITLE_H, HEAD_W, HEAD_H), Qt::AlignCenter, QStringLiteral("主\\客"));

  QFont cell_font = ui_font(8);
  p.setFont(cell_font);
  for (int h = 0; h < N; ++h) {
    for (int a = 0; a < N; ++a) {
      const QRect r = cell_rect(h, a);
      // t is relative to the largest probability, so the top score is 1 and the colour spread does
      // not depend on how peaked the summary is.
      const double t = max_p_ > 0 ? p_[h][a] / max_p_ : 0.0;
      p.fillRect(r, cell_colour(t));
      p.setPen(QColor(200, 205, 212));
      // drawRect covers one pixel past the right and bottom edges, so shrinking by one keeps the
      // grid line inside this cell.
      p.drawRect(r.adjusted(0, 0, -1, -1));

      // The frame hugs the cell edge and the number goes on top: a low cell keeps it readable.
      switch (mark_[h][a]) {
        case Mark::reasonable: {
          p.setPen(QPen(QColor(230, 120, 0), 2, Qt::SolidLine));
          p.setBrush(Qt::NoBrush);
          p.drawRect(r.adjusted(1, 1, -2, -2));
          break;
        }
        case Mark::secondary: {
          p.setPen(QPen(QColor(230, 120, 0), 2, Qt::DashLine));
          p.setBrush(Qt::NoBrush);
          p.drawRect(r.adjusted(1, 1, -2, -2));
          break;
        }
        case Mark::unreasonable: {
          const QRect m = unreasonable_mark_rect(h, a);
          QPainterPath corner;
          corner.moveTo(m.topLeft());
          // The +1 offsets reach past QRect's inclusive right and bottom, so the triangle closes
          // on the cell's right edge.
          corner.lineTo(m.topRight() + QPoint(1, 0));
          corner.lineTo(m.bottomRight() + QPoint(1, 1));
          corner.closeSubpath();
          p.fillPath(corner, QColor(90, 90, 90));
          break;
        }
        case Mark::none:
          break;
      }
      // Above 55% of the maximum the blue is dark enough that white text reads better.
      p.setPen(t > 0.55 ? Qt::white : QColor(20, 20, 20));
      // p_ holds fractions, so it is scaled by 100 before the % sign is added.
      p.drawText(r, Qt::AlignCenter, QString::fromStdString(format_fixed(p_[h][a] * 100.0, 1) + "%"));
    }
  }

  // The legend sits 2 px below the last row. It uses the same one-line test as cell_rect, so it
  // gets exactly the height the grid left for it.
  const int legend_top = cell_rect(N - 1, 0).bottom() + 2;
  p.setPen(palette().windowText().color());
  p.setFont(ui_font(8));
  if (legend_on_one_line()) {
    p.drawText(QRect(0, legend_top, width(), LEGEND_LINE_H), Qt::AlignLeft | Qt::AlignVCenter,
               legend_first() + QStringLiteral("　") + legend_second());
  } else {
    p.drawText(QRect(0, legend_top, width(), LEGEND_LINE_H), Qt::AlignLeft | Qt::AlignVCenter, legend_first());
    p.drawText(QRect(0, legend_top + LEGEND_LINE_H, width(), LEGEND_LINE_H), Qt::AlignLeft | Qt::AlignVCenter,
               legend_second());
  }
}

}  // namespace corvane
