#include "clientkit/ui/ToolTipDialog.h"

#include "clientkit/res/QvTrans.h"

namespace clientkit {

CToolTipDialog::CToolTipDialog(QWidget* parent) : QDialog(parent) {}

CToolTipDialog::~CToolTipDialog() = default;

BOOL CToolTipDialog::Create(QWidget* parent) {
  // A child dialog is a plain widget of its parent, no window of its own.
  setParent(parent, Qt::Widget);
  EnsureInitialised();
  return TRUE;
}

void CToolTipDialog::AddTool(QWidget* control, const std::string& text) {
  if (control == nullptr) return;
  std::string translated = text;
  QvTrans().TranslateText(translated);
  control->setToolTip(QString::fromStdString(translated));
}

BOOL CToolTipDialog::OnInitDialog() { return QvTrans().TranslateDialog(this); }

void CToolTipDialog::showEvent(QShowEvent* event) {
  EnsureInitialised();
  QDialog::showEvent(event);
}

void CToolTipDialog::EnsureInitialised() {
  if (m_bInitialised) return;
  m_bInitialised = true;
  OnInitDialog();
}

}  // namespace clientkit
