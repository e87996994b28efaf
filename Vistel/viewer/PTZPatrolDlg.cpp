/*
 * Shows one patrol group at a time and passes each edit to a CPTZPatrolModel made from m_Basket
 * when the dialog initialises. Adding, removing and changing tabs change the model, then
 * ShowGroupPage redraws the controls from it; a move refills only the group list, and name, period
 * and active edits go straight to the model. m_Basket stays as it was until OnOK commits, so
 * Cancel drops the edits. RunPatrolDialog wraps this for the viewer, converting group names to
 * UTF-8 before and back to the code page after OK.
 */
#include "Vistel/viewer/PTZPatrolDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Vistel/model/ModelText.h"
#include "Vistel/viewer/OkCancelRow.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/PtzNameText.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

namespace {

QTreeWidget* PresetColumnList(QWidget* parent) {
  auto* l = new QTreeWidget(parent);
  l->setColumnCount(1);
  l->setHeaderLabels({QString::fromStdString(TranslateEnglish("Preset"))});
  l->setRootIsDecorated(false);
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  l->header()->setStretchLastSection(true);
  return l;
}

// Clearing drops the list's selection too, so a caller that needs it must save it first.
void Fill(QTreeWidget* list, const std::vector<CPTZPatrolModel::Item>& items) {
  list->clear();
  for (const CPTZPatrolModel::Item& it : items) {
    auto* row = new QTreeWidgetItem(list, QStringList{PresetNameToQt(it.name)});
    row->setData(0, Qt::UserRole, it.preset);
  }
}

QPushButton* Button(const char* english, QWidget* parent) {
  return new QPushButton(QString::fromStdString(TranslateEnglish(english)), parent);
}

}  // namespace

CPTZPatrolDlg::CPTZPatrolDlg(QWidget* parent) : CToolTipDialog(parent) {
  setWindowTitle(QString::fromStdString(TranslateEnglish("Patrol Setup")));
  m_lstPresets = PresetColumnList(this);
  m_lstGroup = PresetColumnList(this);
  m_tabs = new QTabBar(this);
  m_edtName = new QLineEdit(this);
  m_sldPeriod = new QSlider(Qt::Horizontal, this);
  m_lblPeriod = new QLabel(this);
  m_chkActive = new QCheckBox(QString::fromStdString(TranslateEnglish("Active")), this);
  m_btnAdd = Button(">>", this);
  m_btnRemove = Button("<<", this);
  m_btnUp = Button("Up", this);
  m_btnDown = Button("Down", this);

  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(m_btnAdd);
  middle->addWidget(m_btnRemove);
  middle->addStretch();
  auto* moves = new QVBoxLayout;
  moves->addStretch();
  moves->addWidget(m_btnUp);
  moves->addWidget(m_btnDown);
  moves->addStretch();
  auto* page = new QGridLayout;
  page->addWidget(m_edtName, 0, 0, 1, 2);
  page->addWidget(m_lstGroup, 1, 0);
  page->addLayout(moves, 1, 1);
  page->addWidget(m_sldPeriod, 2, 0);
  page->addWidget(m_lblPeriod, 2, 1);
  page->addWidget(m_chkActive, 3, 0);
  auto* group = new QVBoxLayout;
  group->addWidget(m_tabs);
  group->addLayout(page);
  auto* top = new QHBoxLayout;
  top->addWidget(m_lstPresets);
  top->addLayout(middle);
  top->addLayout(group);
  QHBoxLayout* buttons = OkCancelRow(this, &m_btnOk, &m_btnCancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(buttons);

  connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(m_btnRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(m_btnUp, &QPushButton::clicked, this, [this] { OnMove(true); });
  connect(m_btnDown, &QPushButton::clicked, this, [this] { OnMove(false); });
  // textEdited fires for typing but not for setText, so filling the page or putting back a name
  // does not come back through OnNameEdited.
  connect(m_edtName, &QLineEdit::textEdited, this, [this](const QString& t) { OnNameEdited(t); });
  connect(m_sldPeriod, &QSlider::valueChanged, this, [this](int v) { OnPeriod(v); });
  // clicked, unlike toggled, is not emitted by setChecked, so showing another group does not
  // change the active one.
  connect(m_chkActive, &QCheckBox::clicked, this, [this](bool on) {
    if (m_model) m_model->SetActive(on);
  });
  connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CPTZPatrolDlg::~CPTZPatrolDlg() = default;

BOOL CPTZPatrolDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  // The model copies the patrol and presets here, so m_Basket must be filled before the dialog
  // runs.
  m_model.reset(new CPTZPatrolModel(m_Basket, ModelString(34062, "Group")));
  // Signals of the setup below must not reach a half-filled page.
  const QSignalBlocker tabs(m_tabs);
  for (int g = 0; g < CPTZPatrolModel::kGroups; ++g) m_tabs->addTab(QString::fromStdString(m_model->TabText(g)));
  Fill(m_lstPresets, m_model->Presets());
  {
    // A new slider stands at 0, so the range moves it to 1; unblocked, OnPeriod would write that 1
    // over the shown group's period.
    const QSignalBlocker slider(m_sldPeriod);
    m_sldPeriod->setRange(1, 99);
  }
  m_edtName->setMaxLength(30);
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) { OnTab(i); });
  // Drops points whose preset is not set before the group list is first filled.
  m_model->ShowGroup();
  ShowGroupPage();
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  return TRUE;
}

void CPTZPatrolDlg::ShowGroupPage() {
  Fill(m_lstGroup, m_model->GroupItems());
  const int period = m_model->ShownPeriod();
  {
    // setValue clamps to 1..99: with a stored 120, an unblocked slider could send 99 back and
    // change the model just by showing the group. The label still reads 120.
    const QSignalBlocker slider(m_sldPeriod);
    m_sldPeriod->setValue(period);
  }
  m_lblPeriod->setText(QString::fromStdString(std::to_string(period) + " " + ModelString(34097, "Sec")));
  m_lastName = QString::fromStdString(m_model->GroupName());
  m_edtName->setText(m_lastName);
  m_chkActive->setChecked(m_model->IsActive());
}

// One flag per row, by position: a preset may be in the group twice, so its number would not tell
// the rows apart.
std::vector<bool> CPTZPatrolDlg::GroupSelection() const {
  std::vector<bool> selected(static_cast<size_t>(m_lstGroup->topLevelItemCount()));
  for (int i = 0; i < m_lstGroup->topLevelItemCount(); ++i)
    selected[static_cast<size_t>(i)] = m_lstGroup->topLevelItem(i)->isSelected();
  return selected;
}

// Rows are gathered from top to bottom, so presets join the group in list order, not in the order
// they were clicked.
void CPTZPatrolDlg::OnAdd() {
  if (!m_model) return;
  std::vector<int> rows;
  for (int i = 0; i < m_lstPresets->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_lstPresets->topLevelItem(i);
    if (!item->isSelected()) continue;
    rows.push_back(i);
    item->setSelected(false);
  }
  if (rows.empty()) return;
  m_model->Add(rows);
  ShowGroupPage();
}

void CPTZPatrolDlg::OnRemove() {
  if (!m_model) return;
  m_model->Remove(GroupSelection());
  ShowGroupPage();
}

// The model swaps the flags along with the points, so selected comes back in the new order and the
// refilled list shows the same presets selected, ready for another move.
void CPTZPatrolDlg::OnMove(bool up) {
  if (!m_model) return;
  std::vector<bool> selected = GroupSelection();
  if (up) m_model->MoveUp(selected);
  else m_model->MoveDown(selected);
  Fill(m_lstGroup, m_model->GroupItems());
  for (int i = 0; i < m_lstGroup->topLevelItemCount(); ++i)
    m_lstGroup->topLevelItem(i)->setSelected(selected[static_cast<size_t>(i)]);
  // NoUpdate clears the current item without touching the selection just restored.
  m_lstGroup->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
  m_lstGroup->setFocus();
}

// The edit limits characters, the model bytes: 30 characters of three UTF-8 bytes each make 90
// bytes and are refused, and the last accepted name returns.
void CPTZPatrolDlg::OnNameEdited(const QString& text) {
  if (!m_model) return;
  if (!m_model->SetName(text.toStdString())) {
    clientkit::Ui().MessageBox(0, ModelString(34064, "The group name is too long."), ModelString(123, "Error"),
                               clientkit::MB_OK);
    m_edtName->setText(m_lastName);
    return;
  }
  m_lastName = text;
}

void CPTZPatrolDlg::OnPeriod(int value) {
  if (!m_model) return;
  m_model->SetPeriod(value);
  m_lblPeriod->setText(QString::fromStdString(std::to_string(value) + " " + ModelString(34097, "Sec")));
}

void CPTZPatrolDlg::OnTab(int index) {
  if (!m_model) return;
  m_model->SelectGroup(index);
  ShowGroupPage();
}

void CPTZPatrolDlg::OnOK() {
  if (m_model) m_model->Commit(m_Basket);
  accept();
}

bool RunPatrolDialog(QWidget* parent, PatrolDialogData& data) {
  CPTZPatrolDlg dlg(parent);
  CPTZBasket& basket = dlg.m_Basket;
  basket.m_Patrol = data.options;
  // The dialog edits group names as UTF-8.
  GroupNamesToUtf8(basket.m_Patrol);
  for (int i = 0; i < 32; ++i) {
    basket.m_bPresetSet[i] = data.presetSet[i];
    basket.m_PresetName[i] = data.presetNames[i];
  }
  if (dlg.exec() != QDialog::Accepted) return false;
  // Only the patrol goes back; preset flags and names are input. On Cancel data is left as it
  // came.
  data.options = basket.m_Patrol;
  GroupNamesToAnsi(data.options);
  return true;
}

}  // namespace vistel
