// What the viewer's Config opens: the setup dialog of the control
// instance, with the instance's feature switches.
#pragma once

namespace vistel {

class CLiveViewerDlg;
struct SetupFeatures;

// The instance's switches as the setup dialog reads them; a new control's
// for an instance without an entry.
SetupFeatures SetupFeaturesOf(int instance);
// The viewer's Config opens the setup dialog as a child of its window.
void WireViewerSetup(CLiveViewerDlg& viewer, int instance);

}  // namespace vistel
