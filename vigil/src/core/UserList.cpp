#include "core/UserList.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Globals.h"
#include "base/utils.h"

// Declared with the other process-wide state in base/Globals.h.
CUserList g_UserList;

namespace {

constexpr DWORD64 kAllRightBits = ~static_cast<DWORD64>(0);
// Limits of one line and of its name and camera-list fields; longer ones are
// refused whole so that a cut name never grants another user's rights.
constexpr size_t kMaxLine = 511;
constexpr size_t kMaxField = 255;

std::vector<std::string> SplitKeepEmpty(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = text.find(sep, start);
    if (pos == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

DWORD64 CameraMask(const std::string& list) {
  DWORD64 mask = 0;
  for (const std::string& item : SplitKeepEmpty(list, ',')) {
    int n = atoi(item.c_str());
    if (n >= 1 && n <= NUM_OF_IPCAM) mask |= static_cast<DWORD64>(1) << (n - 1);
  }
  return mask;
}

bool FlagSet(const std::string& field) { return atoi(field.c_str()) == 1; }

// One account from a line, or false when the line is malformed.
bool ParseLine(const std::string& line, CUserAccount* account) {
  std::vector<std::string> f = SplitKeepEmpty(line, ';');
  if (f.size() < 5) return false;
  if (f[0].empty() || f[0].size() > kMaxField || f[1].size() > kMaxField || f[2].size() > kMaxField) return false;
  // Absent fields: backup granted, deleting and e-map editing not.
  const bool backup = f.size() > 5 ? FlagSet(f[5]) : true;
  const bool del = f.size() > 6 ? FlagSet(f[6]) : false;
  const bool emap = f.size() > 7 ? FlagSet(f[7]) : false;

  CUserAccount a;
  a.m_szName = f[0].c_str();
  a.m_llCameraPriv = CameraMask(f[1]);
  a.m_llPlaybackPriv = CameraMask(f[2]);
  DWORD64 general = static_cast<DWORD64>(1) << CUserAccount::PRIVILEGE_SAVE_VIDEO;
  auto grant = [&general](bool on, int bit) {
    if (on) general |= static_cast<DWORD64>(1) << bit;
  };
  grant(a.m_llCameraPriv != 0, CUserAccount::PRIVILEGE_REMOTE_LIVE_VIEWER);
  grant(a.m_llPlaybackPriv != 0, CUserAccount::PRIVILEGE_REMOTE_PLAYBACK);
  grant(FlagSet(f[3]), CUserAccount::PRIVILEGE_REMOTE_PTZCONTROL);
  grant(FlagSet(f[4]), CUserAccount::PRIVILEGE_REMOTE_IOCONTROL);
  grant(backup, CUserAccount::PRIVILEGE_BACKUP_VIDEO_DATA);
  grant(del, CUserAccount::PRIVILEGE_DELETE_VIDEO_DATA);
  grant(emap, CUserAccount::PRIVILEGEOLD_EDIT_EMAP);
  a.m_dwPrivilege = general;
  if (a.m_szName == "admin") {
    a.m_dwPrivilege = a.m_llCameraPriv = a.m_llPlaybackPriv = kAllRightBits;
  }
  *account = a;
  return true;
}

bool IsLineSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Next run of non-blank characters; false at the end of the file. A run
// longer than kMaxLine comes back empty (the caller skips it).
bool NextToken(FILE* fp, std::string* token) {
  token->clear();
  int c;
  while ((c = fgetc(fp)) != EOF && IsLineSpace(c)) {
  }
  if (c == EOF) return false;
  bool tooLong = false;
  for (; c != EOF && !IsLineSpace(c); c = fgetc(fp)) {
    if (token->size() < kMaxLine) token->push_back(static_cast<char>(c));
    else tooLong = true;
  }
  if (tooLong) token->clear();
  return true;
}

}  // namespace

CUserList::CUserList() = default;

CUserList::~CUserList() = default;

BOOL CUserList::LoadSetting(const char* iniFilename) {
  if (iniFilename == nullptr) return FALSE;
  char* path = GetIniLocation(iniFilename, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  FILE* fp = fopen(path, "r");
  free(path);
  if (fp == nullptr) return FALSE;

  // Read without the lock, so lookups are not held up by the file.
  std::vector<CUserAccount> accounts;
  bool haveAdmin = false;
  std::string token;
  while (NextToken(fp, &token)) {
    CUserAccount account;
    if (token.empty() || !ParseLine(token, &account)) continue;
    if (account.m_szName == "admin") haveAdmin = true;
    accounts.push_back(account);
  }
  fclose(fp);
  if (!haveAdmin) {
    CUserAccount admin;
    admin.m_szName = "admin";
    admin.m_dwPrivilege = admin.m_llCameraPriv = admin.m_llPlaybackPriv = kAllRightBits;
    accounts.push_back(admin);
  }
  CQvAutoLock lock(&m_cs);
  m_UserAccounts.swap(accounts);
  return TRUE;
}

BOOL CUserList::GetUserAccount(const char* username, CUserAccount* pAccount) {
  if (username == nullptr || pAccount == nullptr) return FALSE;
  CQvAutoLock lock(&m_cs);
  for (const CUserAccount& a : m_UserAccounts) {
    if (a.m_szName == username) {
      *pAccount = a;
      return TRUE;
    }
  }
  return FALSE;
}

int CUserList::GetCount() {
  CQvAutoLock lock(&m_cs);
  return static_cast<int>(m_UserAccounts.size());
}
