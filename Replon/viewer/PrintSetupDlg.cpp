/*
 * Lets the user choose what is printed and how it is placed, and hands the choices over through
 * three public members. OnInitDialog fills the controls and sets both radio pairs from the
 * members; accept reads the controls back. Cancel goes through reject and leaves the members
 * untouched, so a caller should use them only after exec returns Accepted. EnablePageSetting
 * follows the content choice, both at the start and on later clicks.
 */
#include "Replon/viewer/PrintSetupDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Replon/viewer/DialogLayout.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"

namespace replon {

namespace {

enum {
  IDC_ORIGINAL_SIZE = 1070,
  IDC_FIT_TO_PAGE = 1071,
  IDC_ALIGNMENT = 1073,
  IDC_PRINT_ACTIVE = 1075,
  IDC_PRINT_ALL = 1076,
  IDC_PAGE_SETTING = 1138,
  IDC_ALIGN_LABEL = 1140,
};

// String-table text of id, English when the table has none; translated.
QString TableText(UINT id, const char* english) {
  std::string text;
  clientkit::QvTrans().LoadString(text, id);
  // Only the English fallback goes through TranslateText; text found in the table is used as it
  // came.
  if (text.empty()) {
    text = english;
    clientkit::QvTrans().TranslateText(text);
  }
  return QString::fromStdString(text);
}

}  // namespace

CPrintSetupDlg::CPrintSetupDlg(QWidget* parent) : CToolTipDialog(parent) {
  OnCreateRtlLayout(this);
  setWindowTitle(QStringLiteral("Print Setup"));
  auto* top = new QVBoxLayout(this);
  auto* content = new QGroupBox(this);
  auto* cl = new QVBoxLayout(content);
  // The content radios and the page size radios sit in different group boxes. Qt makes radios
  // exclusive among siblings, so the two pairs stay independent.
  auto* active = Ctrl(new QRadioButton(QStringLiteral("Print active channel image"), content), IDC_PRINT_ACTIVE);
  auto* all = Ctrl(new QRadioButton(QStringLiteral("Print all channels in the current view"), content), IDC_PRINT_ALL);
  cl->addWidget(active);
  cl->addWidget(all);
  top->addWidget(content);

  auto* page = Ctrl(new QGroupBox(QStringLiteral("Page Setting"), this), IDC_PAGE_SETTING);
  auto* pl = new QGridLayout(page);
  pl->addWidget(Ctrl(new QRadioButton(QStringLiteral("Original size"), page), IDC_ORIGINAL_SIZE), 0, 0, 1, 2);
  pl->addWidget(Ctrl(new QRadioButton(QStringLiteral("Fit to page"), page), IDC_FIT_TO_PAGE), 1, 0, 1, 2);
  pl->addWidget(Ctrl(new QLabel(QStringLiteral("Align Image:"), page), IDC_ALIGN_LABEL), 2, 0);
  pl->addWidget(Ctrl(new QComboBox(page), IDC_ALIGNMENT), 2, 1);
  top->addWidget(page);

  auto* buttons = new QHBoxLayout();
  auto* ok = Ctrl(new QPushButton(QStringLiteral("OK"), this), clientkit::IDOK);
  auto* cancel = Ctrl(new QPushButton(QStringLiteral("Cancel"), this), clientkit::IDCANCEL);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  // accept is virtual, so this reaches the override below, which stores the choices.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // clicked fires for the user but not for setChecked, which is why OnInitDialog calls
  // EnablePageSetting itself.
  connect(active, &QRadioButton::clicked, this, [this] { EnablePageSetting(true); });
  connect(all, &QRadioButton::clicked, this, [this] { EnablePageSetting(false); });
}

BOOL CPrintSetupDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  auto* align = DlgItem<QComboBox>(this, IDC_ALIGNMENT);
  // Emptied first, so that a repeated initialisation does not add the entries twice.
  align->clear();
  // The index of an entry is the alignment code that accept stores and PlacePrint reads, so this
  // order must stay top, centre, bottom.
  align->addItem(TableText(188, "Top"));
  align->addItem(TableText(189, "Center"));
  align->addItem(TableText(190, "Bottom"));
  align->setCurrentIndex(0);
  // Any value but 1 counts as original size, and likewise as the active channel on the next line.
  DlgItem<QRadioButton>(this, m_nPageMode == 1 ? IDC_FIT_TO_PAGE : IDC_ORIGINAL_SIZE)->setChecked(true);
  DlgItem<QRadioButton>(this, m_nPrintContent == 1 ? IDC_PRINT_ALL : IDC_PRINT_ACTIVE)->setChecked(true);
  EnablePageSetting(m_nPrintContent != 1);
  if (QWidget* owner = parentWidget()) {
    // The dialog needs its final size before it is centred, as rect().center() is half of it. For
    // an owner centred at 800, 500 and a 300 x 200 dialog, the corner goes to 651, 401.
    adjustSize();
    move(owner->window()->geometry().center() - rect().center());
  }
  return TRUE;
}

void CPrintSetupDlg::EnablePageSetting(bool on) {
  // Qt keeps a child that was disabled by name disabled when its group is enabled again, so the
  // same list has to serve both directions.
  for (int id : {IDC_PAGE_SETTING, IDC_ORIGINAL_SIZE, IDC_FIT_TO_PAGE, IDC_ALIGN_LABEL, IDC_ALIGNMENT})
    DlgItem(this, id)->setEnabled(on);
}

void CPrintSetupDlg::accept() {
  // Disabled controls are read too, so the page settings survive a choice of all channels. The
  // members are stored before the base call, which emits the dialog's accepted signal.
  m_nAlignment = DlgItem<QComboBox>(this, IDC_ALIGNMENT)->currentIndex();
  m_nPageMode = DlgItem<QRadioButton>(this, IDC_FIT_TO_PAGE)->isChecked() ? 1 : 0;
  m_nPrintContent = DlgItem<QRadioButton>(this, IDC_PRINT_ALL)->isChecked() ? 1 : 0;
  CToolTipDialog::accept();
}

}  // namespace replon
