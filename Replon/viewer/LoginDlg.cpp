/*
 * Builds a modal account dialog in Qt widgets and hands the login itself to CServerLoginModel. The
 * constructor only lays out empty fields; OnInitDialog fills them from the model's opening data,
 * and DoModal runs the event loop. Each press of OK goes through accept, which asks the model and
 * either closes the dialog or shows the model's message and lets the user try again. The model's
 * result decides when the dialog gives up.
 */
#include "Replon/viewer/LoginDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Replon/viewer/DialogLayout.h"
#include "clientkit/platform/UiServices.h"

namespace replon {

namespace ck = clientkit;

namespace {

// Counts QString characters, not bytes: the UTF-8 string handed to the model can be longer than
// this.
constexpr int kFieldMax = 255;
// The title bar's icon and its three buttons, with their spacing.
constexpr int kTitleBarRoom = 160;

// The parent owns the label. The id becomes the object name, so the label can be found with
// findChild.
QLabel* Static(const char* id, const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(id));
  return label;
}

}  // namespace

CLoginDlg::CLoginDlg(int serverIndex, int instance, QWidget* parent)
    : CToolTipDialog(parent), m_model(serverIndex, instance) {
  OnCreateRtlLayout(this);
  setFont(QFont(QStringLiteral("Arial"), 9));
  auto* top = new QVBoxLayout(this);
  top->addWidget(Static("1126", "Please enter user name and password ", this));
  auto* group = new QGroupBox(QStringLiteral("Login"), this);
  group->setObjectName(QStringLiteral("1127"));
  auto* grid = new QGridLayout(group);
  grid->addWidget(Static("1124", "User Name:", group), 0, 0);
  // The member pointers only observe; Qt's parent chain deletes the widgets with the dialog.
  m_pUser = new QLineEdit(group);
  m_pUser->setObjectName(QStringLiteral("1110"));
  m_pUser->setMaxLength(kFieldMax);
  grid->addWidget(m_pUser, 0, 1);
  grid->addWidget(Static("1125", "Password:", group), 1, 0);
  m_pPassword = new QLineEdit(group);
  m_pPassword->setObjectName(QStringLiteral("1111"));
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pPassword->setMaxLength(kFieldMax);
  grid->addWidget(m_pPassword, 1, 1);
  top->addWidget(group);
  auto* buttons = new QDialogButtonBox(this);
  m_pOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  m_pOk->setObjectName(QStringLiteral("1"));
  // As the default button, OK also answers Enter pressed in either field.
  m_pOk->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CLoginDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLoginDlg::reject);
  top->addWidget(buttons);
}

CLoginDlg::~CLoginDlg() = default;

BOOL CLoginDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  const CServerLoginModel::Opening o = m_model.Open();
  // Without an entry the title and both fields stay as the constructor left them.
  if (!o.hasEntry) return TRUE;
  setWindowTitle(QString::fromStdString(o.title));
  // Wide enough for the title beside the title bar's icon and buttons: a
  // window manager cuts a longer one in its middle, the entry's name first.
  const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(windowTitle()) + kTitleBarRoom;
  // A 300 pixel title gives 460; with a size hint of 280 the minimum becomes 460.
  setMinimumWidth(std::max(minimumSizeHint().width(), titleWidth));
  m_pUser->setText(QString::fromStdString(o.user));
  m_pPassword->setText(QString::fromStdString(o.password));
  (o.focusUser ? m_pUser : m_pPassword)->setFocus();
  // FALSE follows the Windows dialog convention: the focus has been set here and should stay
  // there.
  return FALSE;
}

int CLoginDlg::DoModal() { return exec() == QDialog::Accepted ? ck::IDOK : ck::IDCANCEL; }

void CLoginDlg::accept() {
  const CServerLoginModel::Result result =
      m_model.OnOK(m_pUser->text().toStdString(), m_pPassword->text().toStdString());
  switch (result) {
    // The base version closes the dialog with Accepted; an unqualified call would enter this
    // override again.
    case CServerLoginModel::kLoggedIn: QDialog::accept(); return;
    case CServerLoginModel::kNoEntry: return;
    case CServerLoginModel::kRetry:
    case CServerLoginModel::kCancel: break;
  }
  ck::Ui().MessageBox(0, m_model.Message(), m_model.Caption(), ck::MB_ICONERROR);
  m_pPassword->setFocus();
  // The last failure is shown like the others, and only then does the dialog close as cancelled.
  if (result == CServerLoginModel::kCancel) reject();
}

}  // namespace replon
