// Files and texts the viewer, the backup and the search dialogs share:
// file and folder sizes, the size of the player files a backup carries,
// the two marker files of a backup folder ("backup.log", "FileRecord.ini"),
// the backup lines for the server's system log, the login error texts and
// the packed date-time key of the calendar.
//
// Paths use "/"; a folder may be given with or without its trailing "/".
// User-interface thread; GetServerErrorText may run anywhere (it returns a
// copy).
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class CQVPPClient;

struct BackupLogInfo {
  int type = 0;     // 0 local (this PC's records), 1 remote (a playback server)
  int source = -1;  // 0 Halvane PC server, 1 Sentrio recorder, -1 unknown
  std::string version;
  std::string serverAddress;  // remote backups
  std::string note;           // the caller's; never written
};

// One backed-up time range; bit i of cameras is camera i + 1.
struct BackupRange {
  clientkit::CDateTime start;
  clientkit::CDateTime end;
  ULONGLONG cameras = 0;
};

// The files a backup carries so the recordings play on another PC; the
// stand-alone player program comes first.
extern const char* const kExecutableFiles[];
constexpr int kExecutableFileCount = 35;

// 0 for a file that cannot be opened or is not a regular file.
ULONGLONG GetFileSize64(const std::string& path);
// Files in the folder, and with recursive the folders below it. Symbolic
// links to folders are not followed.
ULONGLONG GetFolderSize(const std::string& folder, BOOL recursive);
BOOL IsPlayerProgramMissing(const std::string& folder);
// The player files, the two language files of the code and the three skin
// folders, all in the current directory; missing ones count 0.
ULONGLONG GetExecutableEnvironmentSize(const std::string& languageCode);

// Writes "backup.log" (section "INFORMATION") and "FileRecord.ini" into
// the folder; failures are not reported. Returns 1.
int WriteBackupInfo(const std::string& folder, const BackupLogInfo& info);
// FALSE without a readable "backup.log" or without info.
BOOL ReadBackupInfo(const std::string& folder, BackupLogInfo* info);

// One line per range: "name,start,end,[cameras],pathLength[path],count".
// With addAddress the name gets "(PC address)"; with networkPath as well a
// path holding ":\" becomes "\\computer" and the rest after the drive.
void BuildBackupLogLines(std::vector<std::string>& lines, const std::vector<BackupRange>& ranges,
                         const std::string& name, const std::string& path, int count, BOOL addAddress,
                         const std::string& computerName, BOOL networkPath);
// The first IPv4 address of this PC's host name; "127.0.0.1" when none.
std::string LocalHostAddress();

// Sends the lines to the server's system log (see the .cpp for which
// backups report).
BOOL ReportBackupLog(BOOL remote, int kind, const std::vector<std::string>& lines, CQVPPClient* client,
                     const std::string& address, DWORD session);

// The text of a playback login failure (600-606, else an internal error
// with the code), translated.
std::string GetServerErrorText(int code, const std::string& host);

// Minute in bits 0-5, hour 6-10, day 11-15, month 16-19, year 20-31.
DWORD MakeDateTimeKey(const clientkit::CDateTime& time);

}  // namespace replon
