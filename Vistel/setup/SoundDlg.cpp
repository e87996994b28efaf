/*
 * Edits three values: whether a sound plays, which kind, and the path of the user's file.
 * OnInitDialog takes them from the owner and fills the controls; OnOK checks the controls, stores
 * them and passes the values on. The members change only when the check succeeds, so they hold the
 * last accepted state.
 */
#include "Vistel/setup/SoundDlg.h"

#include <unistd.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <climits>

#include "Vistel/model/ModelText.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

namespace ck = clientkit;

CSoundDlg::CSoundDlg(QWidget* parent) : CTabPageEx(parent) {
  auto* top = new QVBoxLayout(this);
  m_pEnable = new QCheckBox(QStringLiteral("Enable playing sound on event"), this);
  m_pEnable->setObjectName(QStringLiteral("1938"));
  m_pGroup = new QGroupBox(QStringLiteral("Sound File"), this);
  m_pGroup->setObjectName(QStringLiteral("1942"));
  auto* grid = new QGridLayout(m_pGroup);
  m_pDefault = new QRadioButton(QStringLiteral("Default"), m_pGroup);
  m_pDefault->setObjectName(QStringLiteral("1940"));
  m_pUser = new QRadioButton(QStringLiteral("User Defined Wave File"), m_pGroup);
  m_pUser->setObjectName(QStringLiteral("1943"));
  m_pPath = new QLineEdit(m_pGroup);
  m_pPath->setObjectName(QStringLiteral("1941"));
  m_pBrowse = new QPushButton(QStringLiteral("..."), m_pGroup);
  m_pBrowse->setObjectName(QStringLiteral("1939"));
  grid->addWidget(m_pDefault, 0, 0, 1, 2);
  grid->addWidget(m_pUser, 1, 0, 1, 2);
  grid->addWidget(m_pPath, 2, 0);
  grid->addWidget(m_pBrowse, 2, 1);
  top->addWidget(m_pEnable);
  top->addWidget(m_pGroup);
  top->addStretch(1);
  connect(m_pEnable, &QCheckBox::clicked, this, [this] { OnEnableSound(); });
  connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

CSoundDlg::~CSoundDlg() = default;

BOOL CSoundDlg::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  if (m_pOwner != nullptr) m_pOwner->GetSoundSettings(m_bEnabled, m_nFileType, m_strPath);
  UpdateData(FALSE);
  // setChecked does not emit clicked, so the controls under the box need this call to match the
  // loaded state.
  OnEnableSound();
  return TRUE;
}

void CSoundDlg::OnEnableSound() {
  const bool on = m_pEnable->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(m_pGroup), static_cast<QWidget*>(m_pDefault), static_cast<QWidget*>(m_pUser),
                     static_cast<QWidget*>(m_pPath), static_cast<QWidget*>(m_pBrowse)})
    w->setEnabled(on);
}

void CSoundDlg::OnBrowse() {
  ck::FileDialogSpec spec;
  spec.filter = "Wave Files (*.wav)|*.wav";
  char cwd[PATH_MAX];
  // If the working directory cannot be read, the folder in the request keeps its initial value. A
  // dialog that does not return true leaves the path box as it was.
  if (getcwd(cwd, sizeof cwd) != nullptr) spec.folder = cwd;
  std::string path;
  if (ck::Ui().OpenFileDialog(0, spec, path)) m_pPath->setText(QString::fromStdString(path));
}

BOOL CSoundDlg::UpdateData(BOOL saveAndValidate) {
  if (!saveAndValidate) {
    // The two radio buttons share a parent, so checking one clears the other. The path is shown
    // for the built-in sound too, and therefore survives a round trip while it is not in use.
    m_pEnable->setChecked(m_bEnabled != 0);
    (m_nFileType != 0 ? m_pUser : m_pDefault)->setChecked(true);
    m_pPath->setText(QString::fromStdString(m_strPath));
    return TRUE;
  }
  // The controls are read into locals first, so a refusal leaves the members untouched. Enabled
  // with a user file and an empty path is refused; the same empty path passes when the sound is
  // off or the built-in one is chosen.
  const int enabled = m_pEnable->isChecked() ? 1 : 0;
  const int type = m_pUser->isChecked() ? 1 : 0;
  const std::string path = m_pPath->text().toStdString();
  if (enabled != 0 && type != 0 && path.empty()) {
    ck::Ui().MessageBox(0, ModelString(34056, "User defined wave file can't be empty."), ModelString(123, "Error"),
                        ck::MB_ICONERROR);
    m_pPath->setFocus();
    return FALSE;
  }
  m_bEnabled = enabled;
  m_nFileType = type;
  m_strPath = path;
  return TRUE;
}

void CSoundDlg::OnOK() {
  // The check is repeated here because the setup dialog's accept checks only the page in view
  // before it calls OnOK on each tab.
  if (!UpdateData(TRUE)) return;
  if (m_pOwner != nullptr) m_pOwner->ApplySoundSettings(m_bEnabled, m_nFileType, m_strPath);
}

}  // namespace vistel
