/*
 * Reports clicks and keys to the e-map window and keeps the current item's text and device under a
 * mutex. A press or key calls the window's ChooseItem, which comes back through SetCurrentItem to
 * store the choice. A press followed by enough movement asks the window to begin a drag; while its
 * m_bTreeDrag is set, moves and the release go to the window instead of the tree.
 */
#include "Vistel/emap/EMapDeviceTree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "Vistel/emap/EMapDlg.h"

namespace vistel {

QIcon EMapTreeIcon(int index) {
  // Plain drawings of our own: one colour per kind.
  const QRgb colours[] = {0xFF2060C0, 0xFF606060, 0xFF20A040, 0xFF000000, 0xFFE0A000, 0xFFC04020, 0xFF8040C0};
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setPen(QColor(0x30, 0x30, 0x30));
  // An index outside 0 to 6 falls back to the black entry 3.
  p.setBrush(QColor::fromRgba(colours[index >= 0 && index < 7 ? index : 3]));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  return QIcon(picture);
}

CEMapDeviceTree::CEMapDeviceTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
}

// A null item and an item without data both give -1, the same value as a map.
int CEMapDeviceTree::ItemDevice(const QTreeWidgetItem* item) {
  if (item == nullptr) return -1;
  const QVariant v = item->data(0, kTreeDeviceRole);
  return v.isValid() ? v.toInt() : -1;
}

// The pointer is stored as an integer and not owned; an item without the role reads as 0, hence
// null.
EMapIndicator* CEMapDeviceTree::ItemRecord(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<EMapIndicator*>(item->data(0, kTreeRecordRole).toULongLong()) : nullptr;
}

void CEMapDeviceTree::SetCurrentItem(QTreeWidgetItem* item) {
  {
    // The lock ends before UpdateInfoText, which reads both fields back through getters that take
    // this same mutex.
    CMutexLock lock(m_Lock);
    m_strCurText = item ? item->text(0).toStdString() : std::string();
    m_nCurDevice = item ? ItemDevice(item) : -1;
  }
  if (m_pDlg) m_pDlg->UpdateInfoText();
  if (item && currentItem() != item) {
    // Moving the caret here emits no selection signals from the tree.
    const QSignalBlocker block(this);
    setCurrentItem(item);
  }
}

void CEMapDeviceTree::SetCurDevice(int device) {
  CMutexLock lock(m_Lock);
  m_nCurDevice = device;
}

int CEMapDeviceTree::GetCurDevice() {
  CMutexLock lock(m_Lock);
  return m_nCurDevice;
}

std::string CEMapDeviceTree::GetCurItemText() {
  CMutexLock lock(m_Lock);
  return m_strCurText;
}

void CEMapDeviceTree::mousePressEvent(QMouseEvent* e) {
  QTreeWidgetItem* item = itemAt(e->pos());
  if (m_pDlg && item) m_pDlg->ChooseItem(item);
  m_bPressed = e->button() == Qt::LeftButton && item != nullptr;
  m_PressPos = e->pos();
  QTreeWidget::mousePressEvent(e);
}

void CEMapDeviceTree::mouseMoveEvent(QMouseEvent* e) {
  if (m_pDlg == nullptr) return QTreeWidget::mouseMoveEvent(e);
  if (m_pDlg->m_bTreeDrag) {
    m_pDlg->TreeDragMove(mapToGlobal(e->pos()));
    return;
  }
  // A press starts at most one drag, and it takes the item under the press point, not the one now
  // under the pointer. If the window declines, the tree handles the move.
  if (m_bPressed && (e->pos() - m_PressPos).manhattanLength() >= QApplication::startDragDistance()) {
    m_bPressed = false;
    m_pDlg->OnBeginDrag(itemAt(m_PressPos));
    if (m_pDlg->m_bTreeDrag) return;
  }
  QTreeWidget::mouseMoveEvent(e);
}

void CEMapDeviceTree::mouseReleaseEvent(QMouseEvent* e) {
  m_bPressed = false;
  if (m_pDlg && m_pDlg->m_bTreeDrag) {
    m_pDlg->TreeDragDrop(mapToGlobal(e->pos()));
    return;
  }
  QTreeWidget::mouseReleaseEvent(e);
}

void CEMapDeviceTree::keyPressEvent(QKeyEvent* e) {
  // The base class moves the caret first, so the item chosen below is the new one.
  QTreeWidget::keyPressEvent(e);
  if (m_pDlg && currentItem()) m_pDlg->ChooseItem(currentItem());
}

}  // namespace vistel
