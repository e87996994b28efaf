// Helpers of the database tests: a lock held on a database file by another
// process, and the sqlite3 command-line tool as an independent reader.
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/TestRoot.h"

namespace dbtest {

// Another process that holds a lock on a database file until Release,
// destruction, or (when releaseAfterMs is not negative) that many
// milliseconds after taking it. kWrite takes the file for itself (no reader, no writer gets
// in); kRead holds an open read transaction (writers can stage rows but not
// commit them).
class CForeignLock {
 public:
  enum Kind { kWrite, kRead };

  CForeignLock(const std::string& file, Kind kind, int releaseAfterMs = -1) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(ready[0]);
      close(release[1]);
      sqlite3* db = nullptr;
      char ok = 0;
      if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        const char* sql = kind == kWrite ? "BEGIN EXCLUSIVE;" : "BEGIN; SELECT count(*) FROM sqlite_master;";
        ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 1 : 0;
      }
      ssize_t n = write(ready[1], &ok, 1);
      if (releaseAfterMs >= 0) {
        usleep(static_cast<useconds_t>(releaseAfterMs) * 1000);
      } else {
        char c;
        n = read(release[0], &c, 1);  // the parent's word, or its end
      }
      (void)n;
      sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      _exit(ok ? 0 : 1);
    }
    close(ready[1]);
    close(release[0]);
    m_release = release[1];
    m_timed = releaseAfterMs >= 0;
    char ok = 0;
    m_held = m_pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
  }
  ~CForeignLock() { Release(); }
  CForeignLock(const CForeignLock&) = delete;
  CForeignLock& operator=(const CForeignLock&) = delete;

  bool Held() const { return m_held; }

  // Ends the other process's transaction and waits for the process.
  void Release() {
    if (m_release >= 0) {
      if (!m_timed) {  // a timed holder may be gone; writing would raise SIGPIPE
        ssize_t n = write(m_release, "x", 1);
        (void)n;
      }
      close(m_release);
      m_release = -1;
    }
    if (m_pid > 0) {
      int status = 0;
      waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
    m_held = false;
  }

 private:
  pid_t m_pid = -1;
  int m_release = -1;
  bool m_held = false;
  bool m_timed = false;
};

// Output of the sqlite3 tool run on file with the given input (dot-commands
// or statements, any characters).
inline std::string Sqlite(const std::string& file, const std::string& input) {
  std::string script = file + ".input";
  vigiltest::WriteFile(script, input + "\n");
  std::string out;
  vigiltest::RunCommand("sqlite3 -batch '" + file + "' < '" + script + "' 2>&1", &out);
  unlink(script.c_str());
  return out;
}

}  // namespace dbtest
