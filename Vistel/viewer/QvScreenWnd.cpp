#include "Vistel/viewer/QvScreenWnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "base/QvClock.h"
#include "clientkit/platform/X11Put.h"

namespace vistel {

namespace {

Qt::CursorShape ShapeOf(int index) {
  switch (index) {
    case CQvScreenModel::kDrop: return Qt::DragCopyCursor;
    case CQvScreenModel::kNoDrop: return Qt::ForbiddenCursor;
    case CQvScreenModel::kOpenHand: return Qt::OpenHandCursor;
    case CQvScreenModel::kClosedHand: return Qt::ClosedHandCursor;
    case 5: return Qt::SizeAllCursor;
    case CQvScreenModel::kZoomHand: return Qt::PointingHandCursor;
    case CQvScreenModel::kAreaZoom: return Qt::CrossCursor;
    case CQvScreenModel::kCross: return Qt::CrossCursor;
    case CQvScreenModel::kDragging: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

void AddPaneMenuItems(QMenu* menu, const std::vector<PaneMenuItem>& items) {
  for (const PaneMenuItem& i : items) {
    if (i.id == 0 && i.sub.empty()) {
      menu->addSeparator();
    } else if (!i.sub.empty()) {
      QMenu* sub = menu->addMenu(QString::fromStdString(i.text));
      sub->setEnabled(i.enabled);
      AddPaneMenuItems(sub, i.sub);
    } else {
      QAction* a = menu->addAction(QString::fromStdString(i.text));
      a->setData(i.id);
      a->setEnabled(i.enabled);
      a->setCheckable(i.checked);
      a->setChecked(i.checked);
    }
  }
}

CQvScreenWnd::CQvScreenWnd(QWidget* parent)
    : QWidget(parent),
      m_bOnScreen(QGuiApplication::platformName() == QLatin1String("xcb") && clientkit::X11Put::Open()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (m_bOnScreen) {
    // A window of its own that Qt neither paints nor copies into its
    // backing store: each frame goes to the X server as it was drawn.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

CQvScreenWnd::~CQvScreenWnd() = default;

QSize CQvScreenWnd::ClientSize() const { return QSize(m_nWidth.load(), m_nHeight.load()); }

void CQvScreenWnd::Place(const QRect& rect) {
  setGeometry(rect);
  m_nWidth = rect.width();
  m_nHeight = rect.height();
}

void CQvScreenWnd::Present(const QImage& frame) {
  {
    // Shared, not copied: the target draws its next frame elsewhere.
    CMutexLock lock(m_lock);
    m_frames.Put(QImage(frame), ++m_nPresented);
  }
  // The UI thread paints it as soon as it can: one call asked for at a
  // time, which paints what waits then.
  if (m_notifyFrame && !m_bRepaintQueued.exchange(true)) m_notifyFrame();
}

void CQvScreenWnd::OnFrameNotice() {
  m_bRepaintQueued = false;
  RepaintIfNewFrame();
}

void CQvScreenWnd::RepaintIfNewFrame() {
  const bool visible = isVisible();
  int number;
  {
    CMutexLock lock(m_lock);
    // Hidden, nothing is painted: only the newest is kept for the showing.
    if ((!m_frames.Undrawn() || !visible) && m_frames.MoveUp()) m_frames.Spare() = QImage();
    number = m_frames.CurrentStamp();
  }
  if (!visible || number == m_nPaintedNumber) return;
  m_nPaintedNumber = number;
  ++m_nPaintedFrames;
  // Now, not at the toolkit's next update: the picture is due.
  repaint();
  bool more;
  {
    CMutexLock lock(m_lock);
    m_frames.Drawn();
    more = m_frames.HasNext();
  }
  // The one that came meanwhile is painted on the loop's next turn, so
  // input and other messages are not held behind a run of frames.
  if (more && m_notifyFrame && !m_bRepaintQueued.exchange(true)) m_notifyFrame();
}

QImage CQvScreenWnd::LastFrame() const {
  // A deep copy: a share kept by the caller would hold one of the render
  // target's two buffers and make it allocate a third.
  CMutexLock lock(m_lock);
  return m_frames.Newest().copy();
}

bool CQvScreenWnd::Holds(const QImage& frame) const {
  {
    CMutexLock lock(m_lock);
    const auto same = [&frame](const QImage& kept) { return !kept.isNull() && kept.constBits() == frame.constBits(); };
    if (same(m_frames.Current()) || (m_frames.HasNext() && same(m_frames.Newest()))) return true;
  }
  // Let go of, it is put no more; the server's read of its last put ends
  // here, on the render thread, never in the window's paint. Outside the
  // lock, so the paint does not wait for the server either.
  if (m_bOnScreen) clientkit::X11Put::WaitRead(frame.constBits());
  return false;
}

void CQvScreenWnd::RefreshScene() {
  OverlayScene scene = m_model.BuildScene(QvClock().MonotonicMs());
  CMutexLock lock(m_lock);
  if (scene == m_scene) return;
  m_scene = std::move(scene);
  m_bRedraw = true;
}

bool CQvScreenWnd::TakeRedrawRequest() { return m_bRedraw.exchange(false); }

void CQvScreenWnd::OverlayCallback(int, clientkit::CSoftDevice* device, BOOL, void* window) {
  auto* w = static_cast<CQvScreenWnd*>(window);
  if (w == nullptr || !w->m_model.IsAttached()) return;
  if (w->m_bResetPending.exchange(false)) w->m_overlay.Reset();
  OverlayScene scene;
  {
    CMutexLock lock(w->m_lock);
    scene = w->m_scene;
  }
  w->m_overlay.Draw(device, scene);
}

void CQvScreenWnd::DeviceResetCallback(int, void* window) {
  if (auto* w = static_cast<CQvScreenWnd*>(window)) w->m_bResetPending = true;
}

QPaintEngine* CQvScreenWnd::paintEngine() const { return m_bOnScreen ? nullptr : QWidget::paintEngine(); }

void CQvScreenWnd::paintEvent(QPaintEvent*) {
  if (m_bOnScreen) {
    const WId window = winId();
    // Put under the lock; the server reads it while the frame is held, and
    // Holds waits for that read once the frame is let go of.
    CMutexLock lock(m_lock);
    const QImage& frame = m_frames.Current();
    if (frame.isNull() || !clientkit::X11Put::Put(window, frame.constBits(), static_cast<int>(frame.bytesPerLine()),
                                                  std::min(frame.width(), width()), std::min(frame.height(), height())))
      clientkit::X11Put::Black(window, width(), height());
    return;
  }
  QPainter p(this);
  // Drawn under the lock: the frame is shared with the render target.
  CMutexLock lock(m_lock);
  if (m_frames.Current().isNull()) p.fillRect(rect(), Qt::black);
  else p.drawImage(0, 0, m_frames.Current());
}

void CQvScreenWnd::resizeEvent(QResizeEvent* event) {
  m_nWidth = width();
  m_nHeight = height();
  m_bRedraw = true;
  QWidget::resizeEvent(event);
}

void CQvScreenWnd::AfterInput() {
  if (!m_model.IsAttached()) return;
  if (m_model.CursorIndex() != m_nCursor) {
    m_nCursor = m_model.CursorIndex();
    setCursor(ShapeOf(m_nCursor));
  }
  RefreshScene();
  update();
}

void CQvScreenWnd::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    m_model.LButtonDown(e->x(), e->y());
    if (m_model.IsAttached()) setFocus();
  }
  AfterInput();
}

void CQvScreenWnd::mouseMoveEvent(QMouseEvent* e) {
  m_model.MouseMove(e->x(), e->y());
  AfterInput();
}

void CQvScreenWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    m_model.LButtonUp(e->x(), e->y());
  } else if (e->button() == Qt::RightButton) {
    const std::vector<PaneMenuItem> menu = m_model.RButtonUp(e->x(), e->y());
    AfterInput();
    if (!menu.empty()) ShowMenu(menu, e->pos());
    return;
  }
  AfterInput();
}

void CQvScreenWnd::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) m_model.DoubleClick(e->x(), e->y());
  AfterInput();
}

void CQvScreenWnd::wheelEvent(QWheelEvent* e) {
  m_model.Wheel(e->angleDelta().y());
  AfterInput();
}

void CQvScreenWnd::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) m_model.EscapeUp();
  QWidget::keyReleaseEvent(e);
}

void CQvScreenWnd::ShowMenu(const std::vector<PaneMenuItem>& menu, const QPoint& at) {
  if (m_showMenu) {
    m_showMenu(menu, at);
    return;
  }
  QMenu popup(this);
  AddPaneMenuItems(&popup, menu);
  if (QAction* chosen = popup.exec(mapToGlobal(at)))
    if (IScreenOwner* owner = m_model.Owner()) owner->OnMenuCommand(chosen->data().toInt());
}

}  // namespace vistel
