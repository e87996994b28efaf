#include "Vistel/viewer/IOStatusDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/QtServerCombo.h"
#include "clientkit/res/QvImageMgr.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {

// Opening the list refills it first.
class CServerBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onDropDown;
  void showPopup() override {
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
};

constexpr int kOutputCell = 1000;  // hover ids of DO cells start here

QRect ToQ(const IORect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The pin pictures: cells 0 and 1 are the two blink phases of a pin that
// is on, cell 3 a pin that is off.
QColor IconColour(int cell) {
  switch (cell) {
    case 0: return QColor(230, 40, 40);
    case 1: return QColor(120, 20, 20);
    default: return QColor(150, 150, 150);
  }
}

}  // namespace

CIOStatusDlg::CIOStatusDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(TranslateEnglish("IO Devices")));
  QFont arial("Arial");
  arial.setPointSize(9);
  setFont(arial);
  setMinimumSize(kIOMinWidth, kIOMinHeight);
  setMouseTracking(true);
  auto* box = new CServerBox(this);
  box->onDropDown = [this] { FillCombo(m_nServer); };
  m_cboServer = box;
  m_cboServer->setGeometry(kIOMarginSide, 5, 200, 22);
  m_chkNames = new QCheckBox(QString::fromStdString(TranslateEnglish("Show name")), this);
  m_chkNames->setChecked(true);
  m_chkNames->setGeometry(220, 5, 120, 22);
  m_sbIn = new QScrollBar(Qt::Vertical, this);
  m_sbOut = new QScrollBar(Qt::Vertical, this);
  m_sbIn->hide();
  m_sbOut->hide();
  connect(m_cboServer, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    m_nServer = m_cboServer->itemData(i).toInt();
    StopPolling();
    Relayout();
    if (isVisible()) StartPolling();
  });
  connect(m_chkNames, &QCheckBox::clicked, this, [this] { update(); });
  for (QScrollBar* bar : {m_sbIn, m_sbOut}) {
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) {
      (bar == m_sbIn ? m_layout.in : m_layout.out).ScrollTo(v);
      update();
    });
  }
  m_poller.SetCallback(&CIOStatusDlg::PollCallback, this);
  connect(&m_tick, &QTimer::timeout, this, [this] {
    const int done = m_nRoundsDone;
    if (done == m_nRoundsSeen) return;
    m_nRoundsSeen = done;
    OnPolled();
  });
  clientkit::QvTrans().TranslateDialog(this);
  resize(kIOMinWidth, kIOMinHeight);
}

CIOStatusDlg::~CIOStatusDlg() { StopPolling(); }

void CIOStatusDlg::SetImageMgr(clientkit::CQvImageMgr* images) {
  m_pins = QPixmap();
  if (images == nullptr) return;
  clientkit::CQvImage image(images);
  const QImage* strip = image.GetBitmap(198);
  if (strip == nullptr || strip->height() < IOArea::kIcon) return;
  QImage masked = strip->convertToFormat(QImage::Format_ARGB32);
  const QRgb mask = qRgb(236, 233, 216);
  for (int y = 0; y < masked.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x)
      if ((row[x] & 0xFFFFFF) == (mask & 0xFFFFFF)) row[x] = 0;
  }
  m_pins = QPixmap::fromImage(masked);
}

void CIOStatusDlg::FillCombo(int selectedId) {
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  if (mgr == nullptr) return;
  CQtServerCombo combo(m_cboServer);
  mgr->FillServerCombo(combo, selectedId);
}

void CIOStatusDlg::Open(int controlIndex, int serverId) {
  StopPolling();
  m_nControlIndex = controlIndex;
  m_nServer = serverId;
  FillCombo(serverId);
  if (!isVisible()) return;
  Relayout();
  StartPolling();
}

void CIOStatusDlg::SelectServerByName(const std::string& name) {
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  if (mgr == nullptr) return;
  if (!mgr->IsAnyServerLogin()) {
    hide();
    StopPolling();
    m_nServer = -1;
    FillCombo(-1);
    return;
  }
  std::vector<int> loggedIn, ids;
  std::vector<std::string> names;
  mgr->GetServerList(loggedIn, names, ids);
  int id = -1;
  for (size_t i = 0; i < names.size() && i < ids.size(); ++i)
    if (names[i] == name) id = ids[i];
  FillCombo(id);
}

void CIOStatusDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  StopPolling();
  if (m_cboServer->count() > 1) {
    m_cboServer->setCurrentIndex(1);
    m_nServer = m_cboServer->itemData(1).toInt();
  }
  Relayout();
  StartPolling();
}

void CIOStatusDlg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) StopPolling();
}

void CIOStatusDlg::reject() { hide(); }

void CIOStatusDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Relayout();
}

void CIOStatusDlg::StartPolling() {
  if (m_nServer < 0) return;
  m_poller.m_nServer = m_nServer;
  m_poller.m_nInstance = m_nControlIndex;
  m_poller.m_nPeriodMs = m_nPollMs;
  m_poller.Start();
  // A round shows at most this late: the count is cheap to look at.
  m_tick.start(std::min(m_nPollMs, 100));
}

void CIOStatusDlg::StopPolling() {
  m_tick.stop();
  m_poller.Stop();
}

void CIOStatusDlg::PollCallback(void* user) {
  // The poller's thread: only count; Stop joins it before the window goes.
  ++static_cast<CIOStatusDlg*>(user)->m_nRoundsDone;
}

void CIOStatusDlg::OnPolled() {
  if (!isVisible()) return;
  ++m_nPollRounds;
  // A recorder whose device list changed (or went with its login) is laid
  // out afresh; otherwise the pins are redrawn in place.
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  const bool same = mgr != nullptr && mgr->IsServerLogin(m_nServer) &&
                    mgr->GetInputPinCount(m_nServer) == m_layout.in.count &&
                    mgr->GetOutputPinCount(m_nServer) == m_layout.out.count;
  if (same) update(ToQ(m_layout.content));
  else Relayout();
}

void CIOStatusDlg::Relayout() {
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  int inputs = 0, outputs = 0;
  if (mgr != nullptr && mgr->IsServerLogin(m_nServer)) {
    inputs = mgr->GetInputPinCount(m_nServer);
    outputs = mgr->GetOutputPinCount(m_nServer);
  }
  m_layout = LayOutIO(width(), height(), inputs, outputs);
  const std::pair<QScrollBar*, IOArea*> bars[] = {{m_sbIn, &m_layout.in}, {m_sbOut, &m_layout.out}};
  for (const auto& b : bars) {
    const QSignalBlocker block(b.first);
    b.first->setVisible(b.second->scroll);
    if (!b.second->scroll) continue;
    b.first->setGeometry(ToQ(b.second->bar));
    b.first->setRange(0, b.second->scrollMax);
    b.first->setPageStep(b.second->rows);
    b.first->setValue(0);
  }
  m_nHover = -1;
  update();
}

std::string CIOStatusDlg::PinText(bool output, int pin, bool* access) const {
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  std::string text;
  bool may = false;
  if (mgr != nullptr) {
    if (output) mgr->GetOutputPinText(m_nServer, pin, 0, text, may);
    else mgr->GetInputPinText(m_nServer, pin, 0, text);
  }
  if (access) *access = may;
  return text;
}

void CIOStatusDlg::PaintArea(QPainter& p, IOArea& area, bool output, Drawn& drawn) {
  drawn = Drawn();
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  if (mgr == nullptr || area.visible <= 0) return;
  const int on = m_bBlink ? 1 : 0;
  if (output)
    mgr->GetOutputPinPage(m_nServer, area.visible, area.first, area.labelChars, on, drawn.icons, drawn.labels);
  else mgr->GetInputPinPage(m_nServer, area.visible, area.first, area.labelChars, on, drawn.icons, drawn.labels);
  const bool names = m_chkNames->isChecked();
  if (!names) drawn.labels.clear();
  for (size_t i = 0; i < drawn.icons.size(); ++i) {
    const IORect icon = area.IconRect(static_cast<int>(i));
    const int cell = drawn.icons[i];
    if ((cell + 1) * IOArea::kIcon <= m_pins.width())
      p.drawPixmap(icon.left, icon.top, m_pins, cell * IOArea::kIcon, 0, IOArea::kIcon, IOArea::kIcon);
    else p.fillRect(ToQ(icon), IconColour(cell));
    if (!names || i >= drawn.labels.size()) continue;
    const QString label = QString::fromStdString(drawn.labels[i]);
    const int w = p.fontMetrics().horizontalAdvance(label);
    p.drawText(icon.left + 11 - w / 2, icon.top + 23 + p.fontMetrics().ascent(), label);
  }
}

void CIOStatusDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const IORect& c = m_layout.content;
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(ToQ(m_layout.in.box).adjusted(0, 0, -1, -1));
  p.drawRect(ToQ(m_layout.out.box).adjusted(0, 0, -1, -1));
  p.drawText(m_layout.in.box.left + 6, m_layout.in.box.top + 14, "DI");
  p.drawText(m_layout.out.box.left + 6, m_layout.out.box.top + 14, "DO");
  if (c.Width() > 0 && isVisible() && m_nServer >= 0) {
    PaintArea(p, m_layout.in, false, m_drawnIn);
    PaintArea(p, m_layout.out, true, m_drawnOut);
  } else {
    m_drawnIn = m_drawnOut = Drawn();
  }
  if (m_nHover >= 0) {
    const bool output = m_nHover >= kOutputCell;
    const IOArea& a = output ? m_layout.out : m_layout.in;
    const int cell = output ? m_nHover - kOutputCell : m_nHover;
    const QString text = QString::fromStdString(PinText(output, a.first + cell, nullptr));
    const QFontMetrics fm = p.fontMetrics();
    const IORect icon = a.IconRect(cell);
    const int w = fm.horizontalAdvance(text);
    const QRect box(icon.left - w / 2 + 6, icon.bottom + 2, w + 10, fm.height() + 2);
    p.fillRect(box, QColor(255, 255, 225));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.drawText(box.adjusted(0, 1, 0, 0), Qt::AlignHCenter | Qt::AlignTop, text);
  }
  m_bBlink = !m_bBlink;
}

int CIOStatusDlg::CellAt(int x, int y, bool& output) const {
  for (bool out : {false, true}) {
    const IOArea& a = out ? m_layout.out : m_layout.in;
    for (int i = 0; i < a.visible; ++i) {
      if (!a.IconRect(i).Contains(x, y)) continue;
      output = out;
      return i;
    }
  }
  return -1;
}

void CIOStatusDlg::mouseMoveEvent(QMouseEvent* event) {
  QDialog::mouseMoveEvent(event);
  if (!isVisible() || m_nServer < 0) return;
  bool output = false;
  const int cell = CellAt(event->x(), event->y(), output);
  const int hover = cell < 0 ? -1 : output ? kOutputCell + cell : cell;
  bool hand = false;
  if (cell >= 0 && output) PinText(true, m_layout.out.first + cell, &hand);
  setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (hover == m_nHover) return;
  m_nHover = hover;
  update();
}

void CIOStatusDlg::leaveEvent(QEvent* event) {
  QDialog::leaveEvent(event);
  if (m_nHover < 0) return;
  m_nHover = -1;
  update();
}

bool CIOStatusDlg::HandCursorShown() const { return cursor().shape() == Qt::PointingHandCursor; }

void CIOStatusDlg::mouseReleaseEvent(QMouseEvent* event) {
  QDialog::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  bool output = false;
  const int cell = CellAt(event->x(), event->y(), output);
  if (cell < 0 || !output) return;
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nControlIndex);
  if (mgr != nullptr && mgr->ToggleOutputPin(m_nServer, m_layout.out.first + cell))
    update(ToQ(m_layout.out.IconRect(cell)));
}

}  // namespace vistel
