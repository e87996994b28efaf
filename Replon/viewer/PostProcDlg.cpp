/*
 * Keeps three copies of the filter settings in step: the widgets, the m_b and m_n members, and the
 * ten values handed to the sink. A click or slider move ends in ApplyToEngine, which reads the
 * widgets into the members and then sends them. ShowValues goes the other way, from members to
 * widgets, and sends nothing. The widgets win whenever something is sent, so code that changes a
 * member has to call ShowValues before ApplyToEngine.
 */
#include "Replon/viewer/PostProcDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Replon/viewer/DialogLayout.h"
#include "clientkit/platform/UiServices.h"

namespace replon {

namespace {

// Ctrl attaches these ids and DlgItem finds the controls by them later, so an id must stay unique
// within the dialog.
enum {
  IDC_VISIBILITY = 1001,
  IDC_VISIBILITY_LEVEL = 1002,
  IDC_SHARPEN_LEVEL = 1003,
  IDC_SHARPEN = 1004,
  IDC_BRIGHTNESS = 1005,
  IDC_BRIGHTNESS_LEVEL = 1006,
  IDC_CONTRAST = 1007,
  IDC_CONTRAST_LEVEL = 1008,
  IDC_GREY_SCALE = 1009,
  IDC_APPLY_ACTIVE = 1028,
  IDC_APPLY_ALL = 1029,
  IDC_DEFAULT = 4,
};

constexpr int kLevelMax = 10;
constexpr int kDefaultLevel = 5;

}  // namespace

CPostProcDlg::CPostProcDlg(QWidget* parent) : CToolTipDialog(parent) {
  OnCreateRtlLayout(this);
  setWindowTitle(QStringLiteral("Post Processing Tool"));
  auto* top = new QVBoxLayout(this);
  auto* filters = new QGridLayout();
  const struct {
    int box, slider;
    const char* text;
  } rows[] = {
      {IDC_VISIBILITY, IDC_VISIBILITY_LEVEL, "Visibility"},
      {IDC_SHARPEN, IDC_SHARPEN_LEVEL, "Sharpen"},
      {IDC_BRIGHTNESS, IDC_BRIGHTNESS_LEVEL, "Brightness"},
      {IDC_CONTRAST, IDC_CONTRAST_LEVEL, "Contrast"},
  };
  int row = 0;
  for (const auto& r : rows) {
    auto* box = Ctrl(new QCheckBox(QString::fromUtf8(r.text), this), r.box);
    auto* slider = Ctrl(new QSlider(Qt::Horizontal, this), r.slider);
    filters->addWidget(box, row, 0);
    // row advances here, once the box and its slider share a line, so the loop leaves it at 4 for
    // the grey scale box.
    filters->addWidget(slider, row++, 1);
    // The lambda outlives rows, which is local to the constructor, so it copies the two ids
    // instead of holding r.
    const int boxId = r.box, sliderId = r.slider;
    connect(box, &QCheckBox::clicked, this, [this, boxId, sliderId] { OnBox(boxId, sliderId); });
    // Every move sends, not only the end of a drag.
    connect(slider, &QSlider::valueChanged, this, [this] { ApplyToEngine(); });
  }
  auto* grey = Ctrl(new QCheckBox(QStringLiteral("Grey Scale"), this), IDC_GREY_SCALE);
  filters->addWidget(grey, row, 0);
  connect(grey, &QCheckBox::clicked, this, [this] { ApplyToEngine(); });
  top->addLayout(filters);

  auto* general = new QGroupBox(QStringLiteral("General Setting"), this);
  auto* gl = new QVBoxLayout(general);
  for (const auto& r : {std::make_pair(IDC_APPLY_ACTIVE, "Apply active channel"),
                        std::make_pair(IDC_APPLY_ALL, "Apply all channels")}) {
    // Both radios have the group box as parent, which makes Qt treat them as one exclusive pair.
    auto* radio = Ctrl(new QRadioButton(QString::fromUtf8(r.second), general), r.first);
    gl->addWidget(radio);
    connect(radio, &QRadioButton::clicked, this, [this] { ApplyToEngine(); });
  }
  top->addWidget(general);

  auto* buttons = new QHBoxLayout();
  auto* def = Ctrl(new QPushButton(QStringLiteral("Default"), this), IDC_DEFAULT);
  auto* ok = Ctrl(new QPushButton(QStringLiteral("OK"), this), clientkit::IDOK);
  buttons->addWidget(def);
  buttons->addWidget(ok);
  top->addLayout(buttons);
  connect(def, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Comes last because ShowValues looks the controls up by id. The levels show 0 here, the
  // members' initial value, until OnInitDialog sets them to 5.
  ShowValues();
}

BOOL CPostProcDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  for (int id : {IDC_VISIBILITY_LEVEL, IDC_SHARPEN_LEVEL, IDC_BRIGHTNESS_LEVEL, IDC_CONTRAST_LEVEL}) {
    QSlider* s = DlgItem<QSlider>(this, id);
    s->setRange(0, kLevelMax);
    s->setTickInterval(1);
    s->setTickPosition(QSlider::TicksBelow);
    s->setEnabled(false);
  }
  m_nVisibility = m_nSharpen = m_nBrightness = m_nContrast = kDefaultLevel;
  ShowValues();
  return TRUE;
}

void CPostProcDlg::ShowValues() {
  auto box = [this](int id, BOOL on) { DlgItem<QCheckBox>(this, id)->setChecked(on != 0); };
  auto level = [this](int id, int v) {
    QSlider* s = DlgItem<QSlider>(this, id);
    // setValue would emit valueChanged, whose handler runs ApplyToEngine, and ReadControls would
    // then overwrite the members not shown yet with old slider positions. Boxes and radios need no
    // blocker: their handlers hang on clicked, which setChecked does not emit.
    const QSignalBlocker quiet(s);
    s->setValue(v);
  };
  box(IDC_VISIBILITY, m_bVisibility);
  box(IDC_SHARPEN, m_bSharpen);
  box(IDC_BRIGHTNESS, m_bBrightness);
  box(IDC_CONTRAST, m_bContrast);
  box(IDC_GREY_SCALE, m_bGreyScale);
  level(IDC_VISIBILITY_LEVEL, m_nVisibility);
  level(IDC_SHARPEN_LEVEL, m_nSharpen);
  level(IDC_BRIGHTNESS_LEVEL, m_nBrightness);
  level(IDC_CONTRAST_LEVEL, m_nContrast);
  // Any value but 1 selects the active channel. Checking one radio clears the other.
  DlgItem<QRadioButton>(this, m_nApplyTo == 1 ? IDC_APPLY_ALL : IDC_APPLY_ACTIVE)->setChecked(true);
}

void CPostProcDlg::ReadControls() {
  auto box = [this](int id) -> BOOL { return DlgItem<QCheckBox>(this, id)->isChecked() ? 1 : 0; };
  // A disabled slider is read too, so a filter that is off still keeps and sends its level.
  auto level = [this](int id) { return DlgItem<QSlider>(this, id)->value(); };
  m_bVisibility = box(IDC_VISIBILITY);
  m_bSharpen = box(IDC_SHARPEN);
  m_bBrightness = box(IDC_BRIGHTNESS);
  m_bContrast = box(IDC_CONTRAST);
  m_bGreyScale = box(IDC_GREY_SCALE);
  m_nVisibility = level(IDC_VISIBILITY_LEVEL);
  m_nSharpen = level(IDC_SHARPEN_LEVEL);
  m_nBrightness = level(IDC_BRIGHTNESS_LEVEL);
  m_nContrast = level(IDC_CONTRAST_LEVEL);
  m_nApplyTo = DlgItem<QRadioButton>(this, IDC_APPLY_ALL)->isChecked() ? 1 : 0;
}

void CPostProcDlg::ApplyToEngine() {
  ReadControls();
  // The order is the sink's contract, not the order of the members. Visibility ticked at level 7,
  // with the rest at their defaults, gives 0, 1, 7, 0, 5, 0, 5, 0, 5, 0.
  const int values[kValueCount] = {m_nApplyTo,    m_bVisibility, m_nVisibility, m_bSharpen,  m_nSharpen,
                                   m_bBrightness, m_nBrightness, m_bContrast,   m_nContrast, m_bGreyScale};
  if (m_sink) m_sink(m_nInstance, values, kValueCount);
}

void CPostProcDlg::OnBox(int boxId, int sliderId) {
  // clicked arrives after the box has changed, so isChecked is already the new state.
  DlgItem<QSlider>(this, sliderId)->setEnabled(DlgItem<QCheckBox>(this, boxId)->isChecked());
  ApplyToEngine();
}

void CPostProcDlg::RestoreDefaults() {
  m_nApplyTo = 0;
  m_bVisibility = m_bSharpen = m_bBrightness = m_bContrast = m_bGreyScale = 0;
  m_nVisibility = m_nSharpen = m_nBrightness = m_nContrast = kDefaultLevel;
  for (int id : {IDC_VISIBILITY_LEVEL, IDC_SHARPEN_LEVEL, IDC_BRIGHTNESS_LEVEL, IDC_CONTRAST_LEVEL})
    DlgItem<QSlider>(this, id)->setEnabled(false);
  // Must precede ApplyToEngine, which reads the widgets again and would otherwise replace the
  // defaults just set with the old settings.
  ShowValues();
  ApplyToEngine();
}

}  // namespace replon
