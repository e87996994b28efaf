// CLoginDlg: the playback control's login dialog (dialog 192). The window
// shows the entry's account and runs OK through CServerLoginModel: a
// failed try shows the server's error text and stays open for another,
// the third ends the dialog with IDCANCEL.
//
// GUI thread; the login runs synchronously while the dialog is modal.
#pragma once

#include <string>

#include "Replon/viewer/ServerLogin.h"
#include "clientkit/ui/ToolTipDialog.h"

class QLineEdit;
class QPushButton;

namespace replon {

class CLoginDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  // serverIndex: the entry of the application's server list; instance:
  // the control whose search switches a login sets.
  explicit CLoginDlg(int serverIndex, int instance = 0, QWidget* parent = nullptr);
  ~CLoginDlg() override;

  // IDOK after a login, IDCANCEL otherwise.
  int DoModal();
  // The playback-channel count the last try reported (0 for none).
  int ChannelCount() const { return m_model.ChannelCount(); }

  QLineEdit* UserEdit() { return m_pUser; }
  QLineEdit* PasswordEdit() { return m_pPassword; }
  QPushButton* OkButton() { return m_pOk; }

 public slots:
  void accept() override;

 protected:
  BOOL OnInitDialog() override;

 private:
  CServerLoginModel m_model;
  QLineEdit* m_pUser = nullptr;
  QLineEdit* m_pPassword = nullptr;
  QPushButton* m_pOk = nullptr;
};

}  // namespace replon
