// CEMapDeviceTree: the e-map window's tree of maps and of the recorder's
// devices. Map items carry their record, device items their device id;
// choosing an item goes through the window. In edit mode a device item
// dragged out of the tree is placed where it is dropped on the map.
//
// GUI thread only (a Qt widget).
#pragma once

#include <QPoint>
#include <QTreeWidget>
#include <string>

#include "base/Mutex.h"

namespace vistel {

class CEMapDlg;
struct EMapIndicator;

// Item data roles.
constexpr int kTreeDeviceRole = Qt::UserRole;      // device id; -2 "Device", -1 a map
constexpr int kTreeRecordRole = Qt::UserRole + 1;  // a map item's record

// The tree's pictures by index: 0 camera, 1 "Device", 2 map, 4 input pin,
// 5 output pin, 6 POS device.
QIcon EMapTreeIcon(int index);

class CEMapDeviceTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CEMapDeviceTree(QWidget* parent = nullptr);
  void SetDlg(CEMapDlg* dlg) { m_pDlg = dlg; }

  // Stores the item's text and device and makes it the caret item.
  void SetCurrentItem(QTreeWidgetItem* item);
  void SetCurDevice(int device);
  int GetCurDevice();
  std::string GetCurItemText();

  static int ItemDevice(const QTreeWidgetItem* item);
  static EMapIndicator* ItemRecord(const QTreeWidgetItem* item);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  CEMapDlg* m_pDlg = nullptr;
  CMutex m_Lock;
  int m_nCurDevice GUARDED_BY(m_Lock) = -2;
  std::string m_strCurText GUARDED_BY(m_Lock);
  QPoint m_PressPos;
  bool m_bPressed = false;
};

}  // namespace vistel
