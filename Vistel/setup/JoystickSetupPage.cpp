/*
 * Lets the user assign functions to joystick buttons in an editable list and saves them on OK. The
 * working copy is m_table, one entry per button; edits, defaults and imports change it and ShowRow
 * writes its entries to the list, while the joystick's own mapping stays as it was until OnOK.
 * SetViewer or SetJoystick has to come before OnInitDialog, which opens the joystick and loads the
 * table. The list calls BeginEdit for a cell's choices and EndEdit with the index taken, so both
 * must build the same choices in the same order.
 */
#include "Vistel/setup/JoystickSetupPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "Vistel/joystick/BfsFile.h"
#include "Vistel/joystick/JoystickFunctionMapping.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerJoystick.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/ui/EditList.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// These follow the order of the AddColumn calls in OnInitDialog. Column 0 holds the button's name
// and has no choices.
constexpr int kFunctionColumn = 1;
constexpr int kParameterColumn = 2;
const char kFilter[] = "Setting Files (*.bfs)|*.bfs||";

using Mapping = CJoystickFunctionMapping;

// The home position comes first, so an index here is not the stored parameter: index 1 is the text
// "1". EndEdit converts it with ParameterFromIndex.
std::vector<std::string> PresetChoices() {
  std::vector<std::string> c = {Mapping::GetParameterText(kJoyHomeParameter)};
  for (int i = 1; i <= 16; ++i) c.push_back(std::to_string(i));
  return c;
}

// Here the index is the stored parameter: view "1" is 0 and view "64" is 63.
std::vector<std::string> ViewChoices() {
  std::vector<std::string> c;
  for (int i = 1; i <= 64; ++i) c.push_back(std::to_string(i));
  return c;
}

}  // namespace

CJoystickSetupPage::CJoystickSetupPage(QWidget* parent) : ck::CTabPageEx(parent) {
  setObjectName("Joystick");
  if (ck::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Active Joystick:", this), 0, 0);
  m_pCombo = new QComboBox(this);
  m_pCombo->setObjectName("1100");
  grid->addWidget(m_pCombo, 0, 1, 1, 2);
  m_pList = new ck::CEditList(this);
  m_pList->setObjectName("1101");
  grid->addWidget(m_pList, 1, 0, 1, 3);
  m_pImport = new QPushButton("Import", this);
  m_pImport->setObjectName("1102");
  m_pExport = new QPushButton("Export", this);
  m_pExport->setObjectName("1103");
  m_pDefault = new QPushButton("Default", this);
  m_pDefault->setObjectName("1104");
  grid->addWidget(m_pImport, 2, 0);
  grid->addWidget(m_pExport, 2, 1);
  grid->addWidget(m_pDefault, 2, 2);
  connect(m_pImport, &QPushButton::clicked, this, [this] { OnImport(); });
  connect(m_pExport, &QPushButton::clicked, this, [this] { OnExport(); });
  connect(m_pDefault, &QPushButton::clicked, this, [this] { OnDefault(); });
  connect(m_pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
    // Adding the first item and setting the index while OnInitDialog fills the box also raise this
    // signal. The flag keeps them from reaching OnSelchangeController before the list has columns
    // and the table has entries.
    if (!m_bFilling) OnSelchangeController(index);
  });
}

CJoystickSetupPage::~CJoystickSetupPage() = default;

// The later of SetViewer and SetJoystick wins. The page owns neither object and keeps plain
// pointers, so they must outlive its use of them.
void CJoystickSetupPage::SetViewer(CLiveViewerDlg* viewer) {
  m_pViewer = viewer;
  m_pJoystick = viewer != nullptr ? &viewer->Joystick() : nullptr;
}

void CJoystickSetupPage::SetJoystick(CViewerJoystick* joystick) {
  m_pViewer = nullptr;
  m_pJoystick = joystick;
}

int CJoystickSetupPage::ChosenButtonCount() const {
  return m_pJoystick != nullptr ? m_pJoystick->Input().GetButtonCount(m_nChosen) : 0;
}

BOOL CJoystickSetupPage::OnInitDialog() {
  ck::CTabPageEx::OnInitDialog();
  if (m_pViewer != nullptr) m_pViewer->OpenJoystick(0);
  else if (m_pJoystick != nullptr) m_pJoystick->OpenJoystick(false);
  CJoystickInput* input = m_pJoystick != nullptr ? &m_pJoystick->Input() : nullptr;
  // Without a device the page stays visible but disabled, with no columns and no table entries.
  // OnOK makes the same test and leaves the mapping alone.
  if (input == nullptr || input->GetDeviceCount() == 0) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_pImport, m_pExport, m_pDefault, m_pList, m_pCombo})
      w->setEnabled(false);
    return TRUE;
  }
  m_bFilling = true;
  for (int i = 0; i < input->GetDeviceCount(); ++i) m_pCombo->addItem(QString::fromStdString(input->GetProductName(i)));
  const int current = input->GetCurrentDevice();
  // A current device outside the list, such as -1, falls back to the first one.
  m_nChosen = current >= 0 && current < input->GetDeviceCount() ? current : 0;
  m_pCombo->setCurrentIndex(m_nChosen);
  m_bFilling = false;
  m_pList->setFont(font());
  m_pList->AddColumn(ModelString(33948, "Button"), ck::CEditList::kFormatLeft, 70);
  m_pList->AddColumn(ModelString(33949, "Function"), ck::CEditList::kFormatLeft, 260);
  m_pList->AddColumn(ModelString(33962, "Parameter"), ck::CEditList::kFormatLeft, 110);
  m_pList->SetBeginEditCallback(&CJoystickSetupPage::BeginEdit, this);
  m_pList->SetEndEditCallback(&CJoystickSetupPage::EndEdit, this);
  // The table is sized by GetMaxButtonCount and not by the chosen device, so a change of
  // controller needs no new table. The loops over rows stop at the smaller of button count and
  // table size: with 12 entries and 8 buttons, rows 0 to 7 are shown and entries 8 to 11 wait
  // unseen.
  m_table.assign(static_cast<size_t>(input->GetMaxButtonCount()), JoystickButtonMap());
  m_nButtonCount = ChosenButtonCount();
  const CJoystickFunctionMapping& mapping = m_pJoystick->Mapping();
  for (int i = 0; i < m_nButtonCount && static_cast<size_t>(i) < m_table.size(); ++i)
    mapping.Get(i, m_table[static_cast<size_t>(i)].function, m_table[static_cast<size_t>(i)].parameter);
  FillRows();
  return TRUE;
}

void CJoystickSetupPage::FillRows() {
  m_pList->clear();
  const std::string word = ModelString(33948, "Button");
  for (int i = 0; i < m_nButtonCount && static_cast<size_t>(i) < m_table.size(); ++i) {
    m_pList->InsertItem(i, word + " " + std::to_string(i + 1));
    ShowRow(i, false);
  }
}

// Stored parameters count from 0 and views are shown from 1, so view parameter 4 reads "5". With
// lenient set, as after an import, a parameter out of range gets the text of the first preset or
// view: view parameter 200 reads "1" instead of "201". Only the text differs; the table entry is
// not changed here.
void CJoystickSetupPage::ShowRow(int button, bool lenient) {
  const JoystickButtonMap& e = m_table[static_cast<size_t>(button)];
  std::string parameter;
  if (e.function == kJoyGotoPreset) {
    const bool known = e.parameter == kJoyHomeParameter || (e.parameter >= 0 && e.parameter <= 15);
    parameter = Mapping::GetParameterText(lenient && !known ? 0 : e.parameter);
  } else if (e.function == kJoyGotoView) {
    const bool known = e.parameter >= 0 && e.parameter <= 63;
    // The wider type keeps the addition from overflowing when the parameter is the largest int.
    parameter = std::to_string(lenient && !known ? 1 : static_cast<long long>(e.parameter) + 1);
  }
  m_pList->SetItemText(button, kFunctionColumn, Mapping::GetFunctionName(e.function));
  m_pList->SetItemText(button, kParameterColumn, parameter);
}

// Only the view changes: the table keeps its edits and the same assignments appear for the new
// device's buttons. The device itself is switched in OnOK.
void CJoystickSetupPage::OnSelchangeController(int index) {
  if (m_pJoystick == nullptr || index < 0) return;
  m_nChosen = index;
  m_nButtonCount = ChosenButtonCount();
  FillRows();
}

// A static function, so the page arrives through user, as registered with SetBeginEditCallback.
// The parameter column offers choices only when the row's function takes a parameter; the other
// cells return -1.
int CJoystickSetupPage::BeginEdit(int item, int column, std::vector<std::string>& choices, void* user) {
  auto* page = static_cast<CJoystickSetupPage*>(user);
  if (item < 0 || static_cast<size_t>(item) >= page->m_table.size()) return -1;
  if (column == kFunctionColumn) {
    for (int id : Mapping::OfferedFunctions()) choices.push_back(Mapping::GetFunctionName(id));
    return 1;
  }
  if (column != kParameterColumn) return -1;
  const int function = page->m_table[static_cast<size_t>(item)].function;
  if (function == kJoyGotoPreset) {
    choices = PresetChoices();
    return 1;
  }
  if (function == kJoyGotoView) {
    choices = ViewChoices();
    return 1;
  }
  return -1;
}

void CJoystickSetupPage::EndEdit(int item, int column, ck::LPARAM value, void* user) {
  auto* page = static_cast<CJoystickSetupPage*>(user);
  if (item < 0 || static_cast<size_t>(item) >= page->m_table.size() || value < 0) return;
  JoystickButtonMap& e = page->m_table[static_cast<size_t>(item)];
  const size_t index = static_cast<size_t>(value);
  // The cell's text is compared with the choice at the reported index, and an entry changes only
  // if the two agree. An index alone does not prove that the choice was taken.
  const std::string shown = page->m_pList->GetItemText(item, column);
  if (column == kFunctionColumn) {
    const std::vector<int> offered = Mapping::OfferedFunctions();
    // A cancelled edit leaves the cell as it was and reports the function
    // it already has: nothing to take, the parameter stays.
    if (index >= offered.size() || shown != Mapping::GetFunctionName(offered[index]) || offered[index] == e.function)
      return;
    e.function = offered[index];
    const bool takesParameter = e.function == kJoyGotoPreset || e.function == kJoyGotoView;
    // The old parameter belonged to the old function, so it is replaced: 0, shown as "1", for a
    // preset or view, and -1 with an empty cell for a function without one.
    e.parameter = takesParameter ? 0 : -1;
    page->m_pList->SetItemText(item, kParameterColumn, takesParameter ? "1" : "");
  } else if (column == kParameterColumn) {
    const std::vector<std::string> choices = e.function == kJoyGotoPreset ? PresetChoices()
                                             : e.function == kJoyGotoView ? ViewChoices()
                                                                          : std::vector<std::string>();
    // For a view, index 3 must come with the text "4" and is stored as 3. A function without a
    // parameter has an empty list, so every index is refused.
    if (index >= choices.size() || shown != choices[index]) return;
    e.parameter =
        e.function == kJoyGotoPreset ? Mapping::ParameterFromIndex(static_cast<int>(index)) : static_cast<int>(index);
  }
}

void CJoystickSetupPage::OnDefault() {
  // The whole table is reset first, so entries beyond the chosen device's buttons lose their edits
  // too. The loop then gives the visible rows their defaults.
  for (JoystickButtonMap& e : m_table) e = JoystickButtonMap();
  for (int i = 0; i < m_nButtonCount && static_cast<size_t>(i) < m_table.size(); ++i) {
    Mapping::GetDefault(i, m_table[static_cast<size_t>(i)].function, m_table[static_cast<size_t>(i)].parameter);
    ShowRow(i, false);
  }
}

void CJoystickSetupPage::OnExport() {
  ck::FileDialogSpec spec;
  spec.filter = kFilter;
  std::string path;
  if (!ck::Ui().SaveFileDialog(0, spec, path)) return;
  // A file that cannot be made is left unsaid, as before.
  WriteBfsFile(BfsPath(path), m_table, m_nButtonCount);
}

void CJoystickSetupPage::OnImport() {
  ck::FileDialogSpec spec;
  spec.filter = kFilter;
  std::string path;
  if (!ck::Ui().OpenFileDialog(0, spec, path)) return;
  const std::string caption = ModelString(123, "Error");
  // Both failures return before the rows are redrawn. A successful import fills the table only;
  // the joystick's mapping takes it over in OnOK.
  switch (ReadBfsFile(path, m_nButtonCount, m_table)) {
    case BfsRead::kCannotOpen:
      ck::Ui().MessageBox(0, FormatTexts(ModelString(33950, "Failed to open file %s."), {path}), caption,
                          ck::MB_OK | ck::MB_ICONERROR);
      return;
    case BfsRead::kBadMagic:
      ck::Ui().MessageBox(0, ModelString(33951, "Invalid file selected."), caption, ck::MB_OK);
      return;
    case BfsRead::kOk: break;
  }
  for (int i = 0; i < m_nButtonCount && static_cast<size_t>(i) < m_table.size(); ++i) ShowRow(i, true);
}

void CJoystickSetupPage::OnOK() {
  if (m_pJoystick == nullptr || m_pJoystick->Input().GetDeviceCount() == 0 || m_nChosen < 0) return;
  CJoystickInput& input = m_pJoystick->Input();
  CJoystickFunctionMapping& mapping = m_pJoystick->Mapping();
  // The device is switched and the mapping set up for its button count before the entries are
  // written, so the new entries are not lost to that step. With the device unchanged, the entries
  // are written over the existing mapping.
  if (m_nChosen != input.GetCurrentDevice()) {
    input.SelectDevice(m_nChosen);
    mapping.SetFromList(m_nButtonCount, nullptr);
  }
  for (int i = 0; i < m_nButtonCount && static_cast<size_t>(i) < m_table.size(); ++i)
    mapping.Set(i, m_table[static_cast<size_t>(i)].function, m_table[static_cast<size_t>(i)].parameter);
  // Saving comes last so that it includes the chosen device and all the entries just set.
  m_pJoystick->SaveMapping();
}

}  // namespace vistel
