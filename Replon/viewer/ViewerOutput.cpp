/*
 * Burns overlay text into exported frames, starts clip exports, reports how they ended and saves
 * single pictures. After CExportOverlay::Install the engine calls OnExportFrame, which finds its
 * object in the context and lets Stamp gather settings, statistics and POS records for the
 * drawing. SaveAviCommand only starts the export; its end is told separately through
 * OnExportEnded. Times are built from the loaded range's begin plus an offset in milliseconds.
 */
#include "Replon/viewer/ViewerOutput.h"

#include <strings.h>

#include <cstdio>
#include <vector>

#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/export/OverlayStamp.h"
#include "Replon/recorddb/MdbConnection.h"
#include "Replon/viewer/OsdStatistics.h"
#include "Replon/viewer/OutputTexts.h"
#include "Replon/viewer/VideoExportDlg.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/ui/SnapShotDlg.h"

namespace replon {

namespace ck = clientkit;

namespace {

StampStyle StyleOf(const OverlayStyle& s) {
  StampStyle out;
  out.faceName = s.fontName;
  out.pointSize = static_cast<int>(s.fontSize);
  out.bold = s.bold;
  out.edge = s.edge;
  out.fontColor = s.fontColor;
  out.backgroundColor = s.backgroundColor;
  out.translucent = s.translucent;
  out.opacity = static_cast<int>(s.backgroundOpacity);
  return out;
}

// Splits the offset into seconds and milliseconds: 61500 becomes 61 s and 500 ms.
ck::CDateTime AddMs(const ck::CDateTime& t, int ms) { return t + ck::CDateTimeSpan(0, 0, 0, ms / 1000, ms % 1000); }

// The search goes on behind the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched text must not be empty, since that is found at every position.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

void CExportOverlay::Stamp(int camera, BYTE* pixels, int width, int height, const ck::CDateTime& time, BOOL stampOsd,
                           BOOL stampPos) const {
  if (!m_out.settings) return;
  const ViewerSettings& s = *m_out.settings;
  StampInput in;
  in.osd = StyleOf(s.osd);
  in.pos = StyleOf(s.pos);
  in.time = time;
  in.stampOsd = stampOsd;
  in.stampPos = stampPos;
  in.camera.index = camera;
  in.camera.enabled = s.osd.enabled;
  in.camera.showDate = s.osd.showDate;
  in.camera.showTime = s.osd.showTime;
  in.camera.showCameraNumber = s.osd.showCameraNumber;
  in.camera.showCameraName = s.osd.showCameraName;
  in.camera.dateFormat = static_cast<int>(s.osd.dateFormat);
  in.camera.timeFormat = static_cast<int>(s.osd.timeFormat);
  ChannelStatistics stats;
  int cameraId = 0;
  // Without readable statistics the name stays unset, the camera id stays 0 and no resolution is
  // requested; the date and time can still be drawn.
  if (m_out.osd && camera >= 0 && camera <= 63 && m_out.osd->Read(camera, stats)) {
    in.camera.name = stats.description;
    cameraId = stats.third;
    if (m_out.osd->StatisticsEnabled()) {
      in.camera.showResolution = 1;
      in.camera.width = stats.first;
      in.camera.height = stats.second;
      in.camera.frameRate = stats.framesPerSecond;
    }
  }
  std::vector<StampPosRecord> records;
  // The transactions are fetched for each stamped frame, and only if POS text is wanted; otherwise
  // FindPosRecord gets an empty list.
  if (stampPos && m_out.engine) {
    for (const PosTransaction& t : m_out.engine->GetPosTransactions()) {
      records.push_back(StampPosRecord{10000 + t.camera, t.begin, t.text});
    }
  }
  in.posRecord = FindPosRecord(records, cameraId, time, camera, s.posDisplaySeconds);
  StampOverlay(pixels, width, height, in);
}

void CExportOverlay::OnExportFrame(int camera, BYTE* pixels, int width, int height, const char*,
                                   const ck::CDateTime& time, int stampOsd, int stampPos, void* context) {
  static_cast<const CExportOverlay*>(context)->Stamp(camera, pixels, width, height, time, stampOsd, stampPos);
}

void CExportOverlay::Install() {
  // The engine is given this object's address, so the overlay has to live for as long as the
  // engine may call back.
  if (m_out.engine) m_out.engine->SetStampCallback(&CExportOverlay::OnExportFrame, this);
}

bool SaveAviCommand(const ViewerOutputs& out, const ExportDialogRun& run) {
  if (!out.engine) return false;
  CVideoExportDlg dlg(out.parent);
  dlg.SetInstance(out.instance);
  if (out.settings) dlg.SetOverlaysEnabled(out.settings->osd.enabled, out.settings->pos.enabled);
  int in = -1, cueOut = -1;
  out.engine->GetCuePoints(in, cueOut);
  // Both points must be set and enclose some time: in 5000 with out 5000 is refused just like an
  // unset point.
  if (in < 0 || cueOut < 0 || in >= cueOut) {
    ck::Ui().MessageBox(out.owner, OutputText(kOutTextNoCuePoints), OutputText(kOutTextError), ck::MB_OK);
    return false;
  }
  const ck::CDateTime begin = out.engine->GetBeginDateTime();
  // Cue points are offsets from the range's begin: with a begin of 10:00:00 and a cue-in of 61500
  // the export starts at 10:01:01.500.
  dlg.SetRange(AddMs(begin, in), AddMs(begin, cueOut));
  // All channels pause before the dialog opens, and a cancelled dialog leaves them paused.
  out.engine->Pause(-1);
  const int answer = run ? run(dlg) : dlg.exec();
  if (answer != ck::IDOK) return false;
  // No codec data is passed on as a null pointer with length 0.
  const BYTE* codec = dlg.m_codecData.empty() ? nullptr : reinterpret_cast<const BYTE*>(dlg.m_codecData.data());
  out.engine->StartExport(dlg.m_strPath, dlg.m_bExportAudio, -1, codec, static_cast<int>(dlg.m_codecData.size()), 185,
                          dlg.m_bExportOsd, dlg.m_bExportPos, dlg.m_nExportKind);
  return true;
}

void OnExportEnded(ck::WPARAM success, const std::string& path) {
  if (!success) return;
  std::string text = OutputText(kOutTextExportDone);
  // The length test comes first because the comparison steps back four characters from the end of
  // the path; letter case does not matter.
  if (path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".asf") == 0) {
    ReplaceAll(text, "avi", "asf");
    ReplaceAll(text, "AVI", "ASF");
  }
  // The path goes in last, so that the avi to asf exchange above cannot alter it: a folder named
  // avi in the path of an .asf file keeps its name.
  ReplaceAll(text, "%s", path);
  if (ck::Ui().MessageBox(0, text, OutputText(kOutTextConfirmation), ck::MB_ICONQUESTION | ck::MB_YESNO) == ck::IDYES) {
    ck::Ui().ShellOpen(path);
  }
}

void OnExportFormatError() {
  std::string text = OutputText(kOutTextAviUnsupported);
  ReplaceAll(text, "%s", OutputText(kOutTextAviOriginal));
  ck::Ui().MessageBox(0, text, OutputText(kOutTextError), ck::MB_ICONERROR);
}

std::string AutoSnapshotName(int channel, const ck::CDateTime& t, const std::string& format) {
  // Fixed widths keep the names of one channel in time order when sorted: channel 3 gives C0003,
  // and 07:08:09.010 ends the digits with 070809010.
  char name[64];
  snprintf(name, sizeof(name), "C%04d%04d%02d%02d%02d%02d%02d%03d.", channel, t.GetYear(), t.GetMonth(), t.GetDay(),
           t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMilliSecond());
  return name + format;
}

namespace {

// CaptureType 1: the clients' snapshot window over the channel's picture.
void ShowSnapshotWindow(const ViewerOutputs& out, int channel) {
  CH264Player& engine = *out.engine;
  std::vector<BYTE> pixels;
  int width = 0, height = 0;
  if (!engine.GetFrameBitmap(channel, pixels, width, height)) return;
  const ChannelSlot* slot = engine.GetChannelSlot(channel);
  // Statistics and label go by camera, which can differ from the channel number; the channel
  // number serves when there is no slot.
  const int camera = slot != nullptr ? slot->Camera() : channel;
  ChannelStatistics stats;
  const bool known = out.osd != nullptr && camera < kOsdChannels && out.osd->Read(camera, stats);
  const std::string name = known ? stats.description : std::string();
  // The frame's own time is preferred; without statistics the play position in the range stands
  // in.
  const ck::CDateTime when = known ? stats.frameTime : AddMs(engine.GetBeginDateTime(), engine.GetPlayTime());
  char label[96];
  // Cameras count from 0 but are labelled from 1, so camera 0 reads CAM01. A long name is cut to
  // fit the label, while the dialog also gets it in full.
  snprintf(label, sizeof(label), "CAM%02d (%s)", camera + 1, name.c_str());
  float zoom[3] = {0.0f, 0.0f, 1.0f};
  engine.GetZoomPosition(channel, zoom);
  ck::CSnapShotDlg dlg(out.parent, out.instance);
  dlg.SetPicture(pixels.data(), width, height, false, camera, label, zoom[0], zoom[1], zoom[2], name, when, 0, -1,
                 camera);
  if (out.runSnapshot) {
    out.runSnapshot(dlg);
  } else {
    dlg.DoModal();
  }
}

}  // namespace

void SaveImageCommand(const ViewerOutputs& out) {
  if (!out.engine || !out.settings) return;
  CH264Player& engine = *out.engine;
  const int channel = engine.GetSelectedChannel();
  if (!engine.IsChannelOpen(channel)) return;
  const ViewerSettings& s = *out.settings;
  switch (s.captureType) {
    case 0: engine.SaveSnapshot(std::string(), -1); break;
    case 1: {
      // Remembers whether playback was running, so that a paused or stopped player is not started
      // when the window closes.
      const bool resume = engine.GetPlayState() == 2;
      if (resume) engine.Pause(-1);
      ShowSnapshotWindow(out, channel);
      if (resume) engine.Play(-1);
      break;
    }
    case 2: {
      std::string name =
          AutoSnapshotName(channel, AddMs(engine.GetBeginDateTime(), engine.GetPlayTime()), s.imageFormat);
      // Only the configured directory gets a slash added; ControlDataFolder() is joined as it is
      // and has to end with its separator.
      name = (s.captureDirectory.empty() ? ControlDataFolder() : s.captureDirectory + "/") + name;
      engine.SaveSnapshot(name, -1);
      break;
    }
    default: break;
  }
}

}  // namespace replon
