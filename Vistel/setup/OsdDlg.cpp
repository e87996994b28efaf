/*
 * Edits the viewer's camera OSD settings in m_values, a copy taken from the owner in OnInitDialog.
 * UpdateData moves the copy to and from the widgets, leaving the font and color part, or whatever
 * else the look controls hold, to m_pLook. User changes only enable the Apply button; the viewer
 * gets the values when OnOK runs, which Apply calls as well. Default refills the page and likewise
 * waits for Apply or OK.
 */
#include "Vistel/setup/OsdDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <ctime>

#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/res/QvOsdFormat.h"

namespace vistel {

namespace ck = clientkit;

// The settings store an index into these tables, not the format text, so reordering them would
// change the meaning of saved values.
const char* const COsdDlg::kDateFormats[5] = {"%Y/%m/%d", "%m/%d/%Y", "%d/%m/%Y", "%b %d,%Y", "%d %b,%Y"};
const char* const COsdDlg::kTimeFormats[2] = {"%p%I:%M:%S", "%H:%M:%S"};

// If DefaultLook returns null, the four show flags keep the initial values of ViewerOsd. The
// automatic font size is turned off last, so it is 0 in either case.
ViewerOsd COsdDlg::DefaultValues() {
  ViewerOsd v;
  if (const ck::OsdDefaultFormat* d = COverlayLookControls::DefaultLook(4, v)) {
    v.showDate = d->bShowDate;
    v.showTime = d->bShowTime;
    v.showCameraName = d->bShowCamName;
    v.showBitrate = d->bShowBitRate;
  }
  v.autoFontSize = 0;
  return v;
}

COsdDlg::COsdDlg(QWidget* parent) : CTabPageEx(parent), m_values(DefaultValues()) {
  if (clientkit::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  auto* top = new QVBoxLayout(this);
  m_pEnable = new QCheckBox(QStringLiteral("Enable camera OSD"), this);
  m_pEnable->setObjectName(QStringLiteral("1077"));
  top->addWidget(m_pEnable);
  // The callback uses m_pApply, which is created further down, so it may run only after that
  // point.
  m_pLook = std::make_unique<COverlayLookControls>(this, top, true, [this] { Changed(); });
  m_pInfo = new QGroupBox(QStringLiteral("Info"), this);
  m_pInfo->setObjectName(QStringLiteral("1076"));
  auto* info = new QGridLayout(m_pInfo);
  m_pName = new QCheckBox(QStringLiteral("Camera Name"), m_pInfo);
  m_pName->setObjectName(QStringLiteral("1083"));
  m_pDate = new QCheckBox(QStringLiteral("Date"), m_pInfo);
  m_pDate->setObjectName(QStringLiteral("1078"));
  m_pDateFormat = new QComboBox(m_pInfo);
  m_pDateFormat->setObjectName(QStringLiteral("1079"));
  m_pTime = new QCheckBox(QStringLiteral("Time"), m_pInfo);
  m_pTime->setObjectName(QStringLiteral("1080"));
  m_pTimeFormat = new QComboBox(m_pInfo);
  m_pTimeFormat->setObjectName(QStringLiteral("1081"));
  m_pBitrate = new QCheckBox(QStringLiteral("Bitrate"), m_pInfo);
  m_pBitrate->setObjectName(QStringLiteral("1107"));
  info->addWidget(m_pName, 0, 0);
  info->addWidget(m_pBitrate, 0, 1);
  info->addWidget(m_pDate, 1, 0);
  info->addWidget(m_pDateFormat, 1, 1);
  info->addWidget(m_pTime, 2, 0);
  info->addWidget(m_pTimeFormat, 2, 1);
  top->addWidget(m_pInfo);
  auto* buttons = new QHBoxLayout;
  m_pDefault = new QPushButton(QStringLiteral("Default"), this);
  m_pDefault->setObjectName(QStringLiteral("1098"));
  m_pApply = new QPushButton(QStringLiteral("Apply"), this);
  m_pApply->setObjectName(QStringLiteral("1099"));
  buttons->addStretch(1);
  buttons->addWidget(m_pDefault);
  buttons->addWidget(m_pApply);
  top->addLayout(buttons);

  // The clicked signal comes from the user and not from setChecked, so filling the page in
  // UpdateData does not enable Apply. These three boxes also decide which other controls are
  // usable.
  for (QCheckBox* box : {m_pEnable, m_pDate, m_pTime})
    connect(box, &QCheckBox::clicked, this, [this] {
      ApplyEnableRules();
      Changed();
    });
  for (QCheckBox* box : {m_pName, m_pBitrate}) connect(box, &QCheckBox::clicked, this, [this] { Changed(); });
  // As with clicked, activated is sent for a user's choice and not for setCurrentIndex.
  for (QComboBox* box : {m_pDateFormat, m_pTimeFormat})
    connect(box, QOverload<int>::of(&QComboBox::activated), this, [this] { Changed(); });
  connect(m_pApply, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pDefault, &QPushButton::clicked, this, [this] { OnDefault(); });
}

COsdDlg::~COsdDlg() = default;

BOOL COsdDlg::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  if (m_pOwner != nullptr) m_values = m_pOwner->GetOsdSettings();
  // The format boxes show the current local time in each format as a sample; at three in the
  // afternoon the second time format starts with 15.
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[64];
  for (int i = 0; i < 5; ++i) {
    strftime(text, sizeof text, kDateFormats[i], &local);
    // strftime writes month names in the locale's own encoding, hence the local 8-bit conversion.
    m_pDateFormat->addItem(QString::fromLocal8Bit(text), i);
  }
  for (int i = 0; i < 2; ++i) {
    strftime(text, sizeof text, kTimeFormats[i], &local);
    m_pTimeFormat->addItem(QString::fromLocal8Bit(text), i);
  }
  m_pLook->InitFonts();
  // The format entries and fonts have to be in place first, or there would be nothing for the
  // stored choices to select.
  UpdateData(FALSE);
  m_pApply->setEnabled(false);
  return TRUE;
}

BOOL COsdDlg::UpdateData(BOOL saveAndValidate) {
  if (saveAndValidate) {
    m_values.enable = m_pEnable->isChecked() ? 1 : 0;
    m_values.showDate = m_pDate->isChecked() ? 1 : 0;
    m_values.showTime = m_pTime->isChecked() ? 1 : 0;
    m_values.showBitrate = m_pBitrate->isChecked() ? 1 : 0;
    m_values.showCameraName = m_pName->isChecked() ? 1 : 0;
    // A box without a selection reports -1, which is stored as format 0.
    m_values.dateFormat = std::max(0, m_pDateFormat->currentIndex());
    m_values.timeFormat = std::max(0, m_pTimeFormat->currentIndex());
    m_pLook->Read(m_values);
    return TRUE;
  }
  m_pEnable->setChecked(m_values.enable != 0);
  m_pDate->setChecked(m_values.showDate != 0);
  m_pTime->setChecked(m_values.showTime != 0);
  m_pBitrate->setChecked(m_values.showBitrate != 0);
  m_pName->setChecked(m_values.showCameraName != 0);
  // A stored index outside the list, such as 7 with five formats, leaves the box on its present
  // entry, and the next save stores that entry's index instead.
  if (m_values.dateFormat >= 0 && m_values.dateFormat < m_pDateFormat->count())
    m_pDateFormat->setCurrentIndex(m_values.dateFormat);
  if (m_values.timeFormat >= 0 && m_values.timeFormat < m_pTimeFormat->count())
    m_pTimeFormat->setCurrentIndex(m_values.timeFormat);
  m_pLook->Show(m_values);
  // Called directly because setChecked does not send the clicked signal that normally leads here.
  ApplyEnableRules();
  return TRUE;
}

// A format box needs both the main switch and its own check box: with the OSD on and Date
// unticked, the date format stays disabled while the time format follows Time.
void COsdDlg::ApplyEnableRules() {
  const bool on = m_pEnable->isChecked();
  m_pLook->SetEnabled(on);
  for (QWidget* w : {static_cast<QWidget*>(m_pInfo), static_cast<QWidget*>(m_pName), static_cast<QWidget*>(m_pDate),
                     static_cast<QWidget*>(m_pTime), static_cast<QWidget*>(m_pBitrate)})
    w->setEnabled(on);
  m_pDateFormat->setEnabled(on && m_pDate->isChecked());
  m_pTimeFormat->setEnabled(on && m_pTime->isChecked());
}

void COsdDlg::Changed() { m_pApply->setEnabled(true); }

// Serves both OK and Apply. Apply is disabled again because the page and the values handed over
// now agree.
void COsdDlg::OnOK() {
  UpdateData(TRUE);
  if (m_pOwner != nullptr) m_pOwner->ApplyOsdSettings(m_values);
  m_pApply->setEnabled(false);
}

// Replaces the whole copy, including the main switch and both formats, but leaves the viewer as it
// is. Apply is enabled by hand, since refilling the check boxes sends no clicked signal.
void COsdDlg::OnDefault() {
  m_values = DefaultValues();
  UpdateData(FALSE);
  m_pApply->setEnabled(true);
}

}  // namespace vistel
