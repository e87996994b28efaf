// What the login dialog decides without a toolkit: its title and first
// field, the login on OK with the failure count (three failures cancel),
// and the cancel notice WM_USER+2200 (3224) to the parent window.
//
// UI thread.
#pragma once

#include <string>

#include "clientkit/platform/WinTypes.h"

namespace vistel {

constexpr unsigned kLoginCancelledMessage = 3224;  // WM_USER+2200: wParam server id
constexpr int kLoginFieldMax = 255;

class CLoginDlgModel {
 public:
  enum Outcome { kStay, kOk, kCancel };

  CLoginDlgModel(int serverId, clientkit::HWND parent) : m_nServerId(serverId), m_hParent(parent) {}

  void SetMgrIndex(int index) { m_nInstance = index; }
  void SetNotifyOnCancel() { m_bNotifyOnCancel = 1; }
  // Both texts empty; the failure count, the instance and the flag 0.
  void ResetFields();

  int ServerId() const { return m_nServerId; }
  int Failures() const { return m_nFailures; }
  // The text of the last refused login; empty before one.
  const std::string& LastError() const { return m_strLastError; }
  // "Login - <name> <address>" and the address of control 1018.
  std::string Title() const;
  std::string Address() const;
  // The server's stored user name (the focus goes to the password when
  // there is one).
  std::string StoredUser() const;

  // Logs in; an error shows its text and counts, the third cancels (the
  // caller then runs OnCancel). kStay when the server is not in the list.
  Outcome OnOK(const std::string& user, const std::string& password);
  // Posts 3224 with the server id to the parent when asked to.
  void OnCancel();

  std::string m_strUser, m_strPassword;

 private:
  int m_nServerId;
  clientkit::HWND m_hParent;
  int m_nFailures = 0;
  std::string m_strLastError;
  int m_nInstance = 0;
  int m_bNotifyOnCancel = 0;
};

}  // namespace vistel
