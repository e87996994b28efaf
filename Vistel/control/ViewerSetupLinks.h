// What the viewer's Config opens: the setup dialog of the control
// instance, with the instance's feature switches.
#pragma once

namespace vistel {

class CLiveViewerDlg;
struct SetupFeatures;

// The instance's switches as the setup dialog reads them; a new control's
// for an instance without an entry.
SetupFeatures SetupFeaturesOf(int instance);
// The viewer's Config opens the setup dialog as a child of its window, with
// the camera page on the instance's recorders and the joystick page on the
// viewer's controller.
void WireViewerSetup(CLiveViewerDlg& viewer, int instance);

}  // namespace vistel
