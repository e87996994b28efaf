// CQvScreenModel: the video screen window without its window. It holds the
// pane selection, the drop target and the mouse states, turns button,
// move, wheel and double-click input (client coordinates) into selection,
// camera moves between panes, digital zoom, area zoom and PTZ texts, trims
// the pane context menu, and gathers each frame's overlay (OverlayScene).
//
// Threads: the UI thread. The render thread reads only the atomics
// (attached, selected pane, drop target, move mode) and the scene copies
// the window hands it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Vistel/live/ViewMgr.h"
#include "Vistel/model/ModelTypes.h"
#include "Vistel/viewer/OverlayScene.h"

namespace vistel {

class CLiveView;
class CRemoteServerMgr;
class CTreeItemMgr;

// What the screen asks of its viewer.
class IScreenOwner {
 public:
  virtual ~IScreenOwner() = default;
  virtual bool IsPtzAreaZoomAllowed() { return false; }
  virtual bool IsTreeEventsEnabled() { return true; }
  virtual bool IsAudioFollowSelection() { return false; }
  virtual bool IsMoveAllowed() { return true; }
  virtual void StopAutoScan() {}
  virtual void FireCameraSelected(int /*itemId*/) {}
  virtual void OnPaneClicked() {}
  virtual void LeaveFullScreen() {}
  virtual void SetCurrentLayout(int /*layout*/) {}
  virtual void SetAlarmText(bool /*any*/) {}
  virtual void RefreshPtzButtons(bool /*ptz*/, bool /*home*/, int /*capability*/) {}
  virtual void SetButtonEnabled(const std::string& /*name*/, bool /*enabled*/) {}
  // The camera was lost after it played, and no picture came since.
  virtual bool IsCameraLost(int /*serverId*/, int /*cameraId*/) { return false; }
  // The recorder's PTZ control text for a camera.
  virtual void SendPtzText(int serverId, int cameraId, const std::string& text);
  virtual void OnMenuCommand(int /*id*/) {}
  // The server manager the default SendPtzText uses.
  CRemoteServerMgr* m_pPtzServers = nullptr;
};

// One entry of the pane context menu: id 0 is a separator; an entry with
// sub-entries is a pop-up.
struct PaneMenuItem {
  int id = 0;
  std::string text;
  bool enabled = true;
  std::vector<PaneMenuItem> sub;
  bool checked = false;  // a switch that is on
  bool operator==(const PaneMenuItem& o) const {
    return id == o.id && text == o.text && enabled == o.enabled && sub == o.sub && checked == o.checked;
  }
};
// What the trimming of the menu depends on.
struct PaneMenuFacts {
  bool known = false;  // the server manager knows the camera
  bool connected = false;
  bool fisheye = false;
  bool halvane = false;
  int ptzType = 0;
  bool mouseMove = false;
  bool ptz = false;
  bool autoPan = false;
  bool audioOn = false;  // the user's sound switch: the item offers to undo it
  // The pane's own PTZ switches; with de-warping the fisheye one is offered.
  bool digitalPtz = false;
  bool dewarping = false;
  bool fisheyePtz = false;
  std::vector<std::string> profiles;
};
std::vector<PaneMenuItem> BuildPaneMenu(const PaneMenuFacts& facts);
// The menu's entries as "id text" lines, pop-ups indented, a switch that is
// on marked " (ticked)", for logs and tests.
std::vector<std::string> DescribeMenu(const std::vector<PaneMenuItem>& menu);

// The POS lines that show: split at "\r\n", converted from the device's
// code page (0: the text is UTF-8), each cut to 255 bytes and 256 UTF-16
// units; an empty line is one blank so it still takes its line.
// Lines are put in visual order for a right-to-left user interface
// language (primary id 13 or 41).
std::vector<std::u16string> BuildPosLines(const std::string& text, unsigned codePage, int fixed, int scrolled,
                                          unsigned language = 0);
// The character set of text textures for a user interface language.
int TextCharSet(unsigned language);

// The OSD's point size in a pane of this width when it is sized by pane.
int AutoOsdSize(int width);

// Viewer settings the overlay consults.
struct ScreenDisplaySettings {
  int showRecordingStatus = 1;
  int showCameraEvent = 1;
  int showCountingResult = 1;
  int enablePosOverlay = 1;
};

class CQvScreenModel {
 public:
  // Cursor indexes of the window's cursor table.
  enum Cursor {
    kArrow = 0,
    kDrop = 1,
    kNoDrop = 2,
    kOpenHand = 3,
    kClosedHand = 4,
    kZoomHand = 6,
    kAreaZoom = 7,
    kCross = 8,
    kDragging = 9
  };

  CQvScreenModel() = default;
  CQvScreenModel(const CQvScreenModel&) = delete;
  CQvScreenModel& operator=(const CQvScreenModel&) = delete;
  void Bind(CLiveView* engine, CRemoteServerMgr* servers, CTreeItemMgr* items, IScreenOwner* owner);
  // Starts handling input and drawing; until then both do nothing.
  void Attach(int instance);
  bool IsAttached() const { return m_bAttached.load(); }
  // The blink counter: one up per 500 ms tick of the viewer.
  void BlinkTick() { ++m_nBlink; }
  int BlinkCount() const { return m_nBlink.load(); }

  void SetMoveMode(bool on) { m_bMoveMode = on ? 1 : 0; }
  bool MoveMode() const { return m_bMoveMode.load() != 0; }
  int GetSelectedPane() const { return m_nSelected.load(); }
  int GetDropTarget() const { return m_nDropTarget.load(); }
  void SelectPane(int pane);
  // The pane's rectangle (all -1 when not attached or outside the layout).
  RECT GetPaneRect(int pane);
  // Server and camera of a pane (-1: the selected one).
  bool GetPaneCamera(int pane, int& serverId, int& cameraId);
  void UpdateDropTarget(int x, int y);

  // --- Input (client coordinates); true when the window should repaint ---
  void LButtonDown(int x, int y);
  void MouseMove(int x, int y);
  void LButtonUp(int x, int y);
  void DoubleClick(int x, int y);
  // delta > 0: a forward turn.
  void Wheel(int delta);
  // The menu to show, empty for none.
  std::vector<PaneMenuItem> RButtonUp(int x, int y);
  void EscapeUp();
  int CursorIndex() const { return m_nCursor; }

  // --- Overlay ---
  ScreenDisplaySettings m_display;
  OverlayScene::Look m_osdLook, m_posLook;
  // OSD switches and formats (as the viewer's settings hold them).
  int m_nPosLineHeight = 16;  // the window measures it
  unsigned m_nLanguage = 0;   // primary id of the user interface language
  int m_osdEnable = 1, m_osdDate = 1, m_osdTime = 1, m_osdName = 1, m_osdBitrate = 0, m_osdDateFormat = 0,
      m_osdTimeFormat = 0;
  // The frame's overlay at ms on the millisecond clock.
  OverlayScene BuildScene(uint64_t ms);

  CViewMgr* ViewMgr();
  IScreenOwner* Owner() { return m_pOwner; }

 private:
  struct PaneCamera {
    GridInfo record;
    GridInfo* recordPtr = nullptr;
    bool hasItem = false;
    TreeItemInfo item;
    int state = 0;
    int channel = -1;
  };
  // What the overlay of one frame reads of its layout once.
  struct ScenePanes {
    int layout = 0;
    int selected = -1;
    int gridCells = 0;   // a side of the layout's grid
    int large = -1;      // the enlarged pane, -1 without one
    int largeList = -1;  // the camera it shows
  };
  // The overlays of one tree item's camera in its panes; true when it drew
  // an event text.
  bool AddCameraOverlays(OverlayScene& scene, CViewMgr& vm, const ScenePanes& panes, const TreeItemInfo& item,
                         uint64_t ms);
  // A playing camera's OSD and POS lines in pane rectangle pr.
  OverlayScene::TextLines PaneTextLines(const RECT& pr, int server, int camera, int channel);
  // Its zoom indicator, and the area-zoom band of the selected pane.
  void AddPaneZoom(OverlayScene& scene, CViewMgr& vm, const ScenePanes& panes, int pane, const RECT& pr, int server,
                   int camera, uint64_t ms);
  bool ReadPane(int pane, PaneCamera& out);
  int HitPane(int x, int y, bool largeIsNone);
  bool IsLargePane(int pane);
  void SelectWithEffects(int pane, const PaneCamera& pc);
  void SetCursor(int index) { m_nCursor = index; }
  void ClearRects();

  CLiveView* m_pEngine = nullptr;
  CRemoteServerMgr* m_pServers = nullptr;
  CTreeItemMgr* m_pItems = nullptr;
  IScreenOwner* m_pOwner = nullptr;
  IScreenOwner m_noOwner;
  int m_nInstance = 0;

  std::atomic<bool> m_bAttached{false};
  std::atomic<int> m_nBlink{0};
  std::atomic<int> m_nSelected{-1};
  std::atomic<int> m_nDropTarget{-1};
  std::atomic<int> m_bMoveMode{0};

  bool m_bCameraDrag = false;
  bool m_bCaptured = false;
  bool m_bAreaZoomDrag = false;
  bool m_bPtzDrag = false;
  int m_nDownX = 0, m_nDownY = 0;
  int m_nAreaZoomPane = -1;
  int m_nCursor = 3;
  int m_nSavedLayout = 0;
};

}  // namespace vistel
