#include "Vistel/viewer/LoginDlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "clientkit/platform/UiServices.h"
#include "clientkit/ui/UiPoster.h"

namespace vistel {

namespace ck = clientkit;

CLoginDlg::CLoginDlg(int serverId, QWidget* parent, ck::HWND parentHwnd)
    : CToolTipDialog(parent), m_model(serverId, parentHwnd) {
  setFont(QFont(QStringLiteral("Arial"), 9));
  auto* top = new QVBoxLayout(this);
  m_pPrompt = new QLabel(QStringLiteral("Please enter user name and password for live server"), this);
  m_pPrompt->setObjectName(QStringLiteral("1023"));
  top->addWidget(m_pPrompt);
  auto* group = new QGroupBox(QStringLiteral("Login"), this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("Server:"), group), 0, 0);
  m_pAddress = new QLabel(QStringLiteral("localhost"), group);
  m_pAddress->setObjectName(QStringLiteral("1018"));
  grid->addWidget(m_pAddress, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("User Name:"), group), 1, 0);
  m_pUser = new QLineEdit(group);
  m_pUser->setObjectName(QStringLiteral("1015"));
  m_pUser->setMaxLength(kLoginFieldMax);
  grid->addWidget(m_pUser, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Password:"), group), 2, 0);
  m_pPassword = new QLineEdit(group);
  m_pPassword->setObjectName(QStringLiteral("1016"));
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pPassword->setMaxLength(kLoginFieldMax);
  grid->addWidget(m_pPassword, 2, 1);
  top->addWidget(group);
  auto* buttons = new QDialogButtonBox(this);
  m_pOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  m_pCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  m_pOk->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CLoginDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLoginDlg::reject);
  top->addWidget(buttons);
}

CLoginDlg::~CLoginDlg() = default;

void CLoginDlg::ShowReason(const std::string& reason) {
  if (!reason.empty()) m_pPrompt->setText(QString::fromStdString(reason));
}

void CLoginDlg::ResetFields() {
  m_model.ResetFields();
  m_pUser->clear();
  m_pPassword->clear();
}

BOOL CLoginDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  setWindowTitle(QString::fromStdString(m_model.Title()));
  m_pAddress->setText(QString::fromStdString(m_model.Address()));
  const std::string user = m_model.StoredUser();
  if (!user.empty()) {
    m_pUser->setText(QString::fromStdString(user));
    m_pPassword->setFocus();
  } else {
    m_pUser->setFocus();
  }
  return FALSE;
}

int CLoginDlg::DoModal() { return exec() == QDialog::Accepted ? ck::IDOK : ck::IDCANCEL; }

bool CLoginDlg::HandleOK(const std::string& user, const std::string& password,
                         std::function<void(CLoginDlgModel::Outcome)> ended) {
  // To the application: the model drops what comes after it has gone.
  return m_model.StartOK(user, password, m_post ? m_post : clientkit::ObjectPoster(nullptr), std::move(ended));
}

void CLoginDlg::HandleCancel() { m_model.OnCancel(); }

void CLoginDlg::SetLoggingIn(bool on) {
  m_bLoggingIn = on;
  // Not to Cancel, as a disabled button passes it on: Enter pressed again
  // while the login runs would give the login up.
  if (on && focusWidget() == m_pOk) m_pPassword->setFocus();
  m_pOk->setEnabled(!on);
}

void CLoginDlg::accept() {
  if (m_bLoggingIn) return;
  SetLoggingIn(true);
  // The model calls back only while it (and so this dialog) is alive.
  if (!HandleOK(m_pUser->text().toStdString(), m_pPassword->text().toStdString(),
                [this](CLoginDlgModel::Outcome outcome) { ApplyOutcome(outcome, true); }))
    ApplyOutcome(CLoginDlgModel::kStay, false);
}

void CLoginDlg::CloseAsLoggedIn() {
  m_model.Abandon();
  SetLoggingIn(false);
  QDialog::reject();
}

void CLoginDlg::ApplyOutcome(CLoginDlgModel::Outcome outcome, bool answered) {
  SetLoggingIn(false);
  // A refused password is not offered again.
  if (answered && outcome != CLoginDlgModel::kOk) m_pPassword->clear();
  switch (outcome) {
    case CLoginDlgModel::kOk: QDialog::accept(); break;
    case CLoginDlgModel::kCancel: reject(); break;
    case CLoginDlgModel::kStay:
      // Asking again, it says why (the box that told it is gone by now).
      if (answered) ShowReason(m_model.LastError());
      m_pPassword->setFocus();
      break;
  }
}

void CLoginDlg::reject() {
  HandleCancel();
  SetLoggingIn(false);
  QDialog::reject();
}

CLoginDlg* OpenLoginDialog(int serverId, int instance, QWidget* parent, ck::HWND parentHwnd,
                           std::function<void(int answer)> done, bool notifyOnCancel, const std::string& reason,
                           UiPoster post) {
  auto* dlg = new CLoginDlg(serverId, parent, parentHwnd);
  dlg->SetPoster(post);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->SetMgrIndex(instance);
  if (notifyOnCancel) dlg->SetNotifyOnCancel();
  dlg->ShowReason(reason);
  QPointer<QWidget> owner(parent);
  QObject::connect(dlg, &QDialog::finished, dlg,
                   [dlg, done, serverId, instance, owner, hadOwner = parent != nullptr, parentHwnd, notifyOnCancel,
                    post](int result) {
                     // Three refusals close the dialog; a new one says why,
                     // so the user is not left at an empty window. Only the
                     // user's Cancel ends the asking.
                     if (result != QDialog::Accepted && dlg->Model().Failures() > 2 && (owner || !hadOwner)) {
                       OpenLoginDialog(serverId, instance, owner.data(), parentHwnd, done, notifyOnCancel,
                                       dlg->Model().LastError(), post);
                       return;
                     }
                     if (done) done(result == QDialog::Accepted ? ck::IDOK : ck::IDCANCEL);
                   });
  dlg->open();
  return dlg;
}

void CloseLoginDialogs(int serverId, int instance) {
  if (QApplication::instance() == nullptr) return;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dlg = qobject_cast<CLoginDlg*>(w);
    if (dlg == nullptr || !dlg->isVisible() || dlg->Model().ServerId() != serverId ||
        dlg->Model().Instance() != instance)
      continue;
    // Not inside the caller's own handling of a dialog's end.
    QMetaObject::invokeMethod(
        dlg,
        [d = QPointer<CLoginDlg>(dlg)] {
          if (d && d->isVisible()) d->CloseAsLoggedIn();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace vistel
