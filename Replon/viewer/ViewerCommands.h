// What the viewer's commands open that other windows provide: the date
// and time search, the setting dialog, export, snapshot, print, backup and
// the intelligent search tool. Whoever builds a window installs its slot
// (the built-in set is in place from the start; tests put their own in);
// an unset dialog slot answers Cancel and an unset tool slot does nothing,
// except the setting, export, snapshot, print and backup slots: unset, the
// viewer runs its own windows (ViewerOutputWindows.h).
//
// Also the video grid's context menu (237, "Screen Popup") as the viewer
// answers its update requests.
//
// User-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/Types.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class CViewerDlg;

// The range and cameras the date and time search chose.
struct DateTimeChoice {
  clientkit::CDateTime begin, end;
  uint64_t cameraMask = 0;  // bit n: camera slot n
};

// The setting dialog's general page; the intervals travel as decimal text.
struct GeneralSettings {
  DWORD showDateType = 0;
  BOOL openWhenPlay = 0;
  BOOL autoSkip = 1;
  std::string nextInterval, prevInterval;
  DWORD captureType = 1;
  std::string imageFormat, captureDirectory;
  DWORD verticalSync = 0;
};

struct ViewerDialogs {
  // Modal over the viewer, for its instance; recordDisplay is the negation
  // of ShowDateType. IDOK with choice filled, or IDCANCEL.
  std::function<int(CViewerDlg& viewer, int instance, bool recordDisplay, DateTimeChoice& choice)> dateTimeSearch;
  // Modal; the general page in and, on IDOK, out. The OSD and POS pages
  // read and apply the viewer's settings themselves.
  std::function<int(CViewerDlg& viewer, int instance, GeneralSettings& general)> setting;
  std::function<void(CViewerDlg&viewer)> saveAvi, saveImage, print, backup;
  // The intelligent search tool: shown or hidden, region drawing on (1) or
  // off (0), every detector back to its start.
  std::function<void(CViewerDlg& viewer, bool shown)> showSearchTool;
  std::function<void(CViewerDlg& viewer, int on)> searchToolDrawRegion;
  std::function<void(CViewerDlg& viewer)> resetSearchDetectors;
};

// Process-wide; an empty set restores "nothing installed".
void SetViewerDialogs(ViewerDialogs dialogs);
const ViewerDialogs& GetViewerDialogs();
// The viewer's own windows in the slots: what is installed at start.
ViewerDialogs BuiltInViewerDialogs();

// The context menu's commands.
constexpr int kCmdToggleFullScreen = 33119;
constexpr int kCmdFisheyePtzSwitch = 33140;
constexpr int kCmdFisheyeOriginal = 33142;
constexpr int kCmdFisheyePtzMode = 33143;
constexpr int kCmdFisheyeQuadMode = 33144;
constexpr int kCmdFisheyePerimeterMode = 33145;

struct ScreenMenuItem {
  bool enabled = true;
  bool checked = false;
  std::string text;  // empty: the menu's own
};

// NextInterval and PrevInterval from the setting dialog's text: 1 to 999.
DWORD ClampInterval(const std::string& text);

}  // namespace replon
