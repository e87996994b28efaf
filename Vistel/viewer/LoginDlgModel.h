// What the login dialog decides without a toolkit: its title and first
// field, the login on OK with the failure count (three failures cancel),
// and the cancel notice WM_USER+2200 (3224) to the parent window.
//
// UI thread. The login of OK runs on the server's worker; its end is posted
// back and applied here, so the window's thread never waits on a recorder.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Vistel/viewer/UiRequest.h"
#include "clientkit/platform/WinTypes.h"

namespace vistel {

constexpr unsigned kLoginCancelledMessage = 3224;  // WM_USER+2200: wParam server id
constexpr int kLoginFieldMax = 255;

class CLoginDlgModel {
 public:
  enum Outcome { kStay, kOk, kCancel };

  CLoginDlgModel(int serverId, clientkit::HWND parent) : m_nServerId(serverId), m_hParent(parent) {}
  CLoginDlgModel(const CLoginDlgModel&) = delete;
  CLoginDlgModel& operator=(const CLoginDlgModel&) = delete;

  void SetMgrIndex(int index) { m_nInstance = index; }
  int Instance() const { return m_nInstance; }
  void SetNotifyOnCancel() { m_bNotifyOnCancel = 1; }
  // Both texts empty; the failure count, the instance and the flag 0.
  void ResetFields();

  int ServerId() const { return m_nServerId; }
  int Failures() const { return m_nFailures; }
  // The text of the last refused login; empty before one.
  const std::string& LastError() const { return m_strLastError; }
  // "Login - <name> <address>" ("Login - <address>" when the name is empty
  // or the address itself) and the address of control 1018.
  std::string Title() const;
  std::string Address() const;
  // The server's stored user name (the focus goes to the password when
  // there is one).
  std::string StoredUser() const;

  // Starts the login of OK; post hands its end to this thread, where it is
  // applied (OnLoginEnded) and ended gets the outcome. false (nothing
  // started, the dialog stays) when the server is not in the list or a
  // login is under way. A login that ends after the model has gone or
  // the user cancelled is not applied; one that got in is logged out.
  bool StartOK(const std::string& user, const std::string& password, const UiPoster& post,
               std::function<void(Outcome)> ended);
  bool IsLoggingIn() const { return m_pLogin != nullptr; }
  // A login's end: kOk for code 0; a refusal shows its text and counts,
  // the third cancels (the caller then runs OnCancel); kStay when the
  // server was gone.
  Outcome OnLoginEnded(bool found, int result);
  // Gives up a login under way; posts 3224 with the server id to the parent
  // when asked to.
  void OnCancel();
  // The server was logged in by the viewer itself: a login under way is
  // dropped without undoing the server's login, and nobody is told.
  void Abandon();

  std::string m_strUser, m_strPassword;

 private:
  int m_nServerId;
  clientkit::HWND m_hParent;
  int m_nFailures = 0;
  std::string m_strLastError;
  int m_nInstance = 0;
  int m_bNotifyOnCancel = 0;
  struct SLogin {
    bool givenUp = false;  // UI thread
    bool keep = false;     // given up without logging out what got in
  };
  std::shared_ptr<SLogin> m_pLogin;  // the login under way
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace vistel
