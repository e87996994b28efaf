// The windows the viewer's setting, export, print and backup commands
// open, replaceable one by one (tests drive them offscreen); an unset
// member opens the real window.
#pragma once

#include <functional>

#include "Replon/viewer/PrintOutput.h"

namespace replon {

class CBackupDlg;
class CBackupProgressDlg;
class CSettingDlg;

struct ViewerOutputWindows {
  // Runs the setting dialog in place of exec; IDOK or IDCANCEL.
  std::function<int(CSettingDlg&)> setting;
  ExportDialogRun exportDialog;
  PrintHooks print;
  std::function<bool(CBackupDlg&)> backupDialog;
  std::function<int(CBackupProgressDlg&)> backupProgress;
};

}  // namespace replon
