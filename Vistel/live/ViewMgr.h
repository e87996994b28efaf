// CViewMgr: what one live output shows. Which of the 13 layouts is active,
// where each pane lies in the output window, and which camera view (a
// virtual camera, GridInfo) each pane of each layout shows; single view,
// digital zoom per view, and automatic page cycling (AutoScanMgr). The
// preview reads it on every frame through SnapshotCallback.
//
// Threads: the viewer's UI thread calls everything; the preview thread
// runs SnapshotCallback. Bindings, rectangles, zoom values, the slot table
// and the suspended flags are guarded by the pane lock (re-entrant), which
// no operation holds while it sleeps. Lock order: the preview's lock
// before the pane lock; nothing here calls into the preview under it.
//
// Ownership: the manager owns the virtual camera records of its list
// (handed over by NotifyVirtualCamera and SetVirtualCameras) and frees each
// once, when it leaves the list or with the manager; a pane still pointing
// at a freed record becomes empty.
#pragma once

#include <atomic>
#include <vector>

#include "Vistel/live/AutoScanMgr.h"
#include "Vistel/live/LayoutSnapshot.h"
#include "Vistel/live/LayoutTypes.h"
#include "base/QvString_linux.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/render/RenderTypes.h"

namespace vistel {

class CQvPreview;
using clientkit::RECT;

// One camera view.
struct GridInfo {
  int CameraKey = -1;
  float ZoomRatio = 1.0f;  // 1 = none, at most 8
  int ZoomX = 0;           // top-left of the zoom window, picture pixels
  int ZoomY = 0;
  unsigned Width = 0;  // the decoded picture's, refreshed by snapshots
  unsigned Height = 0;
  int PaneCount = 0;
  int ListIndex = 0;
  int Reserved = 0;
  int DuplicateViewIndex = 0;
  int DigitalPTZLock = 0;
  int ShowDPTZOSD = 0;
  int DigitalPTZMode = 1;
  int ServerKey = -1;
  int RefCount = 0;
  int ContainerID = -1;
};

struct AutoScanChannel {
  QvString ServerAddress;
  int Port = 0;
  int DeviceID = -1;
  int DuplicateViewIndex = 0;
};

// The block the viewer and its settings file read field by field.
struct AutoScanSettings {
  int EnableAutoScan = 1;  // 1 off, 2 on
  int ActiveViewType = 1;  // the current view type
  int NxNType = 64;
  int ActiveGroupID = -1;
  AutoScanChannel Primary;
  AutoScanChannel Secondary;
  int PrimaryGroupContainerID = -1;
  int SecondaryGroupContainerID = -1;
  int AutoScanInterval = 2;
};

// Called with (camera key, 1 added / 0 removed, user).
typedef void (*VirtualCameraNotify)(int cameraKey, int added, void* user);

constexpr int kSuspendedFlags = 263;
constexpr float kMaxZoom = 8.0f;

class CViewMgr {
 public:
  explicit CViewMgr(int maxPanes = kMaxChannels);
  virtual ~CViewMgr();
  CViewMgr(const CViewMgr&) = delete;
  CViewMgr& operator=(const CViewMgr&) = delete;

  // --- Layouts ---
  void ApplyViewType(int type);
  void SetLayoutTypeFromIndex(int index);
  virtual void SetViewType(int type);
  void SetActiveViewType(int type);
  void SetLayoutIndex(int index);
  int GetLayoutIndex() const;
  virtual int GetViewType() const;
  virtual int GetPreviousViewType() const;
  virtual bool IsNxNView() const { return IsNxNViewType(GetViewType()); }
  int GetPaneCount(int layout) const { return PaneCountOfIndex(layout); }
  int GetPaneCount() const { return PaneCountOfIndex(GetLayoutIndex()); }

  // --- Geometry and queries ---
  // 0 when a size is below 1; 1 when the size is the stored one (nothing
  // recomputed); else registers with the preview for outputIndex,
  // recomputes every layout, 1.
  int Resize(int width, int height, int outputIndex);
  virtual int HitTestPane(int x, int y);
  virtual int HitTestOtherPane(int x, int y);
  virtual BOOL GetPaneRectByIndex(int type, int pane, RECT** out);
  virtual BOOL GetPaneRectByCamera(int type, int cameraKey, RECT** out);
  BOOL GetPaneRect(int pane, RECT* out);
  BOOL GetLayoutPaneRect(int layout, int pane, RECT* out);
  virtual BOOL GetNextPaneRect(RECT* out);
  virtual BOOL GetPrevPaneRect(RECT* out);
  virtual int FindEmptyPane();
  int FindPaneOfCamera(int listIndex);
  virtual BOOL FindCameraPaneRect(int slot, RECT* out);
  int GetPaneCamera(int pane);
  virtual GridInfo* GetPaneObject(int layout, int pane);
  void SetPaneObject(int layout, int pane, GridInfo* record);
  virtual const int* GetPaneCameras(int layout);
  virtual void SetPaneCameras(const int* list, int layout);
  bool IsInCurrentLayout(const GridInfo* record);
  int GetVirtualCameraCount();
  virtual BOOL GetVirtualCamera(int index, GridInfo* out);
  virtual GridInfo* GetVirtualCameraAt(int position);
  int CountBoundPanes();
  BOOL FindContainerOfCamera(int listIndex, int* out);
  void SetCameraEntry(int serverKey, int cameraKey, int slot);
  int FindSlot(int cameraKey, int serverKey);
  int GetLargePane() const;

  // --- Selection ---
  void SetSelectedPane(int pane) { m_nSelectedPane = pane; }
  virtual int GetSelectedPane() { return m_nSelectedPane; }
  void SetCurrentPane(int pane) { m_nCurrentPane = pane; }
  virtual int GetCurrentPane() { return m_nCurrentPane; }
  int SetCurrentPaneValue(int value);
  int GetCurrentPaneValue() const { return m_nCurrentPaneValue; }

  // --- Flags of the view a pane of the current layout shows ---
  int GetShowDPTZOSD(int pane);
  void SetShowDPTZOSD(int pane, int value);
  int GetDigitalPTZLock(int pane);
  void SetDigitalPTZLock(int pane, int value);
  BOOL IsDigitalPTZMode(int pane);
  void ToggleDigitalPTZMode(int pane);

  // --- Settings block ---
  // A copy taken under the pane lock; the setters below change the block.
  AutoScanSettings GetAutoScanSettings() EXCLUDES(m_paneLock) {
    clientkit::CCritSecLock lock(m_paneLock);
    return m_settings;
  }
  void SetNxNType(int type) {
    EditSettings([&](AutoScanSettings& s) { s.NxNType = type; });
  }
  void SetEnableAutoScan(int value) {
    EditSettings([&](AutoScanSettings& s) { s.EnableAutoScan = value; });
  }
  void SetAutoScanInterval(int value) {
    EditSettings([&](AutoScanSettings& s) { s.AutoScanInterval = value; });
  }
  void SetActiveGroupID(int id) {
    EditSettings([&](AutoScanSettings& s) { s.ActiveGroupID = id; });
  }
  void SetPrimaryGroupContainerID(int id) {
    EditSettings([&](AutoScanSettings& s) { s.PrimaryGroupContainerID = id; });
  }
  void SetSecondaryGroupContainerID(int id) {
    EditSettings([&](AutoScanSettings& s) { s.SecondaryGroupContainerID = id; });
  }
  void SetServerAddress(const QvString& address, int port);
  void SetSecondaryServerAddress(const QvString& address, int port);
  void SetPrimaryDeviceID(int id) {
    EditSettings([&](AutoScanSettings& s) { s.Primary.DeviceID = id; });
  }
  void SetPrimaryDuplicateViewIndex(int i) {
    EditSettings([&](AutoScanSettings& s) { s.Primary.DuplicateViewIndex = i; });
  }
  void SetSecondaryDeviceID(int id) {
    EditSettings([&](AutoScanSettings& s) { s.Secondary.DeviceID = id; });
  }
  void SetSecondaryDuplicateViewIndex(int i) {
    EditSettings([&](AutoScanSettings& s) { s.Secondary.DuplicateViewIndex = i; });
  }
  void SetAreaZoomStart(const int v[4]);
  void GetAreaZoomStart(int v[4]) const;
  void SetAreaZoomEnd(const int v[4]);
  void GetAreaZoomEnd(int v[4]) const;

  // --- Locks ---
  void LockPanes() ACQUIRE(m_paneLock) { m_paneLock.Lock(); }
  void UnlockPanes() RELEASE(m_paneLock) { m_paneLock.Unlock(); }
  void Lock() ACQUIRE(m_autoScanLock) { m_autoScanLock.Lock(); }
  void Unlock() RELEASE(m_autoScanLock) { m_autoScanLock.Unlock(); }

  void SetPreview(CQvPreview* preview) { m_pPreview = preview; }
  void EnableLargePane();
  void SetNotifyCallback(VirtualCameraNotify callback, void* user);
  bool LayoutChanged() const { return m_bLayoutChanged.load(); }

  // --- Pane binding ---
  int AssignCameraToPane(int layout, int listIndex, int pane);
  void MoveCameraToPane(int type, int listIndex, int pane);
  void CopyPane(int to, int from);
  void RemoveCameraFromPane(int pane, BOOL everywhere);
  void RemoveCameraFromLayouts(int listIndex);
  virtual void RelinkPanes();

  // --- Virtual camera list ---
  virtual BOOL SetVirtualCameras(const std::vector<GridInfo*>& list);
  virtual void NotifyVirtualCamera(GridInfo* record);
  void DeleteVirtualCamera(int listIndex);
  virtual void RebuildPanes();
  int GetNextDuplicateIndex(int cameraKey, int serverKey);
  void HideCameraDPTZOSD(int serverKey, int cameraKey);
  bool IsCameraShown(int cameraKey);
  void ClearVirtualCameraSlot(int listIndex);
  void MarkVirtualCameraChanged(int listIndex);
  bool IsSuspended(int listIndex);
  void ResetCameraZoom(int serverKey, int cameraKey);

  // --- Single view ---
  virtual void ToggleSingleView(int currentPane, int enter, int savedSelection, unsigned listIndex);
  int GetSavedSelection() const { return m_nSavedSelection; }

  // --- Digital zoom (pane of the current layout) ---
  void ZoomIn(int pane, float factor);
  void ZoomOut(int pane, float factor);
  BOOL GetPaneZoom(int pane, float out[3]);
  BOOL IsPaneZoomed(int pane);
  void ScrollZoomWindow(int pane, int dx, int dy);
  void MoveZoomWindow(int pane, int dx, int dy);
  BOOL GetPaneIconRect(int pane, RECT* out);
  BOOL HitTestPaneIcon(int pane, int x, int y);
  BOOL PaneToPicturePoint(int out[2], int pane, int x, int y);
  BOOL IsPointInZoomWindow(int pane, int x, int y);
  void ZoomToArea(int pane, int x0, int y0, int x1, int y1);
  void CenterOnPoint(int pane, int x, int y);
  // The sleep between animation steps (tests make it instant).
  void SetStepSleepForTest(void (*sleep)(DWORD)) { m_stepSleep = sleep; }

  // --- Page cycling ---
  int RefreshAutoScan();
  int BuildScanList();
  int AutoScanNext();
  void SetChannelList(const std::vector<int>& list);
  bool CanAutoScan() const { return !m_channelList.empty(); }
  virtual AutoScanMgr* GetAutoScanMgr() { return &m_autoScan; }
  const std::vector<int>& ScanList() const { return m_scanList; }
  int m_nAutoScanTicks = 0;  // the viewer's tick counter

  // --- Snapshot for the preview (preview thread) ---
  static int SnapshotCallback(LayoutSnapshot* out, const unsigned* widths, const unsigned* heights, int force,
                              int outputIndex, void* manager);
  int TakeSnapshot(LayoutSnapshot* out, const unsigned* widths, const unsigned* heights, int force);

 private:
  // Pane of layout or null when outside.
  GridInfo** Slot(int layout, int pane) REQUIRES(m_paneLock);
  GridInfo* Record(int listIndex) REQUIRES(m_paneLock);
  void ComputeLayouts() REQUIRES(m_paneLock);
  void ClampZoomWindow(GridInfo* r);
  // Frees a record that has left the list and empties panes pointing at it.
  void FreeRecord(GridInfo* r);
  void Renumber() REQUIRES(m_paneLock);
  bool ActiveGroupSet() const REQUIRES(m_paneLock);
  bool IsLargePane(int layout, int pane) const;
  void SetZoomStep(GridInfo* r, float ratio, int x, int y);
  // One change of the settings block, under the pane lock.
  template <class Edit>
  void EditSettings(Edit edit) {
    clientkit::CCritSecLock lock(m_paneLock);
    edit(m_settings);
  }

  clientkit::CCriticalSection m_paneLock;
  clientkit::CCriticalSection m_listLock ACQUIRED_BEFORE(m_paneLock);
  clientkit::CCriticalSection m_autoScanLock;

  // Guarded by the pane lock.
  int m_nLayoutIndex GUARDED_BY(m_paneLock) = 0;
  int m_nPreviousViewType GUARDED_BY(m_paneLock) = 0;
  int m_nMaxPanes GUARDED_BY(m_paneLock);
  std::vector<RECT> m_rects[kLayoutCount] GUARDED_BY(m_paneLock);
  std::vector<GridInfo*> m_panes[kLayoutCount] GUARDED_BY(m_paneLock);
  std::vector<int> m_paneCameras[kLayoutCount] GUARDED_BY(m_paneLock);
  int m_nWidth GUARDED_BY(m_paneLock) = 0;
  int m_nHeight GUARDED_BY(m_paneLock) = 0;
  std::vector<GridInfo*> m_cameras GUARDED_BY(m_paneLock);
  bool m_suspended[kSuspendedFlags] GUARDED_BY(m_paneLock) = {};
  int m_slotCamera[kMaxChannels] GUARDED_BY(m_paneLock);
  int m_slotServer[kMaxChannels] GUARDED_BY(m_paneLock);
  AutoScanSettings m_settings GUARDED_BY(m_paneLock);

  // UI thread only.
  int m_nSelectedPane = -1;
  int m_nCurrentPane = -1;
  int m_nCurrentPaneValue = 0;
  int m_nSavedSelection = -1;
  int m_areaZoomStart[4] = {};
  int m_areaZoomEnd[4] = {};
  std::vector<int> m_channelList;
  std::vector<int> m_scanList;
  AutoScanMgr m_autoScan;
  bool m_bLargePaneAllowed = false;
  CQvPreview* m_pPreview = nullptr;
  VirtualCameraNotify m_notify = nullptr;
  void* m_notifyUser = nullptr;
  void (*m_stepSleep)(DWORD) = nullptr;

  std::atomic<bool> m_bLayoutChanged{true};
};

}  // namespace vistel
