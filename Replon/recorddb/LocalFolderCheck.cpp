#include "Replon/recorddb/LocalFolderCheck.h"

#include <cstdio>

#include "Replon/recorddb/FileRecordQuery.h"

namespace replon {

BOOL CheckLocalRecordFolder(const std::string& folder, const BackupLogReader& readBackupLog, const char* description) {
  if (readBackupLog && readBackupLog(folder)) return TRUE;
  {
    FileRecordQuery db;
    if (db.Open(kFileRecordDsn, kFileRecordFile, description, nullptr)) {
      int count = 0;
      if (!db.QueryFilePath(count)) return FALSE;
      std::string path;
      for (int i = 0; i < count; ++i) {
        if (db.GetFilePath(i, path) && path == kBackupPathMark) return TRUE;
      }
      return FALSE;
    }
  }
  const std::string log = folder + ((!folder.empty() && folder.back() == '/') ? "" : "/") + "record.log";
  FILE* f = fopen(log.c_str(), "r");
  if (!f) return FALSE;
  fclose(f);
  return TRUE;
}

}  // namespace replon
