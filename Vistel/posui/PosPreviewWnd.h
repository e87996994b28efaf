// CPosPreviewWnd: the POS device window's live picture with the current
// camera's text region on it. With a user-defined region the user drags a
// new one with the mouse: yellow while dragging, red once set (both filled
// at 64 of 255 and outlined); the window's model turns the drag into
// thousandths of the picture.
//
// GUI thread only.
#pragma once

#include <QRect>

#include "Vistel/emap/VideoPreviewWnd.h"

namespace vistel {

class CPosConfigModel;

class CPosPreviewWnd : public CVideoPreviewWnd {
 public:
  explicit CPosPreviewWnd(QWidget* parent = nullptr);

  void SetModel(CPosConfigModel* model) { m_pModel = model; }
  bool Dragging() const { return m_bDrag; }
  // The last finished drag in pixels.
  const QRect& LastDrag() const { return m_lastDrag; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CPosConfigModel* m_pModel = nullptr;
  bool m_bDrag = false;
  QPoint m_start, m_point;
  QRect m_lastDrag;
};

}  // namespace vistel
