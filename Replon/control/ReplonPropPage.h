// CReplonPropPage: the control's one property page, a page under the
// caption "General" that holds one line of text and binds no property,
// shown by the control's "Properties" verb. Its class id is the one the
// ProgID table lists for it.
//
// GUI thread only.
#pragma once

#include <QDialog>

namespace replon {

class CReplonPropPage : public QDialog {
 public:
  // 250 x 62 dialog units of the page's 8 pt "MS Sans Serif" (base units
  // 6 x 13 pixels).
  static constexpr int kWidth = (250 * 6 + 2) / 4;
  static constexpr int kHeight = (62 * 13 + 4) / 8;

  explicit CReplonPropPage(QWidget* parent = nullptr);
};

}  // namespace replon
