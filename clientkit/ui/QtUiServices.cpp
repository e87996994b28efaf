#include "clientkit/ui/QtUiServices.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "clientkit/platform/Clock.h"

namespace clientkit {

QPoint CentredOn(const QRect& owner, const QSize& size) {
  return QPoint(owner.left() + (owner.width() - size.width()) / 2, owner.top() + (owner.height() - size.height()) / 2);
}

std::string RemainingTimeText(DWORD elapsedMs, int position, int range) {
  // Too early an estimate only jumps about.
  if (position <= 0 || range <= 0 || elapsedMs < 1000) return std::string();
  if (position >= range) return "Finishing";
  const uint64_t leftMs = static_cast<uint64_t>(elapsedMs) * static_cast<uint64_t>(range - position) / position;
  const uint64_t s = (leftMs + 999) / 1000;
  if (s < 60) return "About " + std::to_string(s) + (s == 1 ? " second" : " seconds") + " remaining";
  const uint64_t m = (s + 59) / 60;
  return "About " + std::to_string(m) + (m == 1 ? " minute" : " minutes") + " remaining";
}

CQtProgressWindow::CQtProgressWindow(QWidget* owner, const ProgressSpec& spec,
                                     std::shared_ptr<std::atomic<bool>> cancelled)
    : QDialog(owner), m_spec(spec), m_cancelled(std::move(cancelled)), m_startTick(GetTickCount()) {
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

void CQtProgressWindow::SetLine(int line, const std::string& text, bool compactPath) {
  if (line < 1 || line > 3) return;
  QLabel* l = m_lines[line - 1];
  QString t = QString::fromStdString(text);
  if (compactPath) t = QFontMetrics(l->font()).elidedText(t, Qt::ElideMiddle, kLineWidth);
  l->setText(t);
}

void CQtProgressWindow::SetPosition(int position) {
  m_bar->setValue(std::max(m_bar->minimum(), std::min(position, m_bar->maximum())));
  if (m_spec.autoTime)
    m_time->setText(QString::fromStdString(RemainingTimeText(GetTickCount() - m_startTick, position, m_spec.range)));
}

void CQtProgressWindow::Cancel() {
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

CQtUiServices::CQtUiServices() = default;

CQtUiServices::~CQtUiServices() { delete m_window.data(); }

void CQtUiServices::SetOwnerWidget(HWND hwnd, QWidget* widget) {
  if (widget)
    m_owners[hwnd] = widget;
  else
    m_owners.erase(hwnd);
}

bool CQtUiServices::ColorDialog(HWND owner, uint32_t& colour) {
  const auto it = m_owners.find(owner);
  QWidget* parent = it != m_owners.end() ? it->second.data() : nullptr;
  const QColor chosen = QColorDialog::getColor(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF), parent);
  if (!chosen.isValid()) return false;
  colour = static_cast<uint32_t>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
  return true;
}

void CQtUiServices::OnGui(std::function<void()> f) {
  if (QThread::currentThread() == m_gui.thread()) {
    f();
    return;
  }
  // Calls posted to m_gui are dropped with it, so none outlives the services.
  QMetaObject::invokeMethod(&m_gui, std::move(f), Qt::QueuedConnection);
}

bool CQtUiServices::ProgressBegin(HWND owner, const ProgressSpec& spec) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QCoreApplication::closingDown()) return false;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_cancelled = cancelled;
  }
  m_position = 0;
  OnGui([this, owner, spec, cancelled] {
    delete m_window.data();
    const auto it = m_owners.find(owner);
    QWidget* parent = it != m_owners.end() ? it->second.data() : nullptr;
    m_window = new CQtProgressWindow(parent, spec, cancelled);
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
  m_position = position;
  if (!m_stepQueued.exchange(true)) {
    OnGui([this] {
      m_stepQueued = false;
      if (m_window) m_window->SetPosition(m_position.load());
    });
  }
  std::lock_guard<std::mutex> g(m_mu);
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
