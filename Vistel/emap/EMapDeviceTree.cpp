#include "Vistel/emap/EMapDeviceTree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "Vistel/emap/EMapDlg.h"

namespace vistel {

QIcon EMapTreeIcon(int index) {
  const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_ComputerIcon, QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon,
                                            QStyle::SP_FileIcon,     QStyle::SP_ArrowRight,   QStyle::SP_ArrowLeft,
                                            QStyle::SP_FileDialogDetailedView};
  return QApplication::style()->standardIcon(pixmaps[index]);
}

CEMapDeviceTree::CEMapDeviceTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
}

int CEMapDeviceTree::ItemDevice(const QTreeWidgetItem* item) {
  if (item == nullptr) return -1;
  const QVariant v = item->data(0, kTreeDeviceRole);
  return v.isValid() ? v.toInt() : -1;
}

EMapIndicator* CEMapDeviceTree::ItemRecord(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<EMapIndicator*>(item->data(0, kTreeRecordRole).toULongLong()) : nullptr;
}

void CEMapDeviceTree::SetCurrentItem(QTreeWidgetItem* item) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_strCurText = item ? item->text(0).toStdString() : std::string();
    m_nCurDevice = item ? ItemDevice(item) : -1;
  }
  if (m_pDlg) m_pDlg->UpdateInfoText();
  if (item && currentItem() != item) {
    const QSignalBlocker block(this);
    setCurrentItem(item);
  }
}

void CEMapDeviceTree::SetCurDevice(int device) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_nCurDevice = device;
}

int CEMapDeviceTree::GetCurDevice() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_nCurDevice;
}

std::string CEMapDeviceTree::GetCurItemText() {
  std::lock_guard<std::mutex> lock(m_Lock);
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
  QTreeWidget::keyPressEvent(e);
  if (m_pDlg && currentItem()) m_pDlg->ChooseItem(currentItem());
}

}  // namespace vistel
