// A skin button of the page, named as the control names it: the control's
// ButtonStatusChanged states it; a click does not press it by itself, the
// control's answer does.
//
// GUI thread.
#pragma once

#include <QPushButton>
#include <QString>

#include <string>

#include "clientkit/script/ButtonStatus.h"

namespace clientkit {

class CSkinButton : public QPushButton {
 public:
  CSkinButton(const std::string& name, const QString& text, QWidget* parent);
  const std::string& Name() const { return m_name; }
  // A state outside ButtonStatus's changes nothing.
  void SetStatus(ButtonStatus status);

 protected:
  void nextCheckState() override {}

 private:
  std::string m_name;
};

}  // namespace clientkit
