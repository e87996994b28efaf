// CQvGridModel: the playback grid window without its window. It keeps the
// pane states the engine reports, the search rectangle and region, the drag
// states and the cursor, and turns mouse, wheel and key input (client
// coordinates) into engine calls: selection, single pane and back by
// double-click, digital zoom and panning, the fisheye views, drawing the
// intelligent search's rectangle or region, and the pane menu.
//
// The engine is the instance's (g_ViewerEngines); until Attach nothing is
// handled and nothing drawn.
//
// Threads: the UI thread writes everything; the overlay pass reads it on
// the engine's render thread without a lock (plain values, atomics where
// the pass must not see half a value).
#pragma once

#include <QRegion>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Replon/viewer/GridGeometry.h"
#include "clientkit/res/QvOsdFormat.h"

namespace replon {

class CH264Player;

constexpr int kGridChannels = 16;
constexpr UINT kGridMsgNotRecord = 1124;
constexpr UINT kGridMsgNotAvailable = 1125;

// Pane menu commands; they go to the viewer.
enum GridCommand : int {
  kCmdToggleFullscreen = 33119,
  kCmdEnableImmerVision = 33140,
  kCmdLensOriginal = 33142,
  kCmdLensPtz = 33143,
  kCmdLensQuad = 33144,
  kCmdLensPerimeter = 33145,
};

struct GridMenuItem {
  int id = 0;  // 0 for a sub-menu
  std::string text;
  std::vector<GridMenuItem> sub;
  bool enabled = true;
  bool checked = false;
};
// "id text" per entry, sub-menu entries indented.
std::vector<std::string> DescribeGridMenu(const std::vector<GridMenuItem>& menu);

// What the overlays show of one camera (the viewer's OSD statistics).
struct GridCameraStats {
  std::string name;
  double bitRate = 0;
  int width = -1, height = -1, frameRate = 0;
  bool timeValid = false;
  tm time{};          // the camera's last frame time (local)
  int posDevice = 0;  // 0: none
};

// One POS text entry for a pane.
struct GridPosText {
  std::string text;  // lines split at "\r\n"
  int codePage = 0;  // 0: UTF-8
  bool wholePane = true;
  RECT rect{0, 0, 1000, 1000};  // thousandths of the pane's text area
  int lineCount = 0;
  int fixedLines = 0;
  int period = 1;          // seconds per rotation step
  int elapsedSeconds = 0;  // since the entry's start
};

// The viewer's OSD switches the overlays follow.
struct GridOsdSwitches {
  int enabled = 1, showDate = 1, dateFormat = 0, showTime = 1, timeFormat = 1, showCameraNumber = 1, showCameraName = 1,
      translucent = 1;
  int posEnabled = 0, posTranslucent = 1;
  UINT language = 0;  // primary id of the interface language (Hebrew, Farsi: right to left)
};

// What the grid asks of its viewer. Overlay reads run on the render thread.
class IGridOwner {
 public:
  virtual ~IGridOwner() = default;
  virtual int FisheyeFlag(int /*channel*/) { return 0; }
  virtual bool IsSearchMode() { return false; }
  virtual void SetViewButton(const std::string& /*name*/, bool /*pressed*/) {}
  // The intelligent search's drawing goes on (its SetDrawRegion(1)).
  virtual void StartSearchDrawing() {}
  // The region pop-up at (x, y): 1 add, 2 cut, 0 cancelled.
  virtual int AskRegionAction(int /*x*/, int /*y*/) { return 0; }
  // Escape: the full-screen flag off, back to the normal view.
  virtual void LeaveFullScreen() {}
  virtual void OnGridCommand(int /*id*/) {}
  // A pane menu entry's state for the channel it was opened on: its text
  // (kept when the owner has none), enabled and checked.
  virtual void MenuItemState(int /*channel*/, GridMenuItem& /*item*/) {}
  // ---- overlay reads
  virtual GridOsdSwitches OsdSwitches() { return GridOsdSwitches(); }
  virtual clientkit::CQvOsdFormat& OsdFormat() { return clientkit::CameraOsdFormat(); }
  virtual clientkit::CQvOsdFormat& PosFormat() { return clientkit::PosOsdFormat(); }
  // index 0..63; false (empty name, zero figures, no time) otherwise.
  virtual bool CameraStats(int /*index*/, GridCameraStats& /*out*/) { return false; }
  virtual bool HasPosData() { return false; }
  virtual bool PosText(int /*device*/, const tm& /*time*/, GridPosText& /*out*/) { return false; }
};

class CQvGridModel {
 public:
  enum Cursor { kArrow = 0, kCross = 1, kOpenHand = 2, kClosingHand = 3, kRectCross = 4, kFourWay = 5 };

  CQvGridModel();
  CQvGridModel(const CQvGridModel&) = delete;
  CQvGridModel& operator=(const CQvGridModel&) = delete;

  void SetOwner(IGridOwner* owner) { m_pOwner = owner ? owner : &m_noOwner; }
  IGridOwner* Owner() const { return m_pOwner; }
  // The client size the input's coordinates refer to.
  void SetClientSize(int width, int height);
  int Width() const { return m_nWidth.load(); }
  int Height() const { return m_nHeight.load(); }

  // ---- the window's operations
  void Attach(int instance);
  bool IsAttached() const { return m_bAttached.load(); }
  int Instance() const { return m_nInstance; }
  // The instance's engine, null before Attach or without one.
  CH264Player* Engine() const;
  static void ResetPaneStates();
  static bool PaneNotRecord(int channel);
  static bool PaneNotAvailable(int channel);
  void SetRegionDrawing(int draw, int regionMode);
  bool RegionDrawing() const { return m_bDrawing.load(); }
  int RegionMode() const { return m_nRegionMode.load(); }
  void SetDrawRect(const RECT& rect);
  void GetDrawRect(RECT& rect) const;
  // Rectangles in picture coordinates; count <= 0 empties the region.
  void SetRegionRects(const RECT* rects, int count);
  // A copy: the render thread reads the region too.
  QRegion GetRegion() const;
  int GetRegionRects(std::vector<RECT>& out) const;
  int GetRegionRectsInPicture(std::vector<RECT>& out) const;
  void ClearDrawRect();
  void ClearRegion();
  // Why the grid shows no picture ("No recording"), drawn in its first
  // pane; empty: nothing to say. Any thread.
  void SetNotice(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_shapeLock);
    m_notice = text;
  }
  std::string Notice() const {
    std::lock_guard<std::mutex> lock(m_shapeLock);
    return m_notice;
  }

  // ---- the engine's messages (1124, 1125); true when handled
  bool OnPaneStateMessage(UINT msg, int channel, int state);

  // ---- input, client coordinates
  struct Keys {
    bool ctrl = false;
    bool shift = false;
  };
  // The pane under the point (the selected channel when n is 1); 0 when
  // not attached, -1 for a layout above 5.
  int PaneUnderPoint(int x, int y) const;
  void LButtonDown(int x, int y);
  void MouseMove(int x, int y);
  void LButtonUp(int x, int y, Keys keys);
  void DoubleClick(int x, int y);
  // delta > 0: the wheel turned away from the user.
  void Wheel(int x, int y, int delta);
  // The menu to show at the point; empty for none.
  std::vector<GridMenuItem> RButtonUp(int x, int y);
  // Virtual key 27 leaves full screen.
  void KeyUp(int key);

  int CursorKind() const { return m_nCursor; }
  bool PanDragging() const { return m_bPanDrag.load(); }
  bool FisheyeDragging() const { return m_bFisheyeDrag.load(); }
  // True while a drag wants the mouse kept (the window grabs it).
  bool WantsCapture() const { return m_bCapture; }
  // The picture rectangle the cursor is confined to during a search
  // drawing; empty otherwise.
  RECT CursorClip() const { return m_rcClip; }
  POINT PressPoint() const { return POINT{m_ptDownX.load(), m_ptDownY.load()}; }
  POINT CurrentPoint() const { return POINT{m_ptCurX.load(), m_ptCurY.load()}; }
  POINT PictureOffset() const { return m_ptOffset; }
  int RememberedLayout() const { return m_nSavedLayout; }

  static const char* ViewButtonName(int layout);

 private:
  bool SearchMode() const;
  RECT SearchPicture() const;
  void RepaintIfStopped();
  int FisheyeQuadrant(int pane, int x, int y) const;
  bool FisheyeDragAllowed(int channel) const;

  IGridOwner m_noOwner;
  IGridOwner* m_pOwner = &m_noOwner;
  int m_nInstance = -1;
  std::atomic<bool> m_bAttached{false};
  std::atomic<int> m_nWidth{0}, m_nHeight{0};
  std::atomic<bool> m_bDrawing{false};
  std::atomic<int> m_nRegionMode{0};
  std::atomic<bool> m_bPanDrag{false};
  std::atomic<bool> m_bFisheyeDrag{false};
  bool m_bCapture = false;
  std::atomic<int> m_ptDownX{0}, m_ptDownY{0}, m_ptCurX{0}, m_ptCurY{0};
  int m_nCursor = kArrow;
  RECT m_rcDraw{0, 0, 0, 0};
  RECT m_rcClip{0, 0, 0, 0};
  mutable std::mutex m_shapeLock;  // the rectangle, region and notice
  QRegion m_region;
  std::string m_notice;
  POINT m_ptOffset{0, 0};
  int m_nSavedLayout = 2;
};

}  // namespace replon
