// CLoginDlg: the login dialog of a recorder (dialog 138). The window knows
// only its fields and buttons; what OK and Cancel do is HandleOK and
// HandleCancel, the live viewer's by default (CLoginDlgModel), so another
// control can keep the window and log in its own way. OK starts the login
// and the dialog waits for its end without holding the thread: OK is
// disabled meanwhile, Cancel gives the login up.
//
// GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Vistel/viewer/LoginDlgModel.h"
#include "clientkit/ui/ToolTipDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vistel {

class CLoginDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  // parentHwnd: the window told of a cancel (3224).
  CLoginDlg(int serverId, QWidget* parent = nullptr, clientkit::HWND parentHwnd = 0);
  ~CLoginDlg() override;

  void SetMgrIndex(int index) { m_model.SetMgrIndex(index); }
  void SetNotifyOnCancel() { m_model.SetNotifyOnCancel(); }
  // Where the end of a login is handed to this thread (the owner's message
  // queue); without one, the application's.
  void SetPoster(UiPoster post) { m_post = std::move(post); }
  void ResetFields();
  // Shows reason (a refused login's text) in place of the prompt; empty
  // keeps the prompt.
  void ShowReason(const std::string& reason);
  // Runs modally: IDOK after a login, IDCANCEL otherwise.
  int DoModal();
  // Closes as cancelled without a cancel notice: the server it asks for was
  // logged in meanwhile by the viewer itself.
  void CloseAsLoggedIn();

  CLoginDlgModel& Model() { return m_model; }
  QLineEdit* UserEdit() { return m_pUser; }
  QLineEdit* PasswordEdit() { return m_pPassword; }
  QPushButton* OkButton() { return m_pOk; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  BOOL OnInitDialog() override;
  // Starts the login of OK; ended gets its outcome later on this thread:
  // kOk closes with IDOK, kCancel cancels, kStay keeps the dialog open
  // (focus on the password). false: nothing started, the dialog stays.
  virtual bool HandleOK(const std::string& user, const std::string& password,
                        std::function<void(CLoginDlgModel::Outcome)> ended);
  virtual void HandleCancel();

 private:
  // answered: the recorder answered the login (a refusal's password goes).
  void ApplyOutcome(CLoginDlgModel::Outcome outcome, bool answered);
  void SetLoggingIn(bool on);

  CLoginDlgModel m_model;
  QLabel* m_pPrompt = nullptr;
  QLabel* m_pAddress = nullptr;
  QLineEdit* m_pUser = nullptr;
  QLineEdit* m_pPassword = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
  bool m_bLoggingIn = false;
  UiPoster m_post;
};

// Opens a login dialog for the instance's server without waiting (the
// caller's loop runs on); done gets IDOK or IDCANCEL when it closes. The
// dialog deletes itself, or goes with parent before it closes (done is then
// not called). reason, when there is one, stands in place of the prompt.
// A dialog closed by its third refused login opens again with that refusal
// as its reason: done comes once the user logs in or cancels. post, when
// given, is the dialog's poster (SetPoster).
CLoginDlg* OpenLoginDialog(int serverId, int instance, QWidget* parent, clientkit::HWND parentHwnd,
                           std::function<void(int answer)> done, bool notifyOnCancel = true,
                           const std::string& reason = std::string(), UiPoster post = nullptr);

// Every open login dialog of the instance's server closes as cancelled
// (CloseAsLoggedIn), on this thread's next turn.
void CloseLoginDialogs(int serverId, int instance);

}  // namespace vistel
