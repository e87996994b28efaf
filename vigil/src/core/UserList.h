// CUserList: the recorder's rights of every appliance user, loaded from the
// settings file "access" (one account per line, fields separated by ';':
// name; live-view cameras; playback cameras; ptz; io; backup; delete; e-map).
// The daemon keeps one, g_UserList.
//
// Thread-safe: LoadSetting (start-up thread, monitor timer) reads the file
// first and swaps the new list in under m_cs; GetUserAccount (server
// connection threads) holds m_cs for its lookup, so it sees either the old
// or the new list. Callers work on their own copy of an account.
#pragma once

#include <vector>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/UserAccount.h"

class CUserList {
 public:
  CUserList();
  virtual ~CUserList();
  CUserList(const CUserList&) = delete;
  CUserList& operator=(const CUserList&) = delete;

  // Replaces the list with the accounts of the settings file iniFilename
  // (the daemon passes "access"). FALSE when the file cannot be found or
  // opened; the list then keeps its content. Malformed lines are skipped; an
  // "admin" account with every right is always present after a load.
  BOOL LoadSetting(const char* iniFilename);

  // Copies the first account named exactly username into *pAccount; FALSE
  // when there is none (or an argument is null).
  BOOL GetUserAccount(const char* username, CUserAccount* pAccount);

  // Number of accounts (for diagnostics and tests).
  int GetCount();

 private:
  CQvCritSec m_cs;
  // Guarded by m_cs; in file order.
  std::vector<CUserAccount> m_UserAccounts GUARDED_BY(m_cs);
};
