// COsdDlg: the "OSD" tab of the setup dialog: whether the panes show their
// on-screen display, its font, colours and background transparency, and
// which lines it carries (camera name, date and time in a chosen format,
// bit rate). Apply (1099) or the dialog's OK hands the fifteen values to
// the viewer; Default (1098) shows the built-in look again.
//
// GUI thread only.
#pragma once

#include <memory>

#include "Vistel/setup/OverlayLookControls.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "clientkit/ui/TabPageEx.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace vistel {

class CLiveViewerDlg;

class COsdDlg : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  static const char* const kDateFormats[5];
  static const char* const kTimeFormats[2];
  // The built-in look (default record 4), OSD on, formats 0, size fixed.
  static ViewerOsd DefaultValues();

  explicit COsdDlg(QWidget* parent = nullptr);
  ~COsdDlg() override;

  void SetOwner(CLiveViewerDlg* owner) { m_pOwner = owner; }
  // Apply: read the controls and hand the values to the viewer.
  void OnOK() override;
  BOOL UpdateData(BOOL saveAndValidate = TRUE) override;
  void OnDefault();

  const ViewerOsd& Values() const { return m_values; }
  COverlayLookControls& Look() { return *m_pLook; }
  QCheckBox* EnableBox() const { return m_pEnable; }
  QCheckBox* DateBox() const { return m_pDate; }
  QCheckBox* TimeBox() const { return m_pTime; }
  QComboBox* DateFormatBox() const { return m_pDateFormat; }
  QComboBox* TimeFormatBox() const { return m_pTimeFormat; }
  QPushButton* ApplyButton() const { return m_pApply; }
  QPushButton* DefaultButton() const { return m_pDefault; }

 protected:
  BOOL OnInitDialog() override;

 private:
  void ApplyEnableRules();
  void Changed();

  CLiveViewerDlg* m_pOwner = nullptr;
  ViewerOsd m_values;
  std::unique_ptr<COverlayLookControls> m_pLook;
  QCheckBox* m_pEnable;
  QGroupBox* m_pInfo;
  QCheckBox* m_pName;
  QCheckBox* m_pDate;
  QComboBox* m_pDateFormat;
  QCheckBox* m_pTime;
  QComboBox* m_pTimeFormat;
  QCheckBox* m_pBitrate;
  QPushButton* m_pApply;
  QPushButton* m_pDefault;
};

}  // namespace vistel
