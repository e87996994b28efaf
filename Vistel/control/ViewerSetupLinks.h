// What the viewer's Config opens: the setup dialog of the control
// instance, with the instance's feature switches.
#pragma once

namespace vistel {

class CLiveViewerDlg;
class CSetupDlg;
struct SetupFeatures;

// The instance's switches as the setup dialog reads them; a new control's
// for an instance without an entry.
SetupFeatures SetupFeaturesOf(int instance);
void WireViewerSetup(CLiveViewerDlg& viewer, int instance);
// Runs before a wired setup dialog shows (tests answer it from here);
// null restores none.
void SetSetupDialogHookForTest(void (*hook)(CSetupDlg& dlg));

}  // namespace vistel
