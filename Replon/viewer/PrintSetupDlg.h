// CPrintSetupDlg: "Print Setup", what the viewer's print command prints
// and how it places it. Printing every channel of the view has no page
// setting: those choices are disabled but kept.
//
// GUI thread only.
#pragma once

#include "clientkit/ui/ToolTipDialog.h"

namespace replon {

class CPrintSetupDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  explicit CPrintSetupDlg(QWidget* parent = nullptr);

  int m_nPageMode = 0;      // 0 original size, 1 fit to page
  int m_nPrintContent = 0;  // 0 the active channel, 1 every channel of the view
  int m_nAlignment = 0;     // 0 top, 1 centre, 2 bottom

  void accept() override;

 protected:
  BOOL OnInitDialog() override;

 private:
  void EnablePageSetting(bool on);
};

}  // namespace replon
