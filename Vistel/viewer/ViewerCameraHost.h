// What the viewer window does for its CViewerCameras: posts to itself, its
// two grids, the page's events and the skin button table.
#pragma once

#include "Vistel/viewer/LiveViewerDlg.h"

namespace vistel {

// Hands the calls CViewerCameras makes through IViewerHost on to the dialog. Being nested in
// CLiveViewerDlg, it may use the dialog's private members, while the camera code sees only the
// interface.
class CLiveViewerDlg::CameraHost : public IViewerHost {
 public:
  explicit CameraHost(CLiveViewerDlg* v) : m_v(v) {}
  // Called from the re-connection thread too, when ConnectTreeItem runs there, so it must not rely
  // on the UI thread.
  void PostToViewer(unsigned msg, int wParam) override;
  CQvScreenModel* MainGrid() override;
  CQvScreenModel* FullGrid() override;
  void TreeItemStatusChanged(int itemId, const std::string& status) override;
  void CameraInfoChanged(int count, const std::string& info) override;
  void ModifyCameraInfo(const std::string& operation, int itemId, const std::string& status) override;
  void StatusWndChanged(const std::string& server, const std::string& camera, const std::string& state,
                        const std::string& bitrate) override;
  void SetSkinButton(const std::string& name, int state) override;
  void ButtonStatus(const std::string& name, clientkit::ButtonStatus status) override;
  // The re-connection pass asks this from its own thread for servers that are logged out.
  bool IsServerPending(int serverId) override;
  void UpdateLayoutButtons(int layout) override;
  void UpdatePTZControlState(bool ptz, bool home, int capability) override;
  void RepaintGrids() override;
  bool IsTreeEventsEnabled() override;
  void ShowFullScreen(bool on) override;
  void FocusGrid() override;
  void ShowError(const std::string& text) override;

 private:
  // Not owned; the dialog must outlive this object.
  CLiveViewerDlg* m_v;
};

}  // namespace vistel
