// The page's camera tree: one row per tree item of the control, named as
// GetCameraName gives it, with the state the control last reported
// (CameraInfoChanged fills it, TreeItemStatusChanged and ModifyCameraInfo
// change it). A click selects the item's camera, a double click connects
// it, a drag over the control's window marks the pane under the pointer
// and the drop connects it there, a right click shows the item's menu.
#pragma once

#include <QTreeWidget>

#include <string>
#include <vector>

#include "clientkit/script/PageControl.h"

namespace vistel {

class CCameraTree : public QTreeWidget {
 public:
  // window: the control's window, where a drop lands (may be null).
  CCameraTree(clientkit::CPageControl& control, QWidget* window, QWidget* parent);

  // An event of the control.
  void OnEvent(const std::string& name, const std::vector<clientkit::CtlValue>& args);
  // The row of a tree item (null when it has none).
  QTreeWidgetItem* Row(long itemId) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void AddRow(long itemId, const std::string& status);
  long ItemAt(const QPoint& at) const;

  clientkit::CPageControl& m_control;
  QWidget* m_window;
  long m_pressed = -1;
  QPoint m_pressAt;
  bool m_dragging = false;
};

}  // namespace vistel
