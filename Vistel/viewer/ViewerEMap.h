// CViewerEMap: the viewer's share of the e-map. It owns the instance's
// e-map files and e-map window (fed by the live engine's preview) and the
// window of the recorder's own map picture, all made hidden with the
// viewer; it keeps the local store in step after logins, opens the window
// from the page and the start menu, hands the recorder's device events to
// the window and pops up the recorder's map picture on its push.
//
// Threads: the viewer's thread. The e-map window's pin poller writes the
// indicator states under the window's indicator lock, so the list is
// loaded under it too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace vistel {

class CEMapDlg;
class CEMapFiles;
class CLivePreviewSource;
class CRemoteServerMgr;
class CTolmoEMapDlg;
class CTreeItemMgr;

// Commands of the start menu.
constexpr int kCmdOpenIOControlPanel = 33983;
constexpr int kStartMenuX = 354;
constexpr int kStartMenuY = 440;

struct StartMenuItem {
  int id;            // 0: separator
  std::string text;  // translated
  bool enabled;
};

class CViewerEMap {
 public:
  // canOpenEMap: the first server is logged in and may see its e-map.
  explicit CViewerEMap(std::function<bool()> canOpenEMap);
  ~CViewerEMap();
  CViewerEMap(const CViewerEMap&) = delete;
  CViewerEMap& operator=(const CViewerEMap&) = delete;

  // Makes the files over the instance's server manager and, with a Qt
  // application, both windows hidden; nothing without a server manager.
  void Create(int instance, QWidget* parent);

  // Whether the instance offers the e-map (off by default) and the I/O
  // control panel (on by default) in the start menu, asked when it opens.
  std::function<void(int& eMap, int& ioPanel)> m_fnOffers;
  // The process-wide "PopupEMapEvent" setting; none: on.
  std::function<int()> m_fnPopupEMapEvent;
  // A start-menu command chosen (the viewer's WM_COMMAND).
  std::function<void(int id)> m_fnCommand;

  void SyncEMap(int server);
  // The server's store into the list, under the window's indicator lock.
  bool LoadEMap(int server);
  // "Open E-Map" and the page's EMap: the first tree item's recorder, or an
  // empty e-map when it may not be seen.
  void OpenEMap();
  // The e-map at the camera of the selected pane (server, camera).
  void OpenEMapAtCamera(int server, int camera);
  // A device event of the recorder (the text session's record).
  void OnDeviceEvent(int server, int device, int state);
  // The recorder's push to show its map picture.
  void OnServerEMapPopup();
  void CloseServerEMap();
  // Closes and deletes the e-map window: nothing opens it again.
  void CloseEMapWindow();
  // A server was logged out: the window moves on from it.
  void AfterLogout();

  // The start menu's items as shown.
  std::vector<StartMenuItem> StartMenuItems();
  // Pops the start menu up at (354, 440) of over; its commands go to
  // m_fnCommand. The menu stays the viewer's until the next one.
  QMenu* ShowStartMenu(QWidget* over);

  CEMapFiles* Files() { return m_pFiles.get(); }
  CEMapDlg* Dlg() { return m_pDlg.get(); }
  CTolmoEMapDlg* ServerEMapDlg() { return m_pServerDlg.get(); }

 private:
  int PopupSetting() const { return m_fnPopupEMapEvent ? m_fnPopupEMapEvent() : 1; }
  bool CanOpen() { return m_fnCanOpen && m_fnCanOpen(); }

  std::function<bool()> m_fnCanOpen;
  int m_nInstance = 0;
  CRemoteServerMgr* m_pServers = nullptr;
  CTreeItemMgr* m_pItems = nullptr;
  QWidget* m_pParent = nullptr;
  std::unique_ptr<CEMapFiles> m_pFiles;
  std::unique_ptr<CLivePreviewSource> m_pPreview;
  std::unique_ptr<CEMapDlg> m_pDlg;
  std::unique_ptr<CTolmoEMapDlg> m_pServerDlg;
  std::unique_ptr<QMenu> m_pStartMenu;
};

}  // namespace vistel
