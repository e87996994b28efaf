/*
 * Carries out user-interface requests with Qt widgets, or hands them to the headless base class
 * when there is no display. Work that touches widgets from another thread goes through OnGui,
 * which queues it under a lock and wakes the GUI thread through a pipe; RunQueuedCalls then runs
 * it there. A progress run starts with ProgressBegin, which makes a cancel flag shared by the
 * window and the services, goes on with lines and steps, and finishes with ProgressEnd. Requests
 * that need a real answer from the user are modal and run on the GUI thread.
 */
#include "clientkit/ui/QtUiServices.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QVBoxLayout>

#include "clientkit/platform/Clock.h"

namespace clientkit {

// An owner at left 100 and 800 wide puts a 360 wide window at 100 + 220 = 320. A window wider than
// its owner sticks out on both sides, as the offset turns negative.
QPoint CentredOn(const QRect& owner, const QSize& size) {
  return QPoint(owner.left() + (owner.width() - size.width()) / 2, owner.top() + (owner.height() - size.height()) / 2);
}

// Assumes the rest goes at the average speed so far: 30 of 100 after 6000 ms leaves 6000 * 70 / 30
// = 14000 ms, shown as "About 14 seconds remaining".
std::string RemainingTimeText(DWORD elapsedMs, int position, int range) {
  // Too early an estimate only jumps about.
  if (position <= 0 || range <= 0 || elapsedMs < 1000) return std::string();
  if (position >= range) return "Finishing";
  // Widened to 64 bits before multiplying, because milliseconds times steps can pass 32 bits in a
  // long run.
  const uint64_t leftMs = static_cast<uint64_t>(elapsedMs) * static_cast<uint64_t>(range - position) / position;
  // Seconds and minutes both round up: 59001 ms becomes 60 s and so "1 minute", and 61 s becomes
  // "2 minutes".
  const uint64_t s = (leftMs + 999) / 1000;
  if (s < 60) return "About " + std::to_string(s) + (s == 1 ? " second" : " seconds") + " remaining";
  const uint64_t m = (s + 59) / 60;
  return "About " + std::to_string(m) + (m == 1 ? " minute" : " minutes") + " remaining";
}

CQtProgressWindow::CQtProgressWindow(QWidget* owner, const ProgressSpec& spec,
                                     std::shared_ptr<std::atomic<bool>> cancelled)
    : QDialog(owner), m_spec(spec), m_cancelled(std::move(cancelled)), m_startTick(GetTickCount()) {
  // The services delete this window themselves. Closing it ends in reject, which only cancels, so
  // it stays up until the run is over.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromStdString(spec.title));
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (spec.minimizable) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  if (owner) setWindowModality(Qt::WindowModal);

  auto* box = new QVBoxLayout(this);
  for (QLabel*& l : m_lines) {
    l = new QLabel(this);
    // Fixed, so texts arriving after the window is placed never resize it.
    l->setFixedSize(kLineWidth, l->fontMetrics().height());
    box->addWidget(l);
  }
  m_bar = new QProgressBar(this);
  // A range of 0 to 0 would turn the bar into Qt's busy indicator, hence at least 1.
  m_bar->setRange(0, spec.range > 0 ? spec.range : 1);
  m_bar->setValue(0);
  m_bar->setTextVisible(false);
  m_bar->setVisible(spec.progressBar);
  box->addWidget(m_bar);
  m_time = new QLabel(this);
  m_time->setFixedSize(kLineWidth, m_time->fontMetrics().height());
  m_time->setVisible(spec.autoTime);
  box->addWidget(m_time);
  auto* row = new QHBoxLayout;
  row->addStretch();
  m_cancel = new QPushButton(tr("Cancel"), this);
  row->addWidget(m_cancel);
  box->addLayout(row);
  connect(m_cancel, &QPushButton::clicked, this, &CQtProgressWindow::Cancel);
}

// Lines count from 1 and other numbers are ignored. A compacted path loses its middle, so its
// start and the file name stay readable.
void CQtProgressWindow::SetLine(int line, const std::string& text, bool compactPath) {
  if (line < 1 || line > 3) return;
  QLabel* l = m_lines[line - 1];
  QString t = QString::fromStdString(text);
  if (compactPath) t = QFontMetrics(l->font()).elidedText(t, Qt::ElideMiddle, kLineWidth);
  l->setText(t);
}

void CQtProgressWindow::SetPosition(int position) {
  // QProgressBar ignores a value outside its range, so an overshooting position is clamped to fill
  // the bar. The time text gets the unclamped position and then reads "Finishing".
  m_bar->setValue(std::max(m_bar->minimum(), std::min(position, m_bar->maximum())));
  if (m_spec.autoTime)
    m_time->setText(QString::fromStdString(RemainingTimeText(GetTickCount() - m_startTick, position, m_spec.range)));
}

void CQtProgressWindow::Cancel() {
  // Only the first cancel gets past this line. The flag is shared with the services, where
  // ProgressStep reads it on the engine's thread.
  if (m_cancelled->exchange(true)) return;
  m_cancel->setEnabled(false);
  // The task ends at its next step; until then the window says so.
  m_lines[0]->setText(QString::fromStdString(m_spec.cancelText));
  m_lines[1]->clear();
  m_lines[2]->clear();
}

QString CQtProgressWindow::LineText(int line) const {
  return line >= 1 && line <= 3 ? m_lines[line - 1]->text() : QString();
}

QString CQtProgressWindow::TimeText() const { return m_time->text(); }

// Splits at the bars and keeps the even parts, which are the descriptions: in "A (*.a)|*.a|B
// (*.b)|*.b" parts 0 and 2 give "A (*.a);;B (*.b)". Empty descriptions are skipped.
std::string QtFileFilter(const std::string& filter) {
  std::string out;
  size_t at = 0;
  for (int part = 0; at <= filter.size(); ++part) {
    size_t bar = filter.find('|', at);
    if (bar == std::string::npos) bar = filter.size();
    if (part % 2 == 0 && bar > at) out += (out.empty() ? "" : ";;") + filter.substr(at, bar - at);
    // After the last part bar equals the length, so at moves one past it and the loop ends.
    at = bar + 1;
  }
  return out;
}

namespace {

// The box's buttons in their order, each named by its answer's number so a
// channel can click it.
QMessageBox* NewMessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT style) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The icon is held in the second hex digit of style and the button set in the lowest, so each is
  // masked out before comparing.
  switch (style & 0xF0) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  auto* box = new QMessageBox(icon, QString::fromStdString(caption), QString::fromStdString(text),
                              QMessageBox::NoButton, parent);
  const UINT buttons = style & 0xF;
  // A button set that none of the tests below matches keeps this single OK.
  std::vector<std::pair<int, QMessageBox::StandardButton>> order = {{IDOK, QMessageBox::Ok}};
  if (buttons == MB_OKCANCEL) order = {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}};
  if (buttons == MB_YESNO) order = {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}};
  if (buttons == MB_YESNOCANCEL)
    order = {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}};
  const int preset = DefaultMessageBoxAnswer(style);
  for (const auto& b : order) {
    QAbstractButton* button = box->addButton(b.second);
    button->setObjectName(QString::number(b.first));
    // MessageBox reads this property from the clicked button to get the IDOK-style number back.
    button->setProperty("answer", b.first);
    if (b.first == preset) box->setDefaultButton(qobject_cast<QPushButton*>(button));
  }
  return box;
}

}  // namespace

CQtUiServices::CQtUiServices(QtUiOptions options) : m_options(options) {
  // A socket notifier needs a running application's event loop. Without one, or without a pipe,
  // OnGui falls back to posted calls.
  if (QCoreApplication::instance() != nullptr && m_wake.ReadFd() >= 0) {
    m_wakeNotifier = new QSocketNotifier(m_wake.ReadFd(), QSocketNotifier::Read, &m_gui);
    QObject::connect(m_wakeNotifier, &QSocketNotifier::activated, &m_gui, [this] { RunQueuedCalls(); });
  }
}

void CQtUiServices::RunQueuedCalls() {
  // Drained before the queue is taken: a call added later signals again and gets its own wake-up.
  // The other way round, that signal could be swallowed and the call left waiting.
  m_wake.Drain();
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> g(m_callsMu);
    calls.swap(m_calls);
  }
  // Run outside the lock, so a slow call does not hold up threads queueing more.
  for (auto& f : calls) f();
}

CQtUiServices::~CQtUiServices() { delete m_window.data(); }

bool CQtUiServices::OnGuiThread() const { return QThread::currentThread() == m_gui.thread(); }

// A widget deleted since it was registered reads as null and falls back to the main window, just
// like an unknown handle.
QWidget* CQtUiServices::Owner(HWND hwnd) const {
  const auto it = m_owners.find(hwnd);
  if (it != m_owners.end() && it->second != nullptr) return it->second.data();
  return m_main.data();
}

int CQtUiServices::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  int answer = 0;
  if (!m_options.onScreen) {
    answer = CHeadlessUiServices::MessageBox(owner, text, caption, style);
  } else if ((style & MB_MODELESS) != 0) {
    // The caller gets the default answer at once; what the user clicks later goes nowhere.
    answer = DefaultMessageBoxAnswer(style);
    // Everything is captured by value because the caller may have returned by then. The owner is
    // looked up inside, since the map belongs to the GUI thread.
    OnGui([this, owner, text, caption, style] {
      QMessageBox* box = NewMessageBox(Owner(owner), text, caption, style);
      box->setWindowModality(Qt::NonModal);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->show();
    });
  } else if (!OnGuiThread()) {
    answer = DefaultMessageBoxAnswer(style);
    OnGui([this, owner, text, caption, style] {
      QMessageBox* box = NewMessageBox(Owner(owner), text, caption, style);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->show();
    });
  } else {
    std::unique_ptr<QMessageBox> box(NewMessageBox(Owner(owner), text, caption, style));
    box->exec();
    // Closed by its close box: the toolkit's escape button (cancel, else
    // no, else ok) is the one clicked.
    const QAbstractButton* clicked = box->clickedButton();
    answer = clicked != nullptr ? clicked->property("answer").toInt() : DefaultMessageBoxAnswer(style);
  }
  // Runs on the calling thread, and for a box that was only queued it may run before the box
  // appears.
  if (m_boxListener) m_boxListener(caption, text, style, answer);
  return answer;
}

bool CQtUiServices::RunFileDialog(HWND owner, bool save, FileDialogSpec& spec, std::string& path) {
  if (!(m_options.onScreen || m_options.fileDialogs) || !OnGuiThread()) return false;
  QFileDialog dialog(Owner(owner), QString::fromStdString(spec.title), QString::fromStdString(spec.folder));
  // The toolkit's own: the same window on every desktop, and one the
  // channel can answer.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = QString::fromStdString(QtFileFilter(spec.filter)).split(";;", Qt::SkipEmptyParts);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (spec.filterIndex >= 0 && spec.filterIndex < filters.size()) dialog.selectNameFilter(filters[spec.filterIndex]);
  }
  if (!spec.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(spec.defaultExt));
  if (!spec.fileName.empty()) dialog.selectFile(QString::fromStdString(spec.fileName));
  // On cancel both path and spec are left as they were.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().front().toStdString();
  // Hands the chosen type back as a position in the list, so the caller can preselect it next
  // time.
  const int index = filters.indexOf(dialog.selectedNameFilter());
  if (index >= 0) spec.filterIndex = index;
  return true;
}

bool CQtUiServices::OpenFileDialog(HWND owner, FileDialogSpec& spec, std::string& path) {
  return RunFileDialog(owner, false, spec, path);
}

bool CQtUiServices::SaveFileDialog(HWND owner, FileDialogSpec& spec, std::string& path) {
  return RunFileDialog(owner, true, spec, path);
}

bool CQtUiServices::FolderDialog(HWND owner, const std::string& title, std::string& folder) {
  if (!(m_options.onScreen || m_options.fileDialogs) || !OnGuiThread()) return false;
  QFileDialog dialog(Owner(owner), QString::fromStdString(title), QString::fromStdString(folder));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  folder = dialog.selectedFiles().front().toStdString();
  return true;
}

bool CQtUiServices::SetClipboardText(const std::string& text) {
  if (!m_options.onScreen) return CHeadlessUiServices::SetClipboardText(text);
  OnGui([text] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
  return true;
}

bool CQtUiServices::GetClipboardText(std::string& text) {
  if (!m_options.onScreen) return CHeadlessUiServices::GetClipboardText(text);
  // Reading needs its result now and cannot be queued, so other threads get false.
  if (!OnGuiThread()) return false;
  text = QGuiApplication::clipboard()->text().toStdString();
  return true;
}

bool CQtUiServices::SetClipboardImage(const UiImage& image) {
  if (!m_options.onScreen) return CHeadlessUiServices::SetClipboardImage(image);
  // QImage reads width * 4 bytes for each row without knowing the buffer's size, so the pixel
  // count must match exactly.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return false;
  // A deep copy: the caller's pixels may go before the GUI thread runs.
  QImage copy = QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                       QImage::Format_ARGB32)
                    .copy();
  OnGui([copy] { QGuiApplication::clipboard()->setImage(copy); });
  return true;
}

void CQtUiServices::SetOwnerWidget(HWND hwnd, QWidget* widget) {
  if (widget) m_owners[hwnd] = widget;
  else m_owners.erase(hwnd);
}

bool CQtUiServices::ColorDialog(HWND owner, uint32_t& colour) {
  if (!(m_options.onScreen || m_options.colourDialog)) return false;
  QWidget* parent = Owner(owner);
  const QColor chosen =
      QColorDialog::getColor(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF), parent);
  if (!chosen.isValid()) return false;
  // Red is the lowest byte, as in COLORREF: 0x00FF8040 is red 0x40, green 0x80, blue 0xFF.
  colour = static_cast<uint32_t>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
  return true;
}

void CQtUiServices::OnGui(std::function<void()> f) {
  if (OnGuiThread()) {
    f();
    return;
  }
  if (m_wakeNotifier != nullptr) {
    // Calls still queued when the services go are dropped with them.
    {
      std::lock_guard<std::mutex> g(m_callsMu);
      m_calls.push_back(std::move(f));
    }
    // Signalled after the push, so the woken thread finds the call in the queue.
    m_wake.Signal();
    return;
  }
  // Calls posted to m_gui are dropped with it, so none outlives the services.
  QMetaObject::invokeMethod(&m_gui, std::move(f), Qt::QueuedConnection);
}

bool CQtUiServices::ProgressBegin(HWND owner, const ProgressSpec& spec) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QCoreApplication::closingDown()) return false;
  // Each run has its own flag, so a late cancel in the previous window cannot stop this one.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_cancelled = cancelled;
  }
  m_position = 0;
  OnGui([this, owner, spec, cancelled] {
    // A begin without a preceding end replaces the old window, so there is at most one.
    delete m_window.data();
    QWidget* parent = Owner(owner);
    m_window = new CQtProgressWindow(parent, spec, cancelled);
    // Takes in steps that were made while this call was still waiting.
    m_window->SetPosition(m_position.load());
    m_window->show();
    // Placed once shown: only then does the frame have its final size.
    if (parent && spec.centre) {
      const QRect area(parent->mapToGlobal(QPoint(0, 0)), parent->size());
      m_window->move(CentredOn(area, m_window->frameGeometry().size()));
    }
  });
  return true;
}

void CQtUiServices::ProgressLine(int line, const std::string& text, bool compactPath) {
  OnGui([this, line, text, compactPath] {
    if (m_window) m_window->SetLine(line, text, compactPath);
  });
}

bool CQtUiServices::ProgressStep(int position) {
  // Stored before the flag is tested, so a call already queued picks it up: steps 10, 11 and 12
  // during a busy spell cost one call, which shows 12.
  m_position = position;
  if (!m_stepQueued.exchange(true)) {
    OnGui([this] {
      // Cleared before the position is read; cleared afterwards, a step arriving in between would
      // queue nothing and its position could stay unseen.
      m_stepQueued = false;
      if (m_window) m_window->SetPosition(m_position.load());
    });
  }
  std::lock_guard<std::mutex> g(m_mu);
  // With no run active there is no flag, and the answer is to go on.
  return !(m_cancelled && m_cancelled->load());
}

void CQtUiServices::ProgressEnd() {
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_cancelled.reset();
  }
  OnGui([this] {
    delete m_window.data();
    m_window.clear();
  });
}

}  // namespace clientkit
