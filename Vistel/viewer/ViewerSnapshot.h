// The viewer's Snapshot command: the selected pane's decoded picture, its
// camera's texts and its digital zoom, gathered for the snapshot window.
#pragma once

#include <string>
#include <vector>

#include "Vistel/viewer/LiveViewerModel.h"
#include "clientkit/res/DateTime.h"
#include "clientkit/ui/SnapShotDlg.h"

namespace vistel {

// The snapshot window is the clients' own, shared with the playback control.
using clientkit::CSnapShotDlg;
using clientkit::CSnapshotModel;
using clientkit::SnapRect;
using clientkit::SnapshotOsd;
using clientkit::SnapshotTexts;

class CLiveView;
class CViewMgr;
class CRemoteServerMgr;
class CQvScreenModel;

struct PaneSnapshot {
  std::vector<BYTE> pixels;  // blue, green, red rows top down
  int width = 0;
  int height = 0;
  int channel = -1;
  std::string title;  // "server - camera"
  std::string cameraName;
  float zoom[3] = {0, 0, 1.0f};
  int codePage = 0;
  int server = -1;
  int camera = -1;
};

// The picture of the view manager's selected pane; false when the pane
// shows no camera of a known server, the camera has no channel or the
// channel has no decoded picture yet.
bool GrabPaneSnapshot(CLiveView* engine, CViewMgr* view, CQvScreenModel* grid, CRemoteServerMgr* servers,
                      PaneSnapshot& out);

// The OSD lines of the viewer's settings, as the snapshot window draws them.
SnapshotOsd SnapshotOsdOf(const ViewerOsd& osd);

// Hands a grabbed picture to the window, taken at `when`.
void PutSnapshot(CSnapShotDlg& dlg, const PaneSnapshot& shot, const clientkit::CDateTime& when,
                 const SnapshotTexts& texts);

}  // namespace vistel
