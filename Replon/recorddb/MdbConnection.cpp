#include "Replon/recorddb/MdbConnection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UserFolders.h"

namespace replon {

namespace {

constexpr size_t kNameMax = 64;
constexpr size_t kPathMax = 260;
constexpr DWORD kPostRetryMs = 20;
constexpr size_t kLogMessageMax = 1017;

std::mutex& DsnTableLock() {
  static std::mutex mu;
  return mu;
}

std::mutex& LogLock() {
  static std::mutex mu;
  return mu;
}

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// The table's fields are separated by tabs; a name or path holding a tab
// or a line break cannot be registered.
bool FitsTable(const std::string& s) { return s.find_first_of("\t\r\n") == std::string::npos; }

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

// ---- COdbcDsnManager --------------------------------------------------------------

std::string COdbcDsnManager::TablePath() {
  const std::string folder = clientkit::ProductConfigFolder();
  return folder.empty() ? std::string() : folder + "/odbc-dsn.tab";
}

int COdbcDsnManager::CreateDsn(int mode, const char* dataSourceName, const char* directory, const char* fileName,
                               const char* description) {
  if (!dataSourceName || !directory || !fileName) return 0;
  const std::string name(dataSourceName), dir(directory), file(fileName), desc(description ? description : "");
  const std::string full = dir + file;
  // The file must be there under that very name: a registration never makes one.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(full, ec)) return 0;
  if (!SameIgnoringCase(std::filesystem::path(full).filename().string(), file)) return 0;
  if (name.size() > kNameMax || desc.size() > kNameMax || dir.size() >= kPathMax || full.size() >= kPathMax) return 0;
  if (name.empty() || !FitsTable(name) || !FitsTable(full) || !FitsTable(desc)) return 0;
  const std::string table = TablePath();
  if (table.empty()) return 0;

  std::lock_guard<std::mutex> g(DsnTableLock());
  std::vector<std::string> kept;
  {
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f = SplitTabs(line);
      if (!f.empty() && !SameIgnoringCase(f[0], name)) kept.push_back(line);
    }
  }
  kept.push_back(name + "\t" + full + "\t" + (mode ? "1" : "0") + "\t" + desc);
  // A new file renamed over the old: a reader never sees half a table.
  const std::string temp = table + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const std::string& line : kept) out << line << "\n";
    if (!out.flush()) return 0;
  }
  return rename(temp.c_str(), table.c_str()) == 0 ? 1 : 0;
}

bool COdbcDsnManager::Lookup(const std::string& dataSourceName, Entry& entry) {
  const std::string table = TablePath();
  if (table.empty()) return false;
  std::lock_guard<std::mutex> g(DsnTableLock());
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 3 || !SameIgnoringCase(f[0], dataSourceName)) continue;
    entry.path = f[1];
    entry.readOnly = f[2] == "1" ? 1 : 0;
    entry.description = f.size() > 3 ? f[3] : "";
    return true;
  }
  return false;
}

// ---- CMdbConnection -----------------------------------------------------------------

std::string ControlDataFolder() {
  char folder[kPathMax + 2] = {};
  return clientkit::GetAppDataFolder(folder) ? std::string(folder) : std::string();
}

int CMdbConnection::Open(int mode, const char* dataSourceName, const char* fileName, const char* description,
                         const char* directory) {
  if (IsOpen()) return 1;
  if (!dataSourceName || !fileName) return 0;
  std::string dir;
  if (directory && *directory) {
    const size_t len = strnlen(directory, kPathMax);
    if (len >= kPathMax || !EndsWithSeparator(directory)) return 0;
    dir = directory;
  } else {
    dir = ControlDataFolder();
    if (dir.empty()) return 0;
  }
  COdbcDsnManager dsn;
  if (!dsn.CreateDsn(mode, dataSourceName, dir.c_str(), fileName, description)) return 0;

  // A worker a failed Open left behind ends before the new one starts.
  if (ThreadHandleRef().joinable()) Close();
  m_bClosing = false;
  ::CQvEvent started(FALSE);
  ThreadHandleRef() = std::thread([this, &started] { WorkerThreadProc(&started); });
  started.Wait(INFINITE);
  // The worker's queue exists once it has started; the first post proves it.
  PostToWorker(kMdbMsgWake, 0);

  m_sFileName = fileName;
  m_sPath = dir + fileName;
  m_sDataSourceName = dataSourceName;
  if (!GetDatabase()->Open(dataSourceName, "", "")) return 0;
  GetDatabase()->SetCommitMode(1);
  OpenFlagRef() = 1;
  ModeRef() = mode;
  return 1;
}

void CMdbConnection::PostToWorker(UINT message, intptr_t lParam) {
  while (!clientkit::PostThreadMessage(GetThreadId(), message, reinterpret_cast<clientkit::WPARAM>(this), lParam)) {
    usleep(kPostRetryMs * 1000);
  }
}

void CMdbConnection::WorkerThreadProc(::CQvEvent* started) {
  clientkit::CMessageLoop loop;
  ThreadIdRef() = loop.Id();
  started->Set();
  clientkit::MSG msg;
  while (loop.GetMessage(msg)) {
    switch (msg.message) {
      case kMdbMsgWake: break;
      case kMdbMsgSync: reinterpret_cast<::CQvEvent*>(msg.lParam)->Set(); break;
      case kMdbMsgCompact: RunCompaction(); break;
      default: OnThreadMessage(msg.message, msg.lParam); break;
    }
  }
}

void CMdbConnection::Sync() {
  if (!ThreadHandleRef().joinable()) return;
  ::CQvEvent done(FALSE);
  PostToWorker(kMdbMsgSync, reinterpret_cast<intptr_t>(&done));
  done.Wait(INFINITE);
}

int CMdbConnection::Compact() {
  if (!IsOpen()) return 0;
  PostToWorker(kMdbMsgCompact, 0);
  return 1;
}

void CMdbConnection::RunCompaction() {
  // The owner's queries use the connection under this lock; a closing owner
  // may hold it while it waits for this thread, so the compaction gives way.
  std::recursive_mutex& lock = DatabaseLock();
  while (!lock.try_lock()) {
    if (m_bClosing) return;
    usleep(5000);
  }
  std::lock_guard<std::recursive_mutex> held(lock, std::adopt_lock);
  if (m_bClosing || !IsOpen()) return;

  const std::string temp = m_sPath + ".compact";
  GetDatabase()->Close();
  std::error_code ec;
  if (std::filesystem::is_regular_file(temp, ec)) std::filesystem::remove(temp, ec);
  bool done = false;
  sqlite3* src = nullptr;
  if (sqlite3_open_v2(m_sPath.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(src, "VACUUM INTO ?", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, temp.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK) {
      done = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(src);
  // The compacted copy replaces the file in one rename; a failed one goes.
  if (done) done = rename(temp.c_str(), m_sPath.c_str()) == 0;
  if (!done && std::filesystem::is_regular_file(temp, ec)) std::filesystem::remove(temp, ec);
  GetDatabase()->Open(m_sDataSourceName.c_str(), "", "");
}

void CMdbConnection::Close() {
  m_bClosing = true;
  if (IsOpen()) {
    Sync();
    OpenFlagRef() = 0;
  }
  if (ThreadHandleRef().joinable()) {
    clientkit::PostThreadMessage(GetThreadId(), clientkit::WM_QUIT, 0, 0);
    ThreadHandleRef().join();
  }
  GetDatabase()->Close();
  ThreadIdRef() = 0;
}

// ---- dberr.log -------------------------------------------------------------------------

void WriteDbErrorLog(const char* format, ...) {
  std::lock_guard<std::mutex> g(LogLock());
  char message[kLogMessageMax + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  const std::string folder = ControlDataFolder();
  if (folder.empty()) return;
  FILE* f = fopen((folder + "dberr.log").c_str(), "a");
  if (!f) return;
  const time_t now = time(nullptr);
  char when[64] = "";
  ctime_r(&now, when);
  when[strcspn(when, "\n")] = '\0';
  fprintf(f, "[%s] %s\n", when, message);
  fclose(f);
}

}  // namespace replon
