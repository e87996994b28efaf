// CNotificationPage: the "Notification" tab of the setup dialog: what the
// panes show (recording status, camera events) and what pops up (system
// events, the e-map). A box whose feature switch is off is cleared and
// disabled (the e-map box also hidden); "Show counting result" is never
// shown. Applied to the viewer on OK.
//
// GUI thread only.
#pragma once

#include "Vistel/setup/SetupFeatures.h"
#include "clientkit/ui/TabPageEx.h"

class QCheckBox;
class QGroupBox;

namespace vistel {

class CLiveViewerDlg;

class CNotificationPage : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  // The boxes 1110 to 1114, in the order the viewer takes the values.
  enum Box { kRecordingStatus, kCameraEvent, kCountingResult, kSystemEvent, kEMapEvent, kBoxCount };

  explicit CNotificationPage(QWidget* parent = nullptr);
  ~CNotificationPage() override;

  // Before the page is created.
  void SetOwner(CLiveViewerDlg* owner) { m_pOwner = owner; }
  void SetFeatures(const SetupFeatures& features) { m_features = features; }
  void OnOK() override;
  BOOL UpdateData(BOOL saveAndValidate = TRUE) override;

  QCheckBox* BoxOf(Box box) const { return m_boxes[box]; }
  // Recording status, camera event, counting result, system event, e-map;
  // after construction 1, 1, 0, 1, 1.
  int m_values[kBoxCount] = {1, 1, 0, 1, 1};

 protected:
  BOOL OnInitDialog() override;

 private:
  CLiveViewerDlg* m_pOwner = nullptr;
  SetupFeatures m_features;
  QCheckBox* m_boxes[kBoxCount];
  QGroupBox* m_pStatusGroup;
  QGroupBox* m_pMiscGroup;
};

}  // namespace vistel
