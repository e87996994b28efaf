#include "Replon/viewer/QvScreenWnd.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "Replon/engine/H264Player.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/X11Put.h"
#include "clientkit/res/QvTrans.h"

namespace replon {

namespace ck = clientkit;

namespace {

// A frame came: repaint (posted on the message bus, not as a Qt event, from
// the render thread).
constexpr UINT kMsgFramePresented = 0x8001;

void AddItems(QMenu* menu, const std::vector<GridMenuItem>& items) {
  for (const GridMenuItem& item : items) {
    if (!item.sub.empty()) {
      AddItems(menu->addMenu(QString::fromStdString(item.text)), item.sub);
    } else {
      QAction* action = menu->addAction(QString::fromStdString(item.text));
      action->setData(item.id);
      action->setEnabled(item.enabled);
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
    }
  }
}

}  // namespace

CQvScreenWnd::CQvScreenWnd(QWidget* parent)
    : QWidget(parent), m_bOnScreen(QGuiApplication::platformName() == QLatin1String("xcb") && ck::X11Put::Open()) {
  setObjectName(QStringLiteral("Child Window"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (m_bOnScreen) {
    // A window of its own that Qt neither paints nor copies into its
    // backing store: each frame goes to the X server as it was drawn, and
    // the page's other widgets repaint apart from it.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  m_overlay.LoadSkinStatePictures();
  if (ck::CMessageLoop* loop = ck::CMessageLoop::Current()) {
    m_hwnd = ck::CreateMessageWindow(*loop, [this](ck::HWND, UINT msg, ck::WPARAM w, ck::LPARAM l) {
      if (msg == kMsgFramePresented) {
        // Put now, not at the toolkit's next update: the picture is due.
        if (m_bOnScreen && isVisible()) {
          repaint();
        } else {
          update();
        }
      } else {
        m_model.OnPaneStateMessage(msg, static_cast<int>(w), static_cast<int>(l));
      }
      return ck::LRESULT(0);
    });
  }
  m_nWidth = width();
  m_nHeight = height();
  m_model.SetClientSize(width(), height());
}

CQvScreenWnd::~CQvScreenWnd() {
  if (m_hwnd != 0) ck::DestroyMessageWindow(m_hwnd);
}

void CQvScreenWnd::Place(const QRect& rect) {
  setGeometry(rect);
  m_nWidth = rect.width();
  m_nHeight = rect.height();
  m_model.SetClientSize(rect.width(), rect.height());
}

QSize CQvScreenWnd::ClientSize() const { return QSize(m_nWidth.load(), m_nHeight.load()); }

void CQvScreenWnd::Present(const QImage& frame) {
  {
    // Shared, not copied: the renderer draws its next frame into another
    // buffer while this one is held (Holds).
    CMutexLock lock(m_frameLock);
    m_frame = frame;
  }
  ++m_nPresented;
  // One repaint request until the window has painted.
  if (!m_bFramePending.exchange(true) && m_hwnd != 0) ck::PostMessage(m_hwnd, kMsgFramePresented, 0, 0);
}

void CQvScreenWnd::SetNotice(const std::string& text) {
  m_model.SetNotice(text);
  // With no channel open the engine draws only when asked.
  if (CH264Player* engine = m_model.Engine()) engine->Repaint();
}

QImage CQvScreenWnd::LastFrame() const {
  // A deep copy: a share kept by the caller would be drawn over once the
  // window lets go of the frame.
  CMutexLock lock(m_frameLock);
  return m_frame.copy();
}

bool CQvScreenWnd::Holds(const QImage& frame) const {
  {
    CMutexLock lock(m_frameLock);
    if (!m_frame.isNull() && m_frame.constBits() == frame.constBits()) return true;
  }
  // Let go of: the server's read of its last put ends here, on the render
  // thread, outside the lock, so the paint never waits for the server.
  if (m_bOnScreen) ck::X11Put::WaitRead(frame.constBits());
  return false;
}

QPaintEngine* CQvScreenWnd::paintEngine() const { return m_bOnScreen ? nullptr : QWidget::paintEngine(); }

void CQvScreenWnd::paintEvent(QPaintEvent*) {
  if (m_bOnScreen) {
    const WId window = winId();
    // One put a picture, under the lock: the server reads the frame while
    // it is held, and Holds waits for that read once it is let go of.
    CMutexLock lock(m_frameLock);
    if (m_frame.isNull() || !ck::X11Put::Put(window, m_frame.constBits(), static_cast<int>(m_frame.bytesPerLine()),
                                             std::min(m_frame.width(), width()), std::min(m_frame.height(), height())))
      ck::X11Put::Black(window, width(), height());
  } else {
    QPainter painter(this);
    CMutexLock lock(m_frameLock);
    if (m_frame.isNull()) {
      painter.fillRect(rect(), Qt::black);
    } else {
      painter.drawImage(0, 0, m_frame);
    }
  }
  // A paint the engine did not cause (shown, uncovered) asks it for its
  // last frames again.
  CH264Player* engine = m_model.Engine();
  if (!m_bFramePending.exchange(false) && engine) engine->Repaint();
}

void CQvScreenWnd::resizeEvent(QResizeEvent* event) {
  m_nWidth = width();
  m_nHeight = height();
  m_model.SetClientSize(width(), height());
  QWidget::resizeEvent(event);
}

void CQvScreenWnd::ApplyCursor() {
  static const Qt::CursorShape kShapes[6] = {Qt::ArrowCursor,      Qt::CrossCursor, Qt::OpenHandCursor,
                                             Qt::ClosedHandCursor, Qt::CrossCursor, Qt::SizeAllCursor};
  const int kind = m_model.CursorKind();
  setCursor(kShapes[kind >= 0 && kind < 6 ? kind : 0]);
}

void CQvScreenWnd::mousePressEvent(QMouseEvent* event) {
  if (!m_model.Engine() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_model.LButtonDown(event->x(), event->y());
  setFocus(Qt::MouseFocusReason);
  ApplyCursor();
}

void CQvScreenWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!m_model.Engine()) return QWidget::mouseMoveEvent(event);
  m_model.MouseMove(event->x(), event->y());
  ApplyCursor();
}

void CQvScreenWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_model.Engine()) return QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) {
    CQvGridModel::Keys keys;
    keys.ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    keys.shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    m_model.LButtonUp(event->x(), event->y(), keys);
    ApplyCursor();
  } else if (event->button() == Qt::RightButton) {
    const std::vector<GridMenuItem> menu = m_model.RButtonUp(event->x(), event->y());
    if (menu.empty()) return;
    const int id = m_showMenu ? m_showMenu(menu, event->globalPos()) : PopMenu(menu, event->globalPos());
    if (id != 0) m_model.Owner()->OnGridCommand(id);
  }
}

void CQvScreenWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!m_model.Engine() || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  m_model.DoubleClick(event->x(), event->y());
}

void CQvScreenWnd::wheelEvent(QWheelEvent* event) {
  if (!m_model.Engine()) return QWidget::wheelEvent(event);
  m_model.Wheel(event->position().toPoint().x(), event->position().toPoint().y(), event->angleDelta().y());
}

void CQvScreenWnd::keyReleaseEvent(QKeyEvent* event) {
  if (!m_model.Engine()) return QWidget::keyReleaseEvent(event);
  if (event->key() == Qt::Key_Escape) m_model.KeyUp(27);
}

int CQvScreenWnd::PopMenu(const std::vector<GridMenuItem>& items, const QPoint& global) {
  QMenu menu(this);
  AddItems(&menu, items);
  ck::QvTrans().TranslateMenu(&menu);
  QAction* chosen = menu.exec(global);
  return chosen ? chosen->data().toInt() : 0;
}

}  // namespace replon
