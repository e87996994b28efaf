/*
 * Edits the auto-scan and NxN settings of a view manager through a working copy, one MonitorValues
 * per listed row. OnInitDialog loads the copy from the view managers, the widgets' change signals
 * write each edit into the entry at m_nCurrent, and OnOK sends back the fields that differ.
 * ShowCurrent runs the other way, from copy to widgets, with signals blocked so that a refill is
 * not stored as an edit. The interval's range is checked in UpdateData alone, so that has to
 * succeed before OnOK.
 */
#include "Vistel/setup/MonitorPage.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "clientkit/res/QvTrans.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// Bounds of the interval in seconds, both ends accepted: 1 and 999 pass, 0 and 1000 do not.
constexpr int kMinInterval = 1;
constexpr int kMaxInterval = 999;
// The caption of the dialog framework's own range and number messages.
constexpr const char* kFrameworkCaption = "Vistel";

// Null when the instance has no engine or the engine has no such view, so callers test the result.
// The index must not be negative.
CViewMgr* ViewMgrOf(int instance, int monitor) {
  CLiveView* engine = InstanceEngine(instance);
  return engine != nullptr && monitor < engine->GetViewCount() ? engine->GetViewMgr(monitor) : nullptr;
}

int ViewCountOf(int instance) {
  CLiveView* engine = InstanceEngine(instance);
  return engine != nullptr ? engine->GetViewCount() : 0;
}

// Selects the entry carrying value, else "(Not Used)" and value becomes -1.
void SelectChannel(QComboBox* box, int& value) {
  // The value refers into the working copy, so a channel missing from the box is dropped there
  // too, not just on screen: with entries -1, 5 and 8, a stored 6 becomes -1, and OnOK compares
  // with that. Index 0 must be the "(Not Used)" entry.
  const int at = box->findData(value);
  if (at < 0) value = -1;
  box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

// Only builds and wires the widgets. Rows and column titles wait for OnInitDialog, because the
// instance and the monitor limit are set after construction.
CMonitorPage::CMonitorPage(QWidget* parent) : CTabPageEx(parent), m_monitors(ProcessMonitors().Monitors()) {
  if (clientkit::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  auto* top = new QVBoxLayout(this);
  m_pList = new QTreeWidget(this);
  m_pList->setObjectName(QStringLiteral("1113"));
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setColumnCount(2);
  top->addWidget(m_pList);
  m_pTitle = new QLabel(this);
  m_pTitle->setObjectName(QStringLiteral("1124"));
  m_pTitle->setFont(QFont(QStringLiteral("Tahoma"), 9));
  top->addWidget(m_pTitle);

  auto* scan = new QGroupBox(QStringLiteral("Auto scan"), this);
  scan->setObjectName(QStringLiteral("1157"));
  auto* sg = new QGridLayout(scan);
  m_pGroupLabel = new QLabel(QStringLiteral("Group:"), scan);
  m_pGroupLabel->setObjectName(QStringLiteral("1137"));
  m_pGroup = new QComboBox(scan);
  m_pGroup->setObjectName(QStringLiteral("1112"));
  m_pPrimary = new QComboBox(scan);
  m_pPrimary->setObjectName(QStringLiteral("1114"));
  m_pSecondary = new QComboBox(scan);
  m_pSecondary->setObjectName(QStringLiteral("1115"));
  m_pInterval = new QLineEdit(scan);
  m_pInterval->setObjectName(QStringLiteral("1116"));
  sg->addWidget(m_pGroupLabel, 0, 0);
  sg->addWidget(m_pGroup, 0, 1, 1, 2);
  sg->addWidget(new QLabel(QStringLiteral("Primary channel:"), scan), 1, 0);
  sg->addWidget(m_pPrimary, 1, 1, 1, 2);
  sg->addWidget(new QLabel(QStringLiteral("Secondary channel:"), scan), 2, 0);
  sg->addWidget(m_pSecondary, 2, 1, 1, 2);
  sg->addWidget(new QLabel(QStringLiteral("Interval:"), scan), 3, 0);
  sg->addWidget(m_pInterval, 3, 1);
  sg->addWidget(new QLabel(QStringLiteral("sec."), scan), 3, 2);
  top->addWidget(scan);
  auto* layout = new QGroupBox(QStringLiteral("Layout"), this);
  layout->setObjectName(QStringLiteral("1158"));
  auto* lg = new QGridLayout(layout);
  m_pNxN = new QComboBox(layout);
  m_pNxN->setObjectName(QStringLiteral("1111"));
  lg->addWidget(new QLabel(QStringLiteral("NxN type:"), layout), 0, 0);
  lg->addWidget(m_pNxN, 0, 1);
  top->addWidget(layout);
  top->addStretch(1);

  connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnRowChanged(); });
  // Ties a box to one field of the working copy through a member pointer. Index -1, which a
  // cleared box reports, is ignored, as is a change while no monitor is listed.
  auto chosen = [this](QComboBox* box, int MonitorValues::*field) {
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, box, field](int at) {
      if (at < 0 || m_nCurrent >= MonitorCount()) return;
      m_values[static_cast<size_t>(m_nCurrent)].*field = box->itemData(at).toInt();
    });
  };
  chosen(m_pPrimary, &MonitorValues::primary);
  chosen(m_pSecondary, &MonitorValues::secondary);
  chosen(m_pNxN, &MonitorValues::nxnType);
  connect(m_pGroup, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnGroupChosen(); });
  connect(m_pInterval, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_nCurrent >= MonitorCount()) return;
    // Each keystroke is stored. Empty or non-numeric text converts to 0 and is kept as 1; other
    // numbers go in as typed, so 1500 is stored here and left for UpdateData to reject.
    const int n = text.toInt();
    m_values[static_cast<size_t>(m_nCurrent)].interval = n == 0 ? 1 : n;
  });
}

CMonitorPage::~CMonitorPage() = default;

BOOL CMonitorPage::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  m_pList->setHeaderLabels({QString::fromStdString(ModelString(33972, "Monitor")),
                            QString::fromStdString(ModelString(33973, "Resolution"))});
  m_pList->setColumnWidth(0, 80);
  m_pList->setColumnWidth(1, 120);
  m_pGroup->setEnabled(false);
  m_pGroupLabel->setEnabled(false);
  // One monitor is listed, and only one that exists with a view manager.
  const int rows = std::min({1, m_nMaxMonitors, static_cast<int>(m_monitors.size()), ViewCountOf(m_nInstance)});
  m_values.clear();
  {
    // Clearing a list with a selected row would otherwise run OnRowChanged while m_values is being
    // rebuilt.
    const QSignalBlocker quiet(m_pList);
    m_pList->clear();
    for (int n = 0; n < rows; ++n) {
      MonitorValues v;
      if (CViewMgr* vm = ViewMgrOf(m_nInstance, n)) {
        const AutoScanSettings s = vm->GetAutoScanSettings();
        v.interval = s.AutoScanInterval;
        v.primary = s.PrimaryGroupContainerID;
        v.secondary = s.SecondaryGroupContainerID;
        v.nxnType = s.NxNType;
        v.group = s.ActiveGroupID;
      }
      m_values.push_back(v);
      const RECT& r = m_monitors[static_cast<size_t>(n)].rect;
      auto* row = new QTreeWidgetItem(m_pList);
      row->setText(0, QString::fromStdString(FormatNumbers("#%d", {n + 1})));
      row->setText(1, QString::fromStdString(FormatNumbers(
                          "%d x %d", {static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)})));
    }
  }
  {
    // The first item added to an empty box becomes current and signals it; unblocked, that would
    // overwrite the nxnType just loaded for the first monitor with 64.
    const QSignalBlocker quiet(m_pNxN);
    const char* const names[4] = {"5x5", "6x6", "7x7", "8x8"};
    for (int i = 0; i < 4; ++i) m_pNxN->addItem(QString::fromUtf8(names[i]), kNxNTypes[i]);
  }
  // Selecting the row titles the page.
  if (rows > 0) m_pList->topLevelItem(0)->setSelected(true);
  for (QWidget* w : {static_cast<QWidget*>(m_pPrimary), static_cast<QWidget*>(m_pSecondary),
                     static_cast<QWidget*>(m_pNxN), static_cast<QWidget*>(m_pInterval)})
    w->setEnabled(rows > 0);
  m_nCurrent = 0;
  // Needed for an empty list too, where no selection has triggered it: the channel boxes still get
  // their entries.
  ShowCurrent();
  // The group is not offered; the layouts close its gap.
  m_pGroupLabel->hide();
  m_pGroup->hide();
  return TRUE;
}

// Rebuilds the boxes from the instance's current tree items. The first entry is "(Not Used)" with
// -1; the channels carry the tree item's id, not the camera's. The boxes are left on that first
// entry, so the caller has to select the stored channels afterwards.
void CMonitorPage::FillChannels() {
  const QString notUsed = QString::fromStdString(ModelString(33980, "(Not Used)"));
  std::vector<std::pair<QString, int>> entries;
  CTreeItemMgr* items = InstanceTreeItemMgr(m_nInstance);
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  std::vector<TreeItemInfo*> records;
  if (items != nullptr) items->GetAllItems(records);
  for (TreeItemInfo* t : records) {
    std::string name;
    if (servers != nullptr) servers->GetCameraNameUtf8(t->nServerId, t->nCameraId, name);
    entries.push_back({QString::fromStdString(name), t->nItemId});
    // The records from GetAllItems are owned here; each is released once its name and id are
    // copied.
    delete t;
  }
  // Clearing and refilling moves the current index, and unblocked signals would store those
  // passing values as the user's choice.
  const QSignalBlocker q1(m_pGroup), q2(m_pPrimary), q3(m_pSecondary);
  m_pGroup->clear();
  m_pGroup->addItem(notUsed, -1);
  int widest = 0;
  const QFontMetrics fm(m_pPrimary->font());
  for (QComboBox* box : {m_pPrimary, m_pSecondary}) {
    box->clear();
    box->addItem(notUsed, -1);
    for (const auto& [name, id] : entries) box->addItem(name, id);
  }
  for (int i = 0; i < m_pPrimary->count(); ++i)
    widest = std::max(widest, fm.horizontalAdvance(m_pPrimary->itemText(i)));
  // Room for the frame on both sides and a scroll bar: a widest name of 150, a frame of 1 and a
  // bar of 16 give 150 + 2 + 16 = 168 pixels.
  const int extra =
      2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  m_pPrimary->view()->setMinimumWidth(widest + extra);
}

// The channels are filled before they are selected, because the selection looks the stored ids up
// among the entries.
void CMonitorPage::ShowCurrent() {
  FillChannels();
  if (m_nCurrent >= MonitorCount()) return;
  MonitorValues& v = m_values[static_cast<size_t>(m_nCurrent)];
  const QSignalBlocker q1(m_pGroup), q2(m_pPrimary), q3(m_pSecondary), q4(m_pNxN), q5(m_pInterval);
  // A type the box does not list leaves both the box and v.nxnType alone, so OnOK does not replace
  // it unless the user picks another.
  const int nxn = m_pNxN->findData(v.nxnType);
  if (nxn >= 0) m_pNxN->setCurrentIndex(nxn);
  // Only the display is reset; v.group keeps its loaded value, so OnOK sees no change in it.
  m_pGroup->setCurrentIndex(0);
  SelectChannel(m_pPrimary, v.primary);
  SelectChannel(m_pSecondary, v.secondary);
  m_pInterval->setText(QString::number(v.interval));
}

void CMonitorPage::OnRowChanged() {
  const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
  // With nothing selected m_nCurrent stays on the last row, and later edits still go there.
  if (selected.isEmpty()) {
    m_pTitle->clear();
    return;
  }
  m_nCurrent = m_pList->indexOfTopLevelItem(selected.front());
  // The text fills %s first and the number then fills %d, so row 0 gives "Monitor 1".
  m_pTitle->setText(
      QString::fromStdString(FormatNumbers(FormatTexts("%s %d", {ModelString(33972, "Monitor")}), {m_nCurrent + 1})));
  ShowCurrent();
}

// Choosing "(Not Used)" as the group clears both channels as well. An empty box returns early too,
// since its missing data converts to 0.
void CMonitorPage::OnGroupChosen() {
  if (m_nCurrent >= MonitorCount() || m_pGroup->currentData().toInt() >= 0) return;
  MonitorValues& v = m_values[static_cast<size_t>(m_nCurrent)];
  v.group = v.primary = v.secondary = -1;
  ShowCurrent();
}

// Brings the channel names up to date each time the page comes forward; edits survive because they
// are already in m_values.
void CMonitorPage::OnActivatePage() {
  ShowCurrent();
  if (m_pList->topLevelItemCount() > 0) m_pList->topLevelItem(0)->setSelected(true);
}

BOOL CMonitorPage::UpdateData(BOOL saveAndValidate) {
  if (!saveAndValidate) {
    ShowCurrent();
    return TRUE;
  }
  if (MonitorCount() == 0) return TRUE;
  bool number = false;
  // The conversion also fails when the number overflows an int, so a very long number gets the
  // plain message, while 1000 gets the one with the bounds.
  const int interval = m_pInterval->text().trimmed().toInt(&number);
  if (!number || interval < kMinInterval || interval > kMaxInterval) {
    ck::Ui().MessageBox(0,
                        number
                            ? FormatNumbers("Please enter an integer between %d and %d.", {kMinInterval, kMaxInterval})
                            : std::string("Please enter an integer."),
                        kFrameworkCaption, ck::MB_OK | ck::MB_ICONWARNING);
    m_pInterval->setFocus();
    m_pInterval->selectAll();
    return FALSE;
  }
  m_values[static_cast<size_t>(m_nCurrent)].interval = interval;
  return TRUE;
}

// Compares with the settings as they are now, not as they were loaded, and skips a monitor whose
// view manager is gone. The owner saves once at the end, whether or not anything changed.
void CMonitorPage::OnOK() {
  for (int n = 0; n < MonitorCount(); ++n) {
    CViewMgr* vm = ViewMgrOf(m_nInstance, n);
    if (vm == nullptr) continue;
    const MonitorValues& v = m_values[static_cast<size_t>(n)];
    const AutoScanSettings s = vm->GetAutoScanSettings();
    bool changed = false;
    // A view already showing an NxN layout switches at once; otherwise the type is just stored.
    // This does not count as a change to the scan.
    if (v.nxnType != s.NxNType) {
      vm->SetNxNType(v.nxnType);
      if (vm->IsNxNView()) vm->SetViewType(v.nxnType);
    }
    if (v.group != s.ActiveGroupID) {
      vm->SetActiveGroupID(v.group);
      changed = true;
    }
    if (v.interval != s.AutoScanInterval) {
      vm->SetAutoScanInterval(v.interval);
      changed = true;
    }
    if (v.primary != s.PrimaryGroupContainerID) {
      vm->SetPrimaryGroupContainerID(v.primary);
      changed = true;
    }
    if (v.secondary != s.SecondaryGroupContainerID) {
      vm->SetSecondaryGroupContainerID(v.secondary);
      changed = true;
    }
    // One camera cannot hold both places (as the block now stands).
    const AutoScanSettings after = vm->GetAutoScanSettings();
    // Testing the settings read back catches a clash even if one side was edited alone: primary 7
    // left as it was and secondary set to 7 ends as 7 and -1.
    if (after.SecondaryGroupContainerID != -1 && after.SecondaryGroupContainerID == after.PrimaryGroupContainerID) {
      vm->SetSecondaryGroupContainerID(-1);
      changed = true;
    }
    // Called once, after the scan fields have their final values, so it does not run on a
    // half-written set.
    if (changed) vm->GetAutoScanMgr()->Init();
  }
  if (m_pOwner != nullptr) m_pOwner->SaveMonitorDisplay();
}

}  // namespace vistel
