#include "Vistel/viewer/MultiTree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace vistel {

namespace {
// Moved further than the system's drag distance on either axis.
bool BeyondDrag(const QPoint& a, const QPoint& b) {
  const int d = QApplication::startDragDistance();
  return std::abs(a.x() - b.x()) > d || std::abs(a.y() - b.y()) > d;
}
}  // namespace

CMultiTree::CMultiTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // The control decides every selection itself; the view only draws it.
  setSelectionMode(QAbstractItemView::NoSelection);
  // Scrolled by pixels, so the band's fixed corner keeps its place.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(this, &QTreeWidget::itemCollapsed, this, &CMultiTree::OnCollapsed);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMultiTree::OnPlainSelectionChanged);
  m_pBandTimer = new QTimer(this);
  m_pBandTimer->setInterval(75);
  // Keeps the band going (and the view scrolling) while the mouse rests outside.
  connect(m_pBandTimer, &QTimer::timeout, this, [this] {
    if (m_press == Press::kBand && !viewport()->rect().contains(m_lastPos)) BandMove(m_lastPos, m_lastMods);
  });
}

CMultiTree::~CMultiTree() = default;

BOOL CMultiTree::EnableMultiSelection(BOOL on) {
  const BOOL previous = m_bMulti;
  if (!on && m_bMulti) {
    QTreeWidgetItem* caret = currentItem();
    const bool keep = caret != nullptr && caret->isSelected();
    SetAllSelectedExcept(FALSE, keep ? caret : nullptr);
    m_bMulti = FALSE;
    m_pAnchor = nullptr;
    setSelectionMode(QAbstractItemView::SingleSelection);
    if (keep) SetCaret(caret);
  } else if (on && !m_bMulti) {
    m_bMulti = TRUE;
    setSelectionMode(QAbstractItemView::NoSelection);
  }
  return previous;
}

UINT CMultiTree::QueryItemState(QTreeWidgetItem* item, UINT mask) const {
  if (item == nullptr) return 0;
  UINT state = 0;
  if ((mask & kStateSelected) && item->isSelected()) state |= kStateSelected;
  if ((mask & kStateFocused) && item == currentItem()) state |= kStateFocused;
  return state;
}

BOOL CMultiTree::ChangeItemState(QTreeWidgetItem* item, UINT state, UINT mask) {
  if (item == nullptr) return FALSE;
  if (mask & kStateFocused) {
    if (state & kStateFocused) {
      // The old caret keeps its selection: the caret is not the selection.
      if (item != currentItem()) SetCaret(item);
    } else if (item == currentItem()) {
      selectionModel()->clearCurrentIndex();
    }
  }
  if (mask & kStateSelected) return SetSelected(item, (state & kStateSelected) != 0) ? TRUE : FALSE;
  return TRUE;
}

std::vector<QTreeWidgetItem*> CMultiTree::Visible() const {
  std::vector<QTreeWidgetItem*> out;
  for (QTreeWidgetItem* it = topLevelItemCount() > 0 ? topLevelItem(0) : nullptr; it != nullptr; it = itemBelow(it))
    out.push_back(it);
  return out;
}

QTreeWidgetItem* CMultiTree::FirstSelected() const {
  for (QTreeWidgetItem* it : Visible())
    if (it->isSelected()) return it;
  return nullptr;
}

QTreeWidgetItem* CMultiTree::NextSelected(QTreeWidgetItem* item) const {
  for (QTreeWidgetItem* it = item ? itemBelow(item) : nullptr; it != nullptr; it = itemBelow(it))
    if (it->isSelected()) return it;
  return nullptr;
}

int CMultiTree::CountSelected() const {
  std::vector<QTreeWidgetItem*> selected;
  CollectSelected(selected);
  return static_cast<int>(selected.size());
}

void CMultiTree::CollectSelected(std::vector<QTreeWidgetItem*>& out) const {
  for (QTreeWidgetItem* it : Visible())
    if (it->isSelected()) out.push_back(it);
}

void CMultiTree::SetAllSelected(BOOL on) { SetAllSelectedExcept(on, nullptr); }

void CMultiTree::SetAllSelectedExcept(BOOL on, QTreeWidgetItem* except) {
  for (QTreeWidgetItem* it : Visible())
    if (it != except) SetSelected(it, on != FALSE);
}

QTreeWidgetItem* CMultiTree::SelectSpan(QTreeWidgetItem* from, QTreeWidgetItem* to, BOOL only) {
  const std::vector<QTreeWidgetItem*> items = Visible();
  if (from == nullptr) from = to;
  const auto a = std::find(items.begin(), items.end(), from);
  const auto b = std::find(items.begin(), items.end(), to);
  if (a == items.end() || b == items.end()) return nullptr;
  const size_t lo = static_cast<size_t>(std::min(a, b) - items.begin());
  const size_t hi = static_cast<size_t>(std::max(a, b) - items.begin());
  for (size_t i = 0; i < items.size(); ++i) {
    if (i >= lo && i <= hi) SetSelected(items[i], true);
    else if (only) SetSelected(items[i], false);
  }
  return hi + 1 < items.size() ? items[hi + 1] : nullptr;
}

BOOL CMultiTree::SetChildrenSelected(QTreeWidgetItem* parent, BOOL on, BOOL recursive) {
  if (parent == nullptr) return FALSE;
  BOOL hadFocus = FALSE;
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* child = parent->child(i);
    if (child == currentItem()) hadFocus = TRUE;
    SetSelected(child, on != FALSE);
    if (recursive && child->isExpanded() && SetChildrenSelected(child, on, recursive)) hadFocus = TRUE;
  }
  return hadFocus;
}

bool CMultiTree::SetSelected(QTreeWidgetItem* item, bool on) {
  if (item == nullptr || item->isSelected() == on) return true;
  const BOOL before = m_bNotifying;
  if (m_selChanging) {
    m_bNotifying = TRUE;
    const bool veto = m_selChanging(item, on);
    m_bNotifying = before;
    if (veto) return false;
  }
  m_bSetting = true;
  item->setSelected(on);
  m_bSetting = false;
  m_bNotifying = TRUE;
  emit SelChanged(item, on);
  m_bNotifying = before;
  return true;
}

void CMultiTree::SetCaret(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  if (m_bMulti) selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
  else setCurrentItem(item);
}

void CMultiTree::FocusAndSelect(QTreeWidgetItem* item) {
  SetCaret(item);
  SetSelected(item, true);
}

void CMultiTree::OnCollapsed(QTreeWidgetItem* item) {
  if (!m_bMulti) return;
  // Hidden items keep no selection. A hidden caret moves up to the
  // collapsed item when that is selected, else it goes.
  if (!SetChildrenSelected(item, FALSE, TRUE)) return;
  if (item->isSelected()) SetCaret(item);
  else selectionModel()->clearCurrentIndex();
}

void CMultiTree::OnPlainSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  // Multiple selection reports its own changes (SetSelected).
  if (m_bMulti || m_bSetting) return;
  for (const QModelIndex& i : deselected.indexes())
    if (i.column() == 0) emit SelChanged(itemFromIndex(i), false);
  for (const QModelIndex& i : selected.indexes())
    if (i.column() == 0) emit SelChanged(itemFromIndex(i), true);
}

QTreeWidgetItem* CMultiTree::HitItem(const QPoint& pos, bool& onButton) const {
  onButton = false;
  QTreeWidgetItem* item = itemAt(pos);
  if (item == nullptr) return nullptr;
  const QRect row = visualItemRect(item);
  if (pos.x() < row.left()) {
    onButton = item->childCount() > 0 && pos.x() >= row.left() - indentation();
    return onButton ? item : nullptr;
  }
  // The check box, icon and text; the rest of the row is empty space.
  int width = fontMetrics().horizontalAdvance(item->text(0)) + 8;
  if (!item->icon(0).isNull()) width += (iconSize().isValid() ? iconSize().width() : 16) + 4;
  if (item->data(0, Qt::CheckStateRole).isValid()) width += 20;
  return pos.x() <= row.left() + width ? item : nullptr;
}

void CMultiTree::mousePressEvent(QMouseEvent* e) {
  const Qt::MouseButton button = e->button();
  if (!m_bMulti || (button != Qt::LeftButton && button != Qt::RightButton)) {
    if (!m_bMulti) QTreeWidget::mousePressEvent(e);
    return;
  }
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  bool onButton = false;
  QTreeWidgetItem* item = HitItem(e->pos(), onButton);
  m_pressButton = button;
  m_pressMods = e->modifiers();
  m_pressPos = e->pos();
  m_lastPos = e->pos();
  m_lastMods = e->modifiers();
  m_bDragging = false;
  if (onButton) {
    item->setExpanded(!item->isExpanded());
    return;
  }
  if (item != nullptr) {
    if (button == Qt::LeftButton && !ctrl && !shift) {
      if (!item->isSelected()) SetAllSelectedExcept(FALSE, item);
      FocusAndSelect(item);
      m_pAnchor = nullptr;
    } else if (button == Qt::LeftButton && shift) {
      if (m_pAnchor == nullptr) m_pAnchor = currentItem();
      SelectSpan(m_pAnchor, item, ctrl ? FALSE : TRUE);
      SetCaret(item);
    } else if (button == Qt::RightButton && !ctrl && !shift) {
      if (!item->isSelected()) SetAllSelectedExcept(FALSE, item);
      FocusAndSelect(item);
    } else if (button == Qt::RightButton && !shift) {
      m_pAnchor = item;
    }
    // A Ctrl+click decides on button up, so a Ctrl+drag still takes the
    // whole selection along.
    m_press = Press::kItem;
    m_pPressItem = item;
    return;
  }
  setFocus(Qt::MouseFocusReason);
  m_bandStart.clear();
  if (ctrl || shift)
    for (QTreeWidgetItem* it : Visible())
      if (it->isSelected()) m_bandStart.insert(it);
  m_pressContent = e->pos() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
  m_press = Press::kBand;
  m_pBandTimer->start();
}

void CMultiTree::mouseMoveEvent(QMouseEvent* e) {
  if (!m_bMulti || m_press == Press::kNone) {
    if (!m_bMulti) QTreeWidget::mouseMoveEvent(e);
    return;
  }
  m_lastPos = e->pos();
  m_lastMods = e->modifiers();
  if (m_press == Press::kBand) {
    BandMove(e->pos(), e->modifiers());
    return;
  }
  if (!BeyondDrag(e->pos(), m_pressPos)) return;
  QTreeWidgetItem* item = m_pPressItem;
  m_press = Press::kNone;
  FocusAndSelect(item);
  if (m_bDisableDragDrop) return;
  if (m_pressButton == Qt::LeftButton) emit BeginDrag(item, m_pressPos);
  else emit BeginRDrag(item, m_pressPos);
}

void CMultiTree::mouseReleaseEvent(QMouseEvent* e) {
  if (!m_bMulti) {
    QTreeWidget::mouseReleaseEvent(e);
    return;
  }
  if (e->button() != m_pressButton) return;
  if (m_press == Press::kBand) {
    EndBand();
    return;
  }
  if (m_press != Press::kItem) return;
  m_press = Press::kNone;
  QTreeWidgetItem* item = m_pPressItem;
  if (m_pressButton == Qt::LeftButton && !(m_pressMods & Qt::ShiftModifier)) {
    if (m_pressMods & Qt::ControlModifier) {
      SetCaret(item);
      SetSelected(item, !item->isSelected());
    } else {
      SetAllSelectedExcept(FALSE, item);
      FocusAndSelect(item);
    }
  }
  setFocus(Qt::MouseFocusReason);
  if (m_pressButton == Qt::LeftButton) emit Clicked();
  else emit RClicked();
}

void CMultiTree::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!m_bMulti) {
    QTreeWidget::mouseDoubleClickEvent(e);
    return;
  }
  bool onButton = false;
  QTreeWidgetItem* item = HitItem(e->pos(), onButton);
  if (item == nullptr) return;
  if (item->childCount() > 0) item->setExpanded(!item->isExpanded());
  if (!onButton) emit itemDoubleClicked(item, 0);
}

void CMultiTree::BandMove(const QPoint& pos, Qt::KeyboardModifiers mods) {
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  const bool shift = (mods & Qt::ShiftModifier) != 0;
  if (!m_bDragging) {
    if (!BeyondDrag(pos, m_pressPos)) return;
    m_bDragging = true;
    if (!ctrl && !shift) SetAllSelected(FALSE);
    if (m_pBand == nullptr) m_pBand = new QRubberBand(QRubberBand::Rectangle, viewport());
  }
  // One line a step toward the mouse outside the view.
  const QRect view = viewport()->rect();
  const int line = std::max(1, sizeHintForRow(0));
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  if (pos.y() < view.top()) v->setValue(v->value() - line);
  if (pos.y() > view.bottom()) v->setValue(v->value() + line);
  if (pos.x() < view.left()) h->setValue(h->value() - line);
  if (pos.x() > view.right()) h->setValue(h->value() + line);
  const QPoint corner = m_pressContent - QPoint(h->value(), v->value());
  const QRect band = QRect(corner, pos).normalized();
  m_pBand->setGeometry(band);
  m_pBand->show();
  for (QTreeWidgetItem* it : Visible()) {
    QRect r = visualItemRect(it);
    if (m_bLabelOnlyRects) r.setWidth(fontMetrics().horizontalAdvance(it->text(0)) + 8);
    const bool atStart = m_bandStart.count(it) != 0;
    if (r.intersects(band)) {
      if (it->isSelected() || atStart) {
        if (ctrl && atStart) SetSelected(it, false);
        else if (shift) m_bandStart.erase(it);
      } else {
        SetSelected(it, true);
      }
    } else if (it->isSelected() && !atStart) {
      SetSelected(it, false);
    } else if (atStart && !it->isSelected()) {
      SetSelected(it, true);
    }
  }
}

void CMultiTree::EndBand() {
  m_press = Press::kNone;
  m_pBandTimer->stop();
  if (m_pBand != nullptr) m_pBand->hide();
  const bool keep = (m_pressMods & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
  // A click on empty space clears the selection.
  if (!m_bDragging && !keep) SetAllSelected(FALSE);
  m_bandStart.clear();
  if (m_pressButton == Qt::LeftButton) emit Clicked();
  else emit RClicked();
}

void CMultiTree::keyPressEvent(QKeyEvent* e) {
  if (!m_bMulti) {
    QTreeWidget::keyPressEvent(e);
    return;
  }
  if (m_press == Press::kBand && e->key() == Qt::Key_Escape) {
    SetAllSelected(FALSE);
    m_bDragging = true;
    EndBand();
    return;
  }
  if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down) {
    QTreeWidget::keyPressEvent(e);
    return;
  }
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  QTreeWidgetItem* caret = currentItem();
  QTreeWidgetItem* next = caret == nullptr         ? (topLevelItemCount() > 0 ? topLevelItem(0) : nullptr)
                          : e->key() == Qt::Key_Up ? itemAbove(caret)
                                                   : itemBelow(caret);
  if (!ctrl && !shift) {
    m_pAnchor = nullptr;
    SetAllSelected(FALSE);
    FocusAndSelect(next != nullptr ? next : caret);
  } else if (shift) {
    if (m_pAnchor == nullptr) m_pAnchor = caret;
    if (next != nullptr) {
      SelectSpan(m_pAnchor, next, TRUE);
      SetCaret(next);
    }
  } else if (next != nullptr) {
    SetCaret(next);
  }
  if (next != nullptr) scrollToItem(next);
}

void CMultiTree::focusInEvent(QFocusEvent* e) {
  QTreeWidget::focusInEvent(e);
  viewport()->update();
}

void CMultiTree::focusOutEvent(QFocusEvent* e) {
  QTreeWidget::focusOutEvent(e);
  viewport()->update();
}

}  // namespace vistel
