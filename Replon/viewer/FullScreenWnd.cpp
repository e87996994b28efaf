/*
 * Switches the engine's output between two grids that both exist before the first switch. Connect
 * hooks the renderer's callbacks to one route object and attaches the main grid; after that
 * SetFullScreen repoints the route and attaches the engine to the other grid's window. The
 * commands and the Escape handlers write m_bFullScreen first, because SetFullScreen itself neither
 * reads nor changes it. SetNotifyWindow has to come before Connect, which passes that handle on.
 */
#include "Replon/viewer/FullScreenWnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "Replon/engine/H264Player.h"

namespace replon {

CFullScreenWnd::CFullScreenWnd(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Viewer"));
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  m_grid = new CQvScreenWnd(this);
  hide();
}

void CFullScreenWnd::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_onEscape) m_onEscape();
  QWidget::keyReleaseEvent(event);
}

std::vector<RECT> ApplicationMonitorRects() {
  std::vector<RECT> out;
  if (QGuiApplication::instance() == nullptr) return out;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    // QRect::right() is the last column inside, so the exclusive edge is left plus width: a screen
    // 1920 wide at 0 gives 1920, not 1919.
    out.push_back(RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
  }
  return out;
}

CViewerFullScreen::CViewerFullScreen(QWidget* viewer, CQvScreenWnd* mainGrid)
    : m_viewer(viewer), m_main(mainGrid), m_window(new CFullScreenWnd), m_monitors(ApplicationMonitorRects()) {
  m_window->m_onEscape = [this] {
    m_bFullScreen = 0;
    SetFullScreen(0);
  };
  const RECT m = MonitorRect();
  m_window->setGeometry(m.left, m.top, m.right - m.left, m.bottom - m.top);
  const RECT g = FullScreenGridRect(m.right - m.left, m.bottom - m.top);
  ChildGrid()->Place(QRect(g.left, g.top, g.right - g.left, g.bottom - g.top));
  m_route.Set({&m_main->Model(), &m_main->Overlay()}, {&ChildGrid()->Model(), &ChildGrid()->Overlay()});
}

CViewerFullScreen::~CViewerFullScreen() {
  // The renderer's callbacks work on m_route, a member of this object, so they are taken out
  // before it is destroyed.
  if (m_pEngine) {
    m_pEngine->Renderer().m_pfnDrawOverlay = nullptr;
    m_pEngine->Renderer().m_pfnDeviceLost = nullptr;
  }
}

RECT CViewerFullScreen::MonitorRect() const {
  // With no screens, or an index outside the list, an 800 x 600 area at the origin is used.
  if (m_nMonitor >= 0 && m_nMonitor < static_cast<int>(m_monitors.size())) return m_monitors[m_nMonitor];
  return RECT{0, 0, 800, 600};
}

BOOL CViewerFullScreen::Connect(CH264Player& engine) {
  m_pEngine = &engine;
  CD3DSystem2& r = engine.Renderer();
  r.m_pDrawContext = &m_route;
  r.m_pLostContext = &m_route;
  r.m_pfnDrawOverlay = &CGridRoute::DrawCallback;
  r.m_pfnDeviceLost = &CGridRoute::TextureCallback;
  return engine.AttachWindow(m_main, m_main->Hwnd(), m_hNotify);
}

void CViewerFullScreen::SetFullScreen(int on) {
  if (on) {
    // Placed afresh on each switch, since the monitor list or index may have changed after the
    // constructor's placement.
    const RECT m = MonitorRect();
    m_window->setGeometry(m.left, m.top, m.right - m.left, m.bottom - m.top);
    const RECT g = FullScreenGridRect(m.right - m.left, m.bottom - m.top);
    ChildGrid()->Place(QRect(g.left, g.top, g.right - g.left, g.bottom - g.top));
    if (m_viewer) m_viewer->hide();
    m_window->show();
    // The grid being switched to goes first, and the route is set before the engine attaches to
    // that grid's window.
    m_route.Set({&ChildGrid()->Model(), &ChildGrid()->Overlay()}, {&m_main->Model(), &m_main->Overlay()});
    if (m_pEngine) m_pEngine->AttachWindow(ChildGrid(), ChildGrid()->Hwnd(), m_hNotify);
  } else {
    if (m_viewer) m_viewer->show();
    m_window->hide();
    m_route.Set({&m_main->Model(), &m_main->Overlay()}, {&ChildGrid()->Model(), &ChildGrid()->Overlay()});
    if (m_pEngine) {
      m_pEngine->AttachWindow(m_main, m_main->Hwnd(), m_hNotify);
      m_pEngine->UpdateRenderer();
    }
  }
}

void CViewerFullScreen::OnFullScreen() {
  m_bFullScreen = 1;
  SetFullScreen(1);
}

void CViewerFullScreen::OnToggleFullScreen() {
  m_bFullScreen = !m_bFullScreen;
  SetFullScreen(m_bFullScreen);
}

bool CViewerFullScreen::OnEscapeUp() {
  if (!m_bFullScreen) return false;
  m_bFullScreen = 0;
  SetFullScreen(0);
  return true;
}

}  // namespace replon
