// The viewer's "saveavi" and "saveimage" as the control provides them: the
// export dialog and the snapshot over the instance's engine, the viewer's
// settings and OSD, with the export's overlay stamp installed.
#pragma once

namespace replon {

// Fills the export and snapshot slots of the viewer's dialogs that are
// still unset; the others stay as installed. User-interface thread.
void InstallViewerOutputs();

}  // namespace replon
