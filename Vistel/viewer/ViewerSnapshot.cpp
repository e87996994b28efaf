/*
 * Gathers everything the snapshot window needs about the selected pane into one PaneSnapshot and
 * hands that record on. GrabPaneSnapshot goes from pane to camera to channel, and then takes
 * picture, names, zoom and code page from the engine, view and server manager. PutSnapshot passes
 * the finished record to the window with the caller's time and texts. Nothing is kept between
 * calls.
 */
#include "Vistel/viewer/ViewerSnapshot.h"

#include <algorithm>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/ViewMgr.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/QvScreenModel.h"

namespace vistel {

bool GrabPaneSnapshot(CLiveView* engine, CViewMgr* view, CQvScreenModel* grid, CRemoteServerMgr* servers,
                      PaneSnapshot& out) {
  out = PaneSnapshot();
  if (engine == nullptr || view == nullptr || grid == nullptr || servers == nullptr) return false;
  const int pane = view->GetSelectedPane();
  int s = -1, c = -1;
  if (pane < 0 || !grid->GetPaneCamera(pane, s, c) || !servers->IsCameraExist(s, c)) return false;
  const int channel = servers->GetCameraChannel(s, c);
  if (channel < 0) return false;
  int w = engine->GetVideoWidth(channel), h = engine->GetVideoHeight(channel);
  if (w <= 0 || h <= 0) return false;
  // The stream's announced size can lag the decoder's: room for the larger.
  int dw = 0, dh = 0;
  // Called without a buffer, this only asks for the decoder's size. If dw and dh stay 0, the
  // announced size stands.
  engine->GetSnapshot(channel, nullptr, &dw, &dh);
  w = std::max(w, dw);
  h = std::max(h, dh);
  out.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  // w and h go in as the room available and come back as the picture's size, so they are checked
  // again.
  if (engine->GetSnapshot(channel, out.pixels.data(), &w, &h) != 1 || w <= 0 || h <= 0) {
    out = PaneSnapshot();
    return false;
  }
  // Room for 1920x1080 with a 1280x720 picture returned shrinks from 6,220,800 to 2,764,800 bytes.
  out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  out.width = w;
  out.height = h;
  out.channel = channel;
  std::string server;
  servers->GetServerName(s, server);
  servers->GetCameraName(s, c, out.cameraName);
  out.title = server + " - " + out.cameraName;
  // Set again here so that no zoom means origin 0,0 at factor 1, whatever the failed call left
  // behind.
  if (!view->GetPaneZoom(pane, out.zoom)) {
    out.zoom[0] = out.zoom[1] = 0;
    out.zoom[2] = 1.0f;
  }
  DWORD codePage = 0;
  if (servers->GetPosCodePage(s, c, codePage)) out.codePage = static_cast<int>(codePage);
  out.server = s;
  out.camera = c;
  return true;
}

SnapshotOsd SnapshotOsdOf(const ViewerOsd& osd) {
  SnapshotOsd out;
  out.enable = osd.enable;
  out.showCameraName = osd.showCameraName;
  out.showDate = osd.showDate;
  out.dateFormat = osd.dateFormat;
  out.showTime = osd.showTime;
  out.timeFormat = osd.timeFormat;
  return out;
}

void PutSnapshot(CSnapShotDlg& dlg, const PaneSnapshot& shot, const clientkit::CDateTime& when,
                 const SnapshotTexts& texts) {
  dlg.SetPicture(shot.pixels.empty() ? nullptr : shot.pixels.data(), shot.width, shot.height, false, shot.channel,
                 shot.title, shot.zoom[0], shot.zoom[1], shot.zoom[2], shot.cameraName, when, shot.codePage,
                 shot.server, shot.camera, texts);
}

}  // namespace vistel
