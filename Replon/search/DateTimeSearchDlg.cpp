/*
 * Turns user input into calls on m_search and turns m_search's state back into widget contents.
 * Signals from the calendar, tree, fields and toolbar call m_search first, then one of ShowDays,
 * ShowDay or ShowRange refills the controls from it. m_bFilling is up during those refills so that
 * the widgets' own change signals are not taken for user input. A 100 ms timer polls m_search for
 * changes no click caused, and engine messages arrive through the message window m_hwnd.
 * OnInitDialog must run before the other steps, because it creates the widgets they use.
 */
#include "Replon/search/DateTimeSearchDlg.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Replon/engine/H264Player.h"
#include "Replon/search/EventGrid.h"
#include "Replon/search/RecordDiagram.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/render/RenderWidget.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/ui/TypedEdit.h"

namespace replon {

namespace ck = clientkit;
using ck::CDateTime;

namespace {

constexpr UINT kMsgConnectionLost = 1128;
constexpr UINT kMsgFreeBlock = 1129;

// Fields that form no real date, such as month 0, give an invalid QDateTime; ShowRange tests for
// that.
QDateTime ToQt(const ::CDateTime& t) {
  return QDateTime(QDate(t.GetYear(), t.GetMonth(), t.GetDay()), QTime(t.GetHour(), t.GetMinute(), t.GetSecond()));
}

// Milliseconds are dropped: the range works in whole seconds.
CDateTime FromQt(const QDate& d, const QTime& t) {
  return CDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// TranslateText rewrites its argument in place, so it gets a copy and the literal stays as it is.
std::string Tr(const char* text) {
  std::string s = text;
  ck::QvTrans().TranslateText(s);
  return s;
}

// The recording-type legend: the two colours the timeline's bars use most.
class CNotationWnd : public QWidget {
 public:
  explicit CNotationWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("1092");
    setMinimumSize(180, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(QFont("Tahoma", 9));
    const struct {
      int y, type;
      const char* text;
    } rows[] = {{10, 1, "Record Always"}, {30, 5, "Record on Event"}};
    for (const auto& r : rows) {
      const COLORREF c = g_recordTypeColors[r.type];
      p.setPen(QPen(QColor(ck::GetRValue(c), ck::GetGValue(c), ck::GetBValue(c)), 3));
      p.drawLine(5, r.y, 55, r.y);
      p.setPen(Qt::black);
      // The text box is 16 pixels high and starts 8 above the line, so the text is centred on it:
      // for y = 10 it covers 2 to 18.
      p.drawText(65, r.y - 8, 200, 16, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(Tr(r.text)));
    }
  }
};

}  // namespace

// m_search takes a raw pointer to the engine. This works because the header declares m_pPreview
// before m_search: the engine is built first and destroyed last. Keep that order. No child widgets
// exist until OnInitDialog.
CDateTimeSearchDlg::CDateTimeSearchDlg(DateTimeSearchServices services, QWidget* parent, ck::HWND viewerWindow)
    : QDialog(parent),
      m_pPreview(std::make_unique<CH264Player>()),
      m_search(std::move(services), m_pPreview.get()),
      m_viewerWindow(viewerWindow) {
  setObjectName("129");
}

CDateTimeSearchDlg::~CDateTimeSearchDlg() {
  // Hidden while whole: a field that loses its focus then still ends its
  // edit here, not in a dialog half destroyed.
  hide();
  // The preview is closed while its engine still runs, then the thread is stopped, and only then
  // does the message window go, so the window handed to the engine outlives the engine's thread.
  m_search.ClosePreview();
  m_pPreview->StopThread();
  if (m_hwnd) ck::DestroyMessageWindow(m_hwnd);
}

int CDateTimeSearchDlg::DoModal() {
  OnInitDialog();
  // Every way of closing other than an accepted OK comes back as IDCANCEL.
  return exec() == QDialog::Accepted ? ck::IDOK : ck::IDCANCEL;
}

void CDateTimeSearchDlg::OnInitDialog() {
  // A second call does nothing, so a dialog can be run again with its widgets kept. The calendar
  // view flag is read only in BuildWindow and must be set before the first call.
  if (m_bBuilt) return;
  m_bBuilt = true;
  // Without a message loop on this thread m_hwnd stays 0, and the engine is then attached with 0
  // as its message target.
  if (ck::CMessageLoop* loop = ck::CMessageLoop::Current()) {
    m_hwnd = ck::CreateMessageWindow(*loop, [this](ck::HWND, UINT msg, ck::WPARAM w, ck::LPARAM l) -> ck::LRESULT {
      if (msg == kMsgStreamHeader) {
        // wParam carries a heap int that passes to the receiver, so it has to be deleted even
        // though its value is ignored.
        delete reinterpret_cast<int*>(w);  // the preview's lens position: no use here
      } else if (msg == kMsgConnectionLost) {
        // Losing the connection can change what m_search holds, so the whole window is refilled
        // afterwards.
        m_search.OnConnectionLost();
        ShowDays();
      } else if (msg == kMsgFreeBlock) {
        // lParam is released with free, so whoever posts this message must allocate the block with
        // malloc, not new.
        free(reinterpret_cast<void*>(l));
      }
      return 0;
    });
  }
  // The order matters: AttachWindow needs the preview widget that BuildWindow makes, and the range
  // listener is in place before Init so that a range set there reaches the fields. ShowDays comes
  // last and shows the state Init left.
  BuildWindow();
  m_search.SetRangeListener([this] { ShowRange(); });
  m_pPreview->Start();
  m_pPreview->AttachWindow(m_pPreviewWnd, 0, m_hwnd);
  m_pPreview->SetLayout(2);
  m_search.Init();
  ShowDays();
}

QAction* CDateTimeSearchDlg::Action(int command) const {
  // The search covers nested children, so it finds toolbar buttons and menu entries alike by the
  // id in their data. An unknown id, or a call before BuildWindow, gives null.
  for (QAction* a : findChildren<QAction*>())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

void CDateTimeSearchDlg::BuildWindow() {
  setWindowTitle(QString::fromStdString(m_search.Caption()));
  auto* top = new QVBoxLayout(this);
  m_pToolBar = new QToolBar(this);
  m_pToolBar->setObjectName("1191");
  m_pToolBar->setMovable(false);
  const struct {
    int id;
    const char* text;
  } buttons[] = {{kCmdSource, "Remote Server Site"},
                 {kCmdRefresh, "Refresh"},
                 {kCmdLogViewer, "Log Viewer"},
                 {kCmdPosSearch, "POS Search"},
                 {0, nullptr},
                 {kCmdPreviousDay, "Previous Day"},
                 {kCmdNextDay, "Next Day"}};
  for (const auto& b : buttons) {
    // An entry with a null text stands for a separator.
    if (!b.text) {
      m_pToolBar->addSeparator();
      continue;
    }
    QAction* a = m_pToolBar->addAction(QString::fromStdString(Tr(b.text)));
    a->setData(b.id);
    a->setToolTip(a->text());
    // The id is captured by value because the table is local and gone by the time the button is
    // clicked.
    connect(a, &QAction::triggered, this, [this, id = b.id] { OnCommand(id); });
  }
  m_pServerMenu = new QMenu(this);
  Action(kCmdSource)->setMenu(m_pServerMenu);
  // In this mode only the arrow opens the menu; a click on the button itself still triggers
  // kCmdSource.
  if (auto* tb = qobject_cast<QToolButton*>(m_pToolBar->widgetForAction(Action(kCmdSource))))
    tb->setPopupMode(QToolButton::MenuButtonPopup);
  top->addWidget(m_pToolBar);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  m_pCalendar = new QCalendarWidget(this);
  m_pCalendar->setObjectName("1181");
  m_pCalendar->setLayoutDirection(Qt::LeftToRight);
  m_pTree = new QTreeWidget(this);
  m_pTree->setObjectName("1023");
  m_pTree->setHeaderHidden(true);
  left->addWidget(m_pCalendar);
  left->addWidget(m_pTree);
  // Both day views are built and kept filled; the flag only decides which one is seen.
  m_pCalendar->setVisible(m_bCalendarView);
  m_pTree->setVisible(!m_bCalendarView);
  connect(m_pCalendar, &QCalendarWidget::selectionChanged, this, [this] {
    // ShowDay's setSelectedDate also raises this signal. Without the check, showing a day would
    // select it again in m_search.
    if (m_bFilling) return;
    const QDate d = m_pCalendar->selectedDate();
    m_search.SelectDate(CDateTime(d.year(), d.month(), d.day(), 0, 0, 0));
    ShowDay();
  });
  connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    // The item is null when the tree loses its current item, as it can while being cleared.
    if (m_bFilling || !item) return;
    // The item's data is its index in DayList, or -1 for the root line.
    m_search.SelectDayItem(item->data(0, Qt::UserRole).toInt());
    ShowDay();
  });
  auto* range = new QGridLayout;
  // A gap between a day and its time: a click just short of the time must
  // not land in the day.
  range->setHorizontalSpacing(16);
  m_pStartDate = new ck::CTypedEdit<QDateEdit>(this);
  m_pStartDate->setObjectName("1019");
  m_pEndDate = new ck::CTypedEdit<QDateEdit>(this);
  m_pEndDate->setObjectName("1020");
  m_pStartTime = new ck::CTypedEdit<QTimeEdit>(this);
  m_pStartTime->setObjectName("1021");
  m_pEndTime = new ck::CTypedEdit<QTimeEdit>(this);
  m_pEndTime->setObjectName("1022");
  // Qt's default tab order follows creation, which would go from the start day to the end day.
  // These calls make it start day, start time, end day, end time.
  setTabOrder(m_pStartDate, m_pStartTime);
  setTabOrder(m_pStartTime, m_pEndDate);
  setTabOrder(m_pEndDate, m_pEndTime);
  for (QTimeEdit* t : {m_pStartTime, m_pEndTime}) t->setDisplayFormat("HH:mm:ss");
  range->addWidget(m_pStartDate, 0, 0);
  range->addWidget(m_pStartTime, 0, 1);
  range->addWidget(m_pEndDate, 1, 0);
  range->addWidget(m_pEndTime, 1, 1);
  // The casts give the list one element type. editingFinished comes on Enter or loss of focus, so
  // a half-typed value does not reach m_search with each keystroke.
  for (QDateTimeEdit* e : {static_cast<QDateTimeEdit*>(m_pStartDate), static_cast<QDateTimeEdit*>(m_pEndDate),
                           static_cast<QDateTimeEdit*>(m_pStartTime), static_cast<QDateTimeEdit*>(m_pEndTime)})
    connect(e, &QDateTimeEdit::editingFinished, this, [this] { OnRangeEdited(); });
  left->addLayout(range);
  m_pShowRecords = new QCheckBox(QString::fromStdString(Tr("Show Records")), this);
  m_pShowRecords->setObjectName("1194");
  m_pShowEvents = new QCheckBox(QString::fromStdString(Tr("Show Event Log")), this);
  m_pShowEvents->setObjectName("1197");
  // clicked, unlike toggled, is raised by the user's action only, so ShowDay can set the tick
  // without writing it back to m_search.
  connect(m_pShowRecords, &QCheckBox::clicked, this, [this](bool on) {
    m_search.SetShowRecords(on);
    m_pDiagram->update();
  });
  connect(m_pShowEvents, &QCheckBox::clicked, this, [this](bool on) {
    m_search.SetShowEvents(on);
    m_pDiagram->update();
  });
  left->addWidget(m_pShowRecords);
  left->addWidget(m_pShowEvents);
  left->addWidget(new CNotationWnd(this));
  m_pEventGrid = new CQvEventGrid(this);
  // CreateGrid queries the viewer window at once for flags and colours, so that window must
  // already answer. FALSE picks the form with six rows.
  m_pEventGrid->CreateGrid(QRect(0, 0, 180, 120), this, m_viewerWindow, nullptr, FALSE);
  // The diagram is created further down; the callback reads m_pDiagram only when a click in the
  // grid runs it.
  m_pEventGrid->SetTimelineRepaint([this] { m_pDiagram->update(); });
  left->addWidget(m_pEventGrid);
  body->addLayout(left);

  auto* right = new QVBoxLayout;
  m_pDiagram = new CRecordDiagram(m_search.Timeline(), this);
  // Tall enough for a nine-channel recorder's rows above the bottom strip
  // with the zoom slider: no camera name under the slider.
  m_pDiagram->setMinimumSize(520, CRecordTimeline::kHeader + 9 * CRecordTimeline::kRowHeight +
                                      style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1);
  right->addWidget(m_pDiagram, 1);
  auto* group = new QGroupBox(QString::fromStdString(Tr("Video Preview")), this);
  group->setObjectName("1091");
  auto* g = new QVBoxLayout(group);
  m_pPreviewWnd = new ck::CRenderWidget(group);
  m_pPreviewWnd->setObjectName("1100");
  m_pPreviewWnd->setFixedSize(256, 192);
  g->addWidget(m_pPreviewWnd, 0, Qt::AlignHCenter);
  m_pPreviewTime = new QLabel(group);
  m_pPreviewTime->setObjectName("1102");
  g->addWidget(m_pPreviewTime);
  m_pPreviewBox = new QCheckBox(QString::fromStdString(Tr("Enable Preview")), group);
  m_pPreviewBox->setObjectName("1101");
  // Ticking the box here does not call SetPreviewEnabled; only a user's click does.
  m_pPreviewBox->setChecked(true);
  connect(m_pPreviewBox, &QCheckBox::clicked, this, [this](bool on) {
    m_search.SetPreviewEnabled(on);
    if (!on) m_pPreviewTime->clear();
  });
  g->addWidget(m_pPreviewBox);
  right->addWidget(group);
  body->addLayout(right, 1);
  top->addLayout(body);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &CDateTimeSearchDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &CDateTimeSearchDlg::reject);
  top->addWidget(box);

  BuildServerMenu();
  UpdateToolbar();
  // The first tick needs a running event loop, so it cannot interrupt the rest of this method.
  m_pTimer = new QTimer(this);
  m_pTimer->setInterval(100);
  connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
  m_pTimer->start();
}

void CDateTimeSearchDlg::BuildServerMenu() {
  // Clearing first lets the menu be rebuilt without doubling its entries.
  m_pServerMenu->clear();
  const struct {
    int id;
    const char* text;
  } items[] = {{kCmdLocalMachine, "Local Machine"}, {kCmdCurrentDirectory, "Current Directory"}};
  for (const auto& it : items) {
    QAction* a = m_pServerMenu->addAction(QString::fromStdString(Tr(it.text)));
    a->setData(it.id);
    connect(a, &QAction::triggered, this, [this, id = it.id] { OnCommand(id); });
  }
  QMenu* recent = m_pServerMenu->addMenu(QString::fromStdString(Tr("Recent List")));
  // This entry has an id but no connection, so choosing it does nothing.
  recent->addAction("Dummy")->setData(kCmdRecentDummy);
  QAction* folder = m_pServerMenu->addAction(QString::fromStdString(Tr("Select Folder..")));
  folder->setData(kCmdSelectFolder);
  connect(folder, &QAction::triggered, this, [this] { OnCommand(kCmdSelectFolder); });
  const auto servers = m_search.ServerMenu();
  if (!servers.empty()) m_pServerMenu->addSeparator();
  // Each pair holds a command id and a caption; OnCommand turns the id back into a list position.
  for (const auto& s : servers) {
    QAction* a = m_pServerMenu->addAction(QString::fromStdString(s.second));
    a->setData(s.first);
    connect(a, &QAction::triggered, this, [this, id = s.first] { OnCommand(id); });
  }
}

void CDateTimeSearchDlg::UpdateToolbar() {
  ServerEntry* e = m_search.Server();
  // With no server the kind is -1 and loggedIn is false: the source button shows, the log viewer
  // is hidden and Refresh is disabled.
  const int kind = e ? e->serverKind : -1;
  const bool loggedIn = e && e->loggedIn;
  Action(kCmdLogViewer)->setVisible(kind == 2);
  Action(kCmdSource)->setVisible(kind != 1);
  Action(kCmdRefresh)->setEnabled(loggedIn);
  Action(kCmdPosSearch)->setEnabled(loggedIn);
  // The POS search is built but not offered.
  Action(kCmdPosSearch)->setVisible(false);
}

void CDateTimeSearchDlg::OnCommand(int command) {
  // Cases that break go on to ShowDays for a full refill, since the source or its days may have
  // changed. Stepping a day leaves the list alone, so it needs only ShowDay and returns.
  switch (command) {
    case kCmdSource: m_search.OnSourceButton(); break;
    case kCmdRefresh:
      // A time still being typed (the toolbar takes no focus, so its field
      // has not finished editing) is the range Refresh keeps.
      if (auto* typing = qobject_cast<QDateTimeEdit*>(focusWidget())) typing->interpretText();
      // interpretText does not raise editingFinished, so the range is passed on by hand, and
      // before OnRefresh uses it.
      OnRangeEdited();
      m_search.OnRefresh();
      break;
    case kCmdLocalMachine: m_search.OnLocalMachine(); break;
    case kCmdPreviousDay:
      m_search.OnPreviousDay();
      ShowDay();
      return;
    case kCmdNextDay:
      m_search.OnNextDay();
      ShowDay();
      return;
    default:
      if (command >= kCmdServerFirst && command <= kCmdServerFirst + 256) {
        // The item is numbered from the first server id: command 32775 becomes item 2.
        m_search.OnServerItem(command - kCmdServerFirst);
        break;
      }
      // The log viewer, the current directory, the recent list and the
      // folder choice have no action.
      return;
  }
  ShowDays();
}

void CDateTimeSearchDlg::ShowDays() {
  if (!m_bBuilt) return;
  m_bFilling = true;
  setWindowTitle(QString::fromStdString(m_search.Caption()));
  const auto& days = m_search.DayList();
  // A null date clears every date format, so days of the previous source do not stay red.
  m_pCalendar->setDateTextFormat(QDate(), QTextCharFormat());
  QTextCharFormat red;
  red.setForeground(QColor(255, 0, 0));
  red.setFontWeight(QFont::Bold);
  for (const DayLogEntry& d : days) m_pCalendar->setDateTextFormat(ToQt(d.m_Date).date(), red);
  // Clearing the tree can change its current item, which is one reason m_bFilling is up here.
  m_pTree->clear();
  auto* root = new QTreeWidgetItem(m_pTree, QStringList(QString::fromStdString(Tr("Record Date"))));
  root->setData(0, Qt::UserRole, -1);
  for (size_t i = 0; i < days.size(); ++i) {
    auto* item = new QTreeWidgetItem(root, QStringList(ToQt(days[i].m_Date).date().toString("yyyy/MM/dd")));
    // Children are added in DayList order with their index as data; ShowDay relies on the order,
    // the selection handler on the data.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
  }
  root->setExpanded(true);
  // The flag is a plain bool, not a counter. ShowDay and ShowRange raise and drop it themselves,
  // so calling them inside this fill would end the protection early.
  m_bFilling = false;
  m_pShowEvents->setVisible(m_search.EventLogShown());
  m_pEventGrid->setVisible(m_search.EventLogShown());
  UpdateToolbar();
  ShowDay();
  ShowRange();
  m_pDiagram->Sync();
}

void CDateTimeSearchDlg::ShowDay() {
  const int index = m_search.DayIndex();
  const auto& days = m_search.DayList();
  // The index may be -1 or past a list that has shrunk. The controls then keep their last contents
  // and only the diagram is repainted.
  const bool has = index >= 0 && index < static_cast<int>(days.size());
  m_bFilling = true;
  if (has) {
    m_pCalendar->setSelectedDate(ToQt(days[index].m_Date).date());
    QTreeWidgetItem* root = m_pTree->topLevelItem(0);
    if (root && index < root->childCount()) m_pTree->setCurrentItem(root->child(index));
    // Both ticks are kept per day, so they change with the selected day.
    m_pShowRecords->setChecked(days[index].m_bShowRec);
    m_pShowEvents->setChecked(days[index].m_bShowEvt);
  }
  m_bFilling = false;
  m_pDiagram->update();
}

void CDateTimeSearchDlg::ShowRange() {
  if (!m_bBuilt) return;
  m_bFilling = true;
  QDateTime s = ToQt(m_search.RangeStart()), e = ToQt(m_search.RangeEnd());
  // No day chosen yet: today, not the earliest date the fields hold.
  const QDate today = QDate::currentDate();
  // Only the fields get this substitute. m_search keeps its own range until OnRangeEdited next
  // reads the fields, at the latest when OK is pressed.
  if (!s.isValid() || s.date().year() < 1900) s = QDateTime(today, QTime(0, 0, 0));
  if (!e.isValid() || e.date().year() < 1900) e = QDateTime(today, QTime(0, 0, 0));
  // Both widgets get the full value, but OnRangeEdited takes the day from one and the time from
  // the other.
  for (QDateTimeEdit* w : {static_cast<QDateTimeEdit*>(m_pStartDate), static_cast<QDateTimeEdit*>(m_pStartTime)})
    w->setDateTime(s);
  for (QDateTimeEdit* w : {static_cast<QDateTimeEdit*>(m_pEndDate), static_cast<QDateTimeEdit*>(m_pEndTime)})
    w->setDateTime(e);
  m_bFilling = false;
  m_pDiagram->update();
}

void CDateTimeSearchDlg::OnRangeEdited() {
  // During a fill some fields hold new values and others old ones; reading them then would pass on
  // a mixed range.
  if (m_bFilling) return;
  m_search.SetRange(FromQt(m_pStartDate->date(), m_pStartTime->time()), FromQt(m_pEndDate->date(), m_pEndTime->time()));
}

void CDateTimeSearchDlg::OnTimer() {
  m_pPreviewTime->setText(QString::fromStdString(m_search.OnTimer(CDateTime::GetPresentTime())));
  // Asked after the tick, which is what may have produced the change. New days need the full
  // refill, new bars only a repaint.
  switch (m_search.TakeTimerChange()) {
    case CDateTimeSearch::TimerChange::kDays: ShowDays(); break;
    case CDateTimeSearch::TimerChange::kBars: m_pDiagram->update(); break;
    case CDateTimeSearch::TimerChange::kNone: break;
  }
  // The two ticks belong to a day, so they are disabled while none is selected. Checking on each
  // tick covers every way the selection can change.
  const bool day = m_search.DayIndex() >= 0;
  m_pShowRecords->setEnabled(day);
  m_pShowEvents->setEnabled(day);
}

void CDateTimeSearchDlg::accept() {
  // The fields are read once more so that OnOK judges what they show now. If it returns anything
  // but IDOK, the dialog stays open with the input intact.
  OnRangeEdited();
  if (m_search.OnOK() != ck::IDOK) return;
  QDialog::accept();
}

void CDateTimeSearchDlg::reject() {
  // Escape and the window's close button also end here through QDialog, so OnCancel runs for them
  // as for the Cancel button.
  m_search.OnCancel();
  QDialog::reject();
}

}  // namespace replon
