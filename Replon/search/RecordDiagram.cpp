/*
 * Draws the timeline model and feeds it input: each pointer, scroll bar, slider or timer event
 * goes to the model first, and Sync then copies the model's new state back into the child
 * controls, cursor and tip. Scroll position, zoom and selection live in the model, so painting
 * reads them afresh and stores nothing. The model calls back through its owner callbacks to run
 * timers and ask for repaints. Names, ruler and rows share the model's geometry, which has to be
 * current before the bars are placed or painted.
 */
#include "Replon/search/RecordDiagram.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <algorithm>
#include <QPainter>
#include <QStyle>

namespace replon {

namespace {

QColor Colour(COLORREF c) { return QColor(clientkit::GetRValue(c), clientkit::GetGValue(c), clientkit::GetBValue(c)); }

const QColor kCell(255, 255, 255), kLastQuarter(234, 232, 228), kOutline(212, 208, 200);
// The chosen range: amber, apart from every recording type's colour (the
// legend's red and blue among them), under which the bars stay readable.
const QColor kSelection(255, 204, 102);

}  // namespace

CRecordDiagram::CRecordDiagram(CRecordTimeline& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_pHBar(new QScrollBar(Qt::Horizontal, this)),
      m_pVBar(new QScrollBar(Qt::Vertical, this)),
      m_pSlider(new QSlider(Qt::Horizontal, this)),
      m_pTip(std::make_unique<CMouseTipWnd>(this)) {
  setObjectName("RecordDiagram");
  // Without tracking, Qt sends moves while a button is held but not while the pointer hovers, and
  // the tip and hand cursor depend on those.
  setMouseTracking(true);
  m_pVBar->setObjectName("184");
  m_pHBar->setObjectName("185");
  // The slider position is 24 minus the hours shown: 0 is the whole day, 23 a single hour.
  m_pSlider->setRange(0, 23);
  m_pSlider->setTickPosition(QSlider::NoTicks);
  for (QWidget* child :
       {static_cast<QWidget*>(m_pHBar), static_cast<QWidget*>(m_pVBar), static_cast<QWidget*>(m_pSlider)})
    child->installEventFilter(this);
  // Begins with a copy of the present owner, so callbacks set earlier, such as post, survive;
  // three are replaced. They capture this, so the model may be driven through them only while the
  // widget lives.
  CRecordTimeline::Owner owner = m_model.GetOwner();
  owner.timer = [this](int id, bool run) {
    if (run) {
      m_timers[id].start(CRecordTimeline::kAutoScrollMs);
    } else {
      m_timers[id].stop();
    }
  };
  owner.repaint = [this] { update(); };
  owner.capture = [](bool) {};  // a held button keeps the pointer here already
  m_model.SetOwner(owner);
  for (int id = 0; id < 4; ++id) {
    // The timer id is also the scroll direction: 0 left, 1 right, 2 up, 3 down.
    connect(&m_timers[id], &QTimer::timeout, this, [this, id] {
      m_model.Timer(id);
      Sync();
    });
  }
  connect(m_pVBar, &QScrollBar::valueChanged, this, [this](int v) {
    // Sync moves the bars itself, and those changes must not come back to the model as if the user
    // had scrolled.
    if (m_bSyncing) return;
    m_model.VScroll(kScrollThumb, v);
    Sync();
  });
  connect(m_pHBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (m_bSyncing) return;
    m_model.HScroll(kScrollThumb, v);
    Sync();
  });
  connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) {
    if (m_bSyncing) return;
    m_model.Slider(v);
    Sync();
  });
}

// Measures the names and makes room for the longest: a widest name of 100 pixels needs 20 + 100 +
// 8 = 128, unless the minimum width is larger.
void CRecordDiagram::FitNames() {
  const QFontMetrics fm(font());
  int widest = 0;
  for (int row = 0; row < m_model.CameraCount(); ++row)
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(m_model.CameraName(row))));
  // The name sits 20 pixels in, past the mark's box.
  const int w = std::max(int{CRecordTimeline::kNameWidth}, 20 + widest + 8);
  // Sync runs on each pointer move, so an unchanged width must not rescale the model or move the
  // bars.
  if (w == m_model.NameWidth()) return;
  m_model.SetNameWidth(w);
  PlaceBars();
}

void CRecordDiagram::PlaceBars() {
  const int t = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int cx = width(), cy = height();
  m_pVBar->setGeometry(cx - t, CRecordTimeline::kHeader, t, std::max(cy - t - CRecordTimeline::kHeader, 0));
  m_pHBar->setGeometry(m_model.NameWidth(), cy - t, std::max(cx - m_model.NameWidth() - t, 0), t);
  // Fits between the two zoom buttons of the bottom strip: the left one ends at 17 and the right
  // one starts at 82, where these 64 pixels end.
  m_pSlider->setGeometry(18, cy - t + 1, 64, std::max(t - 2, 1));
}

void CRecordDiagram::Sync() {
  // Comes first because a new column width rescales the model and so changes the horizontal bar
  // state read below.
  FitNames();
  m_bSyncing = true;
  const ScrollBarState& h = m_model.HBar();
  // The model's max counts the last unit in the page, while Qt's maximum is the largest position.
  // 16 of 24 hours at 10 units each give max 239 and page 160, so Qt gets 239 - 160 + 1 = 80. The
  // range is set before the value, since Qt clamps a value to the current range.
  m_pHBar->setRange(h.min, std::max(h.min, h.max - h.page + 1));
  m_pHBar->setPageStep(h.page);
  m_pHBar->setValue(h.pos);
  m_pHBar->setEnabled(h.enabled);
  const ScrollBarState& v = m_model.VBar();
  m_pVBar->setRange(0, std::max(0, v.max - v.page + 1));
  // The page is 0 when the window is too low for a row, hence the minimum of 1.
  m_pVBar->setPageStep(std::max(v.page, 1));
  m_pVBar->setValue(v.pos);
  m_pVBar->setEnabled(v.enabled);
  m_pSlider->setValue(m_model.SliderPos());
  m_bSyncing = false;
  setCursor(m_model.HandCursor() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  m_pTip->SetText(m_model.TipText());
  if (m_pTip->Shown() != m_model.TipShown()) m_pTip->Show(m_model.TipShown());
  update();
}

void CRecordDiagram::resizeEvent(QResizeEvent*) {
  const int t = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int cx = width(), cy = height();
  // The model takes the size first, as Sync reads the results. PlaceBars is called directly
  // because FitNames calls it only when the column width changes.
  m_model.Resize(cx, cy, t);
  PlaceBars();
  Sync();
}

void CRecordDiagram::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_model.LButtonDown(e->pos().x(), e->pos().y());
  Sync();
}

void CRecordDiagram::mouseMoveEvent(QMouseEvent* e) {
  m_model.MouseMove(e->pos().x(), e->pos().y());
  Sync();
}

void CRecordDiagram::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_model.LButtonUp(e->pos().x(), e->pos().y());
  Sync();
}

void CRecordDiagram::PointerGone() {
  // A drag continues outside the widget, and the far-off point below would start auto-scrolling to
  // the left and up.
  if (m_model.Dragging()) return;
  // A point outside each hit area makes the model drop its tip and hand cursor.
  m_model.MouseMove(-1000, -1000);
  Sync();
}

void CRecordDiagram::leaveEvent(QEvent*) { PointerGone(); }

void CRecordDiagram::hideEvent(QHideEvent*) {
  // The tip is a window of its own: it would outlive a closed dialog.
  PointerGone();
  // Needed on its own because PointerGone returns early during a drag.
  m_pTip->Show(false);
}

bool CRecordDiagram::eventFilter(QObject*, QEvent* event) {
  // Qt sends the parent no Leave when the pointer enters a child, so the child's Enter stands in
  // for it. Returning false lets the child handle its event as usual.
  if (event->type() == QEvent::Enter) PointerGone();
  return false;
}

void CRecordDiagram::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int t = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int cx = width(), cy = height();
  const QColor face = palette().color(QPalette::Button);
  p.fillRect(rect(), face);
  // The hour ruler.
  const int off = m_model.ScrollOffset();
  p.save();
  // Keeps ticks scrolled off to the left from being drawn over the name column and its buttons.
  p.setClipRect(m_model.NameWidth(), 0, cx - t - m_model.NameWidth(), CRecordTimeline::kHeader);
  p.setFont(QFont("Arial", 7));
  const auto& q = m_model.QuarterX();
  // The quarter positions count from the plot's left edge; the offset shifts them by the part
  // scrolled away.
  const int x0 = m_model.NameWidth() + CRecordTimeline::kMargin - off;
  for (int i = 0; i <= 96; ++i) {
    const int x = x0 + q[i];
    p.setPen(Qt::black);
    p.drawLine(x, 2, x, i % 4 == 0 ? 7 : 5);
    if (i % 4 == 0)
      p.drawText(QRect(x - 10, 9, 20, CRecordTimeline::kHeader - 9), Qt::AlignHCenter, QString::number(i / 4));
  }
  p.restore();
  // The day's label.
  p.setFont(QFont("Arial", 10));
  p.drawText(QRect(0, 0, m_model.NameWidth() - 5, CRecordTimeline::kHeader), Qt::AlignRight | Qt::AlignVCenter,
             QString::fromStdString(m_model.Label()));
  static const char* const kGlyphs[4] = {"+", "-", "*", "0"};  // zoom in, out, all cameras, none
  for (int n = 0; n < 4; ++n) {
    const RECT b = m_model.CornerButton(n);
    const int shift = m_model.PressedButton() == n ? 1 : 0;
    // The outline adds a pixel each way, so 15 by 14 fills the 16 by 15 button rectangle.
    p.drawRect(b.left + shift, b.top + shift, 15, 14);
    p.drawText(QRect(b.left + shift, b.top + shift, 16, 15), Qt::AlignCenter, kGlyphs[n]);
  }
  // Names and rows.
  const RECT plot = m_model.PlotRect();
  const int rows = m_model.CameraCount();
  // One row more than a page, for a row that is partly visible.
  const int last = std::min(rows, m_model.FirstRow() + m_model.RowsPerPage() + 1);
  p.setFont(QFont("Tahoma", 9));
  // A row cut by the bottom strip is drawn only above it: the slider and
  // the scroll bar cover nothing.
  p.setClipRect(0, CRecordTimeline::kHeader, cx, std::max(cy - t - CRecordTimeline::kHeader, 0));
  for (int row = m_model.FirstRow(); row < last; ++row) {
    const int y = CRecordTimeline::kHeader + (row - m_model.FirstRow()) * CRecordTimeline::kRowHeight;
    if (y >= cy - t) break;
    const bool marked = m_model.Marked(row);
    QRect cell(0, y, m_model.NameWidth(), CRecordTimeline::kRowHeight);
    p.fillRect(cell, face);
    p.setPen(marked ? Qt::darkGray : Qt::white);
    // A marked camera looks pressed in: a smaller dark box, with the name moved by one pixel.
    p.drawRect(cell.adjusted(marked ? 2 : 0, marked ? 2 : 0, marked ? -3 : -1, marked ? -3 : -1));
    p.setPen(marked ? Qt::red : Qt::black);
    p.drawText(cell.adjusted(20 + (marked ? 1 : 0), marked ? 1 : 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine,
               QString::fromStdString(m_model.CameraName(row)));
    p.save();
    p.setClipRect(QRect(plot.left, y, plot.right - plot.left, CRecordTimeline::kRowHeight), Qt::IntersectClip);
    // From here x = 0 is the plot's left edge, the origin TimeToX uses, and y = 0 is the top of
    // the row.
    p.translate(plot.left, y);
    PaintRow(p, row, plot);
    p.restore();
  }
}

// Paints one row from back to front: cells, selection, drag band, grid, event marks, bars,
// periods. The order matters, because the fills would hide anything drawn before them.
void CRecordDiagram::PaintRow(QPainter& p, int row, const RECT&) {
  const auto& q = m_model.QuarterX();
  const int off = m_model.ScrollOffset();
  const int h = CRecordTimeline::kRowHeight;
  for (int i = 0; i < 96; ++i) {
    const int x = q[i] - off, w = q[i + 1] - q[i];
    p.fillRect(x, 0, w + 1, h + 1, i % 4 == 3 ? kLastQuarter : kCell);
    // At a fine zoom each quarter is split into thirds, a line every five minutes.
    if (m_model.SnapStep() < 30) {
      p.setPen(QPen(kOutline, 1, Qt::DotLine));
      p.drawLine(x + w / 3, 0, x + w / 3, h);
      p.drawLine(x + 2 * w / 3, 0, x + 2 * w / 3, h);
    }
  }
  if (m_model.Marked(row) && m_model.m_selStart < m_model.m_selEnd) {
    const int a = m_model.TimeToX(m_model.m_selStart) - 1, b = m_model.TimeToX(m_model.m_selEnd) + 1;
    p.fillRect(a, 0, b - a, h, kSelection);
  }
  if (m_model.Dragging()) {
    const int lo = std::min(m_model.PressRow(), m_model.CurrentRow());
    const int hi = std::max(m_model.PressRow(), m_model.CurrentRow());
    if (row >= lo && row <= hi) {
      // The drag may run to the left, so the ends are swapped for drawing. The extra pixel on each
      // side keeps a press without movement visible, two pixels wide.
      int a = m_model.TimeToX(m_model.PressTime()), b = m_model.TimeToX(m_model.CurrentTime());
      if (a > b) std::swap(a, b);
      p.fillRect(a - 1, 0, b - a + 2, h, Qt::black);
    }
  }
  p.setPen(kOutline);
  for (int i = 0; i < 96; ++i) p.drawRect(q[i] - off, 0, q[i + 1] - q[i], h);
  // Without a chosen day the grid is still drawn, but there are no logs to show.
  if (m_model.DayIndex() < 0) return;
  for (const CRecordTimeline::Mark& m : m_model.EventMarks(row)) {
    p.setPen(Colour(m.colour));
    const int x = m_model.TimeToX(m.time);
    // Marks span 4 to 16, bars 10 to 12 and periods sit at 7, so a mark still shows above and
    // below a bar that covers its middle.
    p.drawLine(x, 4, x, 16);
  }
  for (const CRecordTimeline::Bar& b : m_model.RecordBars(row)) {
    p.fillRect(QRect(QPoint(m_model.TimeToX(b.start), 10), QPoint(m_model.TimeToX(b.end), 12)),
               Colour(g_recordTypeColors[b.type]));
  }
  p.setPen(Colour(g_recordTypeColors[1]));
  for (const CRecordTimeline::Bar& b : m_model.RecordPeriods(row))
    p.drawLine(m_model.TimeToX(b.start), 7, m_model.TimeToX(b.end), 7);
}

}  // namespace replon
