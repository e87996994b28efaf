/*
 * Runs one embedded playback control from construction to teardown. The constructor starts an
 * engine and takes an instance number, under which the viewer finds that engine in a shared table.
 * CreateControlWindow then turns the stored properties into a language, a server entry and a
 * viewer window. Script calls come in through Invoke, which checks the arguments before it
 * dispatches, while the viewer's reports go out through static callbacks that end in Fire. Release
 * frees the engine and the viewer and nulls both pointers, so the methods that can be called later
 * test them first.
 */
#include "Replon/control/ReplonCtrl.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonPropPage.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/engine/H264Player.h"
#include "Replon/export/EncoderFactory.h"
#include "Replon/export/ExportStamp.h"
#include "Replon/viewer/ViewerDlg.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/LanguageWord.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/script/ObjectParam.h"

namespace replon {

namespace ck = clientkit;

namespace {

// The bus refuses timer id 0: the control's timer 0 runs under this id.
constexpr ck::UINT_PTR kMonitorTimer = 1;
// The interval is in milliseconds, so OnTimer runs about ten times a second.
constexpr UINT kMonitorTimerMs = 100;

// Empties the slot instead of erasing it: erasing would shift the later entries, and instance
// numbers are used as indexes. An index outside the list is ignored.
void ClearEntry(std::vector<CH264Player*>& list, int index) {
  if (index >= 0 && static_cast<size_t>(index) < list.size()) list[static_cast<size_t>(index)] = nullptr;
}

}  // namespace

CReplonCtrl::CReplonCtrl() {
  m_pEngine = new CH264Player;
  m_pEngine->SetRecordDb(&ReplonApp().RecordDb());
  m_pEngine->SetEncoderFactory(CreateVideoEncoder);
  // The engine gives the camera name as the label.
  m_pEngine->SetStampers([](const std::string& path, const std::string& ext, const ck::CDateTime& time,
                            const std::string& camera) { return AppendImageDigest(path, ext, time, camera); },
                         [](const std::string& path, const ck::CDateTime& from, const ck::CDateTime& to,
                            const std::string& camera) { return AppendVideoDigest(path, from, to, camera); });
  g_Engines.push_back(m_pEngine);
  // The record database, the encoder factory and the stampers are set above, so they are in place
  // when the engine starts.
  m_pEngine->Start();
  std::vector<CReplonCtrl*>& controls = ReplonApp().Controls();
  controls.push_back(this);
  // The number is the index just appended. With two slots in the list, emptied ones included, the
  // third control gets 2.
  m_nInstance = static_cast<int>(controls.size()) - 1;
  // The viewer and its grids find the engine by instance number, also when
  // the table holds other engines (a grid of its own) or empty slots.
  if (g_ViewerEngines.size() <= static_cast<size_t>(m_nInstance))
    g_ViewerEngines.resize(static_cast<size_t>(m_nInstance) + 1, nullptr);
  g_ViewerEngines[static_cast<size_t>(m_nInstance)] = m_pEngine;
  m_pViewer = new CViewerDlg;
  m_pViewer->SetInstanceIndex(m_nInstance);
}

CReplonCtrl::~CReplonCtrl() {
  // After LeavePage this finds null pointers and does nothing more.
  Release();
  // The slot stays, so the number is not given again; it no longer
  // points at this control.
  std::vector<CReplonCtrl*>& controls = ReplonApp().Controls();
  if (m_nInstance >= 0 && static_cast<size_t>(m_nInstance) < controls.size() &&
      controls[static_cast<size_t>(m_nInstance)] == this)
    controls[static_cast<size_t>(m_nInstance)] = nullptr;
}

// The context is handed back unread with each event. A null sink turns the events off.
void CReplonCtrl::SetEventSink(EventSink sink, void* ctx) {
  m_sink = sink;
  m_sinkCtx = ctx;
}

void CReplonCtrl::SetPageUrl(const std::string& url) { m_strPageUrl = url; }

// Names must match exactly, letter case included. False means an unknown name or a number that
// does not parse, and then no property has changed. Unlike a write through Property, this does not
// mark the control as modified.
bool CReplonCtrl::SetObjectParam(const std::string& name, const std::string& value) {
  long n = 0;
  if (name == "Port" || name == "ShowTrackbar" || name == "LoginFromParam") {
    if (!clientkit::ParseLongParam(value, n)) return false;
    if (name == "Port") m_Port = n;
    else if (name == "ShowTrackbar") m_ShowTrackbar = n != 0 ? TRUE : FALSE;
    else m_LoginFromParam = n;
    return true;
  }
  if (name == "UserName") m_UserName = value;
  else if (name == "Password") m_Password = value;
  else if (name == "Language") m_Language = value;
  else if (name == "IP") m_IP = value;
  else return false;
  return true;
}

// The names are those SetObjectParam takes, so the pairs can be given back to it one by one; doing
// so also sets the password to empty.
std::vector<std::pair<std::string, std::string>> CReplonCtrl::SaveObjectParams() const {
  // The password is only read: a saved page never holds it.
  return {{"Port", std::to_string(m_Port)},
          {"UserName", m_UserName},
          {"Password", ""},
          {"ShowTrackbar", m_ShowTrackbar ? "1" : "0"},
          {"LoginFromParam", std::to_string(m_LoginFromParam)},
          {"Language", m_Language},
          {"IP", m_IP}};
}

// Repeats the initial values given in the class, so a new default has to be entered in both
// places. The window, the engine and a server entry already added are not touched.
void CReplonCtrl::ResetState() {
  m_Port = 5160;
  m_UserName.clear();
  m_Password.clear();
  m_ShowTrackbar = FALSE;
  m_LoginFromParam = 1;
  m_Language.clear();
  m_IP.clear();
}

std::string CReplonCtrl::GetPageHost(const std::string& url) {
  auto starts = [&](const char* prefix, bool anyCase) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (url.size() < n) return false;
    return anyCase ? strncasecmp(url.c_str(), prefix, n) == 0 : url.compare(0, n, prefix) == 0;
  };
  std::string rest;
  if (starts("http://", true)) rest = url.substr(7);
  else if (starts("https://", true)) rest = url.substr(8);
  else if (starts("file://", false)) return "localhost";
  else return std::string();
  // Without a slash after the host the result is empty. A rest of "cam:8080/a.htm" gives the head
  // "cam:8080" and then the host "cam".
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::string();
  const std::string head = rest.substr(0, slash);
  const size_t colon = head.rfind(':');
  return colon == std::string::npos ? head : head.substr(0, colon);
}

// Returns 0 on success and -1 when the viewer cannot be created or the call was made before. The
// flag is set at once, so a failed attempt is not repeated: the next call returns -1 as well.
int CReplonCtrl::CreateControlWindow(int width, int height) {
  if (m_bWindowCreated || m_nInstance < 0) return -1;
  m_bWindowCreated = true;
  if (InstanceSwitches* s = GetInstanceSwitches(m_nInstance)) ResetInstanceSwitches(*s);
  // The IP property wins over the page's address. If neither gives a host, the entry below is
  // still added, with an empty name and address.
  m_strHost = !m_IP.empty() ? m_IP : GetPageHost(m_strPageUrl);
  // The module's folder is not made the process's current folder: the
  // host's stays the user's, and the module's files are found through
  // CReplonApp::OwnModuleFolder.
  const int languageId = static_cast<int>(ck::LanguageIdOfWord(m_Language));
  CReplonApp& app = ReplonApp();
  app.SetLanguage(languageId);
  // The translator loads the mapped language, whatever the application kept.
  char data[300] = {};
  ck::GetAppDataFolder(data);
  m_nTransLanguage = languageId;
  ck::QvTrans().LoadLanguage(static_cast<WORD>(languageId), "Playback", nullptr, std::string(data) + "VORNres/langs/");
  // The viewer is set up before Create below, so its callbacks are in place when the window
  // appears. They receive this control as a bare pointer, so the viewer must not outlive it;
  // Release deletes the viewer for that reason.
  if (m_pViewer != nullptr) {
    m_pViewer->SetClientRect(0, 0, width, height);
    m_pViewer->SetShowTrackbar(m_ShowTrackbar);
    m_pViewer->SetEmbedded(1);
    // With LoginFromParam at 0 the viewer waits until the page hands over an account through
    // UserLoginServer.
    m_pViewer->SetWaitForPageLogin(m_LoginFromParam == 0 ? TRUE : FALSE);
    m_pViewer->SetButtonStatusCallback(&CReplonCtrl::OnButtonStatus, this);
    m_pViewer->SetStatusWndCallback(&CReplonCtrl::OnStatusWnd, this);
    m_pViewer->SetSliderPosCallback(&CReplonCtrl::OnSliderPos, this);
    m_pViewer->SetLanguageFolderCallback(&CReplonCtrl::OnLanguageFolder, this);
    m_pViewer->SetLoginAccountCallback(&CReplonCtrl::OnLoginAccount, this);
  }
  // The entry goes to the application's list in AddServer, and the control does not delete it
  // later.
  auto* entry = new ServerEntry;
  entry->name = m_strHost;
  entry->address = m_strHost;
  entry->port = static_cast<DWORD>(m_Port);
  entry->user = m_UserName;
  entry->password = m_Password;
  entry->remotePlayback = 1;
  const int index = app.AddServer(entry);
  entry->GetRemoteDayLogs();
  app.SetCurrentServerIndex(index);
  // The viewer starts its login on its first timer, with the entry current.
  if (m_pViewer != nullptr && !m_pViewer->Create(CViewerDlg::kTemplateId, this)) return -1;
  // Only a page that logs in by itself gets this event. It comes after Create has succeeded, so
  // its handler can already call UserLoginServer.
  if (m_LoginFromParam == 0) Fire(ReplonEventDispid::CreateComplete, {});
  // On a thread without a message loop there is no timer window, and creation still succeeds. The
  // lambda holds this control's pointer, so the window has to be destroyed before the control is
  // gone.
  if (ck::CMessageLoop* loop = ck::CMessageLoop::Current()) {
    m_hwnd = ck::CreateMessageWindow(*loop, [this](ck::HWND, UINT msg, ck::WPARAM wParam, ck::LPARAM) {
      if (msg == ck::WM_TIMER && wParam == kMonitorTimer) OnTimer();
      return ck::LRESULT(0);
    });
    if (m_hwnd != 0) ck::SetTimer(m_hwnd, kMonitorTimer, kMonitorTimerMs);
  }
  return 0;
}

// "BUTTON_" names are matched with their letter case and go to the viewer; "Properties" is taken
// in any case. Both need the control window first, and each false return leaves its reason in
// error.
bool CReplonCtrl::DoVerb(const std::string& verb, std::string& error) {
  // The page draws the viewer's buttons; its container passes a click on
  // one by name (open file has no command word).
  if (strncmp(verb.c_str(), "BUTTON_", 7) == 0) {
    if (!m_bWindowCreated || m_pViewer == nullptr) {
      error = "no control window";
      return false;
    }
    if (!m_pViewer->OnButtonClicked(verb)) {
      error = "unknown button";
      return false;
    }
    return true;
  }
  if (strcasecmp(verb.c_str(), "Properties") != 0) {
    error = "unknown verb";
    return false;
  }
  if (!m_bWindowCreated) {
    error = "no control window";
    return false;
  }
  // Modeless: the container's channel keeps running while the page shows.
  if (m_pPropPage == nullptr) m_pPropPage = std::make_unique<CReplonPropPage>();
  // The page is made once and kept, so asking again brings the same one to the front.
  m_pPropPage->show();
  m_pPropPage->raise();
  return true;
}

void CReplonCtrl::OnTimer() {
  if (m_pViewer != nullptr) m_pViewer->OnMonitorChanged();
}

void CReplonCtrl::OnDraw() {
  if (m_pEngine != nullptr) m_pEngine->Repaint();
}

// An event is dropped without notice when no sink is set or when the id is not in the event table.
// The arguments are not compared with the table here, so each caller must pass them in the order
// and number listed there.
void CReplonCtrl::Fire(int dispid, const std::vector<CtlValue>& args) {
  if (m_sink == nullptr) return;
  if (const EventMember* e = clientkit::FindEvent(ReplonEvents(), dispid)) m_sink(dispid, e->name, args, m_sinkCtx);
}

namespace {
// A std::string must not be built from a null pointer, so a missing text from the viewer becomes
// an empty one.
std::string Text(const char* s) { return s != nullptr ? s : ""; }
}  // namespace

void CReplonCtrl::OnButtonStatus(const char* name, clientkit::ButtonStatus status, void* ctx) {
  static_cast<CReplonCtrl*>(ctx)->Fire(ReplonEventDispid::ButtonStatusChanged,
                                       {CtlValue::String(Text(name)), CtlValue::Long(static_cast<short>(status))});
}

void CReplonCtrl::OnStatusWnd(const char* date, const char* time, const char* elapse, const char* speed,
                              const char* cueIn, const char* cueOut, const char* channelStatus, void* ctx) {
  auto* self = static_cast<CReplonCtrl*>(ctx);
  std::vector<std::string> texts = {Text(date),  Text(time),   Text(elapse),       Text(speed),
                                    Text(cueIn), Text(cueOut), Text(channelStatus)};
  // The seven texts are compared as a whole, so one changed text sends all of them. The stored
  // list starts with no elements, so the first report goes out even if all its texts are empty.
  if (texts == self->m_lastStatus) return;
  // Stored before the event fires, so the same report arriving while the page handles this one is
  // not sent again.
  self->m_lastStatus = texts;
  std::vector<CtlValue> args;
  for (const std::string& t : texts) args.push_back(CtlValue::String(t));
  self->Fire(ReplonEventDispid::StatusWndChanged, args);
}

void CReplonCtrl::OnSliderPos(const char* name, int pos, void* ctx) {
  auto* self = static_cast<CReplonCtrl*>(ctx);
  // The narrowed value is what is compared, stored and sent, so the filter works on exactly what
  // the page sees. Each slider name has its own last value, and the first report for a name always
  // passes.
  const short value = static_cast<short>(pos);
  auto it = self->m_lastSlider.find(Text(name));
  if (it != self->m_lastSlider.end() && it->second == value) return;
  self->m_lastSlider[Text(name)] = value;
  self->Fire(ReplonEventDispid::UpdateSliderPos, {CtlValue::String(Text(name)), CtlValue::Long(value)});
}

// The page's language folder is not asked for: UpdateImgLanDir never fires.
void CReplonCtrl::OnLanguageFolder(const char*, void*) {}

void CReplonCtrl::OnLoginAccount(const char* user, const char* password, void* ctx) {
  static_cast<CReplonCtrl*>(ctx)->Fire(ReplonEventDispid::LoginUserAccount,
                                       {CtlValue::String(Text(user)), CtlValue::String(Text(password))});
}

// The table is built on the first call and shared by all controls, which is why the entries take
// the viewer as an argument and do not capture it. Words must match as written, in lower case.
bool CReplonCtrl::SendWebCmd(const std::string& cmd) {
  CViewerDlg* v = m_pViewer;
  static const std::map<std::string, std::function<void(CViewerDlg*)>> kWords = {
      {"play", [](CViewerDlg* d) { d->OnPlay(); }},
      {"stop", [](CViewerDlg* d) { d->OnStop(); }},
      {"pause", [](CViewerDlg* d) { d->OnPause(); }},
      {"stepforward", [](CViewerDlg* d) { d->OnStepForward(); }},
      {"stepbackward", [](CViewerDlg* d) { d->OnStepBackward(); }},
      {"previous", [](CViewerDlg* d) { d->OnPrevious(); }},
      {"next", [](CViewerDlg* d) { d->OnNext(); }},
      {"cuein", [](CViewerDlg* d) { d->OnCueIn(); }},
      {"cueout", [](CViewerDlg* d) { d->OnCueOut(); }},
      {"speeddown", [](CViewerDlg* d) { d->OnSpeedDown(); }},
      {"speedup", [](CViewerDlg* d) { d->OnSpeedUp(); }},
      {"zoomin", [](CViewerDlg* d) { d->OnZoomIn(); }},
      {"zoomout", [](CViewerDlg* d) { d->OnZoomOut(); }},
      {"view1x1", [](CViewerDlg* d) { d->OnView1x1(); }},
      {"view2x2", [](CViewerDlg* d) { d->OnView2x2(); }},
      {"view3x3", [](CViewerDlg* d) { d->OnView3x3(); }},
      {"view4x4", [](CViewerDlg* d) { d->OnView4x4(); }},
      {"fullscreen", [](CViewerDlg* d) { d->OnFullScreen(); }},
      {"view_actual", [](CViewerDlg* d) { d->OnViewActual(); }},
      {"openrecord", [](CViewerDlg* d) { d->OnOpenRecord(); }},
      {"volumeup",
       [](CViewerDlg* d) {
         // Moves the volume by one, for example from 5 to 6. Without a volume output nothing
         // happens, yet the word still counts as known.
         if (IVolume* out = d->VolumeOut()) out->SetVolume(d->Volume() + 1);
       }},
      {"volumedown",
       [](CViewerDlg* d) {
         if (IVolume* out = d->VolumeOut()) out->SetVolume(d->Volume() - 1);
       }},
      {"mute", [](CViewerDlg* d) { d->OnMute(); }},
      {"setting", [](CViewerDlg* d) { d->OnSetting(); }},
      {"browse_mode", [](CViewerDlg* d) { d->OnBrowseMode(); }},
      {"search_mode", [](CViewerDlg* d) { d->OnSearchMode(); }},
      {"saveavi", [](CViewerDlg* d) { d->OnSaveAvi(); }},
      {"saveimage", [](CViewerDlg* d) { d->OnSaveImage(); }},
      {"print", [](CViewerDlg* d) { d->OnPrint(); }},
      {"backup", [](CViewerDlg* d) { d->OnBackup(); }},
      {"postprocess", [](CViewerDlg* d) { d->OnShowPostProcess(); }},
      {"logviewer", [](CViewerDlg*) {}},
  };
  auto it = kWords.find(cmd);
  // The word is looked up before the viewer is tested, so after LeavePage an unknown word still
  // fails and a known one still returns true.
  if (it == kWords.end()) return false;
  if (v != nullptr) it->second(v);
  return true;
}

// Differs from DragToPosition only in the request code, 4 here and 5 there. The result is TRUE
// even without a viewer, so it does not tell whether anything moved.
long CReplonCtrl::SeekToPosition(const std::string& controlName, short newPos) {
  if (m_pViewer != nullptr) m_pViewer->OnSliderRequest(controlName, 4, newPos);
  return TRUE;
}

long CReplonCtrl::DragToPosition(const std::string& controlName, short newPos) {
  if (m_pViewer != nullptr) m_pViewer->OnSliderRequest(controlName, 5, newPos);
  return TRUE;
}

// Has an effect only with LoginFromParam at 0. The account is written into the current server
// entry first, and the startup timer is set after that, so the viewer's login finds the new
// values.
void CReplonCtrl::UserLoginServer(const std::string& user, const std::string& password) {
  if (m_LoginFromParam != 0) return;
  CReplonApp& app = ReplonApp();
  if (ServerEntry* e = app.GetCurrentServer()) {
    e->user = user;
    e->password = password;
    // The port is read again here, so a SetPlaybackPort made after the window was created counts
    // for this login.
    e->port = static_cast<DWORD>(m_Port);
  }
  if (m_pViewer != nullptr) m_pViewer->SetStartupTimer(1);
}

std::string CReplonCtrl::VC2005Check(long) { return "2005!"; }

// FALSE during an export, and also after Release, when there is no engine left.
long CReplonCtrl::GoToURLCheck() { return m_pEngine != nullptr && !m_pEngine->IsExporting() ? TRUE : FALSE; }

// Takes 1 to 65534. Any other number, or the port already set, is ignored without an error and
// does not mark the control as modified.
void CReplonCtrl::SetPlaybackPort(long port) {
  if (port < 1 || port > 65534 || port == m_Port) return;
  m_Port = port;
  m_bModified = true;
}

void CReplonCtrl::LeavePage() { Release(); }

// The timer and its window go first, so no tick can reach a viewer that is being deleted. Each
// part is tested and then nulled, which lets LeavePage and the destructor both call this.
void CReplonCtrl::Release() {
  m_pPropPage.reset();
  if (m_hwnd != 0) {
    ck::KillTimer(m_hwnd, kMonitorTimer);
    ck::DestroyMessageWindow(m_hwnd);
    m_hwnd = 0;
  }
  if (m_pEngine != nullptr) {
    // The thread is stopped before the engine it works on is deleted.
    m_pEngine->StopThread();
    delete m_pEngine;
    m_pEngine = nullptr;
    ClearEntry(g_Engines, m_nInstance);
    // Cleared before the viewer is destroyed, so a lookup by instance number during its teardown
    // finds null and not the deleted engine.
    ClearEntry(g_ViewerEngines, m_nInstance);
  }
  if (m_pViewer != nullptr) {
    m_pViewer->DestroyWindow();
    delete m_pViewer;
    m_pViewer = nullptr;
  }
}

// The switch picks the member's address, so one piece of code below reads or writes it; past the
// switch exactly one of number and text is set. The value pointer is null on a read and may be
// used only when put is true.
bool CReplonCtrl::Property(const DispMember& m, bool put, const CtlValue* value, CtlValue& result, std::string& error) {
  long* number = nullptr;
  std::string* text = nullptr;
  switch (m.dispid) {
    case ReplonDispid::Port: number = &m_Port; break;
    // Handled apart because the member is a BOOL, which a pointer to long cannot address. Any
    // nonzero number is stored as TRUE, so writing 5 reads back as 1.
    case ReplonDispid::ShowTrackbar:
      if (put) {
        m_ShowTrackbar = value->n != 0 ? TRUE : FALSE;
        m_bModified = true;
      } else {
        result = CtlValue::Long(m_ShowTrackbar);
      }
      return true;
    case ReplonDispid::UserName: text = &m_UserName; break;
    case ReplonDispid::Password: text = &m_Password; break;
    case ReplonDispid::LoginFromParam: number = &m_LoginFromParam; break;
    case ReplonDispid::Language: text = &m_Language; break;
    case ReplonDispid::IP: text = &m_IP; break;
    default: error = "not a property"; return false;
  }
  if (!put) {
    result = number ? CtlValue::Long(*number) : CtlValue::String(*text);
    return true;
  }
  if (number) *number = value->n;
  else *text = value->s;
  // Set on every write, also when the value stays the same.
  m_bModified = true;
  return true;
}

bool CReplonCtrl::Invoke(const DispMember& m, bool put, const std::vector<CtlValue>& a, CtlValue& result,
                         std::string& error) {
  result = CtlValue();
  // This has to come before any use of the arguments: the cases below index the list without
  // testing its size.
  if (!clientkit::CheckInvokeArgs(m, put, a, error)) return false;
  if (m.kind == MemberKind::kProperty) return Property(m, put, put ? &a[0] : nullptr, result, error);
  switch (m.dispid) {
    case ReplonDispid::SendWebCmd:
      if (!SendWebCmd(a[0].s)) {
        error = "unknown command \"" + a[0].s + "\"";
        return false;
      }
      break;
    case ReplonDispid::SeekToPosition:
      // The position arrives as a long and is narrowed to the short the method takes.
      result = CtlValue::Long(SeekToPosition(a[0].s, static_cast<short>(a[1].n)));
      break;
    case ReplonDispid::DragToPosition:
      result = CtlValue::Long(DragToPosition(a[0].s, static_cast<short>(a[1].n)));
      break;
    case ReplonDispid::UserLoginServer: UserLoginServer(a[0].s, a[1].s); break;
    // The engine and the viewer are gone when this returns, but the control itself stays and still
    // answers calls.
    case ReplonDispid::LeavePage: LeavePage(); break;
    case ReplonDispid::VC2005Check: result = CtlValue::String(VC2005Check(a[0].n)); break;
    case ReplonDispid::GoToURLCheck: result = CtlValue::Long(GoToURLCheck()); break;
    case ReplonDispid::SetPlaybackPort: SetPlaybackPort(a[0].n); break;
    default: error = "not a method"; return false;
  }
  return true;
}

}  // namespace replon
