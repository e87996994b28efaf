/*
 * Turns mouse and key input on a playback grid into engine calls, and keeps the cursor, capture,
 * drag and region state that goes with it. A press chooses the kind of drag, moves feed it and the
 * release ends it, so the handlers depend on being called in that order. The engine is looked up
 * anew in each handler, which does nothing when there is none. Cursor, capture and clip are only
 * recorded in members here, while menus, view buttons and full screen go through m_pOwner. The
 * drawn rectangle and region are guarded by m_shapeLock; the pane flags are atomics common to all
 * grids.
 */
#include "Replon/viewer/GridModel.h"

#include <algorithm>

#include "Replon/app/InstanceTables.h"
#include "Replon/engine/H264Player.h"

namespace replon {

namespace {

// Shared by every grid window, indexed by engine channel.
std::atomic<bool> g_paneNotRecord[64];
std::atomic<bool> g_paneNotAvailable[64];

// Right and bottom are exclusive, so an empty rectangle contains no point.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

constexpr int kViewQuad = 1;
constexpr int kViewPerimeter = 2;

}  // namespace

std::vector<std::string> DescribeGridMenu(const std::vector<GridMenuItem>& menu) {
  std::vector<std::string> out;
  for (const GridMenuItem& m : menu) {
    // A leaf is written as its id and text, a submenu as its text alone, with its entries indented
    // two more spaces per level.
    out.push_back(m.sub.empty() ? std::to_string(m.id) + " " + m.text : m.text);
    for (const std::string& line : DescribeGridMenu(m.sub)) out.push_back("  " + line);
  }
  return out;
}

// The flags are not per object: constructing another model clears them for the existing grids too.
CQvGridModel::CQvGridModel() { ResetPaneStates(); }

void CQvGridModel::SetClientSize(int width, int height) {
  m_nWidth = width;
  m_nHeight = height;
}

void CQvGridModel::Attach(int instance) {
  m_nInstance = instance;
  // Set after the index, because Engine() tests this flag before it reads the index.
  m_bAttached = true;
}

CH264Player* CQvGridModel::Engine() const {
  // The slot itself can be null too, so callers test the result even for a valid index.
  if (!m_bAttached.load() || m_nInstance < 0 || m_nInstance >= static_cast<int>(g_ViewerEngines.size())) return nullptr;
  return g_ViewerEngines[m_nInstance];
}

void CQvGridModel::ResetPaneStates() {
  for (int i = 0; i < 64; ++i) {
    g_paneNotRecord[i] = false;
    g_paneNotAvailable[i] = false;
  }
}

bool CQvGridModel::PaneNotRecord(int channel) { return channel >= 0 && channel < 64 && g_paneNotRecord[channel]; }

bool CQvGridModel::PaneNotAvailable(int channel) { return channel >= 0 && channel < 64 && g_paneNotAvailable[channel]; }

bool CQvGridModel::OnPaneStateMessage(UINT msg, int channel, int state) {
  if (msg != kGridMsgNotRecord && msg != kGridMsgNotAvailable) return false;
  CH264Player* engine = Engine();
  // The message counts as handled even when there is no engine or the channel is out of range;
  // false means only that it is some other message.
  if (!engine || channel < 0 || channel >= kGridChannels) return true;
  std::atomic<bool>& slot = msg == kGridMsgNotRecord ? g_paneNotRecord[channel] : g_paneNotAvailable[channel];
  // Repaints only on a real change, so repeated notices of the same state cost nothing.
  if (slot.load() != (state != 0)) {
    slot = state != 0;
    engine->Repaint();
  }
  return true;
}

void CQvGridModel::SetRegionDrawing(int draw, int regionMode) {
  m_bDrawing = draw != 0;
  m_nRegionMode = regionMode;
}

void CQvGridModel::SetDrawRect(const RECT& rect) {
  std::lock_guard<std::mutex> lock(m_shapeLock);
  m_rcDraw = rect;
}

void CQvGridModel::GetDrawRect(RECT& rect) const {
  std::lock_guard<std::mutex> lock(m_shapeLock);
  rect = m_rcDraw;
}

void CQvGridModel::SetRegionRects(const RECT* rects, int count) {
  QRegion region;
  for (int i = 0; rects && i < count; ++i) {
    const RECT& r = rects[i];
    // The input is relative to the picture, and m_ptOffset moves it into the window. QRect's
    // corner points are inclusive, hence the - 1: with offset (120, 90), {0, 0, 10, 10} covers
    // 120..129 by 90..99, and GetRegionRects adds the 1 back to return {120, 90, 130, 100}.
    region += QRect(QPoint(r.left + m_ptOffset.x, r.top + m_ptOffset.y),
                    QPoint(r.right + m_ptOffset.x - 1, r.bottom + m_ptOffset.y - 1));
  }
  std::lock_guard<std::mutex> lock(m_shapeLock);
  m_region = region;
}

QRegion CQvGridModel::GetRegion() const {
  std::lock_guard<std::mutex> lock(m_shapeLock);
  return m_region;
}

int CQvGridModel::GetRegionRects(std::vector<RECT>& out) const {
  out.clear();
  // QRegion stores its area as rectangles that do not overlap, so their number and shapes can
  // differ from those passed in.
  for (const QRect& r : GetRegion()) out.push_back(RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  return static_cast<int>(out.size());
}

int CQvGridModel::GetRegionRectsInPicture(std::vector<RECT>& out) const {
  GetRegionRects(out);
  for (RECT& r : out)
    r = RECT{r.left - m_ptOffset.x, r.top - m_ptOffset.y, r.right - m_ptOffset.x, r.bottom - m_ptOffset.y};
  return static_cast<int>(out.size());
}

void CQvGridModel::ClearDrawRect() {
  SetDrawRect(RECT{0, 0, 0, 0});
  RepaintIfStopped();
}

void CQvGridModel::ClearRegion() {
  {
    // The inner scope releases the lock before the repaint, because GetRegion takes the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_shapeLock);
    m_region = QRegion();
  }
  RepaintIfStopped();
}

void CQvGridModel::RepaintIfStopped() {
  CH264Player* engine = Engine();
  if (engine && engine->GetPlayState() == 0) engine->Repaint();
}

bool CQvGridModel::SearchMode() const {
  CH264Player* engine = Engine();
  return engine && engine->GetPlayMode() == 1;
}

RECT CQvGridModel::SearchPicture() const {
  int w = 0, h = 0;
  // Without an engine the size stays 0 x 0, which makes an empty rectangle that no point hits.
  if (CH264Player* engine = Engine()) engine->GetSearchPictureSize(w, h);
  return SearchPictureRect(m_nWidth, m_nHeight, w, h);
}

int CQvGridModel::PaneUnderPoint(int x, int y) const {
  CH264Player* engine = Engine();
  // The results differ by case: 0 without an engine, -1 for a layout with no panes, and the
  // selected channel, wherever the point is, when one pane fills the area.
  if (!engine) return 0;
  const int n = GridDimension(engine->GetLayout());
  if (n == 0) return -1;
  if (n == 1) return engine->GetSelectedChannel();
  return PaneAt(n, x, y, m_nWidth, m_nHeight);
}

int CQvGridModel::FisheyeQuadrant(int pane, int x, int y) const {
  CH264Player* engine = Engine();
  int type = -1;
  // Any view other than the quad one counts as quadrant 1. In a quad view the result can be -1, as
  // the pane rectangle leaves out the cell's border: pane 0 of a 2x2 grid in 640 x 480 starts at
  // (1, 1), so x = 0 is outside.
  if (!engine || !engine->GetFisheyeViewType(pane, type) || type != kViewQuad) return 1;
  const int n = GridDimension(engine->GetLayout());
  return QuadrantOf(PaneInnerRect(n, pane, m_nWidth, m_nHeight), x, y);
}

bool CQvGridModel::FisheyeDragAllowed(int channel) const {
  CH264Player* engine = Engine();
  int type = -1, position = -1;
  const bool perimeter = engine && engine->GetFisheyeViewType(channel, type) && type == kViewPerimeter;
  // Refuses a drag only for a perimeter view whose camera position is 0; if either query fails,
  // the drag is allowed.
  return !(perimeter && engine->GetFisheyeCameraPosition(channel, position) && position == 0);
}

void CQvGridModel::LButtonDown(int x, int y) {
  CH264Player* engine = Engine();
  if (!engine) return;
  if (SearchMode()) {
    const RECT pic = SearchPicture();
    if (Inside(pic, x, y)) {
      m_bPanDrag = true;
      // The picture's top-left corner in the window: 400 x 300 in 640 x 480 gives (120, 90). The
      // region functions convert with this value, so it holds what the last press inside the
      // picture set.
      m_ptOffset = POINT{(m_nWidth - (pic.right - pic.left)) / 2, (m_nHeight - (pic.bottom - pic.top)) / 2};
      m_bCapture = true;
      m_nCursor = kRectCross;
      m_rcClip = pic;
      engine->Play(-1, TRUE);
      engine->Pause(-1);
      m_pOwner->StartSearchDrawing();
    }
  } else if (GridDimension(engine->GetLayout()) > 0) {
    const int layout = engine->GetLayout();
    const int p = PaneUnderPoint(x, y);
    if ((layout == 0 || layout >= 3) && engine->IsChannelOpen(p)) engine->SelectChannel(p);
    // Zoom is tested first, so a zoomed pane is panned even if its fisheye flag is set.
    if (engine->IsChannelZoomed(p)) {
      m_bPanDrag = true;
      m_bCapture = true;
      m_nCursor = kClosingHand;
      engine->BeginPan(p);
    } else if (m_pOwner->FisheyeFlag(p) == 1 && FisheyeDragAllowed(p)) {
      m_bCapture = true;
      m_nCursor = kFourWay;
      m_bFisheyeDrag = true;
      engine->Repaint();
    }
  }
  // Kept for the whole drag: panning measures from this point, and the release uses it as the
  // opposite corner of the drawn rectangle.
  m_ptDownX = x;
  m_ptDownY = y;
  m_ptCurX = x;
  m_ptCurY = y;
}

void CQvGridModel::MouseMove(int x, int y) {
  CH264Player* engine = Engine();
  if (!engine) return;
  if (SearchMode()) {
    if (m_bPanDrag) {
      RepaintIfStopped();
    } else {
      m_nCursor = Inside(SearchPicture(), x, y) ? kCross : kArrow;
    }
  } else if (m_bPanDrag) {
    m_nCursor = kClosingHand;
    // The distance is the total since the press, not since the last move: pressed at x = 100 and
    // now at 130 gives -30.
    engine->Pan(m_ptDownX - x, m_ptDownY - y, -1);
  } else if (GridDimension(engine->GetLayout()) > 0) {
    const int p = PaneUnderPoint(x, y);
    if (m_bFisheyeDrag) {
      engine->Repaint();
      m_nCursor = kArrow;
    } else if (engine->IsChannelZoomed(p)) {
      m_nCursor = kOpenHand;
    } else {
      m_nCursor = m_pOwner->FisheyeFlag(p) != 1 || !FisheyeDragAllowed(p) ? kArrow : kCross;
    }
  }
  m_ptCurX = x;
  m_ptCurY = y;
}

void CQvGridModel::LButtonUp(int x, int y, Keys keys) {
  CH264Player* engine = Engine();
  if (!engine) return;
  // In search mode m_bPanDrag means that a rectangle is being drawn, not that a picture is panned.
  if (m_bPanDrag && SearchMode()) {
    m_bCapture = false;
    m_nCursor = kArrow;
    m_rcClip = RECT{0, 0, 0, 0};
    // Both coordinates must have changed, so a click or a purely horizontal or vertical drag
    // leaves the shapes as they were.
    if (x != m_ptDownX && y != m_ptDownY) {
      // The drag may go in any direction, and the + 1 takes in the far pixel: pressed at (200,
      // 150) and released at (180, 160) gives {180, 150, 201, 161}.
      const RECT r{std::min<int>(x, m_ptDownX), std::min<int>(y, m_ptDownY), std::max<int>(x, m_ptDownX) + 1,
                   std::max<int>(y, m_ptDownY) + 1};
      if (m_nRegionMode) {
        // Ctrl adds and wins over Shift, which subtracts; with neither key the owner is asked.
        // That happens before the lock is taken, so the question does not block readers of the
        // region. An answer other than 1 or 2 changes nothing.
        int action = keys.ctrl ? 1 : keys.shift ? 2 : 0;
        if (action == 0) action = m_pOwner->AskRegionAction(x, y);
        const QRegion piece(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
        std::lock_guard<std::mutex> lock(m_shapeLock);
        if (action == 1) m_region += piece;
        if (action == 2) m_region -= piece;
      } else {
        SetDrawRect(r);
      }
    }
    RepaintIfStopped();
  } else if (m_bPanDrag) {
    m_bCapture = false;
    m_nCursor = engine->IsChannelZoomed(PaneUnderPoint(x, y)) ? kOpenHand : kArrow;
  }
  m_bPanDrag = false;
  if (m_bFisheyeDrag) {
    engine->Repaint();
    m_bCapture = false;
    const int p = PaneUnderPoint(x, y);
    // The quadrant is that of the release point, not of the press.
    engine->SetFisheyeMode(p, FisheyeQuadrant(p, x, y));
    m_bFisheyeDrag = false;
  }
}

const char* CQvGridModel::ViewButtonName(int layout) {
  switch (layout) {
    case 1: return "BUTTON_VIEW_ACTUAL";
    case 2: return "BUTTON_VIEW1x1";
    case 3: return "BUTTON_VIEW2x2";
    case 4: return "BUTTON_VIEW3x3";
    case 5: return "BUTTON_VIEW4x4";
    default: return "";
  }
}

void CQvGridModel::DoubleClick(int x, int y) {
  CH264Player* engine = Engine();
  if (!engine) return;
  const int layout = engine->GetLayout();
  if (layout < 1 || layout > 5) return;
  // A second double click undoes the first: from 2x2 (layout 3) the first saves 3 and shows layout
  // 2, the next goes back to 3. The view buttons are switched in step with the layout.
  if (layout == 2) {
    engine->SetLayout(m_nSavedLayout);
    m_pOwner->SetViewButton(ViewButtonName(2), false);
    m_pOwner->SetViewButton(ViewButtonName(m_nSavedLayout), true);
    return;
  }
  const int p = PaneUnderPoint(x, y);
  if (!engine->IsChannelOpen(p)) return;
  engine->SelectChannel(p);
  engine->SetLayout(2);
  m_nSavedLayout = layout;
  m_pOwner->SetViewButton(ViewButtonName(2), true);
  m_pOwner->SetViewButton(ViewButtonName(layout), false);
}

void CQvGridModel::Wheel(int x, int y, int delta) {
  CH264Player* engine = Engine();
  if (!engine || GridDimension(engine->GetLayout()) == 0 || delta == 0) return;
  const int p = PaneUnderPoint(x, y);
  const bool towardUser = delta < 0;
  if (m_pOwner->FisheyeFlag(p) != 1) {
    // A pane with fisheye enabled in the engine but without the owner's flag ignores the wheel
    // instead of zooming.
    if (engine->IsFisheyeEnabled(p)) return;
    if (towardUser) {
      engine->ZoomOut(-1);
    } else {
      engine->ZoomIn(-1);
    }
    return;
  }
  const int q = FisheyeQuadrant(p, x, y);
  // On the border between panes there is no quadrant, and the wheel does nothing.
  if (q != -1) engine->MoveFisheyeView(p, 0, 0, towardUser ? 1.0f : -1.0f, q);
}

std::vector<GridMenuItem> CQvGridModel::RButtonUp(int x, int y) {
  CH264Player* engine = Engine();
  if (!engine || m_pOwner->IsSearchMode()) return {};
  const int p = PaneUnderPoint(x, y);
  if (p < 0) return {};
  engine->SelectChannel(p);
  GridMenuItem lens;
  lens.text = "ImmerVision Lens Setting";
  lens.sub = {{kCmdLensOriginal, "Original", {}},
              {kCmdLensPtz, "PTZ Mode", {}},
              {kCmdLensQuad, "Quad Mode", {}},
              {kCmdLensPerimeter, "Perimeter Mode", {}}};
  std::vector<GridMenuItem> items = {
      {kCmdToggleFullscreen, "Toggle Fullscreen", {}}, {kCmdEnableImmerVision, "Enable ImmerVision", {}}, lens};
  // Keeps only the first entry for other cameras, so the full screen item has to stay at the front
  // of the list.
  if (!engine->IsFisheyeCamera(p)) items.resize(1);
  for (GridMenuItem& item : items) {
    // An item with id 0 is no command, so the owner is not asked about it; its subitems are still
    // passed on.
    if (item.id != 0) m_pOwner->MenuItemState(p, item);
    for (GridMenuItem& sub : item.sub) m_pOwner->MenuItemState(p, sub);
  }
  return items;
}

void CQvGridModel::KeyUp(int key) {
  // 27 is the Escape key's code.
  if (Engine() && key == 27) m_pOwner->LeaveFullScreen();
}

}  // namespace replon
