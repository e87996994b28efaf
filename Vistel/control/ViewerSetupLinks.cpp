/*
 * Turns a viewer's request for its settings into a dialog. Wiring only stores a callback in the
 * viewer; each call of it builds a new dialog, copies in the instance's switches, registers how
 * two of the tabs make their pages, and opens it without waiting. The outcome travels back later
 * through the done callback.
 */
#include "Vistel/control/ViewerSetupLinks.h"

#include "Vistel/control/VistelCtrl.h"
#include "Vistel/setup/CameraPage.h"
#include "Vistel/setup/JoystickSetupPage.h"
#include "Vistel/setup/SetupDlg.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

SetupFeatures SetupFeaturesOf(int instance) {
  SetupFeatures f;
  // With two entries, indexes 2 and -1 both leave here with default-constructed switches.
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
  // Window-modal without a nested loop; the dialog goes with the viewer's
  // window when that goes first.
  viewer.m_runSetup = [](CLiveViewerDlg& v, int i, CLiveViewerDlg::SetupDone done) {
    // On this path done is not called; false is the only answer.
    if (v.GetWindow() == nullptr) return false;
    auto* dlg = new CSetupDlg(&v, v.GetWindow());
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->SetInstance(i);
    dlg->SetFeatures(SetupFeaturesOf(i));
    dlg->SetPageFactory(CSetupDlg::kCameraTab, [](CSetupDlg& d) {
      auto* page = new CCameraPage;
      page->SetInstance(d.GetInstance());
      return page;
    });
    dlg->SetPageFactory(CSetupDlg::kJoystickTab, [](CSetupDlg& d) {
      auto* page = new CJoystickSetupPage;
      page->SetViewer(d.Owner());
      return page;
    });
    // Only a camera page that OK applied has changes to hand on.
    dlg->SetProfileChangesSource([dlg] {
      // The cast gives null when the tab holds no camera page, and the request is then empty.
      auto* page = qobject_cast<CCameraPage*>(dlg->GetPage(CSetupDlg::kCameraTab));
      return page != nullptr ? page->GetAppliedChanges() : ProfileRequest();
    });
    // The dialog is also the connection's context object, so the handler cannot run once the
    // dialog is destroyed.
    QObject::connect(dlg, &QDialog::finished, dlg, [dlg, done](int result) {
      const bool ok = result == QDialog::Accepted;
      done(ok ? clientkit::IDOK : clientkit::IDCANCEL, ok ? dlg->ProfileChanges() : ProfileRequest());
    });
    // Returns at once, so true means opened, not accepted.
    dlg->open();
    return true;
  };
}

}  // namespace vistel
