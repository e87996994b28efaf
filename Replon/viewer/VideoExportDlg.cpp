/*
 * Builds the export dialog's controls, fills them from the public members when the dialog opens,
 * and puts the user's choices back into those members on OK. The caller therefore sets the
 * instance, overlays, range and path before the dialog runs. m_nExportKind follows the format box
 * and steers the rest: the path's extension, the filter of the file dialog and whether overlays
 * can be ticked. Until OK the overlay members keep their opening values, which a change of format
 * uses to restore the ticks.
 */
#include "Replon/viewer/VideoExportDlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <strings.h>

#include "Replon/app/FileUtil.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/export/ExportProfiles.h"
#include "Replon/viewer/DialogLayout.h"
#include "Replon/viewer/OutputTexts.h"
#include "Replon/viewer/SmallControls.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/platform/UserFolders.h"

namespace replon {

namespace ck = clientkit;

namespace {

constexpr int IDC_SEPARATOR = 1280;
const char kAsfText[] = "ASF";
const char kVideo1Text[] = "AVI (Microsoft Video 1)";

QString Shown(const ck::CDateTime& t) {
  char text[32];
  // A time such as 2001/02/03 04:05:06 takes 19 characters and the terminator.
  snprintf(text, sizeof(text), "%04d/%02d/%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
           t.GetMinute(), t.GetSecond());
  return QString::fromLatin1(text);
}

}  // namespace

CVideoExportDlg::CVideoExportDlg(QWidget* parent) : CToolTipDialog(parent) {
  OnCreateRtlLayout(this);
  setWindowTitle(QStringLiteral("Export Video/Audio"));
  // Wide enough for its title beside the frame's buttons.
  setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(QStringLiteral("Export File Path:"), this), 0, 0, 1, 2);
  m_pPath = Ctrl(new QLineEdit(this), IDC_PATH);
  grid->addWidget(m_pPath, 1, 0);
  auto* browse = Ctrl(new QPushButton(QStringLiteral("Browse..."), this), IDC_BROWSE);
  grid->addWidget(browse, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Export Format:"), this), 2, 0, 1, 2);
  m_pFormat = Ctrl(new CAutoWidthComboBox(this), IDC_FORMAT);
  grid->addWidget(m_pFormat, 3, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Use Profile:"), this), 4, 0, 1, 2);
  m_pProfile = Ctrl(new CAutoWidthComboBox(this), IDC_PROFILE);
  grid->addWidget(m_pProfile, 5, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Start Time:"), this), 6, 0);
  grid->addWidget(Ctrl(new QLabel(this), IDC_START), 6, 1);
  grid->addWidget(new QLabel(QStringLiteral("End Time:"), this), 7, 0);
  grid->addWidget(Ctrl(new QLabel(this), IDC_END), 7, 1);
  top->addLayout(grid);
  m_pAudio = Ctrl(new QCheckBox(QStringLiteral("Export Audio"), this), IDC_EXPORT_AUDIO);
  m_pOsd = Ctrl(new QCheckBox(QStringLiteral("Export OSD"), this), IDC_EXPORT_OSD);
  m_pPos = Ctrl(new QCheckBox(QStringLiteral("Export POS Transaction"), this), IDC_EXPORT_POS);
  top->addWidget(m_pAudio);
  top->addWidget(m_pOsd);
  top->addWidget(m_pPos);
  auto* line = Ctrl(new QFrame(this), IDC_SEPARATOR);
  line->setFrameShape(QFrame::HLine);
  top->addWidget(line);
  AddOkCancel(this, top);
  connect(browse, &QPushButton::clicked, this, &CVideoExportDlg::OnBrowse);
  // Qt sends activated only for a choice the user makes, so filling the box in OnInitDialog does
  // not run OnFormatChange.
  connect(m_pFormat, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnFormatChange(); });
}

// For kAsf, "clip.avi" becomes "clip.asf" and "/a.b/clip" becomes "/a.b/clip.asf", because the dot
// there belongs to the folder. For either AVI kind "clip.AVI" stays as typed.
std::string CVideoExportDlg::FixExtension(const std::string& path, int kind) {
  if (path.empty()) return path;
  const char* want = kind == kAsf ? ".asf" : ".avi";
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos) return path + want;
  if (strcasecmp(path.c_str() + dot, want) == 0) return path;
  return path.substr(0, dot) + want;
}

QString CVideoExportDlg::FormatText() const { return m_pFormat->currentText(); }

// The member is cleared together with its box because OnFormatChange ticks the boxes from the
// members: with the box alone cleared, a change of format would bring the tick back.
void CVideoExportDlg::ApplyViewerOverlays() {
  if (!m_bViewerOsd) {
    m_bExportOsd = 0;
    m_pOsd->setChecked(false);
    m_pOsd->setEnabled(false);
  }
  if (!m_bViewerPos) {
    m_bExportPos = 0;
    m_pPos->setChecked(false);
    m_pPos->setEnabled(false);
  }
}

BOOL CVideoExportDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  m_pPath->setMaxLength(kPathLimit);
  m_pPath->setText(QString::fromStdString(m_strPath));
  m_pAudio->setChecked(m_bExportAudio != 0);
  m_pOsd->setChecked(m_bExportOsd != 0);
  m_pPos->setChecked(m_bExportPos != 0);
  const InstanceSwitches* sw = GetInstanceSwitches(m_nInstance);
  m_pPos->setVisible(sw && sw->extraOption && sw->backupPos);
  ApplyViewerOverlays();

  m_pFormat->clear();
  // Each entry carries its kind as item data, since the position does not tell it: with both
  // switches off, the AVI form added last stands at index 0 but has kind 1.
  if (sw && sw->exportFormat[0]) m_pFormat->addItem(QString::fromLatin1(kAsfText), kAsf);
  if (sw && sw->exportFormat[1]) m_pFormat->addItem(QString::fromLatin1(kVideo1Text), kAviVideo1);
  m_pFormat->addItem(QString::fromStdString(OutputText(kOutTextAviOriginal)), kAviOriginal);
  m_pFormat->setCurrentIndex(0);
  // The first entry offered sets the kind, replacing what the caller put there. Without this the
  // extension and filter could belong to a format that is not selected.
  m_nExportKind = m_pFormat->currentData().toInt();

  m_pProfile->clear();
  for (int i = 0; i < kExportProfileCount; ++i) m_pProfile->addItem(QString::fromUtf8(GetExportProfile(i).name));
  m_pProfile->setCurrentIndex(kDefaultExportProfile);
  m_pProfile->setEnabled(FormatText() == QLatin1String(kAsfText));

  DlgItem<QLabel>(this, IDC_START)->setText(Shown(m_start));
  DlgItem<QLabel>(this, IDC_END)->setText(Shown(m_end));

  ApplyViewerOverlays();
  m_pPos->hide();
  // Done after the last control is hidden, so the size fits what stays visible.
  adjustSize();
  return TRUE;
}

void CVideoExportDlg::OnFormatChange() {
  // What the user typed is taken first; otherwise the new extension would go onto the old path and
  // overwrite the typing below.
  m_strPath = m_pPath->text().toStdString();
  m_nExportKind = m_pFormat->currentData().toInt();
  m_pProfile->setEnabled(FormatText() == QLatin1String(kAsfText));
  if (m_nExportKind == kAviOriginal) {
    // Only the boxes are cleared. The members keep their values, so the other branch can restore
    // the ticks when another format is chosen.
    for (QCheckBox* box : {m_pOsd, m_pPos}) {
      box->setEnabled(false);
      box->setChecked(false);
    }
  } else {
    m_pOsd->setEnabled(true);
    m_pPos->setEnabled(true);
    m_pOsd->setChecked(m_bExportOsd != 0);
    m_pPos->setChecked(m_bExportPos != 0);
  }
  m_strPath = FixExtension(m_strPath, m_nExportKind);
  m_pPath->setText(QString::fromStdString(m_strPath));
}

void CVideoExportDlg::OnBrowse() {
  ck::FileDialogSpec spec;
  if (m_nExportKind == kAsf) {
    spec.defaultExt = "asf";
    spec.filter = "ASF Files (*.asf)|*.asf||";
  } else {
    spec.defaultExt = "avi";
    spec.filter = "AVI Files (*.avi)|*.avi||";
  }
  spec.fileName = m_pPath->text().toStdString();
  // Beside the file named, or in the user's home.
  const size_t slash = spec.fileName.rfind('/');
  // "/home/u/clip.avi" opens in "/home/u" with the name "clip.avi". "sub/clip.avi" is not
  // absolute, so the dialog opens in the home folder and only "clip.avi" is kept. The test for a
  // slash comes first and also ensures there is a first character to look at.
  spec.folder = slash != std::string::npos && spec.fileName[0] == '/' ? spec.fileName.substr(0, slash)
                                                                      : clientkit::UserHomeFolder();
  if (slash != std::string::npos) spec.fileName = spec.fileName.substr(slash + 1);
  std::string path;
  // A cancelled dialog leaves the typed path alone. A chosen name goes in as it is; accept fits
  // the extension.
  if (ck::Ui().SaveFileDialog(0, spec, path)) m_pPath->setText(QString::fromStdString(path));
}

void CVideoExportDlg::accept() {
  std::string path = m_pPath->text().toStdString();
  if (path.empty()) {
    ck::Ui().MessageBox(0, OutputText(kOutTextEmptyName), OutputText(kOutTextError), ck::MB_ICONERROR);
    return;
  }
  if (path.size() > 259) path.resize(259);
  m_strPath = FixExtension(path, m_nExportKind);
  m_pPath->setText(QString::fromStdString(m_strPath));
  m_nProfile = m_pProfile->currentIndex();
  m_bExportAudio = m_pAudio->isChecked();
  m_bExportOsd = m_pOsd->isChecked();
  m_bExportPos = m_pPos->isChecked();
  // Emptied first, so an identifier from an earlier OK does not remain when the format is now AVI.
  m_codecData.clear();
  if (FormatText() == QLatin1String(kAsfText)) {
    const ExportProfile& p = GetExportProfile(m_nProfile);
    // The length is passed along because the identifier is raw bytes: a zero byte inside it would
    // otherwise end the string early.
    m_codecData.assign(reinterpret_cast<const char*>(p.id), sizeof(p.id));
  } else if (FormatText() != QLatin1String(kVideo1Text) && m_nExportKind == kAviOriginal) {
    // The boxes can still be ticked for this kind when it was the first entry of the list, as
    // OnInitDialog does not go through OnFormatChange. The overlays are dropped here for that
    // case.
    m_bExportOsd = 0;
    m_bExportPos = 0;
  }
  // Asked after the members are written: answering No keeps the dialog open, and the next OK
  // writes them all again.
  if (m_nExportKind == kAsf && m_bExportAudio &&
      ck::Ui().MessageBox(0, OutputText(kOutTextAsfAudio), OutputText(kOutTextWarningCaption),
                          ck::MB_ICONQUESTION | ck::MB_YESNO) == ck::IDNO) {
    return;
  }
  CToolTipDialog::accept();
}

}  // namespace replon
