// CToolTipDialog: the dialog base of both controls. It translates itself
// once before it first appears (or when created as a child page) and
// carries the tips of its controls; derived dialogs add their tips and
// read their values in OnInitDialog.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include <string>

#include "base/Types.h"

namespace clientkit {

class CToolTipDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CToolTipDialog(QWidget* parent = nullptr);
  ~CToolTipDialog() override;

  // Makes the dialog a child window of parent (a page or a modeless
  // dialog) and runs OnInitDialog; a dialog is initialised once.
  BOOL Create(QWidget* parent);
  // The tip shown over control, translated.
  void AddTool(QWidget* control, const std::string& text);

 protected:
  // Translates the dialog; derived dialogs call the base first.
  virtual BOOL OnInitDialog();
  void showEvent(QShowEvent* event) override;

 private:
  void EnsureInitialised();

  bool m_bInitialised = false;
};

}  // namespace clientkit
