// What the viewer's e-map and notices ask of the control: the instance's
// start-menu offers and the "PopupEMapEvent" and "PupupSystemEvent"
// notification settings.
#pragma once

namespace vistel {

class CLiveViewerDlg;

void WireViewerEMap(CLiveViewerDlg& viewer, int instance);

}  // namespace vistel
