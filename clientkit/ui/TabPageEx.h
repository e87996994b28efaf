// CTabPageEx: the base of a page that lives in a CTabCtrlEx. Enter and
// Escape inside a page close neither the page nor the dialog around it:
// the host applies (OnOK) or drops (OnCancel) every page itself. Pages
// check their values in UpdateData(TRUE), which may veto a change of tab.
//
// GUI thread only.
#pragma once

#include "clientkit/ui/ToolTipDialog.h"

namespace clientkit {

class CTabPageEx : public CToolTipDialog {
  Q_OBJECT

 public:
  explicit CTabPageEx(QWidget* parent = nullptr);
  ~CTabPageEx() override;

  // Called by the host only.
  virtual void OnOK() {}
  virtual void OnCancel() {}
  // After the page became the visible one / before it stops being visible.
  virtual void OnActivatePage() {}
  virtual void OnDeactivatePage() {}
  // saveAndValidate: read the controls into the page's values and check
  // them; FALSE (after telling the user why) keeps the page. Else shows
  // the values in the controls.
  virtual BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // A page never ends like a dialog.
  void accept() override {}
  void reject() override {}
  void done(int) override {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace clientkit
