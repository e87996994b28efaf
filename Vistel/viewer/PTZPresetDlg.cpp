/*
 * Shows one preset slot and, on OK, passes its name and its set or deleted state to the server
 * manager. Show stores the slot before show(), because showEvent reads it to fill the widgets.
 * OnOK relies on m_bSet and m_strStoredName as showEvent left them.
 */
#include "Vistel/viewer/PTZPresetDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/viewer/OkCancelRow.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/PtzNameText.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

CPTZPresetDlg::CPTZPresetDlg(QWidget* parent) : QDialog(parent) {
  m_edtName = new QLineEdit(this);
  m_chkDelete = new QCheckBox(QString::fromStdString(TranslateEnglish("Delete Preset Point")), this);
  QHBoxLayout* buttons = OkCancelRow(this, &m_btnOk, &m_btnCancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(m_edtName);
  all->addWidget(m_chkDelete);
  all->addLayout(buttons);
  connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::hide);
  clientkit::QvTrans().TranslateDialog(this);
}

void CPTZPresetDlg::SetPreset(int serverId, int cameraId, int slot) {
  m_nServerId = serverId;
  m_nCameraId = cameraId;
  // Clamps to 0-31: -3 becomes 0 and 40 becomes 31. The title and default name add one, so slot 0
  // reads as 01.
  m_nPreset = slot < 0 ? 0 : slot > 31 ? 31 : slot;
}

void CPTZPresetDlg::Show(int serverId, int cameraId, int slot) {
  SetPreset(serverId, cameraId, slot);
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  show();
  raise();
}

void CPTZPresetDlg::showEvent(QShowEvent* event) {
  setWindowTitle(QString::fromStdString(
      FormatTexts("%s %02d", {ModelString(34068, "PTZ Preset Point"), FormatNumbers("%02d", {m_nPreset + 1})})));
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  m_bSet = mgr != nullptr && mgr->IsPresetSet(m_nServerId, m_nCameraId, m_nPreset);
  m_strStoredName.clear();
  if (m_bSet) {
    mgr->GetPresetName(m_nServerId, m_nCameraId, m_nPreset, m_strStoredName);
    // A stored name is shown whole, however long the recorder made it.
    m_edtName->setMaxLength(32767);
    m_edtName->setText(PresetNameToQt(m_strStoredName));
    m_edtName->setReadOnly(true);
    m_chkDelete->setEnabled(true);
  } else {
    // Undoes what an earlier showing of a set slot left in the reused dialog: a read-only field
    // with a raised length limit.
    m_edtName->setReadOnly(false);
    m_edtName->setMaxLength(kMaxNameChars);
    m_edtName->setText(QString::fromStdString(FormatNumbers("Preset %02d", {m_nPreset + 1})));
    m_edtName->setFocus();
    m_edtName->selectAll();
    m_chkDelete->setEnabled(false);
  }
  m_chkDelete->setChecked(false);
  QDialog::showEvent(event);
}

void CPTZPresetDlg::OnOK() {
  // Hiding comes first, so the dialog closes even when the checks below drop the save.
  hide();
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  if (mgr == nullptr || m_nServerId < 0 || m_nCameraId < 0) return;
  const bool set = !m_chkDelete->isChecked();
  // A set slot returns the stored bytes rather than the field's text, so a round trip through the
  // code page cannot alter the name.
  const std::string name = m_bSet ? m_strStoredName : PresetNameFromQt(m_edtName->text());
  mgr->SavePreset(m_nServerId, m_nCameraId, m_nPreset, set, name);
}

}  // namespace vistel
