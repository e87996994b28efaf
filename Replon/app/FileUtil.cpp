/*
 * Gathers the file, text and time helpers behind backups and their dialogs. The size functions
 * walk the player files, language files and skin folders to total what a backup carries.
 * WriteBackupInfo and ReadBackupInfo are a pair that must agree on keys and value texts.
 * BuildBackupLogLines makes the lines that ReportBackupLog then prefixes and hands to the client.
 * Apart from the files and the current directory, the functions share no changing state.
 */
#include "Replon/app/FileUtil.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Replon/net/QVPPClient.h"
#include "clientkit/platform/FileOpen.h"
#include "clientkit/res/InitialFile.h"
#include "clientkit/res/QvTrans.h"
#include "formats/ReplyCodes.h"

namespace replon {

namespace ck = clientkit;

// IsPlayerProgramMissing relies on the player program being entry 0. The other entries may change
// places freely, since they are only summed here.
const char* const kExecutableFiles[] = {
    "replon-player",         "libreplon.so",           "libreplon-viewer.so", "libreplon-engine.so",
    "libreplon-net.so",      "libreplon-recorddb.so",  "libqvcodec.so",       "libqvaudio.so",
    "libMxPEGCodec.so",      "libVivoDecompressor.so", "libqvproc.so",        "libimv1.so",
    "libswscale.so.6",       "libsyncora.so",          "libqvevent.so",       "libqvvolume.so",
    "libimvfisheye.so",      "libavcodec.so.59",       "libavformat.so.59",   "libavutil.so.57",
    "libswresample.so.4",    "libQt5Core.so.5",        "libQt5Gui.so.5",      "libQt5Widgets.so.5",
    "libSDL2-2.0.so.0",      "libstdc++.so.6",         "libgcc_s.so.1",       "qt.conf",
    "replon-player.desktop", "ReplonRes.pak",          "ReplonRes.ini",       "libsqlite3.so.0",
    "libexpat.so.1",         "libminizip.so.1",        "qv_config.ini",
};
// The header declares the array without a size, so its count is kept by hand; adding or removing a
// name without changing it stops the build here.
static_assert(sizeof(kExecutableFiles) / sizeof(kExecutableFiles[0]) == kExecutableFileCount,
              "the backup carries 35 player files");

namespace {

const char kSection[] = "INFORMATION";

// An empty folder stays empty, so that joining a file name gives a relative path and not one in
// the root.
std::string WithSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

std::string CurrentFolder() {
  char buf[4096];
  if (getcwd(buf, sizeof(buf)) == nullptr) return "./";
  return WithSeparator(buf);
}

std::string FormatTime(const ck::CDateTime& t) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%04d/%02d/%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
           t.GetMinute(), t.GetSecond());
  return buf;
}

// A translated text may carry any characters, so the value goes in by
// replacing the first marker, never through a format.
std::string Fill(std::string text, const char* marker, const std::string& value) {
  // Both markers in use, "%s" and "%d", are two characters long, which is the length replaced
  // below. A translation that lost its marker comes back unchanged.
  const size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

ULONGLONG GetFileSize64(const std::string& path) {
  const int fd = clientkit::OpenReadNoWait(path);
  if (fd < 0) return 0;
  struct stat st {};
  // Type and size are taken from the opened descriptor, so both describe the same file even if the
  // path is replaced meanwhile.
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return ok ? static_cast<ULONGLONG>(st.st_size) : 0;
}

ULONGLONG GetFolderSize(const std::string& folder, BOOL recursive) {
  const std::string base = WithSeparator(folder);
  // An empty name cannot be opened as a folder, so "." stands in for it; the entry paths below
  // stay relative.
  DIR* dir = opendir(base.empty() ? "." : base.c_str());
  if (dir == nullptr) return 0;
  ULONGLONG total = 0;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = base + name;
    struct stat st {};
    // lstat shows a link as a link, so recursion enters real folders only and a link to a parent
    // cannot loop. An entry that vanished since readdir is skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (recursive) total += GetFolderSize(path + "/", recursive);
    } else if (!S_ISLNK(st.st_mode) || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // A link to a file counts with the size of its target. A broken link also gets here and adds
      // 0, because it can't be opened.
      total += GetFileSize64(path);
    }
  }
  closedir(dir);
  return total;
}

BOOL IsPlayerProgramMissing(const std::string& folder) {
  struct stat st {};
  const std::string path = WithSeparator(folder.empty() ? std::string(".") : folder) + kExecutableFiles[0];
  // Any entry of that name counts as present, whatever its type or size; a link whose target is
  // gone counts as missing.
  return stat(path.c_str(), &st) == 0 ? FALSE : TRUE;
}

ULONGLONG GetExecutableEnvironmentSize(const std::string& languageCode) {
  const std::string d = CurrentFolder();
  ULONGLONG total = 0;
  for (const char* name : kExecutableFiles) total += GetFileSize64(d + name);
  // The code is used for the folder and again in the file names: "ENG" gives
  // lang/ENG/PlaybackResENG.xml.
  const std::string lang = d + "lang/" + languageCode;
  total += GetFileSize64(lang + "/PlaybackRes" + languageCode + ".xml");
  total += GetFileSize64(lang + "/LogViewRes" + languageCode + ".xml");
  for (const char* skin : {"skin/Playback/ENG/", "skin/Crystal/", "skin/Logo/"}) total += GetFolderSize(d + skin, TRUE);
  return total;
}

int WriteBackupInfo(const std::string& folder, const BackupLogInfo& info) {
  const std::string base = WithSeparator(folder);
  {
    ck::CInitialFile ini(base + "backup.log");
    const char* type = info.type == 0 ? "Local" : info.type == 1 ? "Remote" : "Unknown";
    const char* source = info.source == 0 ? "Halvane" : info.source == 1 ? "SenTrio" : "Unknown";
    // A key new to the file goes first in its section, so setting them from
    // the last up leaves a new file in table order.
    ini.SetValue("SOURCE", source, kSection);
    // Written for remote backups only, and ReadBackupInfo asks for it only when the type reads
    // "Remote". A new file then lists DATE_TIME, BACKUP_SW_VERSION, BACKUP_TYPE, SERVER_ADDR,
    // SOURCE.
    if (info.type == 1) ini.SetValue("SERVER_ADDR", info.serverAddress, kSection);
    ini.SetValue("BACKUP_TYPE", type, kSection);
    ini.SetValue("BACKUP_SW_VERSION", info.version, kSection);
    ini.SetValue("DATE_TIME", FormatTime(ck::CDateTime::GetPresentTime()), kSection);
    ini.FlushToFile();
  }
  std::ofstream marker(base + "FileRecord.ini", std::ios::out | std::ios::trunc);
  if (marker) marker << "##Backup##\n";
  return 1;
}

BOOL ReadBackupInfo(const std::string& folder, BackupLogInfo* info) {
  ck::CInitialFile ini(WithSeparator(folder) + "backup.log");
  if (!ini.IsOpened() || info == nullptr) return FALSE;
  info->version = ini.GetValue("BACKUP_SW_VERSION", kSection);
  // Any text but "Local" and "Remote" leaves type and serverAddress as the caller had them, while
  // an unknown source below is set to -1.
  const std::string type = ini.GetValue("BACKUP_TYPE", kSection);
  if (type == "Local") {
    info->type = 0;
  } else if (type == "Remote") {
    info->type = 1;
    info->serverAddress = ini.GetValue("SERVER_ADDR", kSection);
  }
  const std::string source = ini.GetValue("SOURCE", kSection);
  info->source = source == "Halvane" ? 0 : source == "SenTrio" ? 1 : -1;
  return TRUE;
}

std::string LocalHostAddress() {
  char host[256] = "";
  // The last byte is held back and stays zero, so a name cut to fit is still terminated.
  if (gethostname(host, sizeof(host) - 1) != 0) return "127.0.0.1";
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) return "127.0.0.1";
  char text[INET_ADDRSTRLEN] = "127.0.0.1";
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof(text));
  freeaddrinfo(res);
  return text;
}

void BuildBackupLogLines(std::vector<std::string>& lines, const std::vector<BackupRange>& ranges,
                         const std::string& name, const std::string& path, int count, BOOL addAddress,
                         const std::string& computerName, BOOL networkPath) {
  std::string who = name;
  std::string target = path;
  if (addAddress) {
    who = name + "(" + LocalHostAddress() + ")";
    // The drive letter and colon are dropped and the backslash kept: "D:\Bak" on computer "PC1"
    // becomes "\\PC1\Bak". A path without ":\" stays as it is.
    const size_t drive = path.find(":\\");
    if (networkPath && drive != std::string::npos) target = "\\\\" + computerName + path.substr(drive + 1);
  }
  for (const BackupRange& r : ranges) {
    std::string cams;
    // Bits are tested from the lowest up, so the numbers come out ascending: cameras = 5 has bits
    // 0 and 2 set and gives "1,3". No bits give "[]".
    for (int i = 0; i < 64; ++i) {
      if (!(r.cameras >> i & 1)) continue;
      if (!cams.empty()) cams += ",";
      cams += std::to_string(i + 1);
    }
    // The length is that of the rewritten target in bytes, not of the path passed in: "\\PC1\Bak"
    // gives 9[\\PC1\Bak].
    lines.push_back(who + "," + FormatTime(r.start) + "," + FormatTime(r.end) + ",[" + cams + "]," +
                    std::to_string(target.size()) + "[" + target + "]," + std::to_string(count));
  }
}

BOOL ReportBackupLog(BOOL remote, int kind, const std::vector<std::string>& lines, CQVPPClient* client,
                     const std::string& address, DWORD session) {
  // Only remote backups reach a server's log; the empty-list answer comes
  // before the local check because callers read it as "nothing backed up".
  if (!remote && kind == 2) return TRUE;
  // Local backups of kind 2 have already returned TRUE, so for them an empty list is no failure;
  // for the rest it is.
  if (lines.empty()) return FALSE;
  if (!remote) return TRUE;
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  const std::string prefix = kind == 1 ? "1," : "0,";
  for (const std::string& l : lines) texts.push_back(prefix + l);
  if (client == nullptr) return FALSE;
  // Kind 2 goes out as 3 with the "0," prefix, other kinds as 1. The call's result is not looked
  // at, so TRUE means the lines were handed over, not that the server stored them.
  client->AddSystemLog("qvpp://" + address + "/", session, kind == 2 ? 3 : 1, texts);
  return TRUE;
}

std::string GetServerErrorText(int code, const std::string& host) {
  static const char* const kTexts[] = {
      "Remote playback server (%s) can not be connected",   "User does not exist. Please enter user name again",
      "Password is incorrect. Please enter password again", "Maximum user reached. Please try later",
      "Maximum connection reached. Please try later",       "Login denied. Please enter user name and password again",
      "Live streaming server (%s) can not be connected",
  };
  // This range guards the table index: 600 gives entry 0 and 606 entry 6. The texts must stay in
  // code order, one for each code.
  const bool known = code >= kReplyServerNotConnected && code <= kReplyNoAnswer;
  std::string text = known ? kTexts[code - kReplyServerNotConnected] : "Internal Server Error (Code=%d)";
  // Translated while the marker is still in the text, so the lookup does not depend on the host or
  // the code. An unknown code 700 then ends as "(Code=700)" if the text has no translation.
  ck::QvTrans().TranslateText(text);
  if (!known) return Fill(text, "%d", std::to_string(code));
  return code == kReplyServerNotConnected || code == kReplyNoAnswer ? Fill(text, "%s", host) : text;
}

// Larger units sit in higher bits, so comparing two keys as numbers compares their times; seconds
// are dropped, so times within one minute share a key. The masks keep a field from spilling into
// its neighbour. 2024/03/05 14:30 gives 0x7E832B9E.
DWORD MakeDateTimeKey(const ck::CDateTime& time) {
  const DWORD year = static_cast<DWORD>(time.GetYear()) & 0xFFF;
  const DWORD month = static_cast<DWORD>(time.GetMonth()) & 0xF;
  const DWORD day = static_cast<DWORD>(time.GetDay()) & 0x1F;
  const DWORD hour = static_cast<DWORD>(time.GetHour()) & 0x1F;
  const DWORD minute = static_cast<DWORD>(time.GetMinute()) & 0x3F;
  return year << 20 | month << 16 | day << 11 | hour << 6 | minute;
}

}  // namespace replon
