#include "services/ArchiveJournal.h"

#include <set>

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "services/ArchivePrepare.h"

namespace {

constexpr const char* kJournal = "backup_running.log";
constexpr size_t kMaxJournalBytes = 64u << 20;

// True for a folder PrepareWorkingSpace makes: "tmp_archive..." right on a
// recording volume, nothing that climbs out of it.
bool IsWorkingFolder(const std::string& path) {
  if (path.find("/..") != std::string::npos) return false;
  for (int v = 0; v < VOLUMES_COUNT; ++v) {
    const std::string prefix = QvRootPath(VIDEODATA_PATH[v]) + "/tmp_archive";
    if (path.compare(0, prefix.size(), prefix) == 0 && path.find('/', prefix.size()) == std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ArchiveJournalStart(const std::string& server, const char* workspace, const std::vector<std::string>& files) {
  std::string text = "S " + server + "\nW " + (workspace != nullptr ? workspace : "") + "\n";
  for (const std::string& f : files) text += "F " + f + "\n";
  if (QvWriteFileNoFollow(kJournal, text, TRUE)) return true;
  QV_ASSERT_FAILF("archive: cannot write %s", kJournal);
  return false;
}

void ArchiveJournalDone(const std::string& file) { QvAppendFileNoFollow(kJournal, "D " + file + "\n"); }

void ArchiveJournalUpload(const std::string& remote) { QvAppendFileNoFollow(kJournal, "U " + remote + "\n"); }

void ArchiveJournalUploadEnded() { QvAppendFileNoFollow(kJournal, "E\n"); }

void ArchiveJournalEnd() { QvRemoveFile(kJournal); }

bool ArchiveJournalRecover(bool* allDone, std::string* partial, std::string* server) {
  partial->clear();
  server->clear();
  std::string text;
  if (!QvReadSmallFileNoFollow(kJournal, kMaxJournalBytes, text)) {
    if (QvIsSymlink(kJournal)) QvRemoveFile(kJournal);
    return false;
  }
  std::string workspace;
  std::vector<std::string> files;
  std::set<std::string> done;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A line cut by the crash is no entry.
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "E") partial->clear();
    if (line.size() < 2 || line[1] != ' ') continue;
    const std::string value = line.substr(2);
    if (line[0] == 'S') *server = value;
    else if (line[0] == 'U') *partial = value;
    else if (line[0] == 'W') workspace = value;
    else if (line[0] == 'F') files.push_back(value);
    else if (line[0] == 'D') done.insert(value);
  }
  if (IsWorkingFolder(workspace)) {
    CleanWorkspace(workspace.c_str());
  } else if (!workspace.empty()) {
    QV_ASSERT_FAILF("archive: %s names no working folder", kJournal);
  }
  std::string lines;
  for (const std::string& f : files) {
    if (done.count(f) == 0) lines += f + "\r\n";
  }
  if (lines.empty()) {
    QvRemoveFile(kUnfinishedList);
  } else {
    QvWriteFileNoFollow(kUnfinishedList, lines, TRUE);
  }
  *allDone = lines.empty();
  ArchiveJournalEnd();
  return true;
}
