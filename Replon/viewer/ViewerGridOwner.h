// CViewerGridOwner: what the viewer dialog answers its two video grids
// (the own one and full screen's): the fisheye flags, the search mode, the
// view buttons of a double-click, the region question, Escape and the pane
// menu's commands on the UI thread; the OSD switches and each camera's
// statistics for the overlay pass on the render thread.
//
// The switches are a copy taken on the UI thread whenever the settings
// were read (RefreshOsd), so the render thread never reads the settings
// while they are loaded.
#pragma once

#include <mutex>

#include "Replon/viewer/GridModel.h"

namespace replon {

class CViewerDlg;
struct ViewerSettings;

class CViewerGridOwner : public IGridOwner {
 public:
  explicit CViewerGridOwner(CViewerDlg& viewer) : m_viewer(viewer) {}

  // UI thread, after the viewer's settings were (re)loaded.
  void RefreshOsd(const ViewerSettings& values);

  int FisheyeFlag(int channel) override;
  bool IsSearchMode() override;
  void SetViewButton(const std::string& name, bool pressed) override;
  int AskRegionAction(int x, int y) override;
  void LeaveFullScreen() override;
  void OnGridCommand(int id) override;
  GridOsdSwitches OsdSwitches() override;
  bool CameraStats(int index, GridCameraStats& out) override;

 private:
  CViewerDlg& m_viewer;
  std::mutex m_lock;
  GridOsdSwitches m_osd;
};

}  // namespace replon
