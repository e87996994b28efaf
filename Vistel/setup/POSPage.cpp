/*
 * Moves the point-of-sale look between the viewer, m_values and the controls. OnInitDialog loads
 * the owner's settings and shows them, and OnOK reads the controls back and hands them over. The
 * Apply button is enabled while there may be something to hand over.
 */
#include "Vistel/setup/POSPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

ViewerPosLook CPOSPage::DefaultValues() {
  ViewerPosLook v;
  v.enable = 1;
  COverlayLookControls::DefaultLook(5, v);
  return v;
}

CPOSPage::CPOSPage(QWidget* parent) : CTabPageEx(parent), m_values(DefaultValues()) {
  // Until OnInitDialog loads the owner's settings, or for good without an owner, the page holds
  // the built-in look with the overlay off.
  m_values.enable = 0;
  if (clientkit::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  auto* top = new QVBoxLayout(this);
  m_pEnable = new QCheckBox(QStringLiteral("Enable POS overlay"), this);
  m_pEnable->setObjectName(QStringLiteral("1108"));
  top->addWidget(m_pEnable);
  // The handler looks up m_pApply when it runs, not here, so it can be passed before the button
  // exists. Nothing may fire it until the button is made.
  m_pLook = std::make_unique<COverlayLookControls>(this, top, false, [this] { m_pApply->setEnabled(true); });
  auto* buttons = new QHBoxLayout;
  m_pDefault = new QPushButton(QStringLiteral("Default"), this);
  m_pDefault->setObjectName(QStringLiteral("1098"));
  m_pApply = new QPushButton(QStringLiteral("Apply"), this);
  m_pApply->setObjectName(QStringLiteral("1099"));
  buttons->addStretch(1);
  buttons->addWidget(m_pDefault);
  buttons->addWidget(m_pApply);
  top->addLayout(buttons);
  top->addStretch(1);
  connect(m_pEnable, &QCheckBox::clicked, this, [this] {
    m_pLook->SetEnabled(m_pEnable->isChecked());
    m_pApply->setEnabled(true);
  });
  connect(m_pApply, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pDefault, &QPushButton::clicked, this, [this] { OnDefault(); });
}

CPOSPage::~CPOSPage() = default;

BOOL CPOSPage::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  if (m_pOwner != nullptr) m_values = m_pOwner->GetPosSettings();
  m_pLook->InitFonts();
  UpdateData(FALSE);
  // This comes after UpdateData(FALSE), because filling the slider can call the change handler and
  // enable the button.
  m_pApply->setEnabled(false);
  return TRUE;
}

BOOL CPOSPage::UpdateData(BOOL saveAndValidate) {
  if (saveAndValidate) {
    m_values.enable = m_pEnable->isChecked() ? 1 : 0;
    m_pLook->Read(m_values);
    return TRUE;
  }
  m_pEnable->setChecked(m_values.enable != 0);
  m_pLook->Show(m_values);
  m_pLook->SetEnabled(m_values.enable != 0);
  return TRUE;
}

void CPOSPage::OnOK() {
  UpdateData(TRUE);
  // This has to follow UpdateData: the size box has no Auto entry here, so Read has just written 0
  // to the flag.
  m_values.autoFontSize = 1;
  if (m_pOwner != nullptr) m_pOwner->ApplyPosSettings(m_values);
  m_pApply->setEnabled(false);
}

void CPOSPage::OnDefault() {
  m_values = DefaultValues();
  UpdateData(FALSE);
  // The viewer still has the old look at this point; the defaults reach it through OnOK.
  m_pApply->setEnabled(true);
}

}  // namespace vistel
