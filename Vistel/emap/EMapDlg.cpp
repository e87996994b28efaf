/*
 * Ties the device tree, the map canvas, the info text and the preview to one server's indicator
 * list. OnServerChange loads the list and SetServer rebuilds the views and restarts the pin
 * poller. A choice in the tree passes through ChooseItem to m_pSelected, from which UpdateButtons
 * derives what may be edited. Moving an icon sets m_bModified, and AskToSave settles unsaved
 * changes before edit mode or the window is left. m_IndicatorLock guards the list against the
 * poller's callback.
 */
#include "Vistel/emap/EMapDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Vistel/emap/EMapDeviceTree.h"
#include "Vistel/emap/EMapPreviewWnd.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {

QString EMapQ(const std::string& s) { return QString::fromStdString(s); }

QLabel* Label(QWidget* parent, UINT id, const char* english) {
  auto* label = new QLabel(EMapQ(ModelString(id, english)), parent);
  label->setFont(QFont("Tahoma", 9));
  return label;
}

}  // namespace

// Builds the columns from left to right: device tree, arrows, canvas, arrows, then preview and
// info, with the edit buttons below. The three timers get their intervals here but start in
// showEvent.
CEMapDlg::CEMapDlg(CEMapFiles& viewer, QWidget* parent)
    : QWidget(parent, Qt::Window), m_viewer(viewer), m_mgr(viewer.ServerMgr()) {
  setWindowTitle(EMapQ(ModelString(34005, "E-Map")));
  if (clientkit::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  auto* top = new QVBoxLayout(this);
  auto* panels = new QHBoxLayout;
  top->addLayout(panels, 1);

  m_pDevicePanel = new QWidget(this);
  auto* left = new QVBoxLayout(m_pDevicePanel);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(Label(m_pDevicePanel, 34004, "Device and Map"));
  m_pTree = new CEMapDeviceTree(m_pDevicePanel);
  m_pTree->SetDlg(this);
  left->addWidget(m_pTree, 1);
  panels->addWidget(m_pDevicePanel);

  // The arrows that hide and show the side panels, centred in height.
  auto arrows = [&](const char* hideName, Qt::ArrowType hideArrow, const char* showName, Qt::ArrowType showArrow,
                    void (CEMapDlg::*toggle)(bool)) {
    auto* column = new QVBoxLayout;
    column->addStretch(1);
    auto* hide = new QToolButton(this);
    hide->setObjectName(hideName);
    hide->setArrowType(hideArrow);
    auto* show = new QToolButton(this);
    show->setObjectName(showName);
    show->setArrowType(showArrow);
    // Both panels start visible, so only the hiding arrow of each pair is shown at first.
    show->hide();
    column->addWidget(hide);
    column->addWidget(show);
    column->addStretch(1);
    panels->addLayout(column);
    // The member pointer is captured by value because the parameter is gone by the time of a
    // click.
    connect(hide, &QToolButton::clicked, this, [this, toggle] { (this->*toggle)(false); });
    connect(show, &QToolButton::clicked, this, [this, toggle] { (this->*toggle)(true); });
  };
  arrows("Arrow1934", Qt::LeftArrow, "Arrow1935", Qt::RightArrow, &CEMapDlg::ToggleDevicePanel);

  auto* middle = new QVBoxLayout;
  middle->addWidget(Label(this, 34005, "E-Map"));
  m_pCanvas = new CEMapPreviewWnd(this);
  m_pCanvas->SetDlg(this);
  middle->addWidget(m_pCanvas, 1);
  panels->addLayout(middle, 1);

  arrows("Arrow1936", Qt::RightArrow, "Arrow1937", Qt::LeftArrow, &CEMapDlg::ToggleInfoPanel);
  auto* right = new QVBoxLayout;
  m_pPreviewLabel = Label(this, 34006, "Preview");
  right->addWidget(m_pPreviewLabel);
  // The preview window is placed here by its owner: its height is three
  // quarters of its width. The info panel's arrows leave it in place.
  m_pPreviewArea = new QWidget(this);
  m_pPreviewArea->setObjectName("PreviewArea");
  m_pPreviewArea->setFixedSize(176, 132);
  right->addWidget(m_pPreviewArea);
  m_pPreview = new CEMapVideoPreviewWnd(m_pPreviewArea);
  m_pPreview->setGeometry(0, 0, 176, 132);
  m_pInfoLabel = Label(this, 34007, "Info");
  right->addWidget(m_pInfoLabel);
  m_pInfo = new QPlainTextEdit(this);
  m_pInfo->setReadOnly(true);
  right->addWidget(m_pInfo, 1);
  panels->addLayout(right);

  m_pButtonRow = new QWidget(this);
  auto* buttons = new QHBoxLayout(m_pButtonRow);
  auto button = [&](const char* name, const char* english) {
    auto* b = new QPushButton(EMapQ(TranslateEnglish(english)), m_pButtonRow);
    // The object name stays English whatever the caption's language, so Button can find it by a
    // fixed name.
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  m_pAddMap = button("AddMap", "Add Map");
  m_pEditMap = button("EditMap", "Edit Map");
  m_pDelete = button("Delete", "Delete");
  m_pRotate = button("Rotate", "Rotate");
  buttons->addStretch(1);
  m_pUpload = button("Upload", "Upload");
  top->addWidget(m_pButtonRow);
  // The row appears only in edit mode; SetEditMode shows it.
  m_pButtonRow->hide();
  connect(m_pAddMap, &QPushButton::clicked, this, &CEMapDlg::OnAddMap);
  connect(m_pEditMap, &QPushButton::clicked, this, &CEMapDlg::OnEditMap);
  connect(m_pDelete, &QPushButton::clicked, this, &CEMapDlg::OnDelete);
  connect(m_pRotate, &QPushButton::clicked, this, &CEMapDlg::OnRotate);
  connect(m_pUpload, &QPushButton::clicked, this, [this] {
    if (m_bModified) UploadEMap();
  });
  EnableUpload(false);
  // UpdateButtons dereferences four of the buttons, so it can run only after they are created.
  UpdateButtons();

  connect(&m_Timer1, &QTimer::timeout, this, &CEMapDlg::OnTimer1);
  connect(&m_Timer3, &QTimer::timeout, this, &CEMapDlg::OnTimer3);
  connect(&m_Timer2, &QTimer::timeout, this, [this] {
    if (isVisible()) UpdatePreview();
  });
  // About thirty preview updates a second; the other two timers tick once a second.
  m_Timer2.setInterval(33);
  m_Timer1.setInterval(1000);
  m_Timer3.setInterval(1000);
}

// The poller holds a pointer to this window for its callback, so it has to stop before the members
// go.
CEMapDlg::~CEMapDlg() { m_IOStatus.Stop(); }

// An active redraw timer restarts with the new period; a stopped one stays stopped until the
// window is shown.
void CEMapDlg::SetPeriods(int pollMs, int redrawMs) {
  m_IOStatus.m_nPeriodMs = pollMs;
  m_Timer1.setInterval(redrawMs);
  if (m_Timer1.isActive()) m_Timer1.start();
}

QPushButton* CEMapDlg::Button(const char* name) const { return findChild<QPushButton*>(name); }

std::string CEMapDlg::StoreFolder() { return m_nServer < 0 ? std::string() : m_viewer.StoreFolder(m_nServer); }

void CEMapDlg::Redraw() { m_pCanvas->update(); }

void CEMapDlg::EnableUpload(bool on) { m_pUpload->setEnabled(on); }

void CEMapDlg::Preview() {
  // The listener is optional and gets device -1 when nothing is selected.
  if (m_fnPreview) m_fnPreview(m_nServer, m_pSelected ? m_pSelected->DeviceID : -1);
}

// Shows the records already loaded for the server and selects nothing in the end. A negative
// server empties the window. The list itself is loaded by the caller, as OnServerChange does.
void CEMapDlg::SetServer(int server, int device) {
  // The pin poller reads the server on its own thread: it stops before the
  // server changes under it.
  m_IOStatus.Stop();
  m_bOpened = true;
  m_nServer = server;
  // Has to be set before BuildTree, which chooses the item with this id as it adds it.
  // OnServerChange passes -1 when no device is wanted.
  m_nPendingDevice = device;
  if (server < 0) {
    std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
    m_viewer.ClearEMap();
    // The current map points into the list just cleared, so both are dropped under one lock.
    m_pCurMap = nullptr;
    m_MapPicture = QImage();
    Redraw();
    m_pInfo->clear();
  }
  // Cleared before the tree is built because the old pointer may belong to records that were
  // replaced.
  m_pSelected = nullptr;
  LoadIndicatorIcons();
  BuildTree();
  UpdateButtons();
  if (server >= 0) {
    // Server, instance and callback are in place before the poller starts.
    m_IOStatus.m_nServer = server;
    m_IOStatus.m_nInstance = m_nInstance;
    m_IOStatus.SetCallback(&CEMapDlg::PinStatesCallback, this);
    m_IOStatus.Start();
  }
  // BuildTree may have selected the pending device's record. That selection is dropped again,
  // while the tree keeps the item current, so the info text and UpdatePreview still follow it.
  m_pSelected = nullptr;
  Preview();
}

// Unsaved edits are dropped here without a question, so a caller that wants one has to ask first.
void CEMapDlg::OnServerChange(int server) {
  UpdateButtons();
  if (m_bEditMode) SetEditMode(false);
  m_bModified = false;
  EnableUpload(false);
  if (server >= 0) {
    // The poller for the former server runs until SetServer stops it, so the records are replaced
    // under the lock. Both pointers are cleared first because they point to the old records.
    std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
    m_pCurMap = m_pSelected = nullptr;
    m_viewer.LoadEMap(server);
  }
  SetServer(server, -1);
}

// Moves on to the first other server still logged in: with 3 and 5 listed, losing 3 opens 5. With
// none left the window is emptied and closed.
void CEMapDlg::OnServerLogout(int server) {
  if (!isVisible() || server != m_nServer) return;
  std::vector<int> ids;
  m_mgr.GetLoginServerIds(ids);
  int next = -1;
  for (int id : ids)
    if (id != server) {
      next = id;
      break;
    }
  OnServerChange(next);
  // OnServerChange has already ended edit mode, so this closes without asking to save.
  if (next < 0) OnCancel();
}

bool CEMapDlg::HasIndicator(int device) {
  std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
  for (const auto& r : List())
    if (r && r->DeviceID == device) return true;
  return false;
}

void CEMapDlg::LoadIndicatorIcons() {
  // Icons are indexed by the number in their file name, so entry 0 stays empty. Clearing all of
  // them first keeps a former server's icons from showing.
  for (QImage& icon : m_Icons) icon = QImage();
  if (m_nServer < 0) return;
  const std::string folder = StoreFolder();
  auto name = [](int i) { return "indicator" + std::to_string(i) + ".tif"; };
  for (int i = 1; i <= kEMapIconCount; ++i) m_Icons[i].load(EMapQ(folder + name(i)));
  // Icon 8 is the one fetched from the server when the folder lacks it; the others are only read
  // from disk.
  if (m_Icons[8].isNull() && m_viewer.Download(m_nServer, folder, name(8))) m_Icons[8].load(EMapQ(folder + name(8)));
  // A missing icon is simply not drawn: one line says so, where a box per
  // file would hold the window (and the page waiting on it) at every open.
  std::string missing;
  for (int i = 1; i <= kEMapIconCount; ++i)
    if (m_Icons[i].width() == 0 || m_Icons[i].height() == 0) missing += (missing.empty() ? "" : ", ") + name(i);
  if (!missing.empty()) std::fprintf(stderr, "e-map: %s not found in %s; not drawn\n", missing.c_str(), folder.c_str());
}

// Null and non-map records are ignored. If the picture fails to load, the record still becomes the
// current map, with an empty picture and the former reference rectangle.
void CEMapDlg::ShowMap(EMapIndicator* record) {
  if (record == nullptr || !record->bMap) return;
  m_MapPicture = QImage();
  m_MapPicture.load(EMapQ(record->sMapImageFileName));
  if (m_MapPicture.width() > 0 && m_MapPicture.height() > 0) {
    const EMapRect r = FitReferenceRect(m_MapPicture.width(), m_MapPicture.height());
    // Turns edges into a position and a size: a 1000 x 500 picture passes 0, 43, 387 and 193.
    m_pCanvas->SetReferenceRect(r.left, r.top, r.Width(), r.Height());
  }
  m_pCurMap = record;
  Redraw();
}

EMapIndicator* CEMapDlg::HitTestIndicator(int x, int y) {
  std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
  // The qualifier is needed because the member of the same name hides the free function. Icon 1's
  // size serves as the box for each record, whatever icon it shows.
  return vistel::HitTestIndicator(List(), m_pCurMap, m_pCanvas->Geometry(), m_Icons[1].width(), m_Icons[1].height(), x,
                                  y);
}

void CEMapDlg::DragIndicatorTo(int x, int y, EMapIndicator* record) {
  if (record == nullptr) return;
  // x and y come in as canvas pixels. They are clamped to the picture in that space first and
  // converted after, since the record stores reference-frame positions.
  m_pCanvas->ClampIconPos(x, y);
  m_pCanvas->CanvasToMap(x, y);
  record->x = static_cast<float>(x);
  record->y = static_cast<float>(y);
  m_bModified = true;
  EnableUpload(true);
}

void CEMapDlg::SetCursorKind(int kind, QWidget* window) {
  // Called again with the same kind it does nothing, even if another window is passed.
  if (kind == m_nCursorKind) return;
  m_nCursorKind = kind;
  const Qt::CursorShape shape = kind == kCursorMove   ? Qt::ClosedHandCursor
                                : kind == kCursorNo   ? Qt::ForbiddenCursor
                                : kind == kCursorHand ? Qt::PointingHandCursor
                                                      : Qt::ArrowCursor;
  (window ? window : this)->setCursor(shape);
}

// Null clears the selection. The tree's current item is left alone; callers move it themselves.
void CEMapDlg::SelectIndicator(EMapIndicator* record) {
  m_pSelected = record;
  Redraw();
  UpdateButtons();
  UpdateInfoText();
  Preview();
}

// Moves the tree's current item without touching m_pSelected. A map record knows its own item,
// while a device is searched for by id under the "Device" node, marked -2. A device that is not in
// the tree changes nothing.
void CEMapDlg::SelectTreeItemOf(EMapIndicator* record) {
  if (record == nullptr) return;
  QTreeWidgetItem* item = nullptr;
  if (record->bMap) {
    item = static_cast<QTreeWidgetItem*>(record->hTreeItem);
  } else {
    for (int i = 0; i < m_pTree->topLevelItemCount() && !item; ++i) {
      QTreeWidgetItem* top = m_pTree->topLevelItem(i);
      if (CEMapDeviceTree::ItemDevice(top) != -2) continue;
      for (int c = 0; c < top->childCount() && !item; ++c)
        if (CEMapDeviceTree::ItemDevice(top->child(c)) == record->DeviceID) item = top->child(c);
    }
  }
  if (item) m_pTree->SetCurrentItem(item);
}

void CEMapDlg::ChooseItem(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const int device = CEMapDeviceTree::ItemDevice(item);
  EMapIndicator* record = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
    // For a device the record on the shown map is preferred. A device placed on no map leaves
    // record null: it is current in the tree but has no selected icon.
    if (device == -1) record = CEMapDeviceTree::ItemRecord(item);
    else if (device >= 0) record = FindIndicatorOfDevice(List(), device, m_pCurMap);
  }
  SelectIndicator(record);
  if (record && record->bMap) ShowMap(record);
  // Comes last because the info update inside SelectIndicator still read the former device; this
  // call stores the new one and refreshes the text.
  m_pTree->SetCurrentItem(item);
}

void CEMapDlg::GoUp() {
  if (m_pCurMap && !m_pCurMap->bMapRoot && !m_pCurMap->sParentMapName.empty()) GoToMap(m_pCurMap->sParentMapName);
}

// An unknown name leaves the view as it is, and m_pSelected is not changed.
void CEMapDlg::GoToMap(const std::string& name) {
  EMapIndicator* map = FindMapByName(List(), name);
  if (map == nullptr) return;
  SelectTreeItemOf(map);
  ShowMap(map);
}

// True means the click was used up, even when the user cancels the question and nothing changes.
bool CEMapDlg::OnModeIcon(int x, int y) {
  if (m_pCanvas->UpRect().Contains(x, y)) {
    GoUp();
    return true;
  }
  if (!m_bEditRight || !m_pCanvas->ModeRect().Contains(x, y)) return false;
  // A failed upload keeps edit mode and the changes; a successful one has
  // left edit mode already.
  const bool wasEditing = m_bEditMode;
  if (!AskToSave()) return true;
  // Outside edit mode AskToSave returns true at once and this line turns the mode on.
  if (m_bEditMode == wasEditing) ToggleEditMode();
  return true;
}

void CEMapDlg::ToggleEditMode() { SetEditMode(!m_bEditMode); }

void CEMapDlg::SetEditMode(bool on) {
  m_bEditMode = on;
  m_pButtonRow->setVisible(on);
  UpdateButtons();
  Redraw();
}

// The width is read before the panel is hidden, as that is the room the window gives up. "Add Map"
// and "Edit Map" come and go with the panel.
void CEMapDlg::ToggleDevicePanel(bool show) {
  const int width = m_pDevicePanel->width();
  m_pDevicePanel->setVisible(show);
  m_pAddMap->setVisible(show);
  m_pEditMap->setVisible(show);
  findChild<QToolButton*>("Arrow1934")->setVisible(show);
  findChild<QToolButton*>("Arrow1935")->setVisible(!show);
  // The canvas keeps its place on the screen: the window gives or takes
  // the panel's room at its left edge.
  ResizeForPanel(show, true, m_nDevicePanelWidth, width);
}

// The preview area is toggled together with the two labels and the info text.
void CEMapDlg::ToggleInfoPanel(bool show) {
  const int width = m_pInfo->width();
  for (QWidget* w : {static_cast<QWidget*>(m_pPreviewLabel), static_cast<QWidget*>(m_pInfoLabel),
                     static_cast<QWidget*>(m_pInfo), m_pPreviewArea})
    w->setVisible(show);
  findChild<QToolButton*>("Arrow1936")->setVisible(show);
  findChild<QToolButton*>("Arrow1937")->setVisible(!show);
  ResizeForPanel(show, false, m_nInfoPanelWidth, width);
}

// Moves one window edge by the panel's width. Hiding a 200 pixel left panel in a frame at 100,
// 1000 wide, gives 300 and 800; showing it again moves the edge back by the remembered 200.
void CEMapDlg::ResizeForPanel(bool show, bool leftEdge, int& remembered, int panelWidth) {
  // Applies the visibility change to the layout now, so that minimumSizeHint below counts the new
  // set of panels.
  layout()->activate();
  QRect frame = geometry();
  const int delta = show ? remembered : panelWidth;
  if (leftEdge) frame.setLeft(frame.left() + (show ? -delta : delta));
  else frame.setRight(frame.right() + (show ? delta : -delta));
  const int least = minimumSizeHint().width();
  // QRect::right() is left + width - 1, which is why 1 is added or taken off to reach exactly the
  // least width.
  if (frame.width() < least) {
    if (leftEdge) frame.setLeft(frame.right() + 1 - least);
    else frame.setRight(frame.left() + least - 1);
  }
  // A shown panel brings the window back into the work area.
  if (QScreen* screen = QGuiApplication::screenAt(geometry().center())) {
    const QRect work = screen->availableGeometry();
    // The frame is moved before it is cut to the work area, so it loses width only when it is
    // wider than the screen allows.
    if (show && leftEdge && frame.left() < work.left()) frame.moveLeft(work.left());
    if (show && !leftEdge && frame.right() > work.right()) frame.moveRight(work.right());
    frame = frame.intersected(work);
  }
  const int before = width();
  setGeometry(frame);
  // Stores the width really given up, after the limits above, so that showing the panel adds the
  // same amount.
  if (!show) remembered = before - width();
}

bool CEMapDlg::CanAddMap() { return CountMaps(List()) < kEMapMaxMaps; }

void CEMapDlg::UpdateButtons() {
  // The right is asked for on each call. When it is lost, edit mode ends here directly, because
  // SetEditMode would call back into this method.
  m_bEditRight = m_nServer >= 0 && m_mgr.HasEditEMapRight(m_nServer);
  if (!m_bEditRight && m_bEditMode) {
    m_bEditMode = false;
    m_pButtonRow->hide();
  }
  const bool e = m_bEditMode;
  const EMapIndicator* s = m_pSelected;
  // True when the selected record lies on the map being shown, so that rotating, and deleting a
  // device, act on an icon in view. Another map can be deleted from anywhere, the root map not at
  // all.
  const bool onMap = s && m_pCurMap && s->sParentMapName == m_pCurMap->sMapName && s != m_pCurMap;
  m_pRotate->setEnabled(e && s && s->IsCamera() && onMap);
  m_pEditMap->setEnabled(e && s && s->bMap);
  m_pAddMap->setEnabled(e && s && s->bMap && CanAddMap());
  m_pDelete->setEnabled(e && s && !s->bMapRoot && (onMap || s->bMap));
}

// The kind is read from the device id: -1 is a map, -2 the "Device" node, ids below kEMapFirstIOId
// are cameras, those below kEMapFirstPosId pins, and the rest POS devices.
void CEMapDlg::UpdateInfoText() {
  if (m_nServer < 0) {
    m_pInfo->clear();
    return;
  }
  const int device = m_pTree->GetCurDevice();
  const std::string name = m_pTree->GetCurItemText();
  std::string text;
  if (device == -1) {
    text = name + " (Map)";
  } else if (device == -2) {
    text = name + " (Device)";
  } else if (device < kEMapFirstIOId) {
    // A camera the manager does not know gets -1, which falls outside the table and takes the
    // fallback word.
    const int state = m_mgr.IsCameraExist(m_nServer, device) ? m_mgr.GetCameraState(m_nServer, device) : -1;
    const char* states[] = {"disconnect", "connected", "connecting"};
    text = name + " (Camera)\nstate: " + (state >= 0 && state <= 2 ? states[state] : "unknow");
  } else if (device < kEMapFirstPosId) {
    int state = 0;
    m_mgr.GetIOPinState(m_nServer, device, state);
    text = name + " (I/O)\nstate:" + (state ? "ON" : "OFF");
  } else {
    std::string camera;
    std::vector<clientkit::EPOS_Setting> pos;
    // Names the camera of the device's first association. With no association or no camera name,
    // the second line stays empty.
    if (m_mgr.GetPosSettings(m_nServer, pos))
      for (const auto& p : pos)
        if (static_cast<int>(p.PosId) == device && !p.vAssociation.empty() &&
            m_mgr.GetCameraName(m_nServer, static_cast<int>(p.vAssociation[0].CameraId), camera)) {
          camera += " (Camera)";
          break;
        }
    text = name + " (POS)\n" + camera;
  }
  // OnTimer3 comes here each second, and setting the same text again would reset the reader's
  // cursor and selection.
  if (m_pInfo->toPlainText().toStdString() != text) m_pInfo->setPlainText(EMapQ(text));
}

void CEMapDlg::BuildTree() {
  m_pTree->clear();
  // clear() has deleted the items, so the stored pointers are stale. AddMapItems also reads a
  // non-null hTreeItem as "already in the tree".
  for (const auto& r : List())
    if (r) r->hTreeItem = nullptr;
  if (m_nServer < 0) return;
  AddMapItems(nullptr, nullptr);
  auto* devices = new QTreeWidgetItem(m_pTree, QStringList(EMapQ(ModelString(34009, "Device"))));
  devices->setData(0, kTreeDeviceRole, -2);
  devices->setIcon(0, EMapTreeIcon(1));
  auto add = [&](const std::string& text, int id, int image) {
    auto* item = new QTreeWidgetItem(devices, QStringList(EMapQ(text)));
    item->setData(0, kTreeDeviceRole, id);
    item->setIcon(0, EMapTreeIcon(image));
    // Chosen while the tree is still being filled; the maps are in place by then, so the record on
    // the shown map can be found.
    if (id == m_nPendingDevice) ChooseItem(item);
  };
  std::vector<std::string> names;
  std::vector<int> ids;
  if (m_mgr.GetCameraNameList(m_nServer, names, ids))
    for (size_t i = 0; i < ids.size(); ++i) add(names[i], ids[i], 0);
  names.clear();
  ids.clear();
  std::vector<bool> inputs;
  if (m_mgr.GetIOPinList(m_nServer, names, ids, inputs))
    for (size_t i = 0; i < ids.size(); ++i) add(names[i], ids[i], inputs[i] ? 4 : 5);
  std::vector<clientkit::EPOS_Setting> pos;
  if (m_mgr.GetPosSettings(m_nServer, pos))
    for (const auto& p : pos)
      if (p.bActive && p.Status != "Deleted") add(p.Name.c_str(), static_cast<int>(p.PosId), 6);
  devices->setExpanded(true);
}

// Works in three ways: an empty list gets a default root map, a null parent starts from the root
// record, and any other parent gets its child maps, one level per recursion.
void CEMapDlg::AddMapItems(EMapIndicator* parent, QTreeWidgetItem* parentItem) {
  if (List().empty()) {
    auto* item = new QTreeWidgetItem(m_pTree, QStringList(EMapQ(ModelString(34008, "Map"))));
    item->setData(0, kTreeDeviceRole, -1);
    item->setIcon(0, EMapTreeIcon(2));
    // The new record gets the default picture from the store folder, and it is linked to the item
    // below so that ItemRecord can return it.
    EMapIndicator* root = AddIndicator(m_pCanvas->mapToGlobal(QPoint(0, 0)), "", true, "Map",
                                       StoreFolder() + kEMapDefaultPicture, item, true);
    item->setData(0, kTreeRecordRole, QVariant::fromValue<qulonglong>(reinterpret_cast<qulonglong>(root)));
    ShowMap(root);
    m_pTree->SetCurrentItem(item);
    return;
  }
  auto newItem = [&](EMapIndicator* r) {
    std::string text = r->sMapName;
    text = TranslateEnglish(text.c_str());
    auto* item = parentItem ? new QTreeWidgetItem(parentItem, QStringList(EMapQ(text)))
                            : new QTreeWidgetItem(m_pTree, QStringList(EMapQ(text)));
    item->setData(0, kTreeDeviceRole, -1);
    item->setData(0, kTreeRecordRole, QVariant::fromValue<qulonglong>(reinterpret_cast<qulonglong>(r)));
    item->setIcon(0, EMapTreeIcon(2));
    r->hTreeItem = item;
    return item;
  };
  if (parent == nullptr) {
    for (const auto& r : List()) {
      if (!r || !r->bMapRoot) continue;
      ShowMap(r.get());
      QTreeWidgetItem* item = newItem(r.get());
      m_pTree->SetCurrentItem(item);
      AddMapItems(r.get(), item);
      // Only the first root record in the list starts a tree.
      break;
    }
    return;
  }
  for (size_t i = 0; i < List().size(); ++i) {
    EMapIndicator* r = List()[i].get();
    // Each map gets one item: maps of one name would otherwise hold each
    // other without end.
    if (!r || !r->bMap || r == parent || r->sParentMapName != parent->sMapName || r->hTreeItem) continue;
    // newItem sets hTreeItem before the recursion starts, so two maps naming each other as parent
    // end after one item each.
    AddMapItems(r, newItem(r));
  }
  parentItem->setExpanded(true);
}

// The record must not be null. Its map is shown before it is selected, because UpdateButtons
// compares the selection with the current map.
void CEMapDlg::ShowIndicator(EMapIndicator* record) {
  if (EMapIndicator* map = FindMapByName(List(), record->sParentMapName)) {
    ShowMap(map);
    SelectTreeItemOf(map);
  }
  SelectIndicator(record);
}

// Each record of the device takes the state, but only state 1 redraws at once; other changes
// appear with the next tick of OnTimer1.
long CEMapDlg::OnDeviceStateChanged(int device, int state) {
  std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
  EMapIndicator* first = nullptr;
  for (const auto& r : List()) {
    if (!r || r->bMap || r->DeviceID != device) continue;
    r->state = state;
    if (!first) first = r.get();
  }
  if (state == 1 && first) {
    if (m_bJumpToAlarm == 1) ShowIndicator(first);
    Redraw();
  }
  return 0;
}

void CEMapDlg::PinStatesCallback(void* user) { static_cast<CEMapDlg*>(user)->OnPinStates(); }

// Only records are changed here, under the lock, and no widget is touched; the redraw is left to
// OnTimer1 on the GUI thread.
void CEMapDlg::OnPinStates() {
  if (m_nServer < 0) return;
  std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
  std::vector<RemoteIOPin> pins;
  if (m_mgr.GetIOPins(m_nServer, pins)) ApplyPinStates(List(), pins);
}

void CEMapDlg::OnTimer1() {
  if (!isVisible() || m_nServer < 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
    std::vector<RemoteIOPin> pins;
    if (m_mgr.GetIOPins(m_nServer, pins)) ApplyPinStates(List(), pins);
  }
  // Redrawn after the lock is released, so the poller's callback is not held up by it.
  Redraw();
}

void CEMapDlg::UpdatePreview() {
  if (m_pPreviewSource == nullptr) return;
  // The tree's current device, placed on the map shown or not; a canvas
  // selection makes its device current there too.
  int device = CEMapDeviceTree::ItemDevice(m_pTree->currentItem());
  // Negative means the tree stands on a map, on "Device" or on nothing; a device selected on the
  // canvas is then used instead.
  if (device < 0) {
    std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
    if (m_pSelected != nullptr && !m_pSelected->bMap) device = m_pSelected->DeviceID;
  }
  m_PreviewFeed.Update(*m_pPreviewSource, m_nServer, device, *m_pPreview);
}

void CEMapDlg::OnTimer3() {
  if (!isVisible()) return;
  std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
  UpdateInfoText();
}

// True means the caller may go on. "Yes" counts as done only if the upload cleared m_bModified,
// "No" reloads the stored list, and "Cancel" returns false.
bool CEMapDlg::AskToSave() {
  if (!m_bEditMode || !m_bModified) return true;
  const int answer = clientkit::Ui().MessageBox(
      0, ModelString(34081, "The configuration has changed.\nDo you want to save the changes?"),
      ModelString(34005, "E-Map"), clientkit::MB_ICONWARNING | clientkit::MB_YESNOCANCEL);
  if (answer == clientkit::IDCANCEL) return false;
  if (answer == clientkit::IDYES) {
    UploadEMap();
    return !m_bModified;
  }
  ReloadEMap();
  return true;
}

// Hides the window instead of destroying it, so the same object can be shown again. The flags are
// reset for that next showing, including a drag still under way.
void CEMapDlg::OnCancel() {
  if (!AskToSave()) return;
  if (m_bEditMode) SetEditMode(false);
  m_bOpened = false;
  m_bModified = false;
  EnableUpload(false);
  m_bTreeDrag = m_bIndicatorDrag = false;
  hide();
}

// Returns null when there is nothing to offer: during a drag, without a server, or over the
// "Device" node or empty tree space. Otherwise the caller owns the menu.
std::unique_ptr<QMenu> CEMapDlg::ContextMenu(QWidget* over, const QPoint& local) {
  if (m_bTreeDrag || m_bIndicatorDrag || m_nServer < 0) return nullptr;
  enum { kMapMenu, kIndicatorMenu, kCanvasMenu } kind;
  if (over == m_pTree || over == m_pTree->viewport()) {
    // itemAt expects viewport coordinates, so a point given relative to the tree itself is
    // converted first.
    QTreeWidgetItem* item = m_pTree->itemAt(over == m_pTree ? m_pTree->viewport()->mapFrom(m_pTree, local) : local);
    if (item == nullptr || CEMapDeviceTree::ItemDevice(item) == -2) return nullptr;
    // The kind follows the selected record, not the item under the pointer; the press that opened
    // the menu has already chosen that item.
    kind = m_pSelected && m_pSelected->bMap ? kMapMenu : kIndicatorMenu;
  } else if (over == m_pCanvas) {
    kind = HitTestIndicator(local.x(), local.y()) ? kIndicatorMenu : kCanvasMenu;
  } else {
    return nullptr;
  }
  const bool e = m_bEditMode;
  const EMapIndicator* s = m_pSelected;
  std::unique_ptr<QMenu> menu(new QMenu(this));
  auto add = [&](UINT id, const char* english, bool enabled, void (CEMapDlg::*fn)()) {
    QAction* a = menu->addAction(EMapQ(ModelString(id, english)));
    // The English text doubles as the object name, so an entry can be found in any language.
    a->setObjectName(english);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, fn);
  };
  const bool notRoot = e && s && !s->bMapRoot;
  if (kind == kCanvasMenu) add(34087, "Up", m_pCurMap && !m_pCurMap->bMapRoot, &CEMapDlg::GoUp);
  if (kind != kIndicatorMenu) {
    add(34088, "Add Map", e && s && s->bMap && CanAddMap(), &CEMapDlg::OnAddMap);
    add(34090, "Edit Map", e && s && s->bMap, &CEMapDlg::OnEditMap);
    add(34089, "Delete Map", notRoot && s->bMap, &CEMapDlg::OnDelete);
  } else {
    add(34091, "Rotate Indicator", e && s && s->IsCamera(), &CEMapDlg::OnRotate);
    add(34092, "Delete Indicator", notRoot, &CEMapDlg::OnDelete);
  }
  return menu;
}

void CEMapDlg::contextMenuEvent(QContextMenuEvent* e) {
  QWidget* over = childAt(e->pos());
  if (over == nullptr) return;
  // Direct children of the tree other than its viewport, such as a header or scroll bar container,
  // count as the tree.
  if (over != m_pCanvas && over != m_pTree->viewport() && over->parentWidget() == m_pTree) over = m_pTree;
  std::unique_ptr<QMenu> menu = ContextMenu(over, over->mapFrom(this, e->pos()));
  // exec returns after the menu has closed, so the menu may be destroyed at the end of this
  // method.
  if (menu) menu->exec(e->globalPos());
}

void CEMapDlg::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Running timers are left alone, so a repeated show event does not restart their periods.
  for (QTimer* t : {&m_Timer1, &m_Timer2, &m_Timer3})
    if (!t->isActive()) t->start();
}

void CEMapDlg::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Minimised it still counts as shown, and keeps its timers.
  if (isVisible()) return;
  for (QTimer* t : {&m_Timer1, &m_Timer2, &m_Timer3}) t->stop();
}

void CEMapDlg::closeEvent(QCloseEvent* e) {
  // Keeps Qt from closing the window itself; OnCancel may ask about unsaved changes and hides the
  // window only if the user agrees.
  e->ignore();
  OnCancel();
}

}  // namespace vistel
