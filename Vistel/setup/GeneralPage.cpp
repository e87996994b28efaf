/*
 * Carries two viewer settings, audio and frame synchronisation, between the owner and two check
 * boxes. OnInitDialog reads them from the owner into the members and UpdateData(FALSE) shows them;
 * OnOK goes the opposite way. The viewer is changed in OnOK alone, so leaving the page by another
 * route has no effect on it.
 */
#include "Vistel/setup/GeneralPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "Vistel/model/ModelText.h"
#include "Vistel/viewer/LiveViewerDlg.h"

namespace vistel {

CGeneralPage::CGeneralPage(QWidget* parent) : CTabPageEx(parent) {
  auto* top = new QVBoxLayout(this);
  m_pAudio = new QCheckBox(QStringLiteral("Enable audio on active channel"), this);
  m_pAudio->setObjectName(QStringLiteral("1114"));
  m_pSync = new QCheckBox(QStringLiteral("Synchronize video frames"), this);
  m_pSync->setObjectName(QStringLiteral("1113"));
  m_pMonitorGroup = new QGroupBox(QStringLiteral("Run LiveView On Monitor"), this);
  m_pMonitorGroup->setObjectName(QStringLiteral("1164"));
  auto* inGroup = new QVBoxLayout(m_pMonitorGroup);
  m_pMonitor = new QComboBox(m_pMonitorGroup);
  m_pMonitor->setObjectName(QStringLiteral("1138"));
  inGroup->addWidget(m_pMonitor);
  top->addWidget(m_pAudio);
  top->addWidget(m_pSync);
  top->addWidget(m_pMonitorGroup);
  top->addStretch(1);
}

CGeneralPage::~CGeneralPage() = default;

BOOL CGeneralPage::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  // Must come before UpdateData(FALSE), which shows what the members hold. Without an owner they
  // keep their present values.
  if (m_pOwner != nullptr) m_pOwner->GetGeneralSettings(m_bEnableAudio, m_bSyncVideo);
  m_pMonitor->clear();
  m_pMonitor->addItem(QString::fromStdString(FormatTexts("%s 1", {ModelString(33972, "Monitor")})));
  m_pMonitor->setCurrentIndex(0);
  // The viewer runs on one monitor only.
  m_pMonitorGroup->hide();
  UpdateData(FALSE);
  return TRUE;
}

// TRUE copies the boxes into the members, FALSE the members into the boxes. Nothing is validated,
// so the result is TRUE in both directions.
BOOL CGeneralPage::UpdateData(BOOL saveAndValidate) {
  if (saveAndValidate) {
    m_bEnableAudio = m_pAudio->isChecked() ? 1 : 0;
    m_bSyncVideo = m_pSync->isChecked() ? 1 : 0;
  } else {
    m_pAudio->setChecked(m_bEnableAudio != 0);
    m_pSync->setChecked(m_bSyncVideo != 0);
  }
  return TRUE;
}

void CGeneralPage::OnOK() {
  UpdateData(TRUE);
  if (m_pOwner != nullptr) m_pOwner->ApplyGeneralSettings(m_bEnableAudio, m_bSyncVideo);
}

}  // namespace vistel
