#include "Vistel/viewer/LiLinDlgs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/viewer/OkCancelRow.h"
#include "Vistel/model/RemoteServerMgr.h"

namespace vistel {

namespace {

constexpr int kDwellSeconds[5] = {2, 3, 5, 10, 15};

QString Qs(const std::string& s) { return QString::fromStdString(s); }

QSlider* OneToFive(QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(1, 5);
  s->setPageStep(1);
  return s;
}

void CentreOnParent(QWidget* w) {
  if (w->parentWidget()) w->move(w->parentWidget()->geometry().center() - w->rect().center());
}

}  // namespace

int LiLinDwellSeconds(int position) { return position >= 1 && position <= 5 ? kDwellSeconds[position - 1] : 2; }

int LiLinDwellPosition(int seconds) {
  for (int i = 0; i < 5; ++i)
    if (kDwellSeconds[i] == seconds) return i + 1;
  return 0;
}

std::string LiLinSpeedName(int speed) {
  static const char* const kNames[5] = {"Slowest", "Slow", "Medium", "Fast", "Fastest"};
  return speed >= 1 && speed <= 5 ? TranslateEnglish(kNames[speed - 1]) : std::string();
}

// ------------------------------------------------------------ preset

CLiLinPresetDlg::CLiLinPresetDlg(QWidget* parent) : CToolTipDialog(parent) {
  setWindowTitle(Qs(TranslateEnglish("LiLin PTZ Preset")));
  m_lblTitle = new QLabel(this);
  m_sldSpeed = OneToFive(this);
  m_sldDwell = OneToFive(this);
  m_lblDwell = new QLabel(this);
  m_lblSpeed = new QLabel(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Qs(TranslateEnglish("Dwell Time")), this), 0, 0);
  grid->addWidget(m_sldDwell, 0, 1);
  grid->addWidget(m_lblDwell, 0, 2);
  grid->addWidget(new QLabel(Qs(TranslateEnglish("Speed")), this), 1, 0);
  grid->addWidget(m_sldSpeed, 1, 1);
  grid->addWidget(m_lblSpeed, 1, 2);
  QHBoxLayout* buttons = OkCancelRow(this, &m_btnOk, &m_btnCancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(m_lblTitle);
  all->addLayout(grid);
  all->addLayout(buttons);
  // A slider moved by the user (keys, drag or click) sets its value.
  connect(m_sldDwell, &QSlider::actionTriggered, this, [this] {
    m_nDwell = LiLinDwellSeconds(m_sldDwell->sliderPosition());
    m_lblDwell->setText(Qs(FormatNumbers(ModelString(145, "%d sec."), {m_nDwell})));
  });
  connect(m_sldSpeed, &QSlider::actionTriggered, this, [this] {
    m_nSpeed = static_cast<BYTE>(m_sldSpeed->sliderPosition());
    m_lblSpeed->setText(Qs(LiLinSpeedName(m_nSpeed)));
  });
  connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::hide);
  // The dialog is made once with the viewer: its first values are set here,
  // not when it first shows, so a fill before that first showing stays.
  SetDwellTime(5);
  SetSpeed(3);
  m_strTitle = "Preset ??";
  UpdatePresetTitle();
}

void CLiLinPresetDlg::SetDwellTime(int seconds) {
  m_nDwell = seconds;
  const int position = LiLinDwellPosition(seconds);
  if (position != 0) m_sldDwell->setValue(position);
  m_lblDwell->setText(Qs(FormatNumbers(ModelString(145, "%d sec."), {seconds})));
}

void CLiLinPresetDlg::SetSpeed(int speed) {
  m_nSpeed = static_cast<BYTE>(speed);
  m_sldSpeed->setValue(m_nSpeed);
  m_lblSpeed->setText(Qs(LiLinSpeedName(m_nSpeed)));
}

void CLiLinPresetDlg::UpdatePresetTitle() { m_lblTitle->setText(Qs(m_strTitle)); }

void CLiLinPresetDlg::Show(int serverId, int cameraId, int slot, BYTE dwell, BYTE speed, const std::string& title) {
  m_nServerId = serverId;
  m_nCameraId = cameraId;
  m_nPreset = slot;
  SetDwellTime(dwell);
  SetSpeed(speed);
  m_strTitle = title;
  UpdatePresetTitle();
  CentreOnParent(this);
  show();
  raise();
}

void CLiLinPresetDlg::OnOK() {
  hide();
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  if (mgr == nullptr || m_nServerId < 0 || m_nCameraId < 0) return;
  mgr->SaveLiLinPreset(m_nServerId, m_nCameraId, m_nPreset, static_cast<BYTE>(m_nDwell), m_nSpeed);
}

// ------------------------------------------------------------ groups

CLiLinGroupDlg::CLiLinGroupDlg(QWidget* parent) : CToolTipDialog(parent) {
  setWindowTitle(Qs(TranslateEnglish("LiLin AutoPan Group")));
  static const char* const kTexts[4] = {"Group 1 (Preset 1, 2, 3, 4)", "Group 2 (Preset 5, 6, 7, 8)",
                                        "Group 3 (Preset 9, 10, 11, 12)", "Group 4 (Preset 13, 14, 15, 16)"};
  auto* all = new QVBoxLayout(this);
  for (int g = 0; g < 4; ++g) {
    m_chkGroup[g] = new QCheckBox(Qs(TranslateEnglish(kTexts[g])), this);
    all->addWidget(m_chkGroup[g]);
  }
  QHBoxLayout* buttons = OkCancelRow(this, &m_btnOk, &m_btnCancel);
  all->addLayout(buttons);
  connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::hide);
}

void CLiLinGroupDlg::SetGroups(BYTE mask) {
  for (int g = 0; g < 4; ++g) m_chkGroup[g]->setChecked((mask >> g) & 1);
}

void CLiLinGroupDlg::Show(int serverId, int cameraId, BYTE groups) {
  m_nServerId = serverId;
  m_nCameraId = cameraId;
  SetGroups(groups);
  CentreOnParent(this);
  show();
  raise();
}

void CLiLinGroupDlg::OnOK() {
  hide();
  BYTE mask = 0;
  for (int g = 0; g < 4; ++g)
    if (m_chkGroup[g]->isChecked()) mask |= static_cast<BYTE>(1 << g);
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  if (mgr != nullptr) mgr->SaveLiLinGroups(m_nServerId, m_nCameraId, mask);
}

}  // namespace vistel
