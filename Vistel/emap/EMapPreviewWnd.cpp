/*
 * Draws the current map with its indicators into an off-screen image and turns mouse input into
 * calls on the e-map window. The canvas keeps no indicators of its own: it reads the window's
 * list, current map and selection, and takes the list's lock while drawing. Each paint also lays
 * out the picture and the two corner icons, and the mouse handlers test against those rectangles,
 * so they answer for what was last painted. A press starts a drag by setting a flag in the window,
 * moves carry it on and a release ends it.
 */
#include "Vistel/emap/EMapPreviewWnd.h"

#include <QMouseEvent>
#include <QPainter>

#include "Vistel/emap/EMapDeviceTree.h"
#include "Vistel/emap/EMapDlg.h"
#include "Vistel/model/ModelText.h"

namespace vistel {

namespace {
constexpr QRgb kSelectionRing = 0xC020FF80;
constexpr int kModeGap = 5;
}  // namespace

// Without mouse tracking, moves would arrive only while a button is down, and the hand cursor and
// tool tips would not follow the pointer.
CEMapPreviewWnd::CEMapPreviewWnd(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(kEMapRefWidth, kEMapRefHeight);
}

// Icon 1 sets the box for all indicators. Without a window the size is invalid, -1 by -1.
QSize CEMapPreviewWnd::IconBox() const { return m_pDlg ? m_pDlg->Icon(1).size() : QSize(); }

void CEMapPreviewWnd::ClampIconPos(int& x, int& y) const {
  const QSize box = IconBox();
  m_geo.ClampIconPos(x, y, box.width(), box.height());
}

bool CEMapPreviewWnd::IsInPicture(const QPoint& global) const {
  const QPoint p = mapFromGlobal(global);
  return m_geo.m_rcPicture.Contains(p.x(), p.y());
}

void CEMapPreviewWnd::Render() {
  ++m_nPaints;
  m_BackBitmap = QImage(size(), QImage::Format_ARGB32);
  m_BackBitmap.fill(0xFFFFFFFF);
  if (m_pDlg == nullptr || m_pDlg->m_nServer < 0) return;
  QPainter p(&m_BackBitmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QImage& picture = m_pDlg->MapPicture();
  if (!picture.isNull()) {
    // The layout has to come before the indicators are placed, because MapToCanvas works on the
    // same geometry.
    m_geo.LayoutPicture(width(), height(), picture.width(), picture.height());
    const EMapRect& r = m_geo.m_rcPicture;
    p.drawImage(QRect(r.left, r.top, r.Width(), r.Height()), picture);
  }
  const QSize box = IconBox();
  {
    std::lock_guard<std::recursive_mutex> lock(m_pDlg->IndicatorLock());
    const EMapIndicator* map = m_pDlg->m_pCurMap;
    for (const auto& r : m_pDlg->List()) {
      // Null slots belong to records being deleted. Membership goes by the parent's name, not by a
      // pointer, and the current map is not drawn on itself.
      if (!r || !map || r.get() == map || r->sParentMapName != map->sMapName) continue;
      // MapToCanvas changes its arguments, so it gets copies and the record keeps its map
      // coordinates.
      int x = static_cast<int>(r->x), y = static_cast<int>(r->y);
      m_geo.MapToCanvas(x, y);
      if (r.get() == m_pDlg->m_pSelected) {
        p.setPen(QPen(QColor::fromRgba(kSelectionRing), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x - 1, y - 1, box.width() + 2, box.height() + 2));
      }
      const QImage& icon = m_pDlg->Icon(IndicatorIconNumber(*r));
      // An indicator in state 1 is drawn at the size of icon 2; the others are scaled to the box.
      const QSize size = !r->bMap && r->state == 1 ? m_pDlg->Icon(2).size() : box;
      p.resetTransform();
      // The origin moves to the centre of the box, so the icon turns about its middle and a larger
      // one stays centred. At x 100 with a box 32 wide the centre is 116, and an unturned icon 48
      // wide spans 92 to 140.
      p.translate(x + box.width() / 2.0, y + box.height() / 2.0);
      p.rotate(r->direction);
      p.drawImage(QRectF(-size.width() / 2.0, -size.height() / 2.0, size.width(), size.height()), icon);
      p.resetTransform();
    }
  }
  const QImage& up = m_pDlg->Icon(8);
  m_rcUp = EMapRect{width() - up.width(), height() - up.height(), width(), height()};
  p.drawImage(m_rcUp.left, m_rcUp.top, up);
  // Emptied first, so that no rectangle of an earlier paint remains once the edit right is gone.
  m_rcMode = EMapRect{};
  if (m_pDlg->m_bEditRight) {
    const QImage& mode = m_pDlg->Icon(m_pDlg->m_bEditMode ? 10 : 9);
    // On a canvas 800 wide with an "Up" icon of 40, the mode icon ends at 760 - 5 = 755.
    const int right = m_rcUp.left - kModeGap;
    m_rcMode = EMapRect{right - mode.width(), height() - mode.height(), right, height()};
    p.drawImage(m_rcMode.left, m_rcMode.top, mode);
  }
}

void CEMapPreviewWnd::paintEvent(QPaintEvent*) {
  Render();
  QPainter p(this);
  p.drawImage(0, 0, m_BackBitmap);
}

void CEMapPreviewWnd::mouseMoveEvent(QMouseEvent* e) {
  if (m_pDlg == nullptr || m_pDlg->m_nServer < 0) return;
  const int x = e->x(), y = e->y();
  if (!m_pDlg->m_bIndicatorDrag) {
    const bool hand = m_pDlg->HitTestIndicator(x, y) != nullptr || m_rcUp.Contains(x, y) ||
                      (m_pDlg->m_bEditRight && m_rcMode.Contains(x, y));
    m_pDlg->SetCursorKind(hand ? kCursorHand : kCursorArrow, this);
  } else if (m_geo.m_rcPicture.Contains(x, y)) {
    m_pDlg->SetCursorKind(kCursorMove, this);
    m_pDlg->DragIndicatorTo(x, y, m_pDlg->m_pSelected);
    update();
  } else {
    // Outside the picture the drag goes on, but the indicator stays at its last place inside.
    m_pDlg->SetCursorKind(kCursorNo, this);
  }
  const int hover = m_rcMode.Contains(x, y) ? 1 : m_rcUp.Contains(x, y) ? 2 : 0;
  // The tool tip is set only when the pointer enters or leaves an icon, not on each move.
  if (hover != m_nHoverIcon) {
    m_nHoverIcon = hover;
    setToolTip(hover == 1   ? QString::fromStdString(ModelString(34085, "Browser/Edit Mode"))
               : hover == 2 ? QString::fromStdString(ModelString(34086, "Up"))
                            : QString());
  }
  QWidget::mouseMoveEvent(e);
}

void CEMapPreviewWnd::mousePressEvent(QMouseEvent* e) {
  if (m_pDlg == nullptr || m_pDlg->m_nServer < 0 || e->button() != Qt::LeftButton) return;
  const int x = e->x(), y = e->y();
  if (EMapIndicator* r = m_pDlg->HitTestIndicator(x, y)) {
    m_pDlg->SelectIndicator(r);
    // In edit mode a press on a sub-map drags it; only in browse mode does it open the map.
    if (m_pDlg->m_bEditMode) {
      m_pDlg->m_bIndicatorDrag = true;
      m_pDlg->SetCursorKind(kCursorMove, this);
    } else if (r->bMap) {
      m_pDlg->ShowMap(r);
    }
    // The record is used again after ShowMap, which therefore must not destroy it.
    m_pDlg->Tree()->SetCurDevice(r->DeviceID);
    m_pDlg->SelectTreeItemOf(r);
  } else if (!m_pDlg->OnModeIcon(x, y)) {
    // A press that meets neither an indicator nor a handled icon selects the current map itself.
    m_pDlg->SelectIndicator(m_pDlg->m_pCurMap);
    m_pDlg->SelectTreeItemOf(m_pDlg->m_pCurMap);
  }
  update();
  QWidget::mousePressEvent(e);
}

void CEMapPreviewWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (m_pDlg == nullptr || m_pDlg->m_nServer < 0) return;
  // Nothing is left to store here, since each move already passed the new position on.
  m_pDlg->m_bIndicatorDrag = false;
  m_pDlg->SetCursorKind(m_pDlg->HitTestIndicator(e->x(), e->y()) ? kCursorHand : kCursorArrow, this);
  QWidget::mouseReleaseEvent(e);
}

}  // namespace vistel
