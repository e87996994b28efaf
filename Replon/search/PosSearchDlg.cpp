/*
 * Searches point-of-sale transactions by device, time range and keyword, previews the selected one
 * on video and turns the ticked ones into a camera selection and time range. The first show runs
 * Initialise, which starts the engine and creates the message window through which search results
 * are announced. OnSearch either asks the engine and returns at once, with OnSearchDone collecting
 * the records, or narrows the records already held. Refill rebuilds the list from m_results, and
 * selection, preview and accept all rely on row numbers matching that vector.
 */
#include "Replon/search/PosSearchDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "Replon/search/SearchRequests.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/render/RenderWidget.h"
#include "clientkit/res/QvTrans.h"

namespace replon {

namespace {

namespace ck = clientkit;

constexpr int kSearchAnimation = 184;  // "search.avi"
constexpr int kItemRecord = Qt::UserRole;

std::string Tr(std::string text) {
  ck::QvTrans().TranslateText(text);
  return text;
}

QString QTr(const char* text) { return QString::fromStdString(Tr(text)); }

CDateTime FromControls(const QDateEdit* date, const QTimeEdit* time) {
  const QDate d = date->date();
  const QTime t = time->time();
  return CDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

void ToControls(const CDateTime& v, QDateEdit* date, QTimeEdit* time) {
  date->setDate(QDate(v.GetYear(), v.GetMonth(), v.GetDay()));
  time->setTime(QTime(v.GetHour(), v.GetMinute(), v.GetSecond()));
}

// Zero-padded to 19 characters, which fits the buffer for four-digit years.
std::string RowTime(const CDateTime& t) {
  char buf[32];
  snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
           t.GetMinute(), t.GetSecond());
  return buf;
}

template <class T>
T* Named(T* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

CPosSearchDlg::CPosSearchDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QTr("POS Search Dialog"));
  m_pDevices = Named(new QTreeWidget(this), kIdDevices);
  m_pReceipt = Named(new QTextEdit(this), kIdReceipt);
  m_pReceipt->setReadOnly(true);
  m_pTransactions = Named(new QTreeWidget(this), kIdTransactions);
  m_pKeyword = Named(new QLineEdit(this), kIdKeyword);
  m_pPreview = Named(new ck::CRenderWidget(this), kIdPreview);
  m_pPreview->setMinimumSize(240, 180);
  m_pStartDate = Named(new QDateEdit(this), kIdStartDate);
  m_pStartTime = Named(new QTimeEdit(this), kIdStartTime);
  m_pEndDate = Named(new QDateEdit(this), kIdEndDate);
  m_pEndTime = Named(new QTimeEdit(this), kIdEndTime);
  m_pSearch = Named(new QPushButton(QTr("Search"), this), kIdSearch);
  m_pWithin = Named(new QCheckBox(QTr("Search within result"), this), kIdWithinResult);
  m_pOk = new QPushButton(QTr("OK"), this);
  m_pCancel = new QPushButton(QTr("Cancel"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_pDevices, 0, 0, 3, 1);
  auto* range = new QGridLayout;
  range->addWidget(new QLabel(QTr("Start:"), this), 0, 0);
  range->addWidget(m_pStartDate, 0, 1);
  range->addWidget(m_pStartTime, 0, 2);
  range->addWidget(new QLabel(QTr("End:"), this), 1, 0);
  range->addWidget(m_pEndDate, 1, 1);
  range->addWidget(m_pEndTime, 1, 2);
  range->addWidget(new QLabel(QTr("Keyword:"), this), 2, 0);
  range->addWidget(m_pKeyword, 2, 1, 1, 2);
  range->addWidget(m_pWithin, 3, 1);
  range->addWidget(m_pSearch, 3, 2);
  grid->addLayout(range, 0, 1);
  grid->addWidget(m_pTransactions, 1, 1);
  grid->addWidget(m_pPreview, 0, 2);
  grid->addWidget(m_pReceipt, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_pOk);
  buttons->addWidget(m_pCancel);
  grid->addLayout(buttons, 2, 1, 1, 2);

  connect(m_pSearch, &QPushButton::clicked, this, [this] { OnSearch(); });
  connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_pTransactions, &QTreeWidget::currentItemChanged, this, [this] { OnSelectTransaction(); });
  // Lets eventFilter see the list's key releases.
  m_pTransactions->installEventFilter(this);
  // editingFinished comes when the user leaves a field or presses Enter, so a half-typed value
  // does not raise the range warning.
  for (QDateTimeEdit* e : {static_cast<QDateTimeEdit*>(m_pStartDate), static_cast<QDateTimeEdit*>(m_pStartTime),
                           static_cast<QDateTimeEdit*>(m_pEndDate), static_cast<QDateTimeEdit*>(m_pEndTime)}) {
    connect(e, &QDateTimeEdit::editingFinished, this, [this] { OnRangeChanged(); });
  }
}

// The engine's thread is stopped before the window it reports to goes, since the window's handler
// calls into this object. The handle is 0 if the dialog was never shown.
CPosSearchDlg::~CPosSearchDlg() {
  m_engine.StopThread();
  if (m_hwnd != 0) ck::DestroyMessageWindow(m_hwnd);
}

// The controls are filled before the base class handles the event; on later shows Initialise
// returns at once.
void CPosSearchDlg::showEvent(QShowEvent* event) {
  Initialise();
  QDialog::showEvent(event);
}

// The preview is painted by the engine, which is not started until Initialise has run.
void CPosSearchDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (m_bInitialised) m_engine.Repaint();
}

// Refreshes the receipt and preview when a key is released in the list, then lets the event take
// its normal course.
bool CPosSearchDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pTransactions && event->type() == QEvent::KeyRelease) OnSelectTransaction();
  return QDialog::eventFilter(watched, event);
}

// Runs once per dialog, so the device list, its check marks and the range last through later
// shows.
void CPosSearchDlg::Initialise() {
  if (m_bInitialised) return;
  m_bInitialised = true;
  // A finished search is reported as a message to this window, so the first show has to happen on
  // a thread with a message loop.
  if (ck::CMessageLoop* loop = ck::CMessageLoop::Current()) {
    m_hwnd = ck::CreateMessageWindow(*loop, [this](ck::HWND, UINT msg, ck::WPARAM w, ck::LPARAM l) -> ck::LRESULT {
      if (msg == kMsgSearchDone) OnSearchDone(w, l);
      return 0;
    });
  }
  m_engine.SetDisplayDevice(m_nMonitor);
  m_engine.Start();
  m_engine.AttachWindow(m_pPreview, m_hwnd, m_hwnd);
  m_engine.SetLayout(2);
  m_pStartTime->setDisplayFormat("HH:mm:ss");
  m_pEndTime->setDisplayFormat("HH:mm:ss");

  m_pDevices->setColumnCount(1);
  m_pDevices->setHeaderLabels({QTr("POS")});
  m_pDevices->setRootIsDecorated(false);
  m_pTransactions->setColumnCount(3);
  m_pTransactions->setHeaderLabels({QTr("Date Time"), QTr("POS"), QTr("Transaction")});
  m_pTransactions->setRootIsDecorated(false);
  m_pTransactions->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pTransactions->setColumnWidth(0, 150);
  m_pTransactions->setColumnWidth(1, 60);
  m_pTransactions->setColumnWidth(2, 240);

  std::vector<PosDevice> devices = m_appDevices;
  // With a remote engine the server's device list replaces the application's. If the query fails
  // the list stays empty, and OnSearch then finds no device to ask for.
  if (m_engine.IsRemote()) {
    devices.clear();
    CQVPPClient client;
    client.SetPort(m_engine.GetServerPort());
    std::vector<ck::EPOS_Setting> settings;
    if (client.QueryPosSetting("qvpp://" + m_engine.GetServerAddress() + "/", m_dwSessionNo, settings)) {
      for (const ck::EPOS_Setting& s : settings) devices.push_back({static_cast<int>(s.PosId), s.Name, true});
    }
  }
  // The tree holds the device list from here on: the id goes into item data and DeviceRows reads
  // it back with the current check mark.
  for (const PosDevice& d : devices) {
    auto* item = new QTreeWidgetItem(m_pDevices, {QString::fromStdString(d.name)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
    item->setData(0, kItemRecord, d.id);
  }
  if (!m_appDevices.empty() && m_pDevices->topLevelItemCount() > 0) {
    m_pDevices->setCurrentItem(m_pDevices->topLevelItem(0));
  }

  std::fill(std::begin(m_cameraFlags), std::end(m_cameraFlags), 0);
  m_bSelectionMade = FALSE;
  m_pWithin->setEnabled(false);
  SetRangeControls(m_rangeStart, m_rangeEnd);
  m_previousEnd = m_rangeEnd;
}

// OnRangeChanged returns early while the flag is set, so it cannot act on a range of which only
// some of the four controls are written.
void CPosSearchDlg::SetRangeControls(const CDateTime& start, const CDateTime& end) {
  m_bReadingRange = true;
  ToControls(start, m_pStartDate, m_pStartTime);
  ToControls(end, m_pEndDate, m_pEndTime);
  m_bReadingRange = false;
}

CDateTime CPosSearchDlg::ShownStart() const { return FromControls(m_pStartDate, m_pStartTime); }
CDateTime CPosSearchDlg::ShownEnd() const { return FromControls(m_pEndDate, m_pEndTime); }

// Accepts the shown range or limits its length. With a limit of 60 minutes, a start of 10:00 and
// an end moved from 10:30 to 12:00, OK takes the corrected end and Cancel goes back to 10:30. The
// outcome is written to the controls and to m_rangeStart and m_rangeEnd, which the search uses.
void CPosSearchDlg::OnRangeChanged() {
  if (m_bReadingRange) return;
  const CDateTime start = ShownStart();
  CDateTime end = ShownEnd();
  CDateTime corrected = end;
  if (LimitPosRange(start, corrected, m_nTimeoutMinutes)) {
    char end16[32];
    snprintf(end16, sizeof end16, "%04d/%02d/%02d %02d:%02d", corrected.GetYear(), corrected.GetMonth(),
             corrected.GetDay(), corrected.GetHour(), corrected.GetMinute());
    std::string text = Tr("Video interval selected can not exceed %d minutes.\nEnding time is revised to %s.");
    // Sized from the translated text, whose length varies with the language; the 64 spare bytes
    // take the minutes and the 16-character end time.
    std::vector<char> buf(text.size() + 64);
    snprintf(buf.data(), buf.size(), text.c_str(), m_nTimeoutMinutes, end16);
    const int answer = ck::Ui().MessageBox(m_hwnd, buf.data(), Tr("Warning"), ck::MB_OKCANCEL | ck::MB_ICONWARNING);
    end = answer == ck::IDOK ? corrected : m_previousEnd;
  }
  SetRangeControls(start, end);
  m_previousEnd = end;
  m_rangeStart = start;
  m_rangeEnd = end;
}

// Reads the tree rather than m_appDevices, because a remote server's devices and the user's check
// marks exist only there.
std::vector<PosDevice> CPosSearchDlg::DeviceRows() const {
  std::vector<PosDevice> rows;
  for (int i = 0; i < m_pDevices->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = m_pDevices->topLevelItem(i);
    rows.push_back(
        {item->data(0, kItemRecord).toInt(), item->text(0).toStdString(), item->checkState(0) == Qt::Checked});
  }
  return rows;
}

void CPosSearchDlg::OnSearch() {
  // Kept as a member because ShowReceipt marks the keyword that was searched for, not what has
  // been typed since.
  m_keyword = m_pKeyword->text().toStdString();
  // Checks the range once more and copies it from the controls, so the request below uses what is
  // shown.
  OnRangeChanged();
  const std::vector<PosDevice> devices = DeviceRows();
  search::PlaybackRequest request;
  request.m_startTime = m_rangeStart;
  request.m_endTime = m_rangeEnd;
  request.m_text = m_keyword;
  for (const PosDevice& d : devices) {
    if (d.checked) request.m_ids.push_back(d.id);
  }
  request.m_bWait = FALSE;
  request.m_bShowProgress = TRUE;
  // With no device ticked the result is empty by definition, and the engine is not asked.
  if (request.m_ids.empty()) {
    m_results.clear();
    Refill();
    return;
  }
  // Narrows m_results in place without the engine, so repeated searches can only shrink it: if 40
  // records become 12, the next one starts from those 12.
  if (m_pWithin->isChecked()) {
    FilterPosRecords(m_results, m_keyword, m_rangeStart, m_rangeEnd, devices);
    Refill();
    return;
  }
  // The request does not wait, so the cursor and buttons stay in this state until OnSearchDone
  // restores them. OK is held back too, since the records it would use are about to be replaced.
  setCursor(Qt::WaitCursor);
  EnableButtons(false);
  m_engine.OpenPosSearch(request.ToEngine(), kSearchAnimation);
}

// Other messages leave the wait state as it is. With wParam 1 the search is over: lParam 1 means
// there are records to fetch, and with another value the old list stays while the buttons come
// back.
void CPosSearchDlg::OnSearchDone(ck::WPARAM wParam, ck::LPARAM lParam) {
  if (wParam != 1) return;
  if (lParam == 1) {
    m_results = m_engine.GetPosRecords();
    Refill();
  }
  unsetCursor();
  EnableButtons(true);
}

void CPosSearchDlg::EnableButtons(bool on) {
  m_pSearch->setEnabled(on);
  m_pOk->setEnabled(on);
  m_pCancel->setEnabled(on);
}

// Adds one row per record in the order of m_results. Row n must stay record n, so the list must
// not be sorted or filtered on its own.
void CPosSearchDlg::Refill() {
  m_bRefilling = true;  // the list's own selection changes while it empties
  m_pTransactions->clear();
  m_bRefilling = false;
  m_pReceipt->clear();
  m_nSelectedRow = -1;
  const std::vector<PosDevice> devices = DeviceRows();
  for (const PosRecordItem& r : m_results) {
    auto* item = new QTreeWidgetItem(m_pTransactions, {QString::fromStdString(RowTime(r.time)),
                                                       QString::fromStdString(PosDeviceLabel(r.posId, devices)),
                                                       QString::fromStdString(r.description)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  // With nothing to narrow, the box is unticked as well as disabled, so the next search goes to
  // the engine again.
  if (m_results.empty()) m_pWithin->setChecked(false);
  m_pWithin->setEnabled(!m_results.empty());
}

void CPosSearchDlg::OnSelectTransaction() {
  if (m_bRefilling) return;
  QTreeWidgetItem* item = m_pTransactions->currentItem();
  const int row = item != nullptr ? m_pTransactions->indexOfTopLevelItem(item) : -1;
  // Without a valid row, the receipt and video of the previous selection are removed.
  if (row < 0 || row >= static_cast<int>(m_results.size())) {
    m_pReceipt->clear();
    ClosePreview();
    return;
  }
  m_nSelectedRow = row;
  ShowReceipt(item->text(2).toStdString());
  Preview(m_results[row]);
}

// Shows the text and marks each occurrence of the keyword in underlined blue.
void CPosSearchDlg::ShowReceipt(const std::string& text) {
  m_pReceipt->setPlainText(QString::fromStdString(text));
  QTextCharFormat mark;
  mark.setForeground(QColor(0, 0, 255));
  mark.setFontUnderline(true);
  const int length = QString::fromStdString(m_keyword).size();
  for (size_t at : KeywordOffsets(text, m_keyword)) {
    QTextCursor cursor(m_pReceipt->document());
    // The offsets count UTF-8 bytes while the cursor counts UTF-16 units, so the text before the
    // hit is converted to get its length. In "é12" the keyword "12" is at byte 2 but at cursor
    // position 1.
    cursor.setPosition(QString::fromStdString(text.substr(0, at)).size());
    cursor.setPosition(cursor.position() + length, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(mark);
  }
}

// Opens a short stretch of video around the transaction. A record whose device is not listed, or
// which has no usable camera, returns before anything is closed or opened.
void CPosSearchDlg::Preview(const PosRecordItem& record) {
  if (!HasPosDevice(record.posId, DeviceRows()) || record.cameraIds.empty()) return;
  const int channel = PosPreviewChannel(record.cameraIds);
  if (channel < 0) return;
  PlaybackOpenParams open;
  open.m_startTime = record.time - CDateTimeSpan(0, 0, 1, 0);
  open.m_endTime = record.time + CDateTimeSpan(0, 0, 1, 0);
  // The 64-bit one is needed for channels from 32 up; channel 3 gives a mask of 8.
  open.m_cameraMask = uint64_t{1} << channel;
  open.m_bWait = FALSE;
  open.m_bShowProgress = FALSE;
  // The earlier preview is closed first, so only the new record's channel is open.
  m_engine.CloseChannel(-1);
  m_engine.OpenPlayback(open.ToEngine(), 0);
  m_engine.Play(-1, TRUE);
}

void CPosSearchDlg::ClosePreview() { m_engine.CloseChannel(-1); }

// Combines the ticked transactions: the cameras of all of them are flagged and the range runs from
// the earliest to the latest. m_bSelectionMade is set only when at least one camera was flagged.
void CPosSearchDlg::accept() {
  const std::vector<PosDevice> devices = DeviceRows();
  bool any = false;
  CDateTime first, last;
  for (int i = 0; i < m_pTransactions->topLevelItemCount() && i < static_cast<int>(m_results.size()); ++i) {
    if (m_pTransactions->topLevelItem(i)->checkState(0) != Qt::Checked) continue;
    const PosRecordItem& r = m_results[i];
    // The first ticked row sets both ends, since first and last hold no meaningful time before it.
    if (!any || r.time < first) first = r.time;
    if (!any || r.time > last) last = r.time;
    // Set before the device check, so a ticked row without cameras still widens the range though
    // it flags nothing.
    any = true;
    if (!HasPosDevice(r.posId, devices) || r.cameraIds.empty()) continue;
    const uint64_t mask = PosCameraMask(r.cameraIds);
    for (int slot = 0; slot < 64; ++slot) {
      // A mask of 5, for example, sets flags 0 and 2.
      if (mask & (uint64_t{1} << slot)) {
        m_cameraFlags[slot] = 1;
        m_bSelectionMade = TRUE;
      }
    }
  }
  // With nothing ticked the range stays as the controls last set it, and the dialog still ends
  // with OK.
  if (any) {
    m_rangeStart = first - CDateTimeSpan(0, 0, 1, 0);
    m_rangeEnd = last + CDateTimeSpan(0, 0, 1, 0);
  }
  ClosePreview();
  // Ends with the platform's code instead of calling QDialog::accept, so exec returns ck::IDOK.
  done(ck::IDOK);
}

// Qt also comes here for Escape and for closing the window, so the preview is closed on those ways
// out too.
void CPosSearchDlg::reject() {
  ClosePreview();
  done(ck::IDCANCEL);
}

}  // namespace replon
