/*
 * Hosts a live-view control inside a scripting container: it builds an engine, a server list, a
 * tree-item table and a viewer per instance, and ties them to script calls and events. The
 * container first feeds parameters and a page URL, then CreateControlWindow turns them into a
 * server record, settings and a viewer window. After that Invoke carries calls inward to the
 * viewer, while static callbacks carry its notifications outward through Fire to the event sink.
 * Instances share process-wide tables indexed by instance number, whose slots are emptied but not
 * removed. LeavePage or the destructor ends the instance through ReleaseInstance, which depends on
 * a fixed teardown order.
 */
#include "Vistel/control/VistelCtrl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "Vistel/control/ControlText.h"
#include "Vistel/control/VistelApp.h"
#include "Vistel/control/ViewerEMapLinks.h"
#include "Vistel/control/ViewerSetupLinks.h"
#include "Vistel/control/VistelPropPage.h"
#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/script/ObjectParam.h"

namespace vistel {

namespace ck = clientkit;

// Slots are pushed at construction and only set to null at release, so an index keeps its meaning
// for the life of the process. Code that reads a slot must expect null for an instance that has
// gone.
std::vector<CLiveView*> g_InstanceEngines;
std::vector<CRemoteServerMgr*> g_InstanceServerMgrs;
std::vector<CTreeItemMgr*> g_InstanceTreeItemMgrs;
std::vector<CVistelCtrl*> g_InstanceControls;
std::vector<CLiveViewerDlg*> g_InstanceViewers;
// Unlike its neighbours, this table is not grown by the constructor but by CreateControlWindow, so
// it can be shorter than the others. Check its size before indexing it.
std::vector<CLiveViewerSettings*> g_InstanceSettings;
std::vector<InstanceFeatureSet> InstanceFeatures;
// Counts instances that have not left their page, so it can be lower than the table sizes. With
// three controls built and one gone through LeavePage it is 2, while the next control still gets
// number 3.
int g_InstanceCount = 0;

namespace {

// The bus refuses timer id 0: the control's timer 0 runs under this id.
constexpr ck::UINT_PTR kMonitorTimer = 1;
constexpr UINT kMonitorTimerMs = 100;

// Assigns every field of the set, so the struct's defaults (for example MaxStreams 16) last only
// until the window is created. A field added to InstanceFeatureSet needs a line here too if its
// window-time value must differ from its default.
void ResetInstanceSwitches(InstanceFeatureSet& f) {
  f.MaxStreams = 64;
  f.CameraPage = 1;
  f.OSDPage = 1;
  f.JoystickPage = 1;
  f.DigitalPTZ = 1;
  f.IOControlPanel = 1;
  f.EMapMenu = 0;
  f.SnapshotPOS = 0;
  f.NotifyRecordingStatus = 1;
  f.NotifyCameraEvent = 1;
  f.NotifyCountingResult = 0;
  f.NotifySystemEvent = 1;
  f.NotifyEMapPopup = 0;
  f.MaxMonitors = 16;
  f.MaxViewGroups = 16;
  f.MaxEMaps = 10;
}

// Empties the slot but keeps it, because the constructor takes the next instance number from the
// table size. An index outside the table is ignored, which covers an instance number of -1.
template <typename T>
void ClearEntry(std::vector<T*>& table, int index) {
  if (index >= 0 && index < static_cast<int>(table.size())) table[static_cast<size_t>(index)] = nullptr;
}

}  // namespace

// The container's message translation and paint as Qt gives them: events
// of the application pass the control before they reach the viewer.
class CVistelCtrl::EventFilter : public QObject {
 public:
  explicit EventFilter(CVistelCtrl* ctrl) : m_ctrl(ctrl) {}
  // Returning false lets the event go on to its target; returning true would swallow it for the
  // whole application.
  bool eventFilter(QObject* target, QEvent* event) override {
    m_ctrl->PreTranslateMessage(target, event);
    return false;
  }

 private:
  // Not owned. The control owns the filter and resets it in ReleaseInstance, so the pointer stays
  // valid for as long as the filter exists.
  CVistelCtrl* m_ctrl;
};

// The tables must grow in step: the instance number is read from the engine table before this
// control is pushed, and the same number then indexes the other tables filled here. An early
// return between the pushes would shift the slots of all later instances.
CVistelCtrl::CVistelCtrl() {
  m_pEngine = new CLiveView;
  m_pTreeItems = new CTreeItemMgr;
  m_pServerMgr = new CRemoteServerMgr;
  m_nInstance = static_cast<int>(g_InstanceEngines.size());
  g_InstanceEngines.push_back(m_pEngine);
  ++g_InstanceCount;
  m_pTreeItems->SetInstance(m_nInstance);
  m_pServerMgr->SetInstance(m_nInstance);
  g_InstanceServerMgrs.push_back(m_pServerMgr);
  g_InstanceTreeItemMgrs.push_back(m_pTreeItems);
  // The instance links are set before the engine is initialized and started, and before the viewer
  // is built, so code that looks up this instance's objects by number during those steps finds
  // them.
  SetInstanceEngine(m_nInstance, m_pEngine);
  SetInstanceServerMgr(m_nInstance, m_pServerMgr);
  SetInstanceTreeItemMgr(m_nInstance, m_pTreeItems);
  m_pEngine->Initialize(1);
  m_pEngine->Start();
  // Pushed with the struct's defaults; CreateControlWindow overwrites the entry before it reads
  // MaxStreams from it.
  InstanceFeatures.push_back(InstanceFeatureSet());
  g_InstanceControls.push_back(this);
  m_pViewer = new CLiveViewerDlg(nullptr);
  // "alarm.wav" lies beside the module.
  m_pViewer->SetModuleFolder(VistelApp().ModuleFolder());
  g_InstanceViewers.push_back(m_pViewer);
  // The channel slots are not freed here: they belong to the module, and
  // another instance may hold some.
}

// After LeavePage this second pass finds null pointers and no window, and does nothing more than
// clear empty slots again.
CVistelCtrl::~CVistelCtrl() { ReleaseInstance(); }

void CVistelCtrl::SetEventSink(EventSink sink, void* ctx) {
  m_sink = sink;
  m_sinkCtx = ctx;
}

void CVistelCtrl::SetPageUrl(const std::string& url) {
  m_strPageUrl = url;
  m_bHasPageUrl = true;
}

// Names are matched with exact case, and an unknown name returns false. Numeric parameters share
// one path through a pointer to the field, and string parameters are stored as they come. The
// values are only stored here; CreateControlWindow is what uses them, so they have to arrive
// before it.
bool CVistelCtrl::SetObjectParam(const std::string& name, const std::string& value) {
  long n = 0;
  long* target = nullptr;
  if (name == "Port") target = &m_Port;
  else if (name == "ViewType") target = &m_ViewType;
  else if (name == "CameraAtView0") target = &m_CameraAtView[0];
  else if (name == "CameraAtView1") target = &m_CameraAtView[1];
  else if (name == "CameraAtView2") target = &m_CameraAtView[2];
  else if (name == "CameraAtView3") target = &m_CameraAtView[3];
  else if (name == "LoginFromParam") target = &m_LoginFromParam;
  else if (name == "ConnAllFromParam") target = &m_ConnAllFromParam;
  if (target != nullptr) {
    // Parsing goes into a local first, so text that is not a number leaves the field with its
    // former value.
    if (!clientkit::ParseLongParam(value, n)) return false;
    *target = n;
    return true;
  }
  if (name == "UserName") m_UserName = value;
  else if (name == "Password") m_Password = value;
  else if (name == "Language") m_Language = value;
  else if (name == "IP") m_IP = value;
  else return false;
  return true;
}

// The names are the same ones SetObjectParam accepts, so a saved list can be fed back to a new
// control. Add a new parameter in both places, and in Property if scripts should reach it.
std::vector<std::pair<std::string, std::string>> CVistelCtrl::SaveObjectParams() const {
  // The password is only read: a saved page never holds it.
  return {{"Port", std::to_string(m_Port)},
          {"UserName", m_UserName},
          {"Password", ""},
          {"ViewType", std::to_string(m_ViewType)},
          {"CameraAtView0", std::to_string(m_CameraAtView[0])},
          {"CameraAtView1", std::to_string(m_CameraAtView[1])},
          {"CameraAtView2", std::to_string(m_CameraAtView[2])},
          {"CameraAtView3", std::to_string(m_CameraAtView[3])},
          {"LoginFromParam", std::to_string(m_LoginFromParam)},
          {"ConnAllFromParam", std::to_string(m_ConnAllFromParam)},
          {"Language", m_Language},
          {"IP", m_IP}};
}

// Returns 0 on success and -1 on refusal or failure. Everything the viewer needs (server record,
// callbacks, language, layout, start URLs) is set before Create, while the timer and event filter
// come after it because they need a viewer window to follow.
int CVistelCtrl::CreateControlWindow(int width, int height) {
  if (m_bWindowCreated || m_pViewer == nullptr || m_nInstance < 0) return -1;
  // Set before any work, so a second call gets -1 even if this one fails later on.
  m_bWindowCreated = true;
  ResetInstanceSwitches(InstanceFeatures[static_cast<size_t>(m_nInstance)]);
  m_pViewer->Cameras().SetMaxChannels(InstanceFeatures[static_cast<size_t>(m_nInstance)].MaxStreams);
  // An explicit IP wins over the page URL, and in that case the page port keeps its default of 80.
  // Otherwise the URL supplies both host and port. If neither gives a host, the user sees an error
  // box and creation still continues with an empty host.
  if (!m_IP.empty()) {
    m_strHost = m_IP;
  } else if (!m_bHasPageUrl || !GetHostFromPageUrl(m_strPageUrl, m_strHost, m_nPagePort)) {
    m_strHost.clear();
    std::string text = "Fail to get host name.", caption = "Error";
    ck::QvTrans().TranslateText(text);
    ck::QvTrans().TranslateText(caption);
    ck::Ui().MessageBox(0, text, caption, ck::MB_OK | ck::MB_ICONERROR);
  }
  // The module's folder is not made the current folder: nothing here reads
  // relative paths, and the host's current folder stays the user's.
  auto* settings = new CLiveViewerSettings(kVersionText, m_strHost, static_cast<int>(m_Port));
  // Other instances may not have opened a window yet. If instance 2 is the first to do so, the
  // table grows from 0 to 3 entries and slots 0 and 1 hold null.
  if (g_InstanceSettings.size() <= static_cast<size_t>(m_nInstance))
    g_InstanceSettings.resize(static_cast<size_t>(m_nInstance) + 1, nullptr);
  g_InstanceSettings[static_cast<size_t>(m_nInstance)] = settings;

  {
    // The list is emptied before this record is added, so the control works with a single server,
    // the host found above. UserLoginServer relies on that when it takes the first id.
    CRemoteServer record(m_strHost.c_str());
    record.m_strName = m_strHost.c_str();
    record.m_nPort = static_cast<int>(m_Port);
    record.m_strUserName = m_UserName.c_str();
    record.m_strPassword = m_Password.c_str();
    // A saved password makes sense only with a user name, so an empty name turns the flag off.
    record.m_bSavePassword = m_UserName.empty() ? 0 : 1;
    record.m_nServerId = 0;
    record.m_bAutoLogin = m_LoginFromParam != 0 ? 1 : 0;
    record.SetInstance(m_nInstance);
    m_pServerMgr->RemoveAllServers();
    m_pServerMgr->AddServer(record);
  }

  m_pViewer->SetWebServer(1, m_strHost, m_nPagePort);
  m_pViewer->SetMgrIndex(m_nInstance);
  // With LoginFromParam 0 the login waits for the script: CreateComplete is fired below, and the
  // page answers with UserLoginServer. With any other value the record logs in by itself from the
  // parameters.
  m_pViewer->m_nDeferLogin = m_LoginFromParam == 0 ? 1 : 0;
  // The callbacks are static and get this control back through the context pointer. They are
  // registered before Create so that notifications raised while the window is being built are not
  // lost.
  m_pViewer->SetEnablePTZControlCallback(&CVistelCtrl::OnEnablePTZControl, this);
  m_pViewer->SetButtonStatusCallback(&CVistelCtrl::OnButtonStatusChanged, this);
  m_pViewer->SetTreeItemStatusCallback(&CVistelCtrl::OnTreeItemStatusChanged, this);
  m_pViewer->SetCameraInfoCallback(&CVistelCtrl::OnCameraInfoChanged, this);
  m_pViewer->SetModifyCameraInfoCallback(&CVistelCtrl::OnModifyCameraInfo, this);
  m_pViewer->SetStatusWndCallback(&CVistelCtrl::OnStatusWndChanged, this);
  m_pViewer->SetLbuttonUpCallback(&CVistelCtrl::OnLbuttonUp, this);
  m_pViewer->SetLoginUserAccountCallback(&CVistelCtrl::OnLoginUserAccount, this);
  m_pViewer->SetConnectAll(static_cast<int>(m_ConnAllFromParam));
  WireViewerEMap(*m_pViewer, m_nInstance);
  WireViewerSetup(*m_pViewer, m_nInstance);

  m_wLanguageId = CVistelApp::SetLanguage(static_cast<WORD>(LanguageIdOf(m_Language)));
  m_pViewer->SetLanguage(m_wLanguageId);

  m_pViewer->SetClientRect(0, 0, width, height);
  // ViewType counts from 1 and the layout index from 0, so 1 to 8 become 0 to 7. Any other value,
  // such as the default -1, leaves the viewer's own initial layout.
  if (m_ViewType >= 1 && m_ViewType <= 8) m_pViewer->m_nInitialLayout = static_cast<int>(m_ViewType - 1);
  for (int n = 0; n < 4; ++n) {
    if (m_CameraAtView[n] < n) continue;
    char url[512];
    // The camera number follows the # sign, so a value of 5 for view 0 gives a URL ending in
    // live#5. The default of -1 sets no URL for a view. snprintf cuts off an overlong host at the
    // buffer size.
    std::snprintf(url, sizeof url, "qvsp://%s/live#%ld", m_strHost.c_str(), m_CameraAtView[n]);
    m_pViewer->m_strInitialUrl[n] = url;
  }
  // On failure no timer, event filter or viewer link has been set up yet, and the objects built so
  // far stay until ReleaseInstance.
  if (!m_pViewer->Create(183, 0)) return -1;
  SetInstanceViewer(m_nInstance, m_pViewer->GetSafeHwnd());
  // Fired only when the login is deferred, as the page's signal that UserLoginServer can now be
  // called.
  if (m_LoginFromParam == 0) Fire(VistelEventDispid::CreateComplete, {});
  // Without a message loop on this thread there is no timer, and m_hwnd stays 0. For that reason
  // each use of the timer elsewhere tests m_hwnd first.
  if (ck::CMessageLoop* loop = ck::CMessageLoop::Current()) {
    m_hwnd = ck::CreateMessageWindow(*loop, [this](ck::HWND, UINT msg, ck::WPARAM wParam, ck::LPARAM) {
      if (msg == ck::WM_TIMER && wParam == kMonitorTimer) OnTimer();
      return ck::LRESULT(0);
    });
    if (m_hwnd != 0) ck::SetTimer(m_hwnd, kMonitorTimer, kMonitorTimerMs);
  }
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // The filter also serves as the context object of the screen connections below. Qt drops those
    // connections when it is destroyed, so the lambdas cannot run after ReleaseInstance has reset
    // it.
    m_pFilter = std::make_unique<EventFilter>(this);
    app->installEventFilter(m_pFilter.get());
    // A screen that comes or goes renumbers the monitors under a still window.
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      // Waking only un-parks the timer. The monitor is looked up on its next tick in OnTimer,
      // which then parks it again.
      const auto wake = [this] {
        if (m_hwnd != 0) ck::ParkTimer(m_hwnd, kMonitorTimer, false);
      };
      QObject::connect(gui, &QGuiApplication::screenAdded, m_pFilter.get(), wake);
      QObject::connect(gui, &QGuiApplication::screenRemoved, m_pFilter.get(), wake);
      QObject::connect(gui, &QGuiApplication::primaryScreenChanged, m_pFilter.get(), wake);
    }
  }
  return 0;
}

std::vector<std::string> CVistelCtrl::GetPropPageIDs() { return {CVistelPropPage::kClassId}; }

// The verb is compared without regard to case. On failure the error text says whether the verb was
// unknown or the control has no window.
bool CVistelCtrl::DoVerb(const std::string& verb, std::string& error) {
  if (strcasecmp(verb.c_str(), "Properties") != 0) {
    error = "unknown verb";
    return false;
  }
  if (!m_bWindowCreated || m_pViewer == nullptr) {
    error = "no control window";
    return false;
  }
  // Modeless: the container's channel keeps running while the page shows.
  if (m_pPropPage == nullptr) m_pPropPage = std::make_unique<CVistelPropPage>();
  // The page is created once and reused, so running the verb again just brings the same window to
  // the front.
  m_pPropPage->show();
  m_pPropPage->raise();
  return true;
}

// Each tick does one look and then parks the timer. A move, show or screen change seen by
// PreTranslateMessage, or a screen signal, wakes it again, so a still window costs no regular
// wakeups.
void CVistelCtrl::OnTimer() {
  if (m_pViewer != nullptr) m_pViewer->UpdateDisplayMonitor();
  // The monitor changes only when something moves: until then the timer
  // keeps its steps without waking the thread.
  if (m_hwnd != 0) ck::ParkTimer(m_hwnd, kMonitorTimer, true);
}

void CVistelCtrl::OnDraw() {
  if (m_pViewer != nullptr) m_pViewer->UpdateDisplayMonitor();
}

// Runs for every event in the application, so it leaves early for all but a few types. It can also
// be called when the viewer is gone, hence the null check first.
void CVistelCtrl::PreTranslateMessage(QObject* target, QEvent* event) {
  if (m_pViewer == nullptr) return;
  const QEvent::Type type = event->type();
  if (type == QEvent::Move || type == QEvent::Show || type == QEvent::ScreenChangeInternal) {
    QWidget* docked = m_pViewer->GetWindow();
    auto* moved = qobject_cast<QWidget*>(target);
    // isAncestorOf is false for the widget itself, so the docked window is tested separately. A
    // move of an enclosing window counts because it carries the viewer to another monitor without
    // the viewer's own position changing.
    if (m_hwnd != 0 && docked != nullptr && moved != nullptr && (moved == docked || moved->isAncestorOf(docked)))
      ck::ParkTimer(m_hwnd, kMonitorTimer, false);
    return;
  }
  if (type != QEvent::Paint) return;
  // The viewer's window stands where the control's window would: its paint
  // is the control's. Keys go on to the viewer's windows, whose own
  // handlers are its keyboard handling (Escape ends full screen there).
  if (QWidget* docked = m_pViewer->GetWindow(); docked != nullptr && target == docked) OnDraw();
}

// Looks up the event name by id in the event table and hands both to the sink. With no sink, or an
// id missing from the table, nothing is sent. A new event therefore needs an entry in VistelEvents
// before it can reach the page.
void CVistelCtrl::Fire(int dispid, const std::vector<CtlValue>& args) {
  if (m_sink == nullptr) return;
  for (const EventMember& e : VistelEvents())
    if (e.dispid == dispid) m_sink(dispid, e.name, args, m_sinkCtx);
}

void CVistelCtrl::OnEnablePTZControl(int pan, int tilt, int zoom, int focus, int preset, int home, int dptz,
                                     void* ctx) {
  static_cast<CVistelCtrl*>(ctx)->Fire(
      VistelEventDispid::EnablePTZControl,
      {CtlValue::Bool(pan), CtlValue::Bool(tilt), CtlValue::Bool(zoom), CtlValue::Bool(focus), CtlValue::Bool(preset),
       CtlValue::Bool(home), CtlValue::Bool(dptz)});
}

// This and the callbacks below turn null strings into empty ones before building the arguments,
// since a std::string must not be built from a null pointer.
void CVistelCtrl::OnButtonStatusChanged(const char* name, clientkit::ButtonStatus status, void* ctx) {
  static_cast<CVistelCtrl*>(ctx)->Fire(
      VistelEventDispid::ButtonStatusChanged,
      {CtlValue::String(name ? name : ""), CtlValue::Long(static_cast<short>(status))});
}

void CVistelCtrl::OnTreeItemStatusChanged(int itemId, const char* status, void* ctx) {
  static_cast<CVistelCtrl*>(ctx)->Fire(VistelEventDispid::TreeItemStatusChanged,
                                       {CtlValue::Long(itemId), CtlValue::String(status ? status : "")});
}

void CVistelCtrl::OnCameraInfoChanged(int count, const char* info, void* ctx) {
  static_cast<CVistelCtrl*>(ctx)->Fire(VistelEventDispid::CameraInfoChanged,
                                       {CtlValue::Long(count), CtlValue::String(info ? info : "")});
}

void CVistelCtrl::OnModifyCameraInfo(const char* operation, int itemId, const char* status, void* ctx) {
  static_cast<CVistelCtrl*>(ctx)->Fire(
      VistelEventDispid::ModifyCameraInfo,
      {CtlValue::String(operation ? operation : ""), CtlValue::Long(itemId), CtlValue::String(status ? status : "")});
}

// Only the camera text passes through StatusCameraText; the host, connection and bitrate go out as
// the viewer gave them.
void CVistelCtrl::OnStatusWndChanged(const char* host, const char* camera, const char* connection, const char* bitrate,
                                     void* ctx) {
  static_cast<CVistelCtrl*>(ctx)->Fire(
      VistelEventDispid::StatusWndChanged,
      {CtlValue::String(host ? host : ""), CtlValue::String(StatusCameraText(camera ? camera : "")),
       CtlValue::String(connection ? connection : ""), CtlValue::String(bitrate ? bitrate : "")});
}

void CVistelCtrl::OnLbuttonUp(int itemId, void* ctx) {
  static_cast<CVistelCtrl*>(ctx)->Fire(VistelEventDispid::LbuttonUpFromActiveX, {CtlValue::Long(itemId)});
}

void CVistelCtrl::OnLoginUserAccount(const char* user, const char* password, void* ctx) {
  static_cast<CVistelCtrl*>(ctx)->Fire(
      VistelEventDispid::LoginUserAccount,
      {CtlValue::String(user ? user : ""), CtlValue::String(password ? password : "")});
}

long CVistelCtrl::GetCameraId(long) { return -1; }
std::string CVistelCtrl::GetCameraModel(long) { return std::string(); }
std::string CVistelCtrl::VC2005Check(long) { return "2005!"; }

// Reports failure through the returned text: "Error 2" when the managers are gone or the item's
// server is not logged in, "Error 3" when the camera has no name to give. On success the stream
// number is appended, so camera "Gate" on stream 1 becomes "Gate_1".
std::string CVistelCtrl::GetCameraName(long treeItemId) {
  if (m_pTreeItems == nullptr || m_pServerMgr == nullptr) return "Error 2";
  TreeItemInfo item;
  m_pTreeItems->GetItem(static_cast<int>(treeItemId), item);
  if (!m_pServerMgr->IsServerLogin(item.nServerId)) return "Error 2";
  std::string name;
  if (!m_pServerMgr->GetCameraNameUtf8(item.nServerId, item.nCameraId, name)) return "Error 3";
  std::string text = name + "_" + std::to_string(item.nStream);
  // Done last, so the whole text, including the joined suffix, is encoded for the page.
  EncodeXmlCharRefs(text);
  return text;
}

// Works only when LoginFromParam is 0; otherwise the parameters already decide the login and the
// call is ignored.
void CVistelCtrl::UserLoginServer(const std::string& user, const std::string& password) {
  if (m_LoginFromParam != 0 || m_pViewer == nullptr || m_pServerMgr == nullptr) return;
  std::vector<int> ids;
  m_pServerMgr->GetServerIds(ids);
  if (!ids.empty()) {
    CRemoteServer copy;
    // GetServer fills a copy, so the changes count only once UpdateServer hands them back. The
    // current m_Port goes in as well, which is how a port set through SetLivePort reaches the
    // record.
    if (m_pServerMgr->GetServer(ids[0], copy)) {
      copy.m_nPort = static_cast<int>(m_Port);
      copy.m_strUserName = user.c_str();
      copy.m_strPassword = password.c_str();
      copy.m_strLoginUser = user.c_str();
      copy.m_strLoginPassword = password.c_str();
      copy.m_bAutoLogin = 1;
      copy.m_bSavePassword = 1;
      m_pServerMgr->UpdateServer(copy);
    }
  }
  // Started even when the list gave no record to update. The login itself happens later, from the
  // viewer's timer.
  m_pViewer->StartLoginTimer();
}

// Accepts ports 1 to 65534 and silently ignores others, as well as the port already in use. The
// server record keeps its old port until UserLoginServer runs.
void CVistelCtrl::SetLivePort(long port) {
  if (m_pViewer == nullptr || port < 1 || port > 65534 || port == m_Port) return;
  m_Port = port;
  m_bModified = true;
  // Before the window exists the table may have no slot for this instance. Storing m_Port is then
  // enough, because CreateControlWindow builds the settings from it.
  if (m_nInstance < 0 || static_cast<size_t>(m_nInstance) >= g_InstanceSettings.size()) return;
  // A reference to the slot itself, so the delete and the new object both act on the table and no
  // freed pointer stays behind.
  CLiveViewerSettings*& entry = g_InstanceSettings[static_cast<size_t>(m_nInstance)];
  delete entry;
  entry = new CLiveViewerSettings(kVersionText, m_strHost, static_cast<int>(m_Port));
}

bool CVistelCtrl::SendWebCmd(const std::string& cmd) {
  CLiveViewerDlg* v = m_pViewer;
  // Built once and shared by all controls, so the lambdas take the viewer as an argument and
  // capture nothing. Some words differ from the method of the same name in CallMethod: "start"
  // opens the I/O control panel where Start shows a menu, and "emap" posts a message where EMap
  // opens the map directly.
  static const std::map<std::string, std::function<void(CLiveViewerDlg*)>> kWords = {
      {"view1x1", [](CLiveViewerDlg* d) { d->View1x1(); }},
      {"view2x2", [](CLiveViewerDlg* d) { d->View2x2(); }},
      {"view3x3", [](CLiveViewerDlg* d) { d->View3x3(); }},
      {"view4x4", [](CLiveViewerDlg* d) { d->View4x4(); }},
      {"viewnxn", [](CLiveViewerDlg* d) { d->ViewNxN(); }},
      {"view6", [](CLiveViewerDlg* d) { d->View6(); }},
      {"view10", [](CLiveViewerDlg* d) { d->View10(); }},
      {"view13", [](CLiveViewerDlg* d) { d->View13(); }},
      {"view12_1", [](CLiveViewerDlg* d) { d->View12_1(); }},
      {"view16_1", [](CLiveViewerDlg* d) { d->View16_1(); }},
      {"autoscan", [](CLiveViewerDlg* d) { d->AutoScan(); }},
      {"fullscreen", [](CLiveViewerDlg* d) { d->ViewFullScreen(); }},
      {"digitalzoomout", [](CLiveViewerDlg* d) { d->DigitalZoomOut(); }},
      {"digitalzoomin", [](CLiveViewerDlg* d) { d->DigitalZoomIn(); }},
      {"play", [](CLiveViewerDlg* d) { d->Play(); }},
      {"stop", [](CLiveViewerDlg* d) { d->Stop(); }},
      {"drop", [](CLiveViewerDlg* d) { d->Drop(); }},
      {"playback", [](CLiveViewerDlg* d) { d->Playback(); }},
      {"start", [](CLiveViewerDlg* d) { d->OpenIOControlPanel(); }},
      {"config", [](CLiveViewerDlg* d) { d->Config(); }},
      {"setup", [](CLiveViewerDlg* d) { d->Config(); }},
      {"login", [](CLiveViewerDlg* d) { d->Login(); }},
      {"logout", [](CLiveViewerDlg* d) { d->Logout(); }},
      {"ptzpresetset", [](CLiveViewerDlg* d) { d->ShowPresetSetMenu(); }},
      {"ptzpresetgo", [](CLiveViewerDlg* d) { d->ShowPresetGoMenu(); }},
      {"ptzpatrol", [](CLiveViewerDlg* d) { d->ShowPatrolMenu(); }},
      {"ptzfocusnear", [](CLiveViewerDlg* d) { d->OnFocusCommand(kFocusNearCommand); }},
      {"ptzfocusfar", [](CLiveViewerDlg* d) { d->OnFocusCommand(kFocusFarCommand); }},
      {"ptzautofocus", [](CLiveViewerDlg* d) { d->OnFocusCommand(kFocusAutoCommand); }},
      {"ptzfocus", [](CLiveViewerDlg* d) { d->ShowFocusMenu(); }},
      {"emap", [](CLiveViewerDlg* d) { ck::PostMessage(d->GetSafeHwnd(), kViewerShowEMapMessage, 0, 0); }},
      {"saveimage", [](CLiveViewerDlg* d) { d->SaveImage(); }},
      {"digitalptz", [](CLiveViewerDlg* d) { d->ToggleDigitalPTZ(); }},
      {"resetdigitalptz", [](CLiveViewerDlg* d) { d->ResetDigitalPTZ(); }},
  };
  auto it = kWords.find(cmd);
  if (it == kWords.end()) return false;
  // The viewer is tested only after the lookup, so an unknown word is still reported as such when
  // the viewer is gone.
  if (v != nullptr) it->second(v);
  return true;
}

// Settings are saved and the map windows closed while the viewer, managers and engine still exist;
// ReleaseInstance then deletes them. After this call the control object lives on, but its viewer
// methods do nothing.
void CVistelCtrl::LeavePage() {
  if (m_pViewer != nullptr) {
    m_pViewer->StopEventSound();
    m_pViewer->SaveSettings();
    m_pViewer->SaveSettingsOnLeave();
    m_pViewer->CloseEMapWindow();
    m_pViewer->CloseServerEMap();
  }
  // Keeps a repeated call from lowering the shared instance count twice.
  if (m_pEngine == nullptr && m_pViewer == nullptr) return;  // left already
  --g_InstanceCount;
  // The count is already lowered here, so it tells whether other instances remain. Leaving the
  // first of two pages gives 1 and keeps the sound device open; leaving the last gives 0 and does
  // not.
  if (g_InstanceCount > 0 && m_pEngine != nullptr) m_pEngine->KeepSoundDeviceOpen();
  ReleaseInstance();
}

// Shared by LeavePage and the destructor, so it must cope with running twice: pointers are tested
// or set to null after deletion, and table slots are only cleared. The order matters: first stop
// what runs, then unhook event sources, then clear the links, and only then delete.
void CVistelCtrl::ReleaseInstance() {
  // The viewer's re-connection pass and login worker use the server list,
  // the items and the engine (a lost camera, a reconnect after a lost
  // recorder): they end before any of them is taken down.
  if (m_pViewer != nullptr) m_pViewer->StopWorkers();
  // While the managers and the engine it saves from still exist.
  if (m_pViewer != nullptr) m_pViewer->OnDestroy();
  // The application object may already be gone when the control is destroyed late, so it is tested
  // before the filter is removed.
  if (m_pFilter != nullptr && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(m_pFilter.get());
  m_pFilter.reset();
  m_pPropPage.reset();
  // The window's handler captures this control, so the timer and window must go before the objects
  // that OnTimer uses.
  if (m_hwnd != 0) {
    ck::KillTimer(m_hwnd, kMonitorTimer);
    ck::DestroyMessageWindow(m_hwnd);
    m_hwnd = 0;
  }
  // The engine is shut down while the managers and viewer still exist, and deleted only after
  // them.
  if (m_pEngine != nullptr) m_pEngine->Uninitialize();
  // The links are cleared before the deletes, so a lookup by instance number during teardown finds
  // nothing instead of an object being destroyed.
  SetInstanceViewer(m_nInstance, 0);
  SetInstanceServerMgr(m_nInstance, nullptr);
  SetInstanceTreeItemMgr(m_nInstance, nullptr);
  SetInstanceEngine(m_nInstance, nullptr);
  delete m_pServerMgr;
  m_pServerMgr = nullptr;
  delete m_pViewer;
  m_pViewer = nullptr;
  delete m_pTreeItems;
  m_pTreeItems = nullptr;
  delete m_pEngine;
  m_pEngine = nullptr;
  ClearEntry(g_InstanceServerMgrs, m_nInstance);
  ClearEntry(g_InstanceViewers, m_nInstance);
  ClearEntry(g_InstanceTreeItemMgrs, m_nInstance);
  ClearEntry(g_InstanceEngines, m_nInstance);
  ClearEntry(g_InstanceControls, m_nInstance);
  if (m_nInstance >= 0 && static_cast<size_t>(m_nInstance) < g_InstanceSettings.size()) {
    delete g_InstanceSettings[static_cast<size_t>(m_nInstance)];
    g_InstanceSettings[static_cast<size_t>(m_nInstance)] = nullptr;
  }
}

// Reads or writes a property through a pointer to its field; exactly one of the two pointers is
// set once the switch has passed. A write only stores the value and marks the control modified,
// with no range check and no notice to a running viewer. Use SetLivePort to change the port of a
// live control.
bool CVistelCtrl::Property(const DispMember& m, bool put, const CtlValue* value, CtlValue& result, std::string& error) {
  long* number = nullptr;
  std::string* text = nullptr;
  switch (m.dispid) {
    case VistelDispid::Port: number = &m_Port; break;
    case VistelDispid::UserName: text = &m_UserName; break;
    case VistelDispid::Password: text = &m_Password; break;
    case VistelDispid::ViewType: number = &m_ViewType; break;
    case VistelDispid::CameraAtView0: number = &m_CameraAtView[0]; break;
    case VistelDispid::CameraAtView1: number = &m_CameraAtView[1]; break;
    case VistelDispid::CameraAtView2: number = &m_CameraAtView[2]; break;
    case VistelDispid::CameraAtView3: number = &m_CameraAtView[3]; break;
    case VistelDispid::LoginFromParam: number = &m_LoginFromParam; break;
    case VistelDispid::Language: text = &m_Language; break;
    case VistelDispid::IP: text = &m_IP; break;
    case VistelDispid::ConnAllFromParam: number = &m_ConnAllFromParam; break;
    default: error = "not a property"; return false;
  }
  if (!put) {
    result = number ? CtlValue::Long(*number) : CtlValue::String(*text);
    return true;
  }
  if (number) *number = value->n;
  else *text = value->s;
  m_bModified = true;
  return true;
}

// Entry point for all script access. The arguments are checked against the member's description
// first, and Property and CallMethod index them without further tests, so this check must stay
// ahead of both.
bool CVistelCtrl::Invoke(const DispMember& m, bool put, const std::vector<CtlValue>& args, CtlValue& result,
                         std::string& error) {
  result = CtlValue();
  if (!clientkit::CheckInvokeArgs(m, put, args, error)) return false;
  if (m.kind == MemberKind::kProperty) return Property(m, put, put ? &args[0] : nullptr, result, error);
  return CallMethod(m, args, result, error);
}

bool CVistelCtrl::CallMethod(const DispMember& m, const std::vector<CtlValue>& a, CtlValue& result,
                             std::string& error) {
  // These members are handled before the viewer is looked at, because they do their own null
  // checks or need no viewer. The viewer pointer is read only afterwards.
  switch (m.dispid) {
    case VistelDispid::GetCameraId: result = CtlValue::Long(GetCameraId(a[0].n)); return true;
    case VistelDispid::GetCameraName: result = CtlValue::String(GetCameraName(a[0].n)); return true;
    case VistelDispid::GetCameraModel: result = CtlValue::String(GetCameraModel(a[0].n)); return true;
    case VistelDispid::VC2005Check: result = CtlValue::String(VC2005Check(a[0].n)); return true;
    case VistelDispid::LeavePage: LeavePage(); return true;
    case VistelDispid::SendWebCmd:
      if (SendWebCmd(a[0].s)) return true;
      error = "unknown command \"" + a[0].s + "\"";
      return false;
    case VistelDispid::UserLoginServer: UserLoginServer(a[0].s, a[1].s); return true;
    case VistelDispid::SetLivePort: SetLivePort(a[0].n); return true;
    default: break;
  }
  CLiveViewerDlg* v = m_pViewer;
  if (v == nullptr) return true;  // no viewer: nothing to do
  // Hold buttons share one path: a nonzero argument presses the button and zero releases it, so
  // the page must send both calls for one PTZ movement.
  if (const char* button = PtzHoldButtonOf(m.dispid)) {
    if (a[0].n != 0) v->OnButtonDown(button);
    else v->OnButtonUp(button);
    return true;
  }
  switch (m.dispid) {
    case VistelDispid::View1x1: v->View1x1(); break;
    case VistelDispid::View2x2: v->View2x2(); break;
    case VistelDispid::View3x3: v->View3x3(); break;
    case VistelDispid::View4x4: v->View4x4(); break;
    case VistelDispid::ViewFullScreen: v->ViewFullScreen(); break;
    case VistelDispid::DigitalZoomIn: v->DigitalZoomIn(); break;
    case VistelDispid::DigitalZoomOut: v->DigitalZoomOut(); break;
    case VistelDispid::Play: v->Play(); break;
    case VistelDispid::Stop: v->Stop(); break;
    case VistelDispid::Drop: v->Drop(); break;
    case VistelDispid::Playback: v->Playback(); break;
    // Shows the start menu, unlike the "start" word of SendWebCmd, which opens the I/O control
    // panel.
    case VistelDispid::Start: v->ShowStartMenu(); break;
    case VistelDispid::Config: v->Config(); break;
    case VistelDispid::Login: v->Login(); break;
    case VistelDispid::Logout: v->Logout(); break;
    case VistelDispid::PTZPresetSet: v->ShowPresetSetMenu(); break;
    case VistelDispid::PTZPresetGo: v->ShowPresetGoMenu(); break;
    case VistelDispid::PTZPatrol: v->ShowPatrolMenu(); break;
    case VistelDispid::PTZFocus: v->ShowFocusMenu(); break;
    case VistelDispid::EMap: v->OpenEMap(); break;
    case VistelDispid::View6: v->View6(); break;
    case VistelDispid::View10: v->View10(); break;
    case VistelDispid::View13: v->View13(); break;
    case VistelDispid::ViewNxN: v->ViewNxN(); break;
    case VistelDispid::View12_1: v->View12_1(); break;
    case VistelDispid::View16_1: v->View16_1(); break;
    case VistelDispid::AutoScan: v->AutoScan(); break;
    case VistelDispid::TreeDragCoordinate: v->TrackDragPoint(static_cast<int>(a[0].n), static_cast<int>(a[1].n)); break;
    case VistelDispid::ConnectByTreeItemDoubleClick: v->ConnectTreeItem(static_cast<int>(a[0].n)); break;
    case VistelDispid::ConnectByTreeItemDrop: v->DropTreeItem(static_cast<int>(a[0].n)); break;
    case VistelDispid::TreeItemRClick:
      v->ShowTreeItemMenu(static_cast<int>(a[0].n), static_cast<int>(a[1].n), static_cast<int>(a[2].n));
      break;
    case VistelDispid::SelectCameraByTreeItemID: v->SelectTreeItemCamera(static_cast<int>(a[0].n)); break;
    // A member with no case here is accepted and does nothing, so a method newly added to the
    // dispatch table appears to succeed until it gets a case.
    default: break;
  }
  return true;
}

}  // namespace vistel
