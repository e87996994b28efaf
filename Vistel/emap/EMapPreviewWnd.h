// CEMapPreviewWnd: the map canvas of the e-map window. Each paint builds
// the whole picture off screen (the map picture fitted into the canvas,
// the indicators of the current map with the icons of their kind and
// state, turned by their direction, the "Up" icon and, with the edit right,
// the mode icon) and copies it in one step. Mouse input selects, opens
// sub-maps and drags indicators through the window's operations.
#pragma once

#include <QImage>
#include <QWidget>

#include "Vistel/emap/EMapCanvasModel.h"

namespace vistel {

class CEMapDlg;

class CEMapPreviewWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CEMapPreviewWnd(QWidget* parent = nullptr);

  void SetDlg(CEMapDlg* dlg) { m_pDlg = dlg; }
  void SetReferenceRect(int left, int top, int width, int height) { m_geo.SetReferenceRect(left, top, width, height); }
  void MapToCanvas(int& x, int& y) const { m_geo.MapToCanvas(x, y); }
  void CanvasToMap(int& x, int& y) const { m_geo.CanvasToMap(x, y); }
  void ClampIconPos(int& x, int& y) const;
  // Whether the global point lies inside the map picture.
  bool IsInPicture(const QPoint& global) const;

  const CEMapCanvasGeometry& Geometry() const { return m_geo; }
  const EMapRect& UpRect() const { return m_rcUp; }
  const EMapRect& ModeRect() const { return m_rcMode; }
  // The off-screen picture of the last paint.
  const QImage& BackBitmap() const { return m_BackBitmap; }
  int PaintCount() const { return m_nPaints; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Render();
  QSize IconBox() const;

  CEMapDlg* m_pDlg = nullptr;
  CEMapCanvasGeometry m_geo;
  EMapRect m_rcUp, m_rcMode;
  QImage m_BackBitmap;
  int m_nPaints = 0;
  int m_nHoverIcon = 0;  // 0 none, 1 mode, 2 "Up"
};

}  // namespace vistel
