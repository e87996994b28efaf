#include "clientkit/script/SkinButton.h"

namespace clientkit {

CSkinButton::CSkinButton(const std::string& name, const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_name(name) {
  setObjectName(QString::fromStdString(name));
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
}

void CSkinButton::SetStatus(ButtonStatus status) {
  switch (status) {
    case ButtonStatus::kDisabled: setEnabled(false); break;
    case ButtonStatus::kEnabled: setEnabled(true); break;
    case ButtonStatus::kReleased: setChecked(false); break;
    case ButtonStatus::kPressed: setChecked(true); break;
    default: break;
  }
}

}  // namespace clientkit
