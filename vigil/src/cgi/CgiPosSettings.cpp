// "pos_download_setting", "pos_upload_setting", "pos_commit_setting": the
// browser's POS-settings control moves the POS rule files as one
// transaction (all files down, each file up into a transaction folder, then
// the commit). "pos_query_setting": the active devices of "PosSetup.xml".
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "POS/PosRuleSet.h"
#include "base/IniFile.h"
#include "base/SafeFile_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"

namespace {

constexpr const char* kDefaultIni = "Default.ini";
constexpr const char* kPosSetup = "PosSetup.xml";
// No rule file comes near this; a larger length is refused.
constexpr long kMaxUpload = 1024L * 1024;
constexpr size_t kMaxPath = 511;
constexpr size_t kMaxName = 255;
constexpr int kMaxDevices = 65534;
constexpr size_t kMaxValue = 1023;

constexpr const char* kCommitDone = "Commit All Files In Pos Folder Done!! <em>pos.ini</em>";
constexpr const char* kCommitFail = "Commit All Files In Pos Folder Fail!! <em>pos.ini</em>";

void TransactionLocale() {
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
}

// The POS folder ("./pos/"), or "" when no recording disk holds one.
std::string PosFolder() {
  char* folder = GetPosLocationInHardDisk();
  std::string f = folder != nullptr ? folder : "";
  free(folder);
  return f;
}

// A name that stays inside its folder: not empty, at most 255 characters,
// no '/', neither "." nor "..".
bool PlainName(const char* name) {
  if (name == nullptr || name[0] == '\0' || strlen(name) > kMaxName || strchr(name, '/') != nullptr) return false;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A folder of the POS folder itself, not a link to one elsewhere.
bool RealFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One file block of the download stream, or the unreadable-file block. The
// POS folder lies on the recording volume, which others can write to (it is
// shared): a file on it (onVolume) is opened only as the regular file it is,
// never through a link, so no request reads or writes a file elsewhere.
int SendFileToClient(const std::string& path, const std::string& name, bool onVolume) {
  FILE* f = nullptr;
  if (onVolume) {
    f = QvOpenReadNoFollow(path.c_str());
  } else {
    f = fopen(path.c_str(), "rb");
  }
  long size = -1;
  if (f != nullptr && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (f == nullptr || size < 0 || fseek(f, 0, SEEK_SET) != 0) {
    if (f != nullptr) fclose(f);
    printf("Content-Type: Pos_Files\r\nContent-FileName: e-%s\r\nContent-Length: 0\r\n\r\n", name.c_str());
    return 0;
  }
  printf("Content-Type: Pos_Files\r\nContent-FileName: %s\r\nContent-Length: %u\r\n\r\n", name.c_str(),
         static_cast<unsigned>(size));
  char buf[1023];
  long left = size;
  while (left > 0) {
    const size_t want = left < static_cast<long>(sizeof(buf)) ? static_cast<size_t>(left) : sizeof(buf);
    size_t got = fread(buf, 1, want, f);
    // A file that shrank while sent still fills its announced length, so
    // the blocks behind it are read where they are.
    if (got == 0) {
      memset(buf, 0, want);
      got = want;
    }
    fwrite(buf, 1, got, stdout);
    left -= static_cast<long>(got);
  }
  fclose(f);
  printf("\r\n");
  return 1;
}

// What a file of the POS folder holds, read whole; false when it cannot be
// read.
bool ReadWhole(const std::string& path, std::string& content) {
  FILE* f = QvOpenReadNoFollow(path.c_str());
  if (f == nullptr) return false;
  content.clear();
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) content.append(buf, n);
  const bool ok = ferror(f) == 0;
  fclose(f);
  return ok;
}

// The text behind tag from pos on: leading blanks skipped, up to the first
// of stops or the line's end, cut at the closing tag.
std::string ValueOf(const std::string& text, size_t from, const char* tag, const char* stops) {
  size_t p = text.find(tag, from);
  if (p == std::string::npos) return "";
  p += strlen(tag);
  while (p < text.size() && text[p] == ' ') ++p;
  const size_t end = text.find_first_of(std::string(stops) + "\r\n", p);
  std::string value = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
  const std::string closing = std::string("</") + (tag + 1);
  const size_t close = value.find(closing);
  if (close != std::string::npos) value.erase(close);
  return value;
}

// The file is XML: its texts hold entities ("&amp;"), which would show as
// such when escaped once more.
std::string Xml(const std::string& text) {
  return CgiEscaped(CgiXmlUnescaped(text), kMaxValue, static_cast<int>(kMaxValue) + 1);
}

}  // namespace

int cgi_pos_download_setting() {
  TransactionLocale();
  CgiHeaderLines("text/html");
  const std::string pos = PosFolder();
  std::vector<std::string> names;
  // The rule files are sent as one set: a commit cut short is completed
  // first, and none runs meanwhile.
  CPosRuleSetLock lock(pos);
  if (pos.empty() || !QvListDir(pos.c_str(), names)) {
    printf("<html><head><title>Error</title></head><body><H1>Can't open <em>Pos_Files</em></H1></body></html>\n");
    return 0;
  }
  for (const std::string& name : names) {
    if (!EndsWith(name, ".ini")) continue;
    SendFileToClient((pos + "/" + name).substr(0, kMaxPath), name, true);
  }
  char* defaults = GetIniLocation(kDefaultIni, INI_PERM_RO);
  if (defaults != nullptr) SendFileToClient(defaults, kDefaultIni, false);
  free(defaults);
  printf("Content-Type: END_OF_TRANSMISSION\r\nContent-Length: 0\r\n\r\n");
  return 0;
}

int cgi_pos_upload_setting() {
  TransactionLocale();
  const char* name = getval("Pos_File_Name");
  const char* lengthText = getval("Pos_File_Length");
  const char* data = getval("Pos_File_Data");
  const char* transaction = getval("TransactionID");
  const long length = lengthText != nullptr ? atol(lengthText) : 0;
  if (length <= 0 || length > kMaxUpload || name == nullptr || data == nullptr || transaction == nullptr) {
    CgiErrorPage("Pos data Length Error<em>pos.ini</em>");
    return 0;
  }
  const std::string pos = PosFolder();
  if (pos.empty() || !PlainName(name) || !PlainName(transaction) || PosRuleSetReservedName(transaction)) {
    CgiErrorPage("Unable to locate the POS data directory");
    return 0;
  }
  const std::string folder = pos + "/" + transaction;
  mkdir(folder.c_str(), 0777);
  if (!RealFolder(folder)) {
    CgiErrorPage("Unable to locate the POS data directory");
    return 0;
  }
  // The decoded data up to its first zero byte, zero bytes up to the length.
  std::string content(data, strnlen(data, static_cast<size_t>(length)));
  content.resize(static_cast<size_t>(length), '\0');
  const std::string path = (folder + "/" + name).substr(0, kMaxPath - 1);
  // Replaced in place as the regular file it is (see SendFileToClient).
  const bool written = QvWriteFileNoFollow(path.c_str(), content, FALSE) == TRUE;
  CgiErrorPage(written ? "Upload Success!!" : "Upload Fail!!");
  return 0;
}

int cgi_pos_commit_setting() {
  TransactionLocale();
  const char* transaction = getval("TransactionID");
  if (!PlainName(transaction) || PosRuleSetReservedName(transaction)) {
    CgiErrorPage(kCommitFail);
    return 0;
  }
  const std::string pos = PosFolder();
  bool done = pos.empty();
  if (!done) {
    CPosRuleSetLock lock(pos);
    done = lock.Commit(transaction);
  }
  CgiErrorPage(done ? kCommitDone : kCommitFail);
  return 0;
}

int cgi_pos_query_setting() {
  char* path = GetPosIniLocationFromHardDisk(kPosSetup, INI_PERM_RO);
  std::string text;
  const bool read = path != nullptr && ReadWhole(path, text);
  free(path);
  if (!read) {
    CgiHeaderLines("text/html");
    printf("<html><head><title>Error</title></head><body><h1>Get POS Settings failed(%d)</h1></body></html>\n", 1);
    return 0;
  }
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  for (int n = 0; n <= kMaxDevices; ++n) {
    char device[16];
    snprintf(device, sizeof(device), "Pos%05d", n);
    const size_t at = text.find(device);
    if (at == std::string::npos) break;
    if (ValueOf(text, at, "<Status>", " ;").find("OK") == std::string::npos) continue;
    printf("    <POSSetting>\n");
    printf("        <POSName>%s</POSName>", Xml(ValueOf(text, at, "<Name>", "")).c_str());
    printf("        <IP>%s</IP>", Xml(ValueOf(text, at, "<IP>", " ;")).c_str());
    printf("        <SerialBox>%s</SerialBox>", Xml(ValueOf(text, at, "<SerialBoxType>", "")).c_str());
    printf("        <FilterName>%s</FilterName>", Xml(ValueOf(text, at, "<TagFilterName>", "")).c_str());
    printf("    </POSSetting>\n");
  }
  printf("</Root>\n");
  return 0;
}
