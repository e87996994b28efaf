// The rule files of the POS folder change as one set. A commit writes the
// whole next set (the new rule files and the backups of the current ones)
// into a staging folder, then writes a marker naming every file of the next
// set; from the marker on, the next set is decided, and whoever finds the
// marker (a later command, the daemon loading rules) completes the switch.
// A commit cut before its marker leaves the current set and its backups
// untouched; its staging folder is removed by the next lock.
//
// Threads and processes: the lock is an flock on the POS folder itself, so
// each CGI process and the daemon's rule loading take turns; a process that
// dies releases it.
#pragma once

#include <string>

// The staging folder and the marker in the POS folder: names a transaction
// cannot have.
bool PosRuleSetReservedName(const char* name);

class CPosRuleSetLock {
 public:
  // Waits for the POS folder's lock, then completes a switch a killed
  // commit left or removes its staging. Not held when the folder cannot be
  // opened.
  explicit CPosRuleSetLock(const std::string& posFolder);
  ~CPosRuleSetLock();
  CPosRuleSetLock(const CPosRuleSetLock&) = delete;
  CPosRuleSetLock& operator=(const CPosRuleSetLock&) = delete;

  bool Held() const { return m_fd >= 0; }

  // Makes the ".ini" files of the transaction folder (a plain name in the
  // POS folder, created when missing) the rule files: every current rule
  // file, except a name containing "Default.ini", becomes "<name>.bak",
  // earlier backups go, and the transaction folder is removed. false, with
  // the rule files and backups as they were, when the transaction or POS
  // folder cannot be listed or a file cannot be staged.
  // REQUIRES: Held().
  bool Commit(const std::string& transaction);

 private:
  void Settle();
  std::string m_pos;
  int m_fd = -1;
};
