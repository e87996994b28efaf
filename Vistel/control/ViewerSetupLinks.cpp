#include "Vistel/control/ViewerSetupLinks.h"

#include "Vistel/control/VistelCtrl.h"
#include "Vistel/setup/SetupDlg.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

namespace {
void (*g_setupHook)(CSetupDlg&) = nullptr;
}  // namespace

void SetSetupDialogHookForTest(void (*hook)(CSetupDlg& dlg)) { g_setupHook = hook; }

SetupFeatures SetupFeaturesOf(int instance) {
  SetupFeatures f;
  if (instance < 0 || static_cast<size_t>(instance) >= InstanceFeatures.size()) return f;
  const InstanceFeatureSet& s = InstanceFeatures[static_cast<size_t>(instance)];
  f.cameraPage = s.CameraPage;
  f.osd = s.OSDPage;
  f.recordingStatus = s.NotifyRecordingStatus;
  f.cameraEvent = s.NotifyCameraEvent;
  f.countingResult = s.NotifyCountingResult;
  f.systemEventPopup = s.NotifySystemEvent;
  f.emapPopup = s.NotifyEMapPopup;
  f.joystick = s.JoystickPage;
  f.maxMonitors = s.MaxMonitors;
  return f;
}

void WireViewerSetup(CLiveViewerDlg& viewer, int instance) {
  (void)instance;
  viewer.m_runSetup = [](CLiveViewerDlg& v, int i, ProfileRequest& changes) {
    CSetupDlg dlg(&v, v.GetWindow());
    dlg.SetInstance(i);
    dlg.SetFeatures(SetupFeaturesOf(i));
    if (g_setupHook != nullptr) g_setupHook(dlg);
    const int answer = dlg.DoModal();
    if (answer == clientkit::IDOK) changes = dlg.ProfileChanges();
    return answer;
  };
}

}  // namespace vistel
