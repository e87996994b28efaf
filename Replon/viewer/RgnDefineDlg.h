// CRgnDefineDlg: "Region Define", the small pop-up that asks whether the
// cells under the mouse are selected or cleared while the detection
// regions of the intelligent search are edited. It opens with the centre
// of its "Select" button on the given screen point.
//
// GUI thread only.
#pragma once

#include <QPoint>

#include "clientkit/ui/ToolTipDialog.h"

namespace replon {

class CRgnDefineDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  explicit CRgnDefineDlg(QWidget* parent = nullptr);

  void SetPoint(int x, int y) { m_point = QPoint(x, y); }

  // After IDOK: TRUE for "Select", FALSE for "Deselect".
  BOOL m_bSelect = TRUE;

 protected:
  BOOL OnInitDialog() override;

 private:
  QPoint m_point;
};

}  // namespace replon
