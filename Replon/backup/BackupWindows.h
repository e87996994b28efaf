// The Qt windows of the backup: thin views that draw the models' state and
// hand the user's clicks to them. GUI thread only.
#pragma once

#include "Replon/backup/BackupDlg.h"
#include "Replon/backup/BackupProgressDlg.h"

class QWidget;

namespace replon {

// "Backup Dialog", modal; true when OK was accepted (the model then holds
// the choices).
bool ShowBackupDialog(CBackupDlg& model, QWidget* parent = nullptr);
// The transfer's list with Pause and Cancel, modal; the result code.
int ShowBackupProgress(CBackupProgressDlg& model, QWidget* parent = nullptr);

}  // namespace replon
