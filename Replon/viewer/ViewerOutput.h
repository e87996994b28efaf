// The viewer's picture and clip output: "saveavi" (the cue range into an
// AVI or ASF file with the OSD and POS text burnt in), "saveimage" (the
// selected channel's picture, by the CaptureType setting) and the
// engine's export notices. The viewer's command words call these entries
// with what they work on (ViewerOutputs); printing is in PrintOutput.h.
//
// Threads: the entries run on the user-interface thread; the overlay's
// stamp callback runs on the engine thread during an export and reads the
// settings and statistics without a lock (the setting command is disabled
// while an export runs).
#pragma once

#include <functional>
#include <string>

#include "base/Types.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/res/DateTime.h"

class QWidget;

namespace clientkit {
class CSnapShotDlg;
}

namespace replon {

class CH264Player;
class CQvOSD;
class CVideoExportDlg;
struct ViewerSettings;

struct ViewerOutputs {
  CH264Player* engine = nullptr;
  ViewerSettings* settings = nullptr;  // the viewer's
  CQvOSD* osd = nullptr;               // may be null: no names or figures
  QWidget* parent = nullptr;           // dialogs' parent
  clientkit::HWND owner = 0;           // message boxes' owner
  int instance = 0;
  // Runs the snapshot window of CaptureType 1 (tests put their own); null:
  // modal, as the user has it.
  std::function<void(clientkit::CSnapShotDlg&)> runSnapshot;
};

// The camera OSD and POS text of the viewer's settings drawn into a
// picture (24-bit, rows bottom up, blue first).
class CExportOverlay {
 public:
  explicit CExportOverlay(const ViewerOutputs& out) : m_out(out) {}
  void Stamp(int camera, BYTE* pixels, int width, int height, const clientkit::CDateTime& time, BOOL stampOsd,
             BOOL stampPos) const;
  // The engine's stamp callback (SetStampCallback); context: the overlay.
  static void OnExportFrame(int camera, BYTE* pixels, int width, int height, const char* label,
                            const clientkit::CDateTime& time, int stampOsd, int stampPos, void* context);
  // Installs OnExportFrame in the engine.
  void Install();

 private:
  ViewerOutputs m_out;
};

// "saveavi": 219 unless both cue points are set with cue-in first; else
// every channel paused, the export dialog (run: exec by default) and on
// IDOK the export started. Answers whether an export was started.
using ExportDialogRun = std::function<int(CVideoExportDlg&)>;
bool SaveAviCommand(const ViewerOutputs& out, const ExportDialogRun& run = nullptr);

// The engine's notices: 1127 (success, the file's path) asks whether to
// open the file; 1133 shows message 8.
void OnExportEnded(clientkit::WPARAM success, const std::string& path);
void OnExportFormatError();

// "saveimage" by CaptureType: 0 the clipboard, 1 the snapshot window over
// the channel's last picture, labelled "CAM%02d (%s)" with the camera's
// name, its digital-zoom region and the time of its last frame (playback
// paused meanwhile), 2 "C<channel><yyyymmddhhmmssmmm>.<format>"
// in CaptureDirectory (the control's data folder when empty). The engine
// writes and stamps the file. Nothing for a channel without data.
void SaveImageCommand(const ViewerOutputs& out);
// The automatic file's name (without the folder).
std::string AutoSnapshotName(int channel, const clientkit::CDateTime& time, const std::string& format);

}  // namespace replon
