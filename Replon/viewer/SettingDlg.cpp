#include "Replon/viewer/SettingDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "Replon/engine/H264Player.h"
#include "Replon/viewer/DialogLayout.h"
#include "Replon/viewer/OutputTexts.h"
#include "Replon/viewer/SmallControls.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/ui/QvColorButton.h"
#include "clientkit/ui/QvFontComboBox.h"
#include "clientkit/ui/TabCtrlEx.h"

namespace replon {

namespace ck = clientkit;

namespace {

constexpr int IDC_TABS = 1215;

// An interval text as the viewer stores it.
DWORD Interval(const std::string& text) {
  const long v = strtol(text.c_str(), nullptr, 10);
  return v <= 0 ? 1 : v >= 1000 ? 999 : static_cast<DWORD>(v);
}

QRadioButton* Radio(QWidget* page, int id) { return DlgItem<QRadioButton>(page, id); }

}  // namespace

// ---- COptionDlg

COptionDlg::COptionDlg(QWidget* parent) : CTabPageEx(parent) {
  OnCreateRtlLayout(this);
  auto* top = new QVBoxLayout(this);
  auto* display = Ctrl(new QGroupBox(QStringLiteral("Record Display"), this), 1116);
  auto* dl = new QHBoxLayout(display);
  dl->addWidget(Ctrl(new QRadioButton(QStringLiteral("Calendar View"), display), IDC_CALENDAR_VIEW));
  dl->addWidget(Ctrl(new QRadioButton(QStringLiteral("List Control"), display), IDC_LIST_CONTROL));
  top->addWidget(display);
  top->addWidget(Ctrl(new QCheckBox(QStringLiteral("Play when open"), this), IDC_PLAY_WHEN_OPEN));
  top->addWidget(Ctrl(new QCheckBox(QStringLiteral("Auto skip when record motion only mode"), this), IDC_AUTO_SKIP));
  auto* intervals = new QGridLayout();
  int row = 0;
  const struct {
    int id;
    const char* label;
  } rows[] = {{IDC_NEXT_INTERVAL, "Next interval:"}, {IDC_PREV_INTERVAL, "Previous interval:"}};
  for (const auto& r : rows) {
    const int id = r.id;
    intervals->addWidget(new QLabel(QString::fromLatin1(r.label), this), row, 0);
    // The spin box is the row's one field; the text it keeps in step
    // holds the value the page reads and writes, unseen.
    auto* edit = Ctrl(new QLineEdit(this), id);
    edit->setMaxLength(2);
    edit->hide();
    auto* spin = Ctrl(new QSpinBox(this), id + 1);
    spin->setRange(1, 99);
    spin->setAccessibleName(QString::fromLatin1(r.label));
    connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), edit,
            [edit](int v) { edit->setText(QString::number(v)); });
    connect(edit, &QLineEdit::textChanged, spin, [spin](const QString& text) {
      bool ok = false;
      const int v = text.toInt(&ok);
      if (ok && v != spin->value()) spin->setValue(v);
    });
    intervals->addWidget(spin, row, 1);
    intervals->addWidget(new QLabel(QStringLiteral("min"), this), row, 2);
    ++row;
  }
  top->addLayout(intervals);
  auto* capture = Ctrl(new QGroupBox(QStringLiteral("Capture Image"), this), 1118);
  auto* cl = new QGridLayout(capture);
  const struct {
    int id;
    const char* text;
  } modes[] = {{IDC_CAPTURE_CLIPBOARD, "Save in clipboard"},
               {IDC_CAPTURE_MANUAL, "Manually save the image file"},
               {IDC_CAPTURE_AUTO, "Automatically save the image file"}};
  for (int i = 0; i < 3; ++i) {
    auto* radio = Ctrl(new QRadioButton(QString::fromLatin1(modes[i].text), capture), modes[i].id);
    cl->addWidget(radio, i, 0, 1, 2);
    connect(radio, &QRadioButton::clicked, this, [this, i] { OnCaptureMode(i); });
  }
  cl->addWidget(Ctrl(new QLineEdit(capture), IDC_CAPTURE_FOLDER), 3, 0);
  auto* browse = Ctrl(new QPushButton(QStringLiteral("Browse..."), capture), IDC_CAPTURE_BROWSE);
  connect(browse, &QPushButton::clicked, this, &COptionDlg::OnBrowse);
  cl->addWidget(browse, 3, 1);
  cl->addWidget(Ctrl(new QLabel(QStringLiteral("Preferred Image format:"), capture), IDC_FORMAT_LABEL), 4, 0);
  cl->addWidget(Ctrl(new QComboBox(capture), IDC_IMAGE_FORMAT), 4, 1);
  top->addWidget(capture);
  auto* misc = Ctrl(new QGroupBox(QStringLiteral("Miscellaneous"), this), 1271);
  auto* ml = new QVBoxLayout(misc);
  ml->addWidget(Ctrl(new QCheckBox(QStringLiteral("Synchronize video frames"), misc), IDC_SYNC_FRAMES));
  top->addWidget(misc);
}

void COptionDlg::EnableCapture(bool on) {
  for (int id : {IDC_CAPTURE_FOLDER, IDC_CAPTURE_BROWSE, IDC_FORMAT_LABEL, IDC_IMAGE_FORMAT})
    DlgItem(this, id)->setEnabled(on);
}

void COptionDlg::FillFolderWhenEmpty() {
  auto* folder = DlgItem<QLineEdit>(this, IDC_CAPTURE_FOLDER);
  if (folder->text().isEmpty()) folder->setText(QString::fromStdString(ck::ProgramFolder()));
}

BOOL COptionDlg::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  if (m_nRecordDisplay == 0 || m_nRecordDisplay == 1)
    Radio(this, m_nRecordDisplay == 0 ? IDC_CALENDAR_VIEW : IDC_LIST_CONTROL)->setChecked(true);
  DlgItem<QCheckBox>(this, IDC_PLAY_WHEN_OPEN)->setChecked(m_bPlayWhenOpen != 0);
  DlgItem<QCheckBox>(this, IDC_AUTO_SKIP)->setChecked(m_bAutoSkip != 0);
  DlgItem<QLineEdit>(this, IDC_NEXT_INTERVAL)->setText(QString::fromStdString(m_strNextInterval));
  DlgItem<QLineEdit>(this, IDC_PREV_INTERVAL)->setText(QString::fromStdString(m_strPrevInterval));
  const int modes[3] = {IDC_CAPTURE_CLIPBOARD, IDC_CAPTURE_MANUAL, IDC_CAPTURE_AUTO};
  if (m_nCaptureMode >= 0 && m_nCaptureMode < 3) Radio(this, modes[m_nCaptureMode])->setChecked(true);
  DlgItem<QLineEdit>(this, IDC_CAPTURE_FOLDER)->setText(QString::fromStdString(m_strCaptureFolder));
  DlgItem<QCheckBox>(this, IDC_SYNC_FRAMES)->setChecked(m_bSyncFrames != 0);
  EnableCapture(m_nCaptureMode == 2);
  if (m_nCaptureMode == 2) FillFolderWhenEmpty();
  auto* format = DlgItem<QComboBox>(this, IDC_IMAGE_FORMAT);
  format->clear();
  format->addItem(QStringLiteral("bmp"));
  format->addItem(QStringLiteral("jpg"));
  format->setCurrentIndex(0);
  const int found = format->findText(QString::fromStdString(m_strImageFormat));
  if (found >= 0) format->setCurrentIndex(found);
  return TRUE;
}

void COptionDlg::OnCaptureMode(int mode) {
  EnableCapture(mode == 2);
  if (mode == 2) FillFolderWhenEmpty();
}

void COptionDlg::OnBrowse() {
  auto* folder = DlgItem<QLineEdit>(this, IDC_CAPTURE_FOLDER);
  CBrowseForFolderDlg dlg(0, 0x40, OutputText(kOutTextCaptureFolder), folder->text().toStdString());
  if (dlg.Browse() == 1) folder->setText(QString::fromStdString(dlg.GetFolder()));
}

void COptionDlg::OnOK() {
  m_nRecordDisplay = Radio(this, IDC_CALENDAR_VIEW)->isChecked()  ? 0
                     : Radio(this, IDC_LIST_CONTROL)->isChecked() ? 1
                                                                  : -1;
  m_bPlayWhenOpen = DlgItem<QCheckBox>(this, IDC_PLAY_WHEN_OPEN)->isChecked();
  m_bAutoSkip = DlgItem<QCheckBox>(this, IDC_AUTO_SKIP)->isChecked();
  m_strNextInterval = DlgItem<QLineEdit>(this, IDC_NEXT_INTERVAL)->text().toStdString();
  m_strPrevInterval = DlgItem<QLineEdit>(this, IDC_PREV_INTERVAL)->text().toStdString();
  m_nCaptureMode = Radio(this, IDC_CAPTURE_CLIPBOARD)->isChecked() ? 0
                   : Radio(this, IDC_CAPTURE_MANUAL)->isChecked()  ? 1
                   : Radio(this, IDC_CAPTURE_AUTO)->isChecked()    ? 2
                                                                   : -1;
  m_strCaptureFolder = DlgItem<QLineEdit>(this, IDC_CAPTURE_FOLDER)->text().toStdString();
  m_strImageFormat = DlgItem<QComboBox>(this, IDC_IMAGE_FORMAT)->currentText().toStdString();
  m_bSyncFrames = DlgItem<QCheckBox>(this, IDC_SYNC_FRAMES)->isChecked();
}

// ---- COsdPage

COsdPage::COsdPage(QWidget* parent) : CTabPageEx(parent) {
  OnCreateRtlLayout(this);
  auto* top = new QGridLayout(this);
  int row = 0;
  const struct {
    int id;
    const char* text;
  } boxes[] = {{IDC_OSD_ENABLE, "Show OSD"},  {IDC_OSD_DATE, "Date"},
               {IDC_OSD_TIME, "Time"},        {IDC_OSD_NUMBER, "Camera Number"},
               {IDC_OSD_NAME, "Camera Name"}, {IDC_BOLD, "Bold"},
               {IDC_EDGE, "Outline"},         {IDC_TRANSLUCENT, "Translucent background"}};
  for (const auto& b : boxes)
    top->addWidget(Ctrl(new QCheckBox(QString::fromLatin1(b.text), this), b.id), row++, 0, 1, 2);
  auto* date = Ctrl(new QComboBox(this), IDC_DATE_FORMAT);
  for (const char* f : {"yyyy/mm/dd", "mm/dd/yyyy", "dd/mm/yyyy", "Mon dd,yyyy", "dd Mon,yyyy"})
    date->addItem(QString::fromLatin1(f));
  auto* time = Ctrl(new QComboBox(this), IDC_TIME_FORMAT);
  time->addItem(QStringLiteral("AM/PM hh:mm:ss"));
  time->addItem(QStringLiteral("hh:mm:ss (24 hours)"));
  auto* font = Ctrl(new ck::CQvFontComboBox(this), IDC_FONT);
  font->Init();
  auto* size = Ctrl(new QSpinBox(this), IDC_FONT_SIZE);
  size->setRange(1, 128);
  auto* opacity = Ctrl(new QSpinBox(this), IDC_OPACITY);
  opacity->setRange(0, 255);
  const struct {
    const char* label;
    QWidget* control;
  } fields[] = {
      {"Date format:", date}, {"Time format:", time}, {"Font:", font}, {"Size:", size}, {"Opacity:", opacity}};
  for (const auto& f : fields) {
    top->addWidget(new QLabel(QString::fromLatin1(f.label), this), row, 0);
    top->addWidget(f.control, row++, 1);
  }
  for (int id : {IDC_FONT_COLOR, IDC_BACK_COLOR}) {
    auto* button = Ctrl(new ck::CQvColorButton(this), id);
    button->setText(id == IDC_FONT_COLOR ? QStringLiteral("Font Color") : QStringLiteral("Background Color"));
    // The bar shows the colour alone: its name stands beside it.
    top->addWidget(new QLabel(button->text() + QStringLiteral(":"), this), row, 0);
    connect(button, &QPushButton::clicked, this, [button] {
      uint32_t colour = button->m_color;
      if (ck::Ui().ColorDialog(0, colour)) {
        button->m_color = colour;
        button->update();
      }
    });
    top->addWidget(button, row++, 1);
  }
  auto* apply = Ctrl(new QPushButton(QStringLiteral("Apply"), this), IDC_APPLY);
  connect(apply, &QPushButton::clicked, this, &COsdPage::OnOK);
  top->addWidget(apply, row, 1);
}

void COsdPage::SetValues(const CameraOsdStyle& values, std::function<void(const CameraOsdStyle&)> apply) {
  m_values = values;
  m_apply = std::move(apply);
}

BOOL COsdPage::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  const struct {
    int id;
    BOOL value;
  } boxes[] = {{IDC_OSD_ENABLE, m_values.enabled},
               {IDC_OSD_DATE, m_values.showDate},
               {IDC_OSD_TIME, m_values.showTime},
               {IDC_OSD_NUMBER, m_values.showCameraNumber},
               {IDC_OSD_NAME, m_values.showCameraName},
               {IDC_BOLD, m_values.bold},
               {IDC_EDGE, m_values.edge},
               {IDC_TRANSLUCENT, m_values.translucent}};
  for (const auto& b : boxes) DlgItem<QCheckBox>(this, b.id)->setChecked(b.value != 0);
  DlgItem<QComboBox>(this, IDC_DATE_FORMAT)->setCurrentIndex(static_cast<int>(std::min<DWORD>(m_values.dateFormat, 4)));
  DlgItem<QComboBox>(this, IDC_TIME_FORMAT)->setCurrentIndex(m_values.timeFormat == 1 ? 1 : 0);
  ck::CQvFontComboBox::SelectExact(DlgItem<QComboBox>(this, IDC_FONT), m_values.fontName);
  DlgItem<QSpinBox>(this, IDC_FONT_SIZE)->setValue(static_cast<int>(m_values.fontSize));
  DlgItem<QSpinBox>(this, IDC_OPACITY)->setValue(static_cast<int>(m_values.backgroundOpacity));
  DlgItem<ck::CQvColorButton>(this, IDC_FONT_COLOR)->m_color = m_values.fontColor;
  DlgItem<ck::CQvColorButton>(this, IDC_BACK_COLOR)->m_color = m_values.backgroundColor;
  return TRUE;
}

void COsdPage::OnOK() {
  auto box = [this](int id) -> BOOL { return DlgItem<QCheckBox>(this, id)->isChecked(); };
  m_values.enabled = box(IDC_OSD_ENABLE);
  m_values.showDate = box(IDC_OSD_DATE);
  m_values.showTime = box(IDC_OSD_TIME);
  m_values.showCameraNumber = box(IDC_OSD_NUMBER);
  m_values.showCameraName = box(IDC_OSD_NAME);
  m_values.bold = box(IDC_BOLD);
  m_values.edge = box(IDC_EDGE);
  m_values.translucent = box(IDC_TRANSLUCENT);
  m_values.dateFormat = static_cast<DWORD>(DlgItem<QComboBox>(this, IDC_DATE_FORMAT)->currentIndex());
  m_values.timeFormat = static_cast<DWORD>(DlgItem<QComboBox>(this, IDC_TIME_FORMAT)->currentIndex());
  const std::string face = ck::CQvFontComboBox::GetSelectedText(DlgItem<QComboBox>(this, IDC_FONT));
  if (!face.empty()) m_values.fontName = face;
  m_values.fontSize = static_cast<DWORD>(DlgItem<QSpinBox>(this, IDC_FONT_SIZE)->value());
  m_values.backgroundOpacity = static_cast<DWORD>(DlgItem<QSpinBox>(this, IDC_OPACITY)->value());
  m_values.fontColor = DlgItem<ck::CQvColorButton>(this, IDC_FONT_COLOR)->m_color;
  m_values.backgroundColor = DlgItem<ck::CQvColorButton>(this, IDC_BACK_COLOR)->m_color;
  if (m_apply) m_apply(m_values);
}

// ---- CSettingDlg

CSettingDlg::CSettingDlg(QWidget* parent) : CToolTipDialog(parent) {
  OnCreateRtlLayout(this);
  setWindowTitle(QStringLiteral("Setting"));
  auto* top = new QVBoxLayout(this);
  m_pTabs = Ctrl(new ck::CTabCtrlEx(this), IDC_TABS);
  top->addWidget(m_pTabs, 1);
  m_pGeneral = new COptionDlg();
  m_pOsd = new COsdPage();
  AddOkCancel(this, top);
}

BOOL CSettingDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  m_pGeneral->Create(this);
  m_pTabs->AddTab(OutputText(kOutTextGeneral), 0, m_pGeneral, TRUE);
  m_pOsd->SetInstance(m_nInstance);
  m_pOsd->Create(this);
  m_pTabs->AddTab(OutputText(kOutTextOsd), 1, m_pOsd, TRUE);
  m_pTabs->SetActiveTab(0);
  // The pages came after the layout's first pass: open at their size.
  adjustSize();
  return TRUE;
}

void CSettingDlg::accept() {
  m_pGeneral->OnOK();
  m_pOsd->OnOK();
  CToolTipDialog::accept();
}

int SettingCommand(CViewerSettingsStore& store, CH264Player* engine, QWidget* parent, int instance,
                   const std::function<int(CSettingDlg&)>& run) {
  ViewerSettings& s = store.Values();
  CSettingDlg dlg(parent);
  dlg.SetInstance(instance);
  COptionDlg& g = dlg.General();
  g.m_nRecordDisplay = static_cast<int>(s.showDateType);
  g.m_bPlayWhenOpen = s.openWhenPlay;
  g.m_bAutoSkip = s.autoSkip;
  g.m_strNextInterval = std::to_string(s.nextInterval);
  g.m_strPrevInterval = std::to_string(s.prevInterval);
  g.m_nCaptureMode = static_cast<int>(s.captureType);
  g.m_strImageFormat = s.imageFormat;
  g.m_strCaptureFolder = s.captureDirectory;
  g.m_bSyncFrames = s.verticalSync;
  dlg.Osd().SetValues(s.osd, [&s](const CameraOsdStyle& v) { s.osd = v; });
  const int result = run ? run(dlg) : dlg.exec();
  if (result == ck::IDOK) {
    s.showDateType = static_cast<DWORD>(g.m_nRecordDisplay);
    s.openWhenPlay = g.m_bPlayWhenOpen;
    s.captureType = static_cast<DWORD>(g.m_nCaptureMode);
    s.imageFormat = g.m_strImageFormat;
    s.captureDirectory = g.m_strCaptureFolder;
    s.nextInterval = Interval(g.m_strNextInterval);
    s.prevInterval = Interval(g.m_strPrevInterval);
    if (s.autoSkip != g.m_bAutoSkip) {
      s.autoSkip = g.m_bAutoSkip;
      if (engine) engine->SetAutoSkip(s.autoSkip);
    }
    s.verticalSync = static_cast<DWORD>(g.m_bSyncFrames);
    if (engine) engine->SetVerticalSync(static_cast<int>(s.verticalSync));
  }
  store.SaveSettingsXml();
  return result;
}

}  // namespace replon
