/*
 * Runs the tag filter editor, in which pieces selected in a sample of raw POS data become rules
 * and the filtered result is shown below. The model holds the sample, the rules and the result;
 * the dialog passes it clicks, selections and data, then redraws from it. Raw data comes in
 * through a callback that only queues it under a lock, and a timer hands the queue to the model on
 * the dialog's own thread. A second timer drives the model while it waits for an answer after
 * Connect, and the wait cursor stays on for just that time. OnInitDialog registers the callback
 * and the destructor withdraws it.
 */
#include "Vistel/posui/PosTagFilterDlg.h"

#include <iconv.h>
#include <limits.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServer.h"
#include "clientkit/platform/UiServices.h"

namespace ck = clientkit;

namespace vistel {

namespace {

// Pane texts hold one character per byte; the panes' line breaks are "\r".
QString PaneText(const std::string& bytes) {
  // Latin-1 turns each byte into one character and the replacement below is one for one, so a
  // position in the pane is also an offset in the model's text. Selections and coloured runs
  // depend on this.
  QString text = QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

// Red is in the lowest byte: 0x0000FF gives QColor(255, 0, 0).
QColor ColourOf(DWORD bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

std::string SampleFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the returned length is what bounds the string.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "";
  const std::string exe(path, static_cast<size_t>(n));
  // Keeps the path up to and including the last slash: "/opt/x/editor" gives "/opt/x/Pos".
  return exe.substr(0, exe.rfind('/') + 1) + "Pos";
}

// One entry of the encoding box: the name is shown, the number is kept as the item's data and
// handed to the model on OK.
struct CodePageName {
  int page;
  const char* name;
};
constexpr CodePageName kCodePages[] = {
    {874, "874 (ANSI/OEM - Thai)"},
    {932, "932 (ANSI/OEM - Japanese Shift-JIS)"},
    {936, "936 (ANSI/OEM - Simplified Chinese GBK)"},
    {949, "949 (ANSI/OEM - Korean)"},
    {950, "950 (ANSI/OEM - Traditional Chinese Big5)"},
    {1250, "1250 (ANSI - Central Europe)"},
    {1251, "1251 (ANSI - Cyrillic)"},
    {1252, "1252 (ANSI - Latin I)"},
    {1253, "1253 (ANSI - Greek)"},
    {1254, "1254 (ANSI - Turkish)"},
    {1255, "1255 (ANSI - Hebrew)"},
    {1256, "1256 (ANSI - Arabic)"},
    {1257, "1257 (ANSI - Baltic)"},
    {1258, "1258 (ANSI/OEM - Viet Nam)"},
    {65001, "65001 (UTF-8)"},
};

// Tests a code page by opening a conversion from it to UTF-8: 1252 is tried as "CP1252", while
// 65001 needs its own name. The descriptor serves only as the test and is closed at once.
bool CodePageInstalled(int page) {
  const std::string name = page == 65001 ? "UTF-8" : "CP" + std::to_string(page);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// Ties one override cursor to a scope, so an early return, as in OnRuleButton, still takes it off
// the stack.
class CWaitCursor {
 public:
  CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ------------------------------------------------------------ data pane

CPosTagEditPanel::CPosTagEditPanel(CPosTagFilterDlg* editor, QWidget* parent) : QTextEdit(parent), m_pEditor(editor) {
  setReadOnly(true);
  // setReadOnly chooses interaction flags itself, so these must come after it. Selecting by
  // keyboard is what keyReleaseEvent relies on.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QTextEdit::NoWrap);
}

void CPosTagEditPanel::mouseReleaseEvent(QMouseEvent* event) {
  // The base class goes first so that the selection is final when the editor reads and widens it.
  QTextEdit::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) m_pEditor->OnSelection();
}

// A keyboard selection is made with Shift held, so letting go of Shift marks its end, as the
// button release does for the mouse.
void CPosTagEditPanel::keyReleaseEvent(QKeyEvent* event) {
  if (!textCursor().hasSelection()) m_pEditor->OnSelectionCleared();
  if (event->key() == Qt::Key_Shift) m_pEditor->OnSelection();
  QTextEdit::keyReleaseEvent(event);
}

// --------------------------------------------------------- substitution

CPosSubstitutionDlg::CPosSubstitutionDlg(QWidget* parent) : CToolTipDialog(parent) {
  setWindowTitle("Substitution");
  auto* box = new QVBoxLayout(this);
  box->addWidget(new QLabel("Substitution text:", this));
  m_edit = new QLineEdit(this);
  m_edit->setMaxLength(static_cast<int>(CPosTagFilterModel::kNameChars));
  box->addWidget(m_edit);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  box->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// One byte per character, the same form PaneText turns back into text.
std::string CPosSubstitutionDlg::Text() const { return m_edit->text().toLatin1().toStdString(); }

// --------------------------------------------------------------- editor

CPosTagFilterDlg::CPosTagFilterDlg(CRemoteServer* server, IVideoTagger* rules, const std::string& name, bool isNew,
                                   const std::vector<std::string>& existing, QWidget* parent,
                                   const SPosTagFilterWaits& waits)
    : CToolTipDialog(parent),
      m_pServer(server),
      m_pRules(rules),
      m_name(name),
      m_bNew(isNew ? 1 : 0),
      m_existing(existing),
      m_model(rules, server, waits) {
  setWindowTitle("Tag Filter");
  // Kept as a replaceable function, so OnRuleButton does not depend on the dialog. It returns
  // false on Cancel and then leaves text untouched.
  m_askSubstitution = [this](std::string& text) {
    CPosSubstitutionDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted) return false;
    text = dlg.Text();
    return true;
  };
  auto* grid = new QGridLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Name:", this));
  m_nameEdit = new QLineEdit(this);
  m_nameEdit->setMaxLength(static_cast<int>(CPosTagFilterModel::kNameChars));
  top->addWidget(m_nameEdit);
  m_connect = new QPushButton("Connect", this);
  m_connect->setDefault(true);
  top->addWidget(m_connect);
  top->addWidget(new QLabel("Encoding:", this));
  m_encoding = new QComboBox(this);
  top->addWidget(m_encoding);
  grid->addLayout(top, 0, 0, 1, 2);

  const QFont fixed = [] {
    QFont f("Fixedsys", 9);
    // If the named font is not installed, the hint asks for a monospaced one, which keeps the
    // columns of receipt text aligned.
    f.setStyleHint(QFont::TypeWriter);
    return f;
  }();
  grid->addWidget(new QLabel("Original Data:", this), 1, 0);
  m_data = new CPosTagEditPanel(this, this);
  m_data->setFont(fixed);
  grid->addWidget(m_data, 2, 0);
  auto* dataTools = new QVBoxLayout;
  m_clear = new QPushButton("Clear", this);
  m_import = new QPushButton("Import", this);
  m_export = new QPushButton("Export", this);
  for (QPushButton* b : {m_clear, m_import, m_export}) dataTools->addWidget(b);
  grid->addLayout(dataTools, 2, 1);

  auto* ruleButtons = new QHBoxLayout;
  // The buttons are looked up by RuleButton below, so the labels must stand in the order of that
  // enum.
  const char* labels[7] = {"Omit", "Substitute", "Add New Line", "Start", "End", "Header End", "Cash Drawer Opened"};
  for (int i = 0; i < 7; ++i) {
    m_ruleButtons[i] = new QPushButton(labels[i], this);
    ruleButtons->addWidget(m_ruleButtons[i]);
  }
  connect(m_ruleButtons[CPosTagFilterModel::kOmit], &QPushButton::clicked, this, [this] { OnOmit(); });
  connect(m_ruleButtons[CPosTagFilterModel::kSubstitute], &QPushButton::clicked, this, [this] { OnSubstitute(); });
  connect(m_ruleButtons[CPosTagFilterModel::kAddNewLine], &QPushButton::clicked, this, [this] { OnAddNewLine(); });
  connect(m_ruleButtons[CPosTagFilterModel::kStart], &QPushButton::clicked, this, [this] { OnTransactionStart(); });
  connect(m_ruleButtons[CPosTagFilterModel::kEnd], &QPushButton::clicked, this, [this] { OnTransactionEnd(); });
  for (CPosTagFilterModel::RuleButton b : {CPosTagFilterModel::kHeaderEnd, CPosTagFilterModel::kCashDrawer}) {
    // b is captured by value, because the loop variable is gone by the time a button is clicked.
    connect(m_ruleButtons[b], &QPushButton::clicked, this, [this, b] { OnRuleButton(b); });
  }
  grid->addLayout(ruleButtons, 3, 0, 1, 2);

  m_rules = new QTreeWidget(this);
  m_rules->setColumnCount(2);
  m_rules->setHeaderLabels({"", "Substitution"});
  m_rules->setColumnWidth(0, 200);
  m_rules->setColumnWidth(1, 500);
  m_rules->setRootIsDecorated(false);
  m_rules->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->addWidget(m_rules, 4, 0);
  auto* ruleTools = new QVBoxLayout;
  m_up = new QPushButton("Up", this);
  m_down = new QPushButton("Down", this);
  m_deleteRule = new QPushButton("Delete", this);
  for (QPushButton* b : {m_up, m_down, m_deleteRule}) ruleTools->addWidget(b);
  grid->addLayout(ruleTools, 4, 1);

  grid->addWidget(new QLabel("Filtered Data:", this), 5, 0);
  m_result = new QTextEdit(this);
  m_result->setReadOnly(true);
  m_result->setFont(fixed);
  m_result->setLineWrapMode(QTextEdit::NoWrap);
  grid->addWidget(m_result, 6, 0);

  auto* buttons = new QHBoxLayout;
  m_ok = new QPushButton("OK", this);
  m_cancel = new QPushButton("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  grid->addLayout(buttons, 7, 0, 1, 2);

  connect(m_connect, &QPushButton::clicked, this, &CPosTagFilterDlg::OnConnect);
  connect(m_up, &QPushButton::clicked, this, [this] {
    CWaitCursor wait;
    // MoveRule gets -1 when no row is current, and the row it returns is selected again, so
    // repeated clicks keep moving the same rule.
    FillRules(m_model.MoveRule(m_rules->currentIndex().isValid() ? m_rules->currentIndex().row() : -1, true));
    ShowPanes();
  });
  connect(m_down, &QPushButton::clicked, this, [this] {
    CWaitCursor wait;
    FillRules(m_model.MoveRule(m_rules->currentIndex().isValid() ? m_rules->currentIndex().row() : -1, false));
    ShowPanes();
  });
  connect(m_deleteRule, &QPushButton::clicked, this, [this] {
    // Asks for a selected row, not just a current one, since a tree can have a current row that is
    // not selected. Nothing is selected afterwards, so a second click cannot delete the next rule
    // unasked.
    m_model.DeleteRule(m_rules->selectedItems().empty() ? -1 : m_rules->currentIndex().row());
    FillRules(-1);
    ShowPanes();
  });
  connect(m_rules, &QTreeWidget::itemSelectionChanged, this, [this] { RefreshRuleButtons(); });
  connect(m_clear, &QPushButton::clicked, this, [this] {
    m_model.ClearSample();
    ShowPanes();
  });
  connect(m_import, &QPushButton::clicked, this, &CPosTagFilterDlg::OnImportSample);
  connect(m_export, &QPushButton::clicked, this, &CPosTagFilterDlg::OnExportSample);
  connect(m_nameEdit, &QLineEdit::textEdited, this, &CPosTagFilterDlg::OnNameEdited);
  connect(m_ok, &QPushButton::clicked, this, &CPosTagFilterDlg::OnOK);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Only connected here: OnConnect starts m_timer when there is an answer to wait for, and
  // OnInitDialog starts m_chunkTimer once the callback is registered.
  connect(&m_timer, &QTimer::timeout, this, &CPosTagFilterDlg::OnTimer);
  connect(&m_chunkTimer, &QTimer::timeout, this, &CPosTagFilterDlg::DrainChunks);
}

CPosTagFilterDlg::~CPosTagFilterDlg() {
  // m_timer runs only while an answer is awaited, and for that time OnConnect's wait cursor is on
  // the application's stack; it would outlive the dialog if not removed here.
  if (m_timer.isActive()) QApplication::restoreOverrideCursor();
  m_timer.stop();
  m_chunkTimer.stop();
  m_model.Close();
  // Until this call the callback may still add to the queue. It touches only the queue and its
  // lock, so it can come after the model's Close, but it must come before those members are
  // destroyed.
  Withdraw();
}

// Acts only if this dialog registered the callback, so one that was never initialised cannot clear
// a callback set by someone else.
void CPosTagFilterDlg::Withdraw() {
  // Chunks that arrive later are dropped: the session calls no callback
  // once this returns.
  if (m_bRegistered && m_pServer && m_pServer->m_pTextSession)
    m_pServer->m_pTextSession->SetRawDataCallBack(nullptr, nullptr);
  m_bRegistered = false;
}

BOOL CPosTagFilterDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  if (m_pServer && m_pServer->m_pTextSession) {
    m_pServer->m_pTextSession->SetRawDataCallBack(&CPosTagFilterDlg::TagFilterDataCallBack, this);
    m_bRegistered = true;
    m_chunkTimer.start(20);
  }
  // Remembered before OnConnect can change the text, to be put back when a capture ends.
  m_connectCaption = m_connect->text();
  m_ruleButtons[CPosTagFilterModel::kHeaderEnd]->hide();
  m_nameEdit->setText(QString::fromStdString(m_name));
  // Read back from the field, which may have cut the name to its maximum length; this is the text
  // OnNameEdited returns to.
  m_lastName = m_nameEdit->text();
  // The name can be edited only for a new filter.
  m_nameEdit->setEnabled(m_bNew != 0);
  m_model.Open();
  FillRules(-1);
  ShowPanes();
  FillEncodings();
  return TRUE;
}

// Copies the bytes with their length, so zero bytes survive and data need not outlive the call. No
// widget or model is touched, as the caller may be on another thread.
void CPosTagFilterDlg::TagFilterDataCallBack(const char* data, int length, void* editor) {
  auto* self = static_cast<CPosTagFilterDlg*>(editor);
  if (self == nullptr || data == nullptr || length <= 0) return;
  CMutexLock lock(self->m_chunkLock);
  self->m_chunks.emplace_back(data, static_cast<size_t>(length));
}

void CPosTagFilterDlg::DrainChunks() {
  std::deque<std::string> chunks;
  {
    CMutexLock lock(m_chunkLock);
    // Swapping holds the lock only for a moment; the session can go on queueing while the chunks
    // are processed and drawn, in the order they arrived.
    chunks.swap(m_chunks);
  }
  for (const std::string& c : chunks) OnChunk(c);
}

void CPosTagFilterDlg::ShowPanes() {
  // Cleared first so that the colour and underline of an earlier run do not carry over to the new
  // text.
  m_data->setCurrentCharFormat(QTextCharFormat());
  m_data->setPlainText(PaneText(m_model.DataText()));
  for (const SPaneRun& run : m_model.Runs()) {
    QTextCursor c(m_data->document());
    c.setPosition(run.start);
    // A run with start 5 and length 3 selects from position 5 to 8, which is characters 5, 6 and
    // 7.
    c.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(ColourOf(run.color));
    f.setFontUnderline(true);
    // Merging changes only the colour and the underline; the font stays.
    c.mergeCharFormat(f);
  }
  m_result->setPlainText(PaneText(m_model.ResultText()));
  m_result->moveCursor(QTextCursor::Start);
  // Setting new text dropped the selection, so the rule buttons have to be disabled again.
  RefreshRuleButtons();
}

void CPosTagFilterDlg::FillRules(int select) {
  m_rules->clear();
  for (const auto& row : m_model.RuleRows()) {
    // The tree takes ownership of the item through its constructor, and clear deletes it.
    new QTreeWidgetItem(m_rules, {QString::fromLatin1(row.first.c_str()), QString::fromLatin1(row.second.c_str())});
  }
  // With three rows, 0 to 2 select a row and take the focus; -1 or 3 leaves the list without a
  // selection.
  if (select >= 0 && select < m_rules->topLevelItemCount()) {
    m_rules->setCurrentItem(m_rules->topLevelItem(select));
    m_rules->topLevelItem(select)->setSelected(true);
    m_rules->setFocus();
  }
  RefreshRuleButtons();
}

void CPosTagFilterDlg::FillEncodings() {
  m_encoding->clear();
  m_encoding->addItem(QString::fromStdString(ModelString(34048, "Default")), 0);
  for (const CodePageName& c : kCodePages) {
    if (CodePageInstalled(c.page)) m_encoding->addItem(c.name, c.page);
  }
  const int index = m_encoding->findData(m_pRules ? m_pRules->GetCodePage() : 0);
  // The first entry, "Default" with value 0, is there whatever is installed, so it can stand in
  // when the filter's code page is not in the box.
  m_encoding->setCurrentIndex(index >= 0 ? index : 0);
}

void CPosTagFilterDlg::RefreshRuleButtons() {
  // The rule buttons depend on the selection in the data pane, the list buttons on the rule list,
  // which is disabled during a capture.
  const bool selected = m_data->textCursor().hasSelection();
  for (QPushButton* b : m_ruleButtons) b->setEnabled(selected);
  const bool listOn = m_rules->isEnabled();
  m_up->setEnabled(listOn && m_rules->topLevelItemCount() > 0);
  m_down->setEnabled(listOn && m_rules->topLevelItemCount() > 0);
  m_deleteRule->setEnabled(listOn && !m_rules->selectedItems().empty());
}

void CPosTagFilterDlg::OnSelection() {
  // During a capture each chunk replaces the pane's text, so a selection there would not last.
  if (m_model.Capturing()) return;
  CWaitCursor wait;
  QTextCursor c = m_data->textCursor();
  int start = c.selectionStart(), end = c.selectionEnd();
  // Both ends are passed by reference, and the pane is then made to show the range the model
  // settled on. Setting the cursor in code sends no mouse or key event, so this does not call
  // itself.
  m_model.WidenSelection(start, end);
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  m_data->setTextCursor(c);
  RefreshRuleButtons();
}

void CPosTagFilterDlg::OnSelectionCleared() {
  m_result->setCurrentCharFormat(QTextCharFormat());
  m_result->moveCursor(QTextCursor::Start);
  RefreshRuleButtons();
}

void CPosTagFilterDlg::OnRuleButton(CPosTagFilterModel::RuleButton button) {
  const QTextCursor c = m_data->textCursor();
  // Read before anything is redrawn, because ShowPanes drops the selection.
  const std::string selected = m_model.SelectedData(c.selectionStart(), c.selectionEnd());
  std::string substitution;
  // Asked before the wait cursor is set, so the user types under a normal cursor; Cancel leaves
  // the rules as they were.
  if (button == CPosTagFilterModel::kSubstitute && !m_askSubstitution(substitution)) return;
  {
    CWaitCursor wait;
    if (!m_model.AddRule(button, selected, substitution)) return;
    FillRules(-1);
    ShowPanes();
  }
  m_data->setFocus();
}

void CPosTagFilterDlg::OnConnect() {
  m_timer.stop();
  const bool wasWaiting = m_model.WaitingForAnswer();
  m_model.ConnectPressed();
  if (m_model.WaitingForAnswer()) {
    // Set only on the change from not waiting to waiting. Pressing Connect again while still
    // waiting adds no second cursor, and a press that ends the wait removes the one that is there,
    // so sets and restores stay paired with OnTimer and the destructor.
    if (!wasWaiting) QApplication::setOverrideCursor(Qt::WaitCursor);
    m_timer.start(20);
  } else if (wasWaiting) {
    QApplication::restoreOverrideCursor();
  }
  const bool capturing = m_model.Capturing();
  m_connect->setText(capturing ? QString::fromStdString(ModelString(34043, "Disconnect")) : m_connectCaption);
  m_rules->setEnabled(!capturing);
  m_result->setEnabled(!capturing);
  if (!capturing) ShowPanes();
}

void CPosTagFilterDlg::OnTimer() {
  m_model.Tick();
  // Still no answer: the timer keeps running and the next tick asks again.
  if (m_model.WaitingForAnswer()) return;
  m_timer.stop();
  QApplication::restoreOverrideCursor();
  // The wait ended without a capture, so the caption and the panes that OnConnect may have changed
  // are put back. If a capture is running, they stay as they are.
  if (!m_model.Capturing()) {
    m_connect->setText(m_connectCaption);
    m_rules->setEnabled(true);
    m_result->setEnabled(true);
    ShowPanes();
  }
}

void CPosTagFilterDlg::OnChunk(const std::string& chunk) {
  CWaitCursor wait;
  const bool was = m_model.Capturing();
  m_model.AddChunk(chunk.data(), static_cast<int>(chunk.size()));
  // The chunk just added can itself end the capture, so the state before and after is compared and
  // the controls are released here.
  if (was && !m_model.Capturing()) {
    m_connect->setText(m_connectCaption);
    m_rules->setEnabled(true);
    m_result->setEnabled(true);
    ShowPanes();
    return;
  }
  // During a capture only the raw text is redrawn, without coloured runs or result; ShowPanes
  // brings both once the capture ends.
  m_data->setPlainText(PaneText(m_model.DataText()));
  m_data->moveCursor(QTextCursor::Start);
}

void CPosTagFilterDlg::OnNameEdited(const QString& text) {
  if (CPosTagFilterModel::IsAllowedName(text.toStdString())) {
    m_lastName = text;
    return;
  }
  ck::Ui().MessageBox(0, ModelString(34036, CPosTagFilterModel::AllowedNameMessage()), "Vistel", ck::MB_OK);
  // The whole edit is undone, not just the offending character. textEdited fires only for the
  // user's typing, so this setText does not come back here.
  m_nameEdit->setText(m_lastName);
}

void CPosTagFilterDlg::OnOK() {
  std::string name = m_nameEdit->text().toStdString();
  // Accept takes the name by reference and may change it, so the field is updated even when the
  // name is refused and the dialog stays open.
  const bool ok = m_model.Accept(name, m_bNew, m_existing, m_encoding->currentData().toInt());
  m_nameEdit->setText(QString::fromStdString(name));
  if (!ok) return;
  m_name = name;
  accept();
}

void CPosTagFilterDlg::OnImportSample() {
  ck::FileDialogSpec spec;
  spec.folder = SampleFolder();
  spec.filter = "Binary Files (*.bin)|*.bin||";
  std::string path;
  // Cancel or an empty path leaves the current sample in place.
  if (!ck::Ui().OpenFileDialog(0, spec, path) || path.empty()) return;
  m_model.ImportSample(path);
  ShowPanes();
}

void CPosTagFilterDlg::OnExportSample() {
  ck::FileDialogSpec spec;
  spec.folder = SampleFolder();
  spec.defaultExt = "bin";
  spec.filter = "Binary Files (*.bin)|*.bin|";
  std::string path;
  // The order of the tests matters: the export runs only with a chosen path, and the message
  // appears only if writing failed, not after Cancel.
  if (ck::Ui().SaveFileDialog(0, spec, path) && !path.empty() && !m_model.ExportSample(path)) {
    ck::Ui().MessageBox(0, FormatTexts(ModelString(33950, "Failed to open file %s."), {path}), "Error",
                        ck::MB_OK | ck::MB_ICONERROR);
  }
}

}  // namespace vistel
