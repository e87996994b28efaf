// CVistelCtrl: the live-view control. It builds the live engine, the
// recorder list, the page tree's item table and the viewer of its
// instance when constructed, opens the settings file and creates the
// viewer when its window is made, and from then on relays: script calls go
// to the viewer, the viewer's notifications come back as events.
//
// Every control gets an instance number (0, 1, 2, ... in construction
// order, never reused); the process-wide tables below are indexed by it.
//
// Threads: the host's UI thread, which must run a message loop
// (clientkit/platform/MessageBus.h) for the viewer's window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vistel/control/Dispatch.h"
#include "Vistel/control/LiveViewerSettings.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/script/ButtonStatus.h"

class QEvent;
class QObject;

namespace vistel {

class CLiveView;
class CLiveViewerDlg;
class CRemoteServerMgr;
class CTreeItemMgr;
class CVistelCtrl;
class CVistelPropPage;

struct InstanceFeatureSet {
  int MaxStreams = 16;
  int CameraPage = 0;
  int OSDPage = 0;
  int JoystickPage = 0;
  int DigitalPTZ = 0;
  int IOControlPanel = 0;
  int EMapMenu = 0;
  int SnapshotPOS = 0;
  int NotifyRecordingStatus = 0;
  int NotifyCameraEvent = 0;
  int NotifyCountingResult = 0;
  int NotifySystemEvent = 0;
  int NotifyEMapPopup = 0;
  int MaxMonitors = 16;
  int MaxViewGroups = -1;
  int MaxEMaps = 10;
};

// The per-instance tables (an entry stays, emptied, after its instance
// has gone).
extern std::vector<CLiveView*> g_InstanceEngines;
extern std::vector<CRemoteServerMgr*> g_InstanceServerMgrs;
extern std::vector<CTreeItemMgr*> g_InstanceTreeItemMgrs;
extern std::vector<CVistelCtrl*> g_InstanceControls;
extern std::vector<CLiveViewerDlg*> g_InstanceViewers;
extern std::vector<CLiveViewerSettings*> g_InstanceSettings;
extern std::vector<InstanceFeatureSet> InstanceFeatures;
extern int g_InstanceCount;

class CVistelCtrl : public IScriptControl {
 public:
  static constexpr const char* kVersionText = "2.8.0";

  CVistelCtrl();
  ~CVistelCtrl() override;
  CVistelCtrl(const CVistelCtrl&) = delete;
  CVistelCtrl& operator=(const CVistelCtrl&) = delete;

  // IScriptControl
  void SetEventSink(EventSink sink, void* ctx) override;
  void SetPageUrl(const std::string& url) override;
  bool SetObjectParam(const std::string& name, const std::string& value) override;
  int CreateControlWindow(int width, int height) override;
  bool Invoke(const DispMember& member, bool put, const std::vector<CtlValue>& args, CtlValue& result,
              std::string& error) override;
  // "Properties" (letters in any case) shows the property page.
  bool DoVerb(const std::string& verb, std::string& error) override;

  // The class ids of the control's property pages: the one page.
  static std::vector<std::string> GetPropPageIDs();
  // The property page once the verb has shown it (null before).
  CVistelPropPage* PropertyPage() const { return m_pPropPage.get(); }

  // The persisted properties as a container saves them: "Password" empty.
  std::vector<std::pair<std::string, std::string>> SaveObjectParams() const;

  int Instance() const { return m_nInstance; }
  const std::string& Host() const { return m_strHost; }
  int PagePort() const { return m_nPagePort; }
  bool IsModified() const { return m_bModified; }
  WORD LanguageId() const { return m_wLanguageId; }
  CLiveViewerDlg* Viewer() const { return m_pViewer; }
  CRemoteServerMgr* ServerMgr() const { return m_pServerMgr; }
  CTreeItemMgr* TreeItems() const { return m_pTreeItems; }

  // Timer 0 (every 100 ms once the window exists) and a paint of the
  // window: the viewer follows the monitor it was moved to. The timer
  // sleeps after each look until the window or a screen moves.
  void OnTimer();
  void OnDraw();
  // Every event of the application passes here first (a paint of the
  // viewer's window runs OnDraw; a move of it or of a window around it, or
  // a change of its screen, wakes timer 0); none is consumed, so keys
  // reach the viewer's own handlers.
  void PreTranslateMessage(QObject* target, QEvent* event);

  // Scripting methods.
  long GetCameraId(long view);
  std::string GetCameraName(long treeItemId);
  std::string GetCameraModel(long view);
  std::string VC2005Check(long view);
  // false for a word it does not know (case counts); a known word without a
  // viewer does nothing.
  bool SendWebCmd(const std::string& cmd);
  void UserLoginServer(const std::string& user, const std::string& password);
  void SetLivePort(long port);
  void LeavePage();

  // Properties.
  long m_Port = 5150;
  std::string m_UserName;
  std::string m_Password;
  long m_ViewType = -1;
  long m_CameraAtView[4] = {-1, -1, -1, -1};
  long m_LoginFromParam = 1;
  std::string m_Language;
  std::string m_IP;
  long m_ConnAllFromParam = 0;

 private:
  bool CallMethod(const DispMember& m, const std::vector<CtlValue>& args, CtlValue& result, std::string& error);
  bool Property(const DispMember& m, bool put, const CtlValue* value, CtlValue& result, std::string& error);
  void Fire(int dispid, const std::vector<CtlValue>& args);
  void ReleaseInstance();
  class EventFilter;

  static void OnEnablePTZControl(int pan, int tilt, int zoom, int focus, int preset, int home, int dptz, void* ctx);
  static void OnButtonStatusChanged(const char* name, clientkit::ButtonStatus status, void* ctx);
  static void OnTreeItemStatusChanged(int itemId, const char* status, void* ctx);
  static void OnCameraInfoChanged(int count, const char* info, void* ctx);
  static void OnModifyCameraInfo(const char* operation, int itemId, const char* status, void* ctx);
  static void OnStatusWndChanged(const char* host, const char* camera, const char* connection, const char* bitrate,
                                 void* ctx);
  static void OnLbuttonUp(int itemId, void* ctx);
  static void OnLoginUserAccount(const char* user, const char* password, void* ctx);

  CLiveView* m_pEngine = nullptr;
  CRemoteServerMgr* m_pServerMgr = nullptr;
  CTreeItemMgr* m_pTreeItems = nullptr;
  CLiveViewerDlg* m_pViewer = nullptr;
  std::string m_strHost;
  std::string m_strPageUrl;
  bool m_bHasPageUrl = false;
  int m_nPagePort = 80;
  int m_nInstance = -1;
  bool m_bModified = false;
  bool m_bWindowCreated = false;
  WORD m_wLanguageId = 0;
  clientkit::HWND m_hwnd = 0;  // the control's window: its timer 0
  std::unique_ptr<EventFilter> m_pFilter;
  std::unique_ptr<CVistelPropPage> m_pPropPage;
  EventSink m_sink = nullptr;
  void* m_sinkCtx = nullptr;
};

}  // namespace vistel
