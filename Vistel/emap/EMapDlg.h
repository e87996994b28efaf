// CEMapDlg: the e-map window of the viewer. It shows the e-map of one
// recorder from the viewer's list (CEMapFiles): the device tree on the
// left, the map canvas in the middle, the live preview of the selected
// camera and a text about the selected device on the right. A user with
// the edit right switches to edit mode with the canvas's mode icon, places,
// moves, rotates and deletes indicators, adds, renames and deletes maps
// and uploads the result; alarms turn indicators active and may jump to
// their map.
//
// Threads: the window thread, but for the I/O poller's callback
// (OnPinStates), which writes record states under the indicator lock that
// painting and every other reader of the records also hold.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Vistel/emap/EMapFiles.h"
#include "Vistel/emap/RemoteIOStatus.h"
#include "Vistel/emap/VideoPreviewWnd.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidgetItem;

namespace vistel {

class CEMapDeviceTree;
class CEMapPreviewWnd;

// Cursor kinds of the canvas and the tree drag.
enum { kCursorArrow = 0, kCursorMove = 1, kCursorNo = 2, kCursorHand = 4 };

class CEMapDlg : public QWidget {
  Q_OBJECT

 public:
  explicit CEMapDlg(CEMapFiles& viewer, QWidget* parent = nullptr);
  ~CEMapDlg() override;

  // ---- Used by the viewer ----
  void SetInstance(int instance) { m_nInstance = instance; }
  void SetServer(int server, int device);
  bool HasIndicator(int device);
  // The viewer logged the server out: the window moves to another logged-in
  // recorder, or closes when none is left.
  void OnServerLogout(int server);
  // Another recorder is shown: edit mode and changes are dropped.
  void OnServerChange(int server);
  // WM_USER+1 of the viewer: a device's state (0 or 1).
  long OnDeviceStateChanged(int device, int state);
  // Closing the window (also its close button).
  void OnCancel();
  // The live preview of the selected camera is another window's: it is
  // told the server and device (-1: none) on every selection.
  std::function<void(int server, int device)> m_fnPreview;
  // Periods of the pin poller and of the canvas refresh (timer 1).
  void SetPeriods(int pollMs, int redrawMs);
  int m_bJumpToAlarm = 0;
  bool m_bOpened = false;

  // ---- Canvas and tree operations ----
  void ShowMap(EMapIndicator* record);
  void LoadIndicatorIcons();
  EMapIndicator* HitTestIndicator(int x, int y);
  void DragIndicatorTo(int x, int y, EMapIndicator* record);
  void SetCursorKind(int kind, QWidget* window);
  void SelectIndicator(EMapIndicator* record);
  void SelectTreeItemOf(EMapIndicator* record);
  void ChooseItem(QTreeWidgetItem* item);
  void GoUp();
  void GoToMap(const std::string& name);
  // The canvas's icons: the "Up" icon or the mode icon at (x, y); false
  // when neither is there.
  bool OnModeIcon(int x, int y);
  void UpdateButtons();
  bool CanAddMap();
  void UpdateInfoText();
  void ToggleEditMode();
  // The arrows: the device panel (tree) and the info panel hidden or shown.
  void ToggleDevicePanel(bool show);
  void ToggleInfoPanel(bool show);
  QWidget* PreviewArea() const { return m_pPreviewArea; }
  // Where timer 2 (33 ms) takes the selected device's camera picture from;
  // none (the start): the preview stays black.
  void SetPreviewSource(IPreviewSource* source) { m_pPreviewSource = source; }
  CEMapVideoPreviewWnd* PreviewWindow() const { return m_pPreview; }
  // Timer 2's work, also called by tests.
  void UpdatePreview();

  // The context menu over the tree item or the canvas point (local to
  // over), its items enabled; null while a drag runs or over nothing.
  // Its commands go to the window.
  std::unique_ptr<QMenu> ContextMenu(QWidget* over, const QPoint& local);

  // ---- Editing ----
  void OnAddMap();
  void OnEditMap();
  void OnRotate();
  void OnDelete();
  void DeleteIndicator(EMapIndicator* record);
  EMapIndicator* AddIndicator(const QPoint& global, const std::string& parentMap, bool isMap,
                              const std::string& mapName, const std::string& picture, QTreeWidgetItem* item, bool root);
  void ImportMapImage(EMapIndicator* record);
  void UploadEMap();
  void ReloadEMap();
  // The tree drag of a device item.
  void OnBeginDrag(QTreeWidgetItem* item);
  void TreeDragMove(const QPoint& global);
  void TreeDragDrop(const QPoint& global);

  // ---- State ----
  EMapIndicatorList& List() { return m_viewer.List(); }
  std::recursive_mutex& IndicatorLock() { return m_IndicatorLock; }
  const QImage& Icon(int n) const { return m_Icons[n]; }  // "indicator<n>.tif", 1-10
  const QImage& MapPicture() const { return m_MapPicture; }
  CEMapPreviewWnd* Canvas() const { return m_pCanvas; }
  CEMapDeviceTree* Tree() const { return m_pTree; }
  QPushButton* Button(const char* name) const;
  QPlainTextEdit* InfoEdit() const { return m_pInfo; }
  std::string StoreFolder();

  int m_nServer = -1;
  int m_nPendingDevice = -1;
  EMapIndicator* m_pCurMap = nullptr;
  EMapIndicator* m_pSelected = nullptr;
  bool m_bEditMode = false;
  bool m_bEditRight = false;
  bool m_bModified = false;
  bool m_bTreeDrag = false;
  bool m_bIndicatorDrag = false;
  int m_nCursorKind = -1;
  std::vector<std::string> m_vDeleteOnCommit;
  std::vector<std::string> m_vDeleteOnDiscard;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  // The timers run while the window shows: hidden, their work is nothing.
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  static void PinStatesCallback(void* user);
  void OnPinStates();
  void OnTimer1();
  void OnTimer3();
  void BuildTree();
  void AddMapItems(EMapIndicator* parent, QTreeWidgetItem* parentItem);
  void ShowIndicator(EMapIndicator* record);
  void DeleteIndicator(EMapIndicator* record, std::set<EMapIndicator*>& seen);
  // The question before unsaved changes are left: true when they are
  // uploaded or discarded (or there were none), false when the user
  // cancelled or the upload failed.
  bool AskToSave();
  void SetEditMode(bool on);
  void EnableUpload(bool on);
  void Redraw();
  // Moves the window's left or right edge by a panel's width.
  void ResizeForPanel(bool show, bool leftEdge, int& remembered, int panelWidth);
  void Preview();

  CEMapFiles& m_viewer;
  CRemoteServerMgr& m_mgr;
  int m_nInstance = 0;
  std::recursive_mutex m_IndicatorLock;
  CRemoteIOStatus m_IOStatus;
  QImage m_MapPicture;
  QImage m_Icons[kEMapIconCount + 1];
  QTimer m_Timer1, m_Timer2, m_Timer3;
  IPreviewSource* m_pPreviewSource = nullptr;
  CEMapPreviewFeed m_PreviewFeed;
  CEMapVideoPreviewWnd* m_pPreview = nullptr;

  CEMapDeviceTree* m_pTree = nullptr;
  CEMapPreviewWnd* m_pCanvas = nullptr;
  QPlainTextEdit* m_pInfo = nullptr;
  QWidget* m_pPreviewArea = nullptr;
  QWidget* m_pDevicePanel = nullptr;
  QLabel* m_pPreviewLabel = nullptr;
  QLabel* m_pInfoLabel = nullptr;
  int m_nDevicePanelWidth = 0;
  int m_nInfoPanelWidth = 0;
  QWidget* m_pButtonRow = nullptr;
  QPushButton* m_pAddMap = nullptr;
  QPushButton* m_pEditMap = nullptr;
  QPushButton* m_pDelete = nullptr;
  QPushButton* m_pRotate = nullptr;
  QPushButton* m_pUpload = nullptr;
};

}  // namespace vistel
