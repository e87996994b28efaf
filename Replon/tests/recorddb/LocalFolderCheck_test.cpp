// The local-folder check: a readable "backup.log" decides first, then the
// current directory's "FileRecord.mdb" (its "##Backup##" path), and only
// without a database the folder's "record.log".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Replon/recorddb/LocalFolderCheck.h"
#include "Replon/tests/recorddb/RecordDbFixture.h"
#include "clientkit/res/InitialFile.h"

namespace {

class LocalFolder : public recorddbtest::InTempDir {};

// What the application's reader of "backup.log" answers: whether it reads.
bool ReadsBackupLog(const std::string& folder) { return clientkit::CInitialFile(folder + "/backup.log").IsOpened(); }

TEST_F(LocalFolder, BackupLogThenDatabaseThenRecordLogDecide) {
  struct Case {
    const char* what;
    bool backupLog, recordLog;
    const char* database;  // FilePath rows, null for no "FileRecord.mdb"
    BOOL accepted;
  } cases[] = {
      {"backup.log with an unknown source", true, false, nullptr, TRUE},
      {"backup mark among the paths", false, false, "INSERT INTO FilePath VALUES(1,'/d'),(2,'##Backup##');", TRUE},
      {"database without the mark", false, true, "INSERT INTO FilePath VALUES(1,'/d');", FALSE},
      {"database without tables", false, true, "", FALSE},
      {"no database, record.log", false, true, nullptr, TRUE},
      {"nothing", false, false, nullptr, FALSE},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Dir() + "/f" + std::to_string(n++);
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    if (c.backupLog) {
      ASSERT_TRUE(vigiltest::WriteFile(folder + "/backup.log", "[INFORMATION]\nSOURCE=Mystery\nBACKUP_TYPE=Local\n"));
    }
    if (c.recordLog) {
      ASSERT_TRUE(vigiltest::WriteFile(folder + "/record.log", "2008/05/02,10:00:00,1,1\n"));
    }
    unlink(replon::kFileRecordFile);
    if (c.database && *c.database) MakeRecordDb(c.database);
    if (c.database && !*c.database) {
      ASSERT_TRUE(vigiltest::WriteFile(replon::kFileRecordFile, ""));
    }
    EXPECT_EQ(c.accepted, replon::CheckLocalRecordFolder(folder, ReadsBackupLog, "Replon"));
  }
  // A database without its tables fails its query with a line.
  EXPECT_EQ(1u, LogLines().size());
}

}  // namespace
