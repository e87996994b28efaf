/*
 * Carries five on/off settings between the viewer and the check boxes, with m_values in between,
 * indexed by Box. OnInitDialog loads the values, clears those whose feature is off and then shows
 * them; OnOK reads the boxes back and hands the set to the owner. Without an owner the page shows
 * its default values and applies nothing.
 */
#include "Vistel/setup/NotificationPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "Vistel/viewer/LiveViewerDlg.h"

namespace vistel {

CNotificationPage::CNotificationPage(QWidget* parent) : CTabPageEx(parent) {
  // Must follow the order of Box, since one index picks the text, the box and its object name.
  const char* const texts[kBoxCount] = {"Show recording status", "Show camera event", "Show counting result",
                                        "Popup system event", "Popup E-map on event"};
  auto* top = new QVBoxLayout(this);
  m_pStatusGroup = new QGroupBox(QStringLiteral("Status display"), this);
  m_pStatusGroup->setObjectName(QStringLiteral("1155"));
  m_pMiscGroup = new QGroupBox(QStringLiteral("Miscellaneous"), this);
  m_pMiscGroup->setObjectName(QStringLiteral("1156"));
  auto* status = new QVBoxLayout(m_pStatusGroup);
  auto* misc = new QVBoxLayout(m_pMiscGroup);
  for (int i = 0; i < kBoxCount; ++i) {
    // Boxes 0 to 2 go into the status group, 3 and 4 into the other.
    QGroupBox* group = i < kSystemEvent ? m_pStatusGroup : m_pMiscGroup;
    m_boxes[i] = new QCheckBox(QString::fromUtf8(texts[i]), group);
    m_boxes[i]->setObjectName(QString::number(1110 + i));
    (i < kSystemEvent ? status : misc)->addWidget(m_boxes[i]);
  }
  top->addWidget(m_pStatusGroup);
  top->addWidget(m_pMiscGroup);
  top->addStretch(1);
}

CNotificationPage::~CNotificationPage() = default;

BOOL CNotificationPage::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  if (m_pOwner != nullptr) {
    const ViewerNotices n = m_pOwner->GetNotificationSettings();
    m_values[kRecordingStatus] = n.showRecordingStatus;
    m_values[kCameraEvent] = n.showCameraEvent;
    m_values[kCountingResult] = n.showCountingResult;
    m_values[kSystemEvent] = n.popupSystemEvent;
    m_values[kEMapEvent] = n.popupEMapEvent;
  }
  // The layouts close the gap the hidden boxes leave.
  m_boxes[kCountingResult]->hide();
  const int switches[kBoxCount] = {m_features.recordingStatus, m_features.cameraEvent, m_features.countingResult,
                                   m_features.systemEventPopup, m_features.emapPopup};
  for (int i = 0; i < kBoxCount; ++i) {
    if (switches[i] != 0) continue;
    // Cleared before UpdateData shows the values, so OK also sends 0 for this feature, whatever
    // the viewer held.
    m_values[i] = 0;
    m_boxes[i]->setEnabled(false);
    if (i == kEMapEvent) m_boxes[i]->hide();
  }
  UpdateData(FALSE);
  return TRUE;
}

// Hidden and disabled boxes take part in both directions, which is how the unseen counting result
// keeps its value through OK.
BOOL CNotificationPage::UpdateData(BOOL saveAndValidate) {
  for (int i = 0; i < kBoxCount; ++i) {
    if (saveAndValidate) m_values[i] = m_boxes[i]->isChecked() ? 1 : 0;
    else m_boxes[i]->setChecked(m_values[i] != 0);
  }
  return TRUE;
}

void CNotificationPage::OnOK() {
  UpdateData(TRUE);
  if (m_pOwner == nullptr) return;
  ViewerNotices n;
  n.showRecordingStatus = m_values[kRecordingStatus];
  n.showCameraEvent = m_values[kCameraEvent];
  n.showCountingResult = m_values[kCountingResult];
  n.popupSystemEvent = m_values[kSystemEvent];
  n.popupEMapEvent = m_values[kEMapEvent];
  m_pOwner->ApplyNotificationSettings(n);
}

}  // namespace vistel
