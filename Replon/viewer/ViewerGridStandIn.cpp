// STAND-IN: the video grid until the real one is built: it shows the
// renderer's frames as they come and draws no overlays.
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <mutex>

#include "Replon/viewer/ViewerGridSeam.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/render/D3DDevice.h"

namespace replon {

namespace {

// Widget, grid and render target in one object. The engine thread leaves a picture through Present
// and asks for the size through ClientSize; the GUI thread sets the size and paints. m_mu guards
// the size and picture they share.
class CStandInGrid : public QWidget, public IViewerGrid, public clientkit::IRenderWindow {
 public:
  explicit CStandInGrid(QWidget* parent) : QWidget(parent) {
    // Without a message loop on this thread the handle stays 0, and the destructor then has
    // nothing to destroy.
    if (clientkit::CMessageLoop* loop = clientkit::CMessageLoop::Current())
      m_hwnd = clientkit::CreateMessageWindow(*loop, [](clientkit::HWND, UINT, clientkit::WPARAM, clientkit::LPARAM) {
        return clientkit::LRESULT(0);
      });
    m_size = size();
  }
  ~CStandInGrid() override {
    if (m_hwnd != 0) clientkit::DestroyMessageWindow(m_hwnd);
  }

  QWidget* Widget() override { return this; }
  void SetInstance(int) override {}
  void Place(const QRect& rect) override {
    setGeometry(rect);
    std::lock_guard<std::mutex> lock(m_mu);
    // ClientSize reads this copy because the widget's own geometry belongs to the GUI thread.
    m_size = rect.size();
  }
  clientkit::IRenderWindow* RenderWindow() override { return this; }
  clientkit::HWND MessageWindow() override { return m_hwnd; }
  CD3DSystem2::DrawOverlayFn DrawCallback() override { return nullptr; }
  CD3DSystem2::DeviceLostFn TextureCallback() override { return nullptr; }
  void* CallbackContext() override { return this; }
  void ClearDrawingCaches() override {}
  void Repaint() override { update(); }

  // Engine thread.
  QSize ClientSize() const override {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_size;
  }
  void Present(const QImage& frame) override {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      // A deep copy, so that later painting does not depend on the caller's pixel buffer.
      m_frame = frame.copy();
    }
    QPointer<CStandInGrid> self(this);
    // The repaint is queued because update() must run on the widget's own thread.
    QMetaObject::invokeMethod(this, [self] { if (self) self->update(); }, Qt::QueuedConnection);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    std::lock_guard<std::mutex> lock(m_mu);
    // Black until the first frame arrives; afterwards the picture is stretched over the whole
    // widget, whatever its proportions.
    if (m_frame.isNull()) p.fillRect(rect(), Qt::black);
    else p.drawImage(rect(), m_frame);
  }

 private:
  mutable std::mutex m_mu;
  QSize m_size;
  QImage m_frame;
  clientkit::HWND m_hwnd = 0;
};

}  // namespace

IViewerGrid* MakeStandInGrid(QWidget* parent) { return new CStandInGrid(parent); }

}  // namespace replon
