// CPOSPage: the look of the point-of-sale text over the panes: on or off,
// font, colours and background transparency. The setup dialog makes it
// without a tab, so the dialog never applies it; its Apply (1099) hands
// the values to the viewer.
//
// GUI thread only.
#pragma once

#include <memory>

#include "Vistel/setup/OverlayLookControls.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "clientkit/ui/TabPageEx.h"

class QCheckBox;
class QPushButton;

namespace vistel {

class CLiveViewerDlg;

class CPOSPage : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  // The built-in look (default record 5), the overlay on.
  static ViewerPosLook DefaultValues();

  explicit CPOSPage(QWidget* parent = nullptr);
  ~CPOSPage() override;

  void SetOwner(CLiveViewerDlg* owner) { m_pOwner = owner; }
  void OnOK() override;
  BOOL UpdateData(BOOL saveAndValidate = TRUE) override;
  void OnDefault();

  const ViewerPosLook& Values() const { return m_values; }
  COverlayLookControls& Look() { return *m_pLook; }
  QCheckBox* EnableBox() const { return m_pEnable; }
  QPushButton* ApplyButton() const { return m_pApply; }

 protected:
  BOOL OnInitDialog() override;

 private:
  CLiveViewerDlg* m_pOwner = nullptr;
  ViewerPosLook m_values;
  std::unique_ptr<COverlayLookControls> m_pLook;
  QCheckBox* m_pEnable;
  QPushButton* m_pApply;
  QPushButton* m_pDefault;
};

}  // namespace vistel
