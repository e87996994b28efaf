#include "Replon/viewer/RgnDefineDlg.h"

#include <QPushButton>
#include <QStyle>

#include "Replon/viewer/DialogLayout.h"
#include "clientkit/platform/UiServices.h"

namespace replon {

namespace {

enum { IDC_SELECT = 1005, IDC_DESELECT = 1006 };

}  // namespace

CRgnDefineDlg::CRgnDefineDlg(QWidget* parent) : CToolTipDialog(parent) {
  OnCreateRtlLayout(this);
  setWindowTitle(QStringLiteral("Region Define"));
  setFixedSize(268, 46);
  const struct {
    int id;
    const char* text;
    int x;
  } buttons[] = {{IDC_SELECT, "Select", 7}, {IDC_DESELECT, "Deselect", 97}, {clientkit::IDCANCEL, "Cancel", 187}};
  for (const auto& b : buttons) {
    auto* button = Ctrl(new QPushButton(QString::fromUtf8(b.text), this), b.id);
    button->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(b.x, 11, 74, 24)));
  }
  connect(DlgItem<QPushButton>(this, IDC_SELECT), &QPushButton::clicked, this, [this] {
    m_bSelect = TRUE;
    accept();
  });
  connect(DlgItem<QPushButton>(this, IDC_DESELECT), &QPushButton::clicked, this, [this] {
    m_bSelect = FALSE;
    accept();
  });
  connect(DlgItem<QPushButton>(this, clientkit::IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
}

BOOL CRgnDefineDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  // The client area is placed, so the button's centre lands on the point
  // whatever frame the window gets.
  const QPoint centre = DlgItem<QPushButton>(this, IDC_SELECT)->geometry().center();
  setGeometry(QRect(m_point - centre, size()));
  return TRUE;
}

}  // namespace replon
