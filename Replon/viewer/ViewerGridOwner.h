// CViewerGridOwner: what the viewer dialog answers its two video grids
// (the own one and full screen's): the fisheye flags, the search mode, the
// view buttons of a double-click, the region question, Escape and the pane
// menu's commands and its entries' states on the UI thread; the OSD
// switches, each camera's statistics and its POS text for the overlay pass
// on the render thread.
//
// The switches are a copy taken on the UI thread whenever the settings
// were read (RefreshOsd), so the render thread never reads the settings
// while they are loaded; the POS records likewise (SetPosRecords).
#pragma once

#include <map>
#include <vector>

#include "Replon/net/QVPPClient.h"
#include "Replon/viewer/GridModel.h"
#include "base/Mutex.h"

namespace replon {

class CViewerDlg;
struct ViewerSettings;

class CViewerGridOwner : public IGridOwner {
 public:
  explicit CViewerGridOwner(CViewerDlg& viewer) : m_viewer(viewer) {}

  // UI thread, after the viewer's settings were (re)loaded.
  void RefreshOsd(const ViewerSettings& values);
  // UI thread: the POS records of the open recording (the engine's last
  // POS search; none for a recording opened without one), with the display
  // time-outs and scroll periods of the current server's POS devices.
  void SetPosRecords(std::vector<PosRecordItem> records);

  int FisheyeFlag(int channel) override;
  bool IsSearchMode() override;
  void SetViewButton(const std::string& name, bool pressed) override;
  int AskRegionAction(int x, int y) override;
  void LeaveFullScreen() override;
  void OnGridCommand(int id) override;
  void MenuItemState(int channel, GridMenuItem& item) override;
  void StartSearchDrawing() override;
  GridOsdSwitches OsdSwitches() override;
  bool CameraStats(int index, GridCameraStats& out) override;
  bool HasPosData() override;
  // The latest record of the device at or before the time, while its
  // display time-out (0: none) has not run out.
  bool PosText(int device, const tm& time, GridPosText& out) override;

 private:
  CViewerDlg& m_viewer;
  // Written on the UI thread, read by the overlay pass.
  CMutex m_lock;
  GridOsdSwitches m_osd GUARDED_BY(m_lock);
  struct PosDisplay {
    int timeoutSeconds = 0;
    int period = 1;
  };
  std::vector<PosRecordItem> m_posRecords GUARDED_BY(m_lock);
  int m_posDevice[64] GUARDED_BY(m_lock) = {};  // by camera slot: the first record's device naming it
  std::map<int, PosDisplay> m_posDisplay GUARDED_BY(m_lock);
};

}  // namespace replon
