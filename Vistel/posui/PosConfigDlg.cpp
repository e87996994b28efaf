/*
 * Builds the POS device window, keeps its controls and m_model in step, and runs the connection
 * test and the filter dialogs. The constructor creates and wires the controls; OnInitDialog opens
 * the model and fills them from it. Clicks on cameras, regions, display options and filters reach
 * the model at once, while the text fields wait for ReadControls, which runs before OK, a test or
 * the filter editor. While m_bFilling is set, the camera and filter list handlers ignore changes
 * the window makes itself. One timer draws the preview, the other polls a running test.
 */
#include "Vistel/posui/PosConfigDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <fstream>

#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/pos/PosLivePreview.h"
#include "Vistel/posui/PosPreviewWnd.h"
#include "Vistel/posui/PosTagFilterDlg.h"
#include "clientkit/platform/UiServices.h"

namespace ck = clientkit;

namespace vistel {

namespace {

constexpr int kPreviewWidth = 400;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Gives 0 for an empty field and for a number too large for int, as the digits validator sets no
// length limit: "8080" becomes 8080, "" and "99999999999" become 0.
int NumberOf(const QLineEdit* edit) {
  bool ok = false;
  const int v = edit->text().toInt(&ok);
  return ok ? v : 0;
}

// The file name without the part from its last point.
std::string FilterNameOf(const std::string& path) {
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole text is kept.
  // Only the last point cuts: "/rules/shop.v2.ini" gives "shop.v2.ini" and then "shop.v2".
  std::string file = path.substr(path.find_last_of('/') + 1);
  const size_t point = file.rfind('.');
  return point == std::string::npos ? file : file.substr(0, point);
}

// Rule-set loads name the device's set after what they load; the window's
// own choice of filter is written only on OK.
class CFilterNameKeeper {
 public:
  // The name is copied here and written back when the scope ends, on an early return too, so the
  // tagger must outlive this object.
  explicit CFilterNameKeeper(IVideoTagger* t) : m_t(t), m_name(t->GetSetting()->TagFilterName) {}
  ~CFilterNameKeeper() { m_t->GetSetting()->TagFilterName = m_name; }

 private:
  IVideoTagger* m_t;
  QvString m_name;
};

}  // namespace

CPosConfigDlg::CPosConfigDlg(CRemoteServer* server, CVideoTaggerContainer* container, IVideoTagger* tagger,
                             QWidget* parent, const SPosDialogWaits& waits)
    : CToolTipDialog(parent),
      m_pServer(server),
      m_pContainer(container),
      m_pTagger(tagger),
      m_waits(waits),
      m_model(server, tagger, waits.config) {
  setWindowTitle("POS Setting");
  auto* grid = new QGridLayout(this);

  auto* source = new QGroupBox("Data Source Setting", this);
  auto* sourceGrid = new QGridLayout(source);
  m_name = new QLineEdit(source);
  m_name->setMaxLength(CPosConfigModel::kTextChars);
  m_modelList = new QComboBox(source);
  // Entries keep the order of the table because the row number itself is used as
  // m_model.modelIndex.
  for (const char* type : CVideoTagger::m_ReceiverTypeDesc) m_modelList->addItem(type);
  m_address = new QLineEdit(source);
  m_address->setMaxLength(CPosConfigModel::kTextChars);
  m_port = new QLineEdit(source);
  // One validator serves both the port and the seconds. It lets an empty field through, which
  // NumberOf then reads as 0.
  auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
  m_port->setValidator(digits);
  m_serialSetting = new QPushButton("Serial Setting", source);
  m_test = new QPushButton("Test Connection", source);
  sourceGrid->addWidget(new QLabel("Name:", source), 0, 0);
  sourceGrid->addWidget(m_name, 0, 1);
  sourceGrid->addWidget(new QLabel("Model:", source), 1, 0);
  sourceGrid->addWidget(m_modelList, 1, 1);
  sourceGrid->addWidget(new QLabel("IP Address:", source), 2, 0);
  sourceGrid->addWidget(m_address, 2, 1);
  sourceGrid->addWidget(new QLabel("Port:", source), 3, 0);
  sourceGrid->addWidget(m_port, 3, 1);
  sourceGrid->addWidget(m_serialSetting, 4, 0);
  sourceGrid->addWidget(m_test, 4, 1);
  grid->addWidget(source, 0, 0);

  auto* misc = new QGroupBox("Miscellaneous", this);
  auto* miscGrid = new QGridLayout(misc);
  m_record = new QCheckBox("Record POS Transaction", misc);
  m_show = new QCheckBox("Display on Video Preview", misc);
  // Qt makes radio buttons under one parent exclusive, so this pair under misc does not disturb
  // the Default and User Define pair under region.
  m_always = new QRadioButton("Always Display", misc);
  m_lastFor = new QRadioButton("Last for", misc);
  m_seconds = new QLineEdit(misc);
  m_seconds->setValidator(digits);
  auto* secondsLabel = new QLabel("seconds", misc);
  secondsLabel->setObjectName("seconds");
  miscGrid->addWidget(m_record, 0, 0, 1, 3);
  miscGrid->addWidget(m_show, 1, 0, 1, 3);
  miscGrid->addWidget(m_always, 2, 0, 1, 3);
  miscGrid->addWidget(m_lastFor, 3, 0);
  miscGrid->addWidget(m_seconds, 3, 1);
  miscGrid->addWidget(secondsLabel, 3, 2);
  grid->addWidget(misc, 1, 0);

  auto* filter = new QGroupBox("Tag Filter", this);
  auto* filterBox = new QVBoxLayout(filter);
  m_filterList = new QComboBox(filter);
  filterBox->addWidget(m_filterList);
  auto* filterButtons = new QHBoxLayout;
  m_new = new QPushButton("New", filter);
  m_edit = new QPushButton("Edit", filter);
  m_delete = new QPushButton("Delete", filter);
  m_import = new QPushButton("Import", filter);
  m_export = new QPushButton("Export", filter);
  for (QPushButton* b : {m_new, m_edit, m_delete, m_import, m_export}) filterButtons->addWidget(b);
  filterBox->addLayout(filterButtons);
  grid->addWidget(filter, 2, 0);

  auto* region = new QGroupBox("Display Region Definition", this);
  auto* regionGrid = new QGridLayout(region);
  regionGrid->addWidget(new QLabel("Associated Cameras", region), 0, 0);
  m_cameraList = new QListWidget(region);
  regionGrid->addWidget(m_cameraList, 1, 0, 2, 1);
  m_default = new QRadioButton("Default", region);
  m_userDefine = new QRadioButton("User Define", region);
  auto* radios = new QHBoxLayout;
  radios->addWidget(m_default);
  radios->addWidget(m_userDefine);
  regionGrid->addLayout(radios, 0, 1);
  m_preview = new CPosPreviewWnd(region);
  // In whole numbers 400 * 3 / 4 is 300, a 4:3 picture.
  m_preview->setFixedSize(kPreviewWidth, kPreviewWidth * 3 / 4);
  m_preview->SetModel(&m_model);
  regionGrid->addWidget(m_preview, 1, 1);
  grid->addWidget(region, 0, 1, 3, 1);

  auto* buttons = new QHBoxLayout;
  m_ok = new QPushButton("OK", this);
  m_cancel = new QPushButton("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  grid->addLayout(buttons, 3, 0, 1, 2);

  m_live.reset(new CPosLivePreview);
  m_frame.resize(static_cast<size_t>(400) * 300 * 4);

  // Handlers are connected only once all controls exist, since one handler touches several of
  // them: RefreshDisplayOptions alone uses both radios, the check box and the seconds field.
  connect(m_cameraList, &QListWidget::itemChanged, this, &CPosConfigDlg::OnCameraItemChanged);
  connect(m_cameraList, &QListWidget::currentRowChanged, this, &CPosConfigDlg::OnCameraRowChanged);
  // The clicked signal comes only from the user. With toggled, the setChecked calls in
  // RefreshRadios would write the region choice back into the model.
  connect(m_default, &QRadioButton::clicked, this, [this] {
    m_model.SetUserDefine(false);
    m_preview->update();
  });
  connect(m_userDefine, &QRadioButton::clicked, this, [this] {
    m_model.SetUserDefine(true);
    m_preview->update();
  });
  connect(m_show, &QCheckBox::toggled, this, [this] { RefreshDisplayOptions(); });
  // Watching one radio of the exclusive pair is enough, because choosing "Last for" also toggles
  // this one off.
  connect(m_always, &QRadioButton::toggled, this, [this] { RefreshDisplayOptions(); });
  connect(m_filterList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
    if (m_bFilling) return;
    m_model.SelectFilter(index);
    RefreshFilterButtons();
  });
  connect(m_name, &QLineEdit::textEdited, this, &CPosConfigDlg::OnNameEdited);
  connect(m_test, &QPushButton::clicked, this, &CPosConfigDlg::OnTestConnection);
  connect(m_new, &QPushButton::clicked, this, [this] { OnNewOrEdit(false); });
  connect(m_edit, &QPushButton::clicked, this, [this] { OnNewOrEdit(true); });
  connect(m_delete, &QPushButton::clicked, this, [this] {
    m_model.DeleteFilter();
    FillFilterList();
  });
  connect(m_import, &QPushButton::clicked, this, &CPosConfigDlg::OnImport);
  connect(m_export, &QPushButton::clicked, this, &CPosConfigDlg::OnExport);
  connect(m_ok, &QPushButton::clicked, this, &CPosConfigDlg::OnOK);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(&m_blankTimer, &QTimer::timeout, this, &CPosConfigDlg::OnBlankTimer);
  connect(&m_testTimer, &QTimer::timeout, this, &CPosConfigDlg::OnTestTimer);
}

// Closing the window during a test means OnTestTimer never gets to restore the cursor. The
// override belongs to the whole application, so it would outlast the window if it were not undone
// here.
CPosConfigDlg::~CPosConfigDlg() {
  m_testTimer.stop();
  m_blankTimer.stop();
  if (m_model.Testing()) QApplication::restoreOverrideCursor();
  m_live->Close();
}

BOOL CPosConfigDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  m_serialSetting->hide();
  // The model must be open before anything below is filled, since the camera rows, the current row
  // and the field values are all read from it.
  m_model.Open(CPosConfigModel::CamerasOf(m_pServer), m_model.ListFilters());
  // Setting check states and the current row emits list signals. Without the flag, filling the
  // list would call TickCamera and SelectCamera as if the user had acted.
  m_bFilling = true;
  m_cameraList->clear();
  // Rows follow the order of m_model.cameras, so a row number can be passed to the model as a
  // camera index.
  for (const SPosCameraEntry& e : m_model.cameras) {
    auto* item = new QListWidgetItem(Q(e.rowText), m_cameraList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(e.ticked ? Qt::Checked : Qt::Unchecked);
  }
  if (m_model.Current() >= 0) m_cameraList->setCurrentRow(m_model.Current());
  m_modelList->setCurrentIndex(m_model.modelIndex);
  m_name->setText(Q(m_model.name));
  // Gives the first refused edit a text to go back to.
  m_lastName = m_name->text();
  m_address->setText(Q(m_model.address));
  m_port->setText(QString::number(m_model.port));
  m_show->setChecked(m_model.show);
  m_record->setChecked(m_model.record);
  m_lastFor->setChecked(m_model.timed);
  m_always->setChecked(!m_model.timed);
  m_seconds->setText(QString::number(m_model.seconds));
  m_bFilling = false;
  FillFilterList();
  m_blankTimer.start(33);
  // The row change above was silenced by m_bFilling, so the live picture of the first camera has
  // to be opened explicitly.
  CurrentCameraChanged();
  RefreshDisplayOptions();
  return TRUE;
}

void CPosConfigDlg::FillFilterList() {
  // Clearing and adding entries moves the combo box's current index. Unguarded, those moves would
  // reach SelectFilter and could replace filterSel before it is read below.
  m_bFilling = true;
  m_filterList->clear();
  for (const std::string& f : m_model.filters) m_filterList->addItem(Q(f));
  m_filterList->setCurrentIndex(m_model.filterSel);
  m_bFilling = false;
  RefreshFilterButtons();
}

void CPosConfigDlg::RefreshFilterButtons() {
  m_filterList->setEnabled(m_model.FilterListEnabled());
  if (!m_model.FilterListEnabled()) {
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);
    return;
  }
  if (m_model.filterSel < 0) return;
  m_edit->setEnabled(m_model.CanEditFilter());
  m_delete->setEnabled(m_model.CanEditFilter());
}

void CPosConfigDlg::RefreshDisplayOptions() {
  // The model receives the new states before it is asked which controls to enable, so its answers
  // match what is on screen.
  m_model.show = m_show->isChecked();
  m_model.timed = m_lastFor->isChecked();
  m_always->setEnabled(m_model.TimedRadiosEnabled());
  m_lastFor->setEnabled(m_model.TimedRadiosEnabled());
  m_seconds->setEnabled(m_model.SecondsEnabled());
  // The label has no member; it is found by the object name given in the constructor, and a
  // changed name would simply leave it out of the enabling.
  if (QWidget* label = findChild<QLabel*>("seconds")) label->setEnabled(m_model.SecondsEnabled());
}

void CPosConfigDlg::RefreshRadios() {
  const bool on = m_model.RegionRadiosEnabled();
  m_default->setEnabled(on);
  m_userDefine->setEnabled(on);
  // The two values are opposites, so one button ends up checked. Qt refuses to uncheck the checked
  // button of an exclusive pair, so it is checking the other one that clears it.
  m_userDefine->setChecked(on && m_model.UsesUserRegion());
  m_default->setChecked(!on || !m_model.UsesUserRegion());
}

void CPosConfigDlg::OnCameraItemChanged(QListWidgetItem* item) {
  if (m_bFilling) return;
  const int row = m_cameraList->row(item);
  const bool changed = m_model.TickCamera(row, item->checkState() == Qt::Checked);
  // Ticking a box also makes its row current. The flag keeps OnCameraRowChanged from handling that
  // move, because the result of TickCamera already decides whether the picture is reopened.
  m_bFilling = true;
  m_cameraList->setCurrentRow(row);
  m_bFilling = false;
  if (changed) CurrentCameraChanged();
  RefreshRadios();
}

void CPosConfigDlg::OnCameraRowChanged(int row) {
  if (m_bFilling) return;
  if (m_model.SelectCamera(row)) CurrentCameraChanged();
  RefreshRadios();
}

void CPosConfigDlg::CurrentCameraChanged() {
  // The previous camera's session ends first. With no current entry or no server none is opened,
  // and OnBlankTimer takes over with black.
  m_live->Close();
  if (m_model.CurrentEntry()) {
    if (m_pServer) m_live->Open(*m_pServer, m_model.Current());
  }
  RefreshRadios();
  m_preview->update();
}

void CPosConfigDlg::OnBlankTimer() {
  if (m_live->IsOpen()) {
    int w = 0, h = 0;
    // Between two pictures the preview keeps the last one; only a picture both taken and drawn is
    // counted.
    if (m_model.CurrentEntry() && m_live->TakeFrame(m_frame, w, h) &&
        m_preview->DrawFrame(m_frame.data(), m_frame.size(), w, h)) {
      ++m_nFramesDrawn;
      m_preview->update();
    }
    return;
  }
  // One four-byte pixel, passed as a 1 x 1 picture, serves as the black image.
  static const BYTE black[4] = {0, 0, 0, 0};
  m_preview->DrawFrame(black, sizeof black, 1, 1);
  m_preview->update();
}

// Copies the fields that have no handler feeding the model, so it must run before the model uses
// them. Camera ticks and the filter choice are left out because their handlers have already stored
// them.
void CPosConfigDlg::ReadControls() {
  m_model.name = m_name->text().toStdString();
  m_model.address = m_address->text().toStdString();
  m_model.port = NumberOf(m_port);
  m_model.seconds = NumberOf(m_seconds);
  m_model.record = m_record->isChecked();
  m_model.show = m_show->isChecked();
  m_model.timed = m_lastFor->isChecked();
  // No entry chosen keeps the device's own type.
  if (m_modelList->currentIndex() >= 0) m_model.modelIndex = m_modelList->currentIndex();
}

void CPosConfigDlg::OnOK() {
  ReadControls();
  const bool ok = m_model.Accept();
  // Shows the number the model holds after Accept, so a field left empty comes back as a number.
  // When Accept returns false the window stays open with the entries in place.
  m_seconds->setText(QString::number(m_model.seconds));
  if (ok) accept();
}

void CPosConfigDlg::OnTestConnection() {
  ReadControls();
  // Qt stacks override cursors, so this one needs exactly one restore: below when no test is
  // running after StartTest, in OnTestTimer when the test ends, or in the destructor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_model.StartTest();
  m_seconds->setText(QString::number(m_model.seconds));
  if (!m_model.Testing()) {
    QApplication::restoreOverrideCursor();
    return;
  }
  // Disabled while the test runs, so a second click cannot start another test and stack another
  // cursor.
  m_test->setEnabled(false);
  m_testTimer.start(20);
}

void CPosConfigDlg::OnTestTimer() {
  m_model.TestTick();
  if (m_model.Testing()) return;
  m_testTimer.stop();
  m_test->setEnabled(true);
  QApplication::restoreOverrideCursor();
}

void CPosConfigDlg::OnNameEdited(const QString& text) {
  if (CPosTagFilterModel::IsAllowedName(text.toStdString())) {
    m_lastName = text;
    return;
  }
  ck::Ui().MessageBox(0, ModelString(34036, CPosTagFilterModel::AllowedNameMessage()), "Vistel", ck::MB_OK);
  // Programmatic setText does not emit textEdited, so putting the last accepted name back does not
  // call this handler again.
  m_name->setText(m_lastName);
}

int CPosConfigDlg::RunTagFilterEditor(CPosTagFilterDlg& editor) { return editor.exec(); }

// Edits a rule set on a temporary tagger, so the device's own rules stay as they are. The set is
// saved and the filter list changed only when the editor is accepted; on cancel the temporary
// tagger is just released.
void CPosConfigDlg::OnNewOrEdit(bool edit) {
  if (edit && m_model.filterSel < 0) return;
  const std::string old = m_model.SelectedFilter();
  IVideoTagger* temp = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
  temp->SetSaveFolderForNAS(1);
  // Reading the controls first gives the temporary tagger the values now on screen rather than
  // those last stored in the model.
  ReadControls();
  m_model.CopyValuesInto(*temp->GetSetting());
  temp->BuildFilterRule(edit ? old.c_str() : "", kRuleVersion, 0);
  {
    // The editor works on temp, so this block destroys it before temp is released.
    CPosTagFilterDlg editor(m_pServer, temp, edit ? old : std::string(), !edit, m_model.filters, this, m_waits.editor);
    if (RunTagFilterEditor(editor) == QDialog::Accepted) {
      const std::string saved = editor.Name();
      temp->SaveFilterRule(saved.c_str(), kRuleVersion, 0);
      if (edit) {
        m_model.RenameSelectedFilter(saved);
      } else {
        m_model.AddFilter(saved);
      }
      FillFilterList();
    }
  }
  VideoTagger_Release(temp);
}

void CPosConfigDlg::OnImport() {
  ck::FileDialogSpec spec;
  spec.folder = CPosConfigModel::RuleFolder();
  spec.filter = "Tag Files (*.ini)|*.ini|";
  std::string path;
  if (!ck::Ui().OpenFileDialog(0, spec, path) || path.empty()) return;
  // Tries the file before the overwrite question, so an unreadable one gets its own message and
  // changes nothing.
  if (!std::ifstream(path, std::ios::binary)) {
    ck::Ui().MessageBox(0, FormatTexts(ModelString(33950, "Failed to open file %s."), {path}), "Error",
                        ck::MB_OK | ck::MB_ICONERROR);
    return;
  }
  const std::string filter = FilterNameOf(path);
  int existing = -1;
  for (size_t i = 0; i < m_model.filters.size(); ++i) {
    if (m_model.filters[i] == filter) existing = static_cast<int>(i);
  }
  if (existing >= 0 && ck::Ui().MessageBox(0, ModelString(34034, "Filter with the same name exists. Overwrite?"),
                                           "Error", ck::MB_YESNO) != ck::IDYES) {
    return;
  }
  int loaded;
  {
    // The inner scope restores the device's filter name right after the load, before either
    // outcome is handled.
    CFilterNameKeeper keep(m_pTagger);
    m_pTagger->SetSaveFolderForNAS(1);
    // A full path goes with a last argument of 1, here and when exporting; loads by plain filter
    // name pass 0.
    loaded = m_pTagger->BuildFilterRule(path.c_str(), kRuleVersion, 1);
  }
  if (!loaded) {
    ck::Ui().MessageBox(0, "Error", "Vistel", ck::MB_OK);
    return;
  }
  if (existing >= 0) {
    m_model.SelectFilter(existing);
  } else {
    m_model.filters.push_back(filter);
    // The new entry is last: with three filters before the import, it is selected as index 3.
    m_model.SelectFilter(static_cast<int>(m_model.filters.size()) - 1);
  }
  FillFilterList();
}

void CPosConfigDlg::OnExport() {
  if (m_model.filterSel < 0) return;
  const std::string filter = m_model.SelectedFilter();
  // Stays alive to the end of the method, so the device's name is restored whether the save dialog
  // is confirmed or cancelled.
  CFilterNameKeeper keep(m_pTagger);
  m_pTagger->SetSaveFolderForNAS(1);
  // SaveFilterRule receives only a path and writes the rules the tagger holds, so the selected set
  // has to be loaded first.
  m_pTagger->BuildFilterRule(filter.c_str(), kRuleVersion, 0);
  ck::FileDialogSpec spec;
  spec.folder = CPosConfigModel::RuleFolder();
  spec.fileName = filter;
  spec.defaultExt = "ini";
  spec.filter = "Tag Filters (*.ini)|*.ini|";
  std::string path;
  if (ck::Ui().SaveFileDialog(0, spec, path) && !path.empty()) m_pTagger->SaveFilterRule(path.c_str(), kRuleVersion, 1);
}

bool RunPosConfigDlg(IVideoTagger* tagger, CRemoteServer* server, CVideoTaggerContainer* container) {
  CPosConfigDlg dlg(server, container, tagger, QApplication::activeWindow());
  return dlg.DoModal() == QDialog::Accepted;
}

}  // namespace vistel
