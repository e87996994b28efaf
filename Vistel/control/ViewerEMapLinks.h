// What the viewer's e-map asks of the control: the instance's start-menu
// offers and the "PopupEMapEvent" notification setting.
#pragma once

namespace vistel {

class CLiveViewerDlg;

void WireViewerEMap(CLiveViewerDlg& viewer, int instance);

}  // namespace vistel
