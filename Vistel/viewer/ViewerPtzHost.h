// What the viewer window does for its CViewerPtz: its pane windows'
// selection, its timers, the page's EnablePTZControl and the recorders.
#pragma once

#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerPtz.h"

namespace vistel {

class CLiveViewerDlg::PtzHost : public IPtzHost {
 public:
  explicit PtzHost(CLiveViewerDlg* v) : m_v(v) {}
  bool SelectedCamera(bool inUse, int& serverId, int& cameraId) override;
  void StartTimer(int id, unsigned ms) override;
  void StopTimer(int id) override;
  void Wheel(int delta) override;
  bool IsForeground() override;
  void EnablePTZControl(int pan, int tilt, int zoom, int focus, int preset, int home, int digitalPtz) override;
  void SendPTZCommand(int serverId, int cameraId, const std::string& word) override;
  void JoystickPTZ(int serverId, int cameraId, int x, int y, int z) override;
  void MoveFisheyeView(int channel, float pan, int tilt, int zoom, int view) override;

 private:
  CLiveViewerDlg* m_v;
};

}  // namespace vistel
