// Whether a local folder holds recordings the control can play: a backup
// (its "backup.log" reads, or "FileRecord.mdb" in the control's data folder
// lists the "##Backup##" path) or a recorder's day folder ("record.log").
#pragma once

#include <functional>
#include <string>

#include "base/Types.h"

namespace replon {

// Reads the folder's "backup.log"; true when it could be read, whatever
// source it names. The application passes its file utilities' reader.
using BackupLogReader = std::function<bool(const std::string& folder)>;

BOOL CheckLocalRecordFolder(const std::string& folder, const BackupLogReader& readBackupLog, const char* description);

}  // namespace replon
