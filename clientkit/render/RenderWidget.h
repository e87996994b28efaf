// CRenderWidget: a window a render target presents to. It keeps the last
// frame and paints it.
#pragma once

#include <QImage>
#include <QWidget>

#include "clientkit/render/D3DDevice.h"

namespace clientkit {

class CRenderWidget : public QWidget, public IRenderWindow {
 public:
  explicit CRenderWidget(QWidget* parent = nullptr);

  QSize ClientSize() const override { return size(); }
  void ClearRightToLeft() override { setLayoutDirection(Qt::LeftToRight); }
  void Present(const QImage& frame) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_frame;
};

}  // namespace clientkit
