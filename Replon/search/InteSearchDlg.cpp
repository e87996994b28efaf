/*
 * Turns the dialog's controls into calls on the engine's event detectors and lists the hits that
 * come back. The constructor builds and wires the controls; OnInitDialog then fills them, applies
 * the first detector and registers the hit callback. Settings go from the canvas and sliders
 * through PushSettings to the engine, and OnSelectDetector reads them back for the newly chosen
 * detector. UpdateEnabling derives the state of most controls from the cached m_caps and the
 * search state. m_bSearching is the dialog's own view of the search, and OnTimer brings it back in
 * line when the engine changes state by itself.
 */
#include "Replon/search/InteSearchDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Replon/engine/H264Player.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"

namespace replon {

namespace {

namespace ck = clientkit;

constexpr int kItemTime = Qt::UserRole;
// Indexed by detector type, which is also the bit number in m_allowed, so the order must match the
// engine's type numbers.
const char* const kDetectorNames[5] = {"General Motion", "Foreign Object", "Missing Object", "Focus Lost",
                                       "Camera Occlusion"};

// Takes its argument by value because TranslateText rewrites the string in place.
std::string InteTr(std::string text) {
  ck::QvTrans().TranslateText(text);
  return text;
}

QString InteQTr(const char* text) { return QString::fromStdString(InteTr(text)); }

// The control id becomes the object name in decimal, so the Search button is found as "1012".
template <class T>
T* Named(T* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// Five steps, 0 to 4, resting on the middle one; ResetDetectors goes back to the same value 2.
QSlider* Slider(QWidget* parent, int id) {
  auto* s = Named(new QSlider(Qt::Horizontal, parent), id);
  s->setRange(0, 4);
  s->setValue(2);
  return s;
}

}  // namespace

CInteSearchDlg::CInteSearchDlg(QWidget* parent) : ck::CToolTipDialog(parent) {
  setWindowTitle(InteQTr("Intelligent Search Tool"));
  m_pDetector = Named(new QComboBox(this), kIdDetector);
  m_pSensitivityLabel = new QLabel(InteQTr("Sensitivity:"), this);
  m_pSensitivity = Slider(this, kIdSensitivity);
  m_pIntervalLabel = new QLabel(InteQTr("Interval:"), this);
  m_pInterval = Slider(this, kIdInterval);
  m_pZoneKind = Named(new QRadioButton(InteQTr("Define detection zone"), this), kIdZoneKind);
  m_pObjectKind = Named(new QRadioButton(InteQTr("Define object size"), this), kIdObjectKind);
  m_pZoneKind->setChecked(true);
  m_pAll = Named(new QPushButton(InteQTr("All"), this), kIdAll);
  m_pClearRegions = Named(new QPushButton(InteQTr("Clear"), this), kIdClearRegions);
  m_pRectCount = Named(new QLabel(this), kIdRectCount);
  m_pDrawRegion = Named(new QCheckBox(InteQTr("Draw Region"), this), kIdDrawRegion);
  m_pDrawRegion->setChecked(true);
  m_pStopWhenFound = Named(new QCheckBox(InteQTr("Stop when found"), this), kIdStopWhenFound);
  m_pStopWhenFound->setChecked(true);
  m_pSearch = Named(new QPushButton(InteQTr("Search"), this), kIdSearch);
  m_pStop = Named(new QPushButton(InteQTr("Stop"), this), kIdStop);
  m_pSeparator = Named(new QFrame(this), kIdSeparator);
  m_pSeparator->setFrameShape(QFrame::HLine);
  m_pResults = Named(new QTreeWidget(this), kIdResults);
  m_pClearResults = Named(new QPushButton(InteQTr("Clear"), this), kIdClearResults);

  auto* box = new QVBoxLayout(this);
  box->addWidget(m_pDetector);
  auto* grid = new QGridLayout;
  grid->addWidget(m_pSensitivityLabel, 0, 0);
  grid->addWidget(m_pSensitivity, 0, 1);
  grid->addWidget(m_pIntervalLabel, 1, 0);
  grid->addWidget(m_pInterval, 1, 1);
  box->addLayout(grid);
  box->addWidget(new QLabel(InteQTr("Region Definition"), this));
  box->addWidget(m_pZoneKind);
  box->addWidget(m_pObjectKind);
  auto* regionRow = new QGridLayout;
  regionRow->addWidget(m_pAll, 0, 0);
  regionRow->addWidget(m_pClearRegions, 0, 1);
  regionRow->addWidget(m_pRectCount, 1, 0, 1, 2);
  box->addLayout(regionRow);
  box->addWidget(m_pDrawRegion);
  box->addWidget(m_pStopWhenFound);
  auto* run = new QGridLayout;
  run->addWidget(m_pSearch, 0, 0);
  run->addWidget(m_pStop, 0, 1);
  box->addLayout(run);
  box->addWidget(m_pSeparator);
  box->addWidget(new QLabel(InteQTr("Search Result"), this));
  box->addWidget(m_pResults);
  box->addWidget(m_pClearResults);
  // Keeps the layout from imposing its own minimum size, so the dialog can be fixed at a height
  // that cuts off the result list.
  box->setSizeConstraint(QLayout::SetNoConstraint);

  auto* kinds = new QButtonGroup(this);
  kinds->addButton(m_pZoneKind, 0);
  kinds->addButton(m_pObjectKind, 1);
  // currentIndexChanged also fires when code changes the index, hence the m_bSelecting guard. The
  // buttons use clicked, which setChecked does not emit, so handlers can set them without being
  // entered again.
  connect(m_pDetector, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnSelectDetector(); });
  connect(m_pSearch, &QPushButton::clicked, this, [this] { OnSearch(); });
  connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(m_pAll, &QPushButton::clicked, this, [this] { OnAll(); });
  connect(m_pClearRegions, &QPushButton::clicked, this, [this] { OnClearRegions(); });
  connect(m_pZoneKind, &QRadioButton::clicked, this, [this] { OnRegionKind(0); });
  connect(m_pObjectKind, &QRadioButton::clicked, this, [this] { OnRegionKind(1); });
  connect(m_pDrawRegion, &QCheckBox::clicked, this, [this] { OnDrawRegion(); });
  connect(m_pStopWhenFound, &QCheckBox::clicked, this, [this] { OnStopWhenFound(); });
  connect(m_pClearResults, &QPushButton::clicked, this, [this] { OnClearResults(); });
  connect(m_pResults, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { OnResultDoubleClick(m_pResults->indexOfTopLevelItem(item)); });
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// The engine, if one was set, must still be alive here. Clearing the poster takes the mutex the
// callback holds while posting, so a callback in progress finishes first and a later one finds an
// empty poster.
CInteSearchDlg::~CInteSearchDlg() {
  if (m_pEngine) m_pEngine->SetResultList(nullptr);
  // A hit already on its way must not reach a dialog that is gone.
  std::lock_guard<std::mutex> lock(m_hitTarget->mu);
  m_hitTarget->post = nullptr;
}

BOOL CInteSearchDlg::OnInitDialog() {
  ck::CToolTipDialog::OnInitDialog();
  m_bSelecting = true;  // the first entry is applied below, once
  // The type is stored as item data because the combo index need not equal it: a mask of 20 (bits
  // 2 and 4) gives index 0 for type 2 and index 1 for type 4.
  for (int type = 0; type < 5; ++type) {
    if (m_allowed & (1u << type)) m_pDetector->addItem(InteQTr(kDetectorNames[type]), type);
  }
  m_pDetector->setCurrentIndex(m_pDetector->count() > 0 ? 0 : -1);
  m_bSelecting = false;
  m_pSensitivity->setValue(2);
  m_pInterval->setValue(2);
  // Called directly, since the guard above kept the combo's signal from doing it.
  OnSelectDetector();
  m_pResults->setColumnCount(1);
  m_pResults->setHeaderLabels({InteQTr("Event Time")});
  m_pResults->headerItem()->setTextAlignment(0, Qt::AlignHCenter);
  m_pResults->setColumnWidth(0, 150);
  m_pResults->setRootIsDecorated(false);
  m_pResults->setFont(ck::QvTrans().LanguageFont());
  if (m_pEngine) {
    // Hits come on the engine thread, which the dialog does not wait for
    // as it goes; the list is the GUI thread's.
    {
      // The poster is in place before the callback is registered, so a hit that arrives at once
      // already has somewhere to go.
      std::lock_guard<std::mutex> lock(m_hitTarget->mu);
      m_hitTarget->post = ck::ObjectPoster(this);
    }
    // The callback owns a share of the target, so the mutex it locks outlives the dialog. The raw
    // dialog pointer is used only inside the posted call, on the GUI thread.
    std::shared_ptr<HitTarget> target = m_hitTarget;
    m_pEngine->SetResultList([target, this](const std::string& text, int32_t ms) {
      std::lock_guard<std::mutex> lock(target->mu);
      if (target->post) target->post([this, text, ms] { AddResult(text, ms); });
    });
  }
  // The layout has to run before the separator's position means anything. The full height is the
  // dialog's natural size; the short one ends at the separator and so hides the result list and
  // its Clear button.
  adjustSize();
  layout()->activate();
  m_nFullHeight = height();
  m_nShortHeight = m_pSeparator->geometry().top();
  setFixedHeight(m_pStopWhenFound->isChecked() ? m_nShortHeight : m_nFullHeight);
  m_timer.start(100);
  if (m_pCanvas) m_pCanvas->SetRegionDrawing(m_bDrawRegion, m_nRegionKind);
  m_pRectCount->clear();
  return TRUE;
}

// Gives -1 when nothing is selected, as with a mask that allows no detector.
int CInteSearchDlg::CurrentType() const {
  return m_pDetector->currentData().isValid() ? m_pDetector->currentData().toInt() : -1;
}

// Remembers the former state in m_bPrevDrawRegion, which OnTimer consults when a search starts or
// ends by itself.
void CInteSearchDlg::SetDrawRegion(bool on) {
  m_bPrevDrawRegion = m_bDrawRegion;
  m_bDrawRegion = on;
  m_pDrawRegion->setChecked(on);
  if (m_pCanvas) m_pCanvas->SetRegionDrawing(on, m_nRegionKind);
}

// None of these calls names a detector type, so the engine's current selection decides who
// receives the settings. Without a canvas, no zones and a default object rectangle are sent.
void CInteSearchDlg::PushSettings() {
  if (!m_pEngine) return;
  std::vector<DetectRect> zones;
  DetectRect object;
  if (m_pCanvas) {
    m_pCanvas->GetRegionRects(zones);
    m_pCanvas->GetDrawRect(object);
  }
  m_pEngine->SetDetectionRegions(0, zones.empty() ? nullptr : zones.data(), static_cast<int>(zones.size()));
  m_pEngine->SetDetectionRect(object);
  // Sensitivity first, interval second; OnSelectDetector reads them back in the same order.
  const int values[2] = {m_pSensitivity->value(), m_pInterval->value()};
  m_pEngine->ConfigureEventDetector(values, 2);
}

// Swaps detectors in a fixed order: the shown settings are pushed while the old detector is still
// selected, then the new one is selected and its own settings replace those on screen. Pushing
// after the switch would overwrite the new detector with the old one's zones.
void CInteSearchDlg::OnSelectDetector() {
  const int type = CurrentType();
  if (m_bSelecting || !m_pEngine || type < 0) return;
  PushSettings();
  m_pEngine->SelectEventDetector(type);
  std::vector<DetectRect> zones;
  m_pEngine->GetDetectionRegions(0, zones);
  DetectRect object;
  m_pEngine->GetDetectionRect(object);
  int values[2] = {2, 2};
  m_pEngine->GetDetectorParameters(values);
  m_pSensitivity->setValue(values[0]);
  m_pInterval->setValue(values[1]);
  m_nRegionKind = 0;
  m_pZoneKind->setChecked(true);
  SetDrawRegion(true);
  if (m_pCanvas) {
    m_pCanvas->SetRegionRects(zones);
    m_pCanvas->SetDrawRect(object);
  }
  const IEventDetector* d = m_pEngine->GetEventDetector(type);
  // Cached for UpdateEnabling, which must therefore run after this loop. If the engine has no such
  // detector, every option counts as unsupported and the controls that depend on them are
  // disabled.
  for (int option = 0; option < 5; ++option) m_caps[option] = d ? d->Supports(option) : FALSE;
  UpdateEnabling(m_bSearching);
  // Set here because UpdateEnabling does not touch this box: it depends on the detector type, not
  // on the search.
  m_pDrawRegion->setEnabled(type != kEventFocusLost && type != kEventOcclusion);
  if (m_pCanvas) m_pCanvas->Repaint();
}

// Takes the state as an argument because callers change m_bSearching only afterwards. The hook
// runs on every call, also when just the detector changed, so it can receive the same value twice
// in a row.
void CInteSearchDlg::UpdateEnabling(bool searching) {
  if (m_onSearching) m_onSearching(searching);
  m_pStop->setEnabled(searching);
  m_pDetector->setEnabled(!searching);
  m_pSearch->setEnabled(!searching);
  m_pStopWhenFound->setEnabled(!searching);
  const bool zones = !searching && m_caps[kSupportsZones];
  m_pClearRegions->setEnabled(zones);
  m_pRectCount->setEnabled(zones);
  m_pZoneKind->setEnabled(zones);
  // OnAll and OnClearRegions test this switch again through RegionEditingEnabled.
  if (m_pCanvas) m_pCanvas->EnableRegionEditing(zones);
  // "All" fills the zone: it needs zones as well as the whole picture.
  m_pAll->setEnabled(zones && m_caps[kSupportsWholePicture] && m_nRegionKind == 0);
  m_pObjectKind->setEnabled(!searching && m_caps[kSupportsObjectSize]);
  const bool sensitivity = !searching && m_caps[kSupportsSensitivity];
  m_pSensitivity->setEnabled(sensitivity);
  m_pSensitivityLabel->setEnabled(sensitivity);
  const bool interval = !searching && m_caps[kSupportsInterval];
  m_pInterval->setEnabled(interval);
  m_pIntervalLabel->setEnabled(interval);
}

// Settings are pushed before the checks, so a refused search still leaves the engine with what is
// on screen. A detector that supports zones needs at least one, and one that supports an object
// size needs a non-empty rectangle.
void CInteSearchDlg::OnSearch() {
  if (!m_pEngine) return;
  PushSettings();
  std::vector<DetectRect> zones;
  DetectRect object;
  if (m_pCanvas) {
    m_pCanvas->GetRegionRects(zones);
    m_pCanvas->GetDrawRect(object);
  }
  if (m_caps[kSupportsZones] && zones.empty()) {
    ck::Ui().MessageBox(0, InteTr("No alarm region is defined. Fast search operation is not allowed."), InteTr("Error"),
                        ck::MB_OK | ck::MB_ICONERROR);
    return;
  }
  if (m_caps[kSupportsObjectSize] && object.Empty()) {
    ck::Ui().MessageBox(0, InteTr("Object size is not defined. Fast search operation is not allowed."), InteTr("Error"),
                        ck::MB_OK | ck::MB_ICONERROR);
    return;
  }
  m_pEngine->StartFastSearch();
  // This also records whether drawing was on. If it was, m_bPrevDrawRegion is now true and OnTimer
  // turns drawing back on when the engine ends the search; if not, it stays off.
  SetDrawRegion(false);
  UpdateEnabling(true);
  m_bSearching = true;
}

// Leaves region drawing alone, because the callers differ: OnStop turns it on, a double click on a
// result turns it off and closing does not change it.
void CInteSearchDlg::StopSearch() {
  if (m_pEngine) m_pEngine->StopFastSearch();
  UpdateEnabling(false);
  m_bSearching = false;
}

void CInteSearchDlg::OnStop() {
  StopSearch();
  SetDrawRegion(true);
}

// Makes the whole search picture one zone: for a 704 by 576 picture the rectangle is {0, 0, 704,
// 576}.
void CInteSearchDlg::OnAll() {
  if (m_nRegionKind != 0 || !m_pCanvas || !m_pEngine || !m_pCanvas->RegionEditingEnabled()) return;
  int w = 0, h = 0;
  m_pEngine->GetSearchPictureSize(w, h);
  // The canvas places the picture (centred in the window) itself.
  m_pCanvas->SetRegionRects({DetectRect{0, 0, w, h}});
  PushSettings();
  m_pCanvas->Repaint();
}

// Clears only the kind being edited, and only on the canvas; the detector receives the change with
// the next PushSettings.
void CInteSearchDlg::OnClearRegions() {
  if (m_pCanvas && m_pCanvas->RegionEditingEnabled()) {
    if (m_nRegionKind == 0) {
      m_pCanvas->ClearRegion();
    } else {
      m_pCanvas->ClearDrawRect();
    }
    m_pCanvas->Repaint();
  }
  if (m_pEngine) m_pEngine->Repaint();
}

void CInteSearchDlg::OnRegionKind(int kind) {
  m_nRegionKind = kind;
  (kind == 0 ? m_pZoneKind : m_pObjectKind)->setChecked(true);
  m_bDrawRegion = true;
  m_pDrawRegion->setChecked(true);
  if (m_pCanvas) m_pCanvas->SetRegionDrawing(1, kind);
  if (m_pEngine) {
    m_pEngine->Repaint();
    if (kind == 0) m_pEngine->SelectEventDetector(CurrentType());
  }
  // Repeats the condition from UpdateEnabling because the region kind is part of it and has just
  // changed.
  m_pAll->setEnabled(kind == 0 && !m_bSearching && m_caps[kSupportsZones] && m_caps[kSupportsWholePicture]);
}

void CInteSearchDlg::OnDrawRegion() {
  m_bPrevDrawRegion = m_bDrawRegion;
  m_bDrawRegion = m_pDrawRegion->isChecked();
  if (m_pCanvas) {
    m_pCanvas->SetRegionDrawing(m_bDrawRegion, m_nRegionKind);
    m_pCanvas->Repaint();
  }
}

// The result list is visible only when a search may run past its first hit. Both heights are
// measured in OnInitDialog and are 0 before it.
void CInteSearchDlg::OnStopWhenFound() {
  const bool on = m_pStopWhenFound->isChecked();
  if (m_pEngine) m_pEngine->SetStopOnEvent(on);
  setFixedHeight(on ? m_nShortHeight : m_nFullHeight);
}

void CInteSearchDlg::OnClearResults() { m_pResults->clear(); }

// Runs on the GUI thread through the poster. The time in milliseconds is kept as item data, so a
// double click seeks without parsing the text.
void CInteSearchDlg::AddResult(const std::string& text, int32_t ms) {
  auto* item = new QTreeWidgetItem(m_pResults, {QString::fromStdString(text)});
  item->setTextAlignment(0, Qt::AlignHCenter);
  item->setData(0, kItemTime, ms);
}

// A row of -1 or one past the end yields no item and is ignored. A running search is stopped
// before playback starts and seeks to the hit.
void CInteSearchDlg::OnResultDoubleClick(int row) {
  QTreeWidgetItem* item = m_pResults->topLevelItem(row);
  if (!item || !m_pEngine) return;
  const int ms = item->data(0, kItemTime).toInt();
  if (m_bSearching) StopSearch();
  m_pEngine->Play(-1, TRUE);
  m_pEngine->Seek(ms, TRUE);
  SetDrawRegion(false);
}

void CInteSearchDlg::OnTimer() {
  if (!m_pEngine || !m_bActive || m_pEngine->GetPlayMode() != 1) return;
  const bool searching = m_pEngine->IsFastSearching();
  // Leaving here while both sides agree keeps the hook and the repaint from running on all ten
  // ticks a second.
  if (searching == m_bSearching) return;
  if (m_bPrevDrawRegion) SetDrawRegion(!searching);
  UpdateEnabling(searching);
  m_bSearching = searching;
  if (m_pCanvas) m_pCanvas->Repaint();
}

// Resets all five types, including those the mask hides. The loop leaves type 4 selected, and the
// push inside OnSelectDetector writes to that one, so the canvas and sliders must be back at their
// defaults before the last call.
void CInteSearchDlg::ResetDetectors() {
  m_pResults->clear();
  if (!m_pEngine) return;
  for (int type = 0; type < 5; ++type) {
    m_pEngine->SelectEventDetector(type);
    m_pEngine->SetDetectionRegions(0, nullptr, 0);
    m_pEngine->SetDetectionRect(DetectRect());
    const int values[2] = {2, 2};
    m_pEngine->ConfigureEventDetector(values, 2);
  }
  // The window's regions belong to the last recording: they must not be
  // pushed into a detector by the selection below.
  if (m_pCanvas) {
    m_pCanvas->ClearRegion();
    m_pCanvas->ClearDrawRect();
  }
  m_pSensitivity->setValue(2);
  m_pInterval->setValue(2);
  // The combo signals only when its index really changes. Silencing it and calling the handler
  // directly applies the first detector exactly once, even if it was already the current one.
  m_bSelecting = true;
  m_pDetector->setCurrentIndex(m_pDetector->count() > 0 ? 0 : -1);
  m_bSelecting = false;
  OnSelectDetector();
}

// Hides the dialog instead of closing it, so the same object can be shown again. Clearing
// m_bActive makes OnTimer idle until the viewer sets it anew.
void CInteSearchDlg::closeEvent(QCloseEvent* event) {
  if (m_bSearching) StopSearch();
  m_bActive = false;
  event->ignore();
  hide();
  if (m_onClose) m_onClose();
}

}  // namespace replon
