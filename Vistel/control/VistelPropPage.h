// CVistelPropPage: the live-view control's one property page, an empty
// page under the caption "General", shown by the control's "Properties"
// verb. Its class id is the one the ProgID table lists for it.
//
// GUI thread only.
#pragma once

#include <QDialog>

namespace vistel {

class CVistelPropPage : public QDialog {
 public:
  static constexpr const char* kClassId = "{FD0135B2-3AE7-420C-885A-2FB3BE3C36C0}";
  // 250 x 62 dialog units of the page's 8 pt "MS Sans Serif" (base units
  // 6 x 13 pixels).
  static constexpr int kWidth = (250 * 6 + 2) / 4;
  static constexpr int kHeight = (62 * 13 + 4) / 8;

  explicit CVistelPropPage(QWidget* parent = nullptr);
};

}  // namespace vistel
