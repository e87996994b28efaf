/*
 * Logs in to one recorder, keeps its cameras, profiles and I/O devices up to date, and logs out
 * again. A login runs either on the caller's thread or, when queued, on the worker, which also
 * applies pushed profiles. The network exchange works on copies without the model lock; the lock
 * is then taken to store the results: cameras first, then the profiles and devices. A worker waits
 * for that lock in a way that a stop request can interrupt, because the thread destroying the
 * server may be holding it.
 */
#include "Vistel/model/RemoteServer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "clientkit/platform/CodePage.h"
#include "formats/ReplyCodes.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// How long a quiet recorder may take to answer a keep-alive.
constexpr DWORD kRecorderAnswerMs = 3000;

// A comma-separated list of the 1.0 login; empty fields are skipped.
std::vector<std::string> SplitCommas(const std::string& text) {
  // The loop also runs for a last field with no comma after it; end + 1 then passes the size and
  // ends it. "1,,3" gives "1" and "3", so the fields after an empty one move down a place.
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A list shorter than the channel list yields empty text instead of a read past its end.
std::string TokenAt(const std::vector<std::string>& v, size_t k) { return k < v.size() ? v[k] : std::string(); }

// Whether the lock is held after these (and LockOrStop) depends on the
// pointer given, which the analysis does not follow.
void LockGiven(ck::CCriticalSection* lock) NO_THREAD_SAFETY_ANALYSIS {
  if (lock) lock->Lock();
}

void UnlockGiven(ck::CCriticalSection* lock) NO_THREAD_SAFETY_ANALYSIS {
  if (lock) lock->Unlock();
}

}  // namespace

// The address ends in a slash because "live#" is appended to it directly. Create() comes last, so
// the members it depends on are set before the worker can look at them.
CRemoteServer::CRemoteServer(const char* address) : m_strAddress(address ? address : "") {
  if (!m_strAddress.empty()) m_strUrl = std::string("qvsp://") + m_strAddress.c_str() + "/";
  Create();
}

CRemoteServer::~CRemoteServer() {
  // The stop is requested before the wait: a worker busy in LockOrStop sees it and gives up, so
  // the server can be destroyed by a thread that holds the model lock.
  CallWorker(kServerWorkerStop);
  ck::CQvThread::Close(10000, FALSE);
  // The login ends before the cameras go: the session's handlers reach them.
  if (m_bOwnsLogin && m_bLoggedIn) Logout();
  for (CRemoteCamera* c : m_Cameras) delete c;
  m_Cameras.clear();
  // Requests still queued will not run any more. Their callers are told so with found = false and
  // their events are set, or a thread waiting on one would hang.
  for (Request& r : m_Requests) {
    if (r.ended) r.ended(false, -1);
    if (r.done) r.done->Set();
  }
}

// Returns true with the lock held, or at once when there is no lock; false means the stop came and
// the lock is not held. It polls every millisecond because a blocking Lock() could not notice the
// stop. The request is only looked at here and stays pending, so ThreadProc finds it again and
// leaves its loop.
bool CRemoteServer::LockOrStop(ck::CCriticalSection* lock) NO_THREAD_SAFETY_ANALYSIS {
  if (lock == nullptr) return true;
  for (;;) {
    if (lock->TryLock()) return true;
    DWORD request = 0;
    if (CheckRequest(&request) && request == kServerWorkerStop) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool CRemoteServer::SpeaksVersion2(const ck::CServerInfo& type) {
  return (type.IsHalvane() && type.CompareVersion(">=", 3, 2, 0, 0)) ||
         (type.IsSentrio() && type.CompareVersion(">=", 2, 4, 0, 0));
}

// The limits differ from SpeaksVersion2 for one type: a Halvane 3.2 gets the version 2 camera and
// profile requests but still the older I/O question, while a Sentrio 2.4 gets the newer form of
// both.
bool CRemoteServer::SpeaksIODevices2(const ck::CServerInfo& type) {
  return (type.IsHalvane() && type.CompareVersion(">=", 3, 3, 0, 0)) ||
         (type.IsSentrio() && type.CompareVersion(">=", 2, 4, 0, 0));
}

// ----------------------------------------------------------------- worker

DWORD CRemoteServer::ThreadProc() {
  // A stop goes before queued work: the queue is read only while no request is pending, and what
  // is left in it is settled by the destructor.
  for (;;) {
    DWORD request = 0;
    const BOOL pending = CheckRequest(&request);
    if (pending && request == kServerWorkerStop) break;
    if (!pending) {
      Request r;
      bool have = false;
      {
        // The entry is moved out and run after the lock is released. A login may take long, and
        // QueueLogin and OnProfilePush need this lock to add their entries.
        ck::CCritSecLock lock(m_RequestLock);
        if (!m_Requests.empty()) {
          r = std::move(m_Requests.front());
          m_Requests.pop_front();
          have = true;
        }
      }
      if (have) {
        if (r.kind == kLogin) {
          // Makes LoginTo take the model lock through LockOrStop instead of blocking on it.
          m_bOnWorker = true;
          const int result = LoginTo(r.user.c_str(), r.password.c_str(), r.lock, 1, r.url, r.port, r.client);
          m_bOnWorker = false;
          if (r.ended) {
            // A server whose owner is destroying it is gone for the caller.
            DWORD stop = 0;
            r.ended(!(CheckRequest(&stop) && stop == kServerWorkerStop), result);
          }
        } else if (r.kind == kProfiles) {
          ck::ProfileList profiles;
          // Parsing comes first, so the model lock is held only while the result is applied. If
          // the stop comes during the wait, the profiles are dropped.
          if (ck::CQVSPClient::ParseProfileInfo(r.text.c_str(), profiles) && LockOrStop(r.lock)) {
            ApplyProfiles(profiles);
            UnlockGiven(r.lock);
          }
        }
        // Set after the ended callback has returned, so a thread waiting on the event finds its
        // effects in place.
        if (r.done) r.done->Set();
        continue;
      }
    }
    // Until a request is queued or the stop comes; the bound only covers a
    // request other than the stop, which stays pending unanswered.
    WaitWork(1000);
  }
  // Answers the stop request, the one way out of the loop.
  Reply(0);
  return 0;
}

// Everything the login needs from the record is copied here on the caller's thread, so the worker
// does not read the address, port or client while they may be changing. The done event and the
// lock are kept as pointers and must outlive the request.
void CRemoteServer::QueueLogin(const char* user, const char* password, CQvEvent* done, ck::CCriticalSection* lock,
                               std::function<void(bool found, int result)> ended) {
  Request r;
  r.kind = kLogin;
  r.done = done;
  r.ended = std::move(ended);
  r.lock = lock;
  r.user = user ? user : "";
  r.password = password ? password : "";
  r.url = m_strUrl.c_str();
  r.port = m_nPort;
  r.client = m_Client;
  {
    ck::CCritSecLock hold(m_RequestLock);
    m_Requests.push_back(std::move(r));
  }
  Wake();
}

// ------------------------------------------------------------------ login

void CRemoteServer::OnCameraEvent(int type, int enable, const QvString& text, int serverKey, DWORD device, void* user) {
  CLiveView::OnCameraEvent(type, enable, text, serverKey, static_cast<int>(device), static_cast<CLiveView*>(user));
}

// Changing the cameras needs the model lock, which the pushing thread does not take; the body is
// queued and the worker applies it under m_pModelLock.
void CRemoteServer::OnProfilePush(const QvString& body, void* user) {
  auto* self = static_cast<CRemoteServer*>(user);
  Request r;
  r.kind = kProfiles;
  r.lock = self->m_pModelLock;
  r.text = body;
  {
    ck::CCritSecLock hold(self->m_RequestLock);
    self->m_Requests.push_back(std::move(r));
  }
  self->Wake();
}

void CRemoteServer::OnIODevicePush(const QvString& body, void* user) {
  static_cast<CRemoteServer*>(user)->ParseIODevices2(body.c_str());
}

// Points the session's pushes at this record. After operator= the session pointer is shared, but
// its handlers still carry the record that logged in. Returns false when there is no session.
bool CRemoteServer::RegisterTextSessionHandlers() {
  if (m_pTextSession == nullptr) return false;
  m_pTextSession->SetProfileCallBack(&CRemoteServer::OnProfilePush, this);
  m_pTextSession->SetIODeviceCallBack(&CRemoteServer::OnIODevicePush, this);
  return true;
}

int CRemoteServer::Login(const char* user, const char* password, ck::CCriticalSection* lock, int withCallbacks) {
  return LoginTo(user, password, lock, withCallbacks, m_strUrl.c_str(), m_nPort, m_Client);
}

int CRemoteServer::LoginTo(const char* user, const char* password, ck::CCriticalSection* lock, int withCallbacks,
                           const std::string& url, int port, const ck::CQVSPClient& from) {
  // The exchange runs on a copy of the client, put back under the list's
  // lock: the lock's holder may copy this record meanwhile (a page's own
  // login while the worker logs in again). The lock is not held during the
  // exchange, which its holder may be waiting to end.
  const auto takeLock = [&] {
    // Only the worker has to watch for the stop; on another thread a plain wait is enough.
    if (m_bOnWorker) return LockOrStop(lock);
    LockGiven(lock);
    return true;
  };
  // What the record says before the exchange is read under the lock too.
  if (!takeLock()) return m_nLoginResult = kReplyNoAnswer;
  const bool loggedIn = m_bLoggedIn;
  const int serverId = m_nServerId, instance = m_nInstance;
  ck::CServerInfo type = m_ServerInfo;
  UnlockGiven(lock);
  // Already logged in counts as success, and no second session is opened.
  if (loggedIn) return 0;
  auto* session = new CTextSessionClient;
  session->SetServerKey(serverId);
  // The handlers are set before UserLogin gets the session, so they are in place for whatever
  // arrives during the login itself.
  if (withCallbacks == 1) {
    if (CLiveView* engine = InstanceEngine(instance)) session->SetEventCallBack(&CRemoteServer::OnCameraEvent, engine);
    session->SetProfileCallBack(&CRemoteServer::OnProfilePush, this);
    session->SetIODeviceCallBack(&CRemoteServer::OnIODevicePush, this);
    session->SetNotifyWindow(InstanceViewer(instance));
    // The viewer tells a recorder that stopped answering as lost in
    // seconds, not at the next minute's keep-alive.
    session->SetAnswerWait(kRecorderAnswerMs);
  }
  ck::CQVSPClient client = from;
  client.SetPort(port);
  ck::SQvspLoginInfo info;
  m_nLoginResult = client.UserLogin(url.c_str(), user, password, info, session, 0);
  // The questions that follow a login are asked before the lock is taken
  // again, for the same reason: a recorder slow to answer them (one just
  // back from a stall) would hold every caller of the model, the window's
  // thread among them.
  // The server being destroyed by the holder of the lock: the login is not
  // kept (nor are the questions asked first).
  const auto giveUp = [&] {
    // The recorder is told only if it accepted the login; after a refusal there is just the
    // session object to delete.
    if (m_nLoginResult == 0) client.UserLogout(url.c_str(), info.dwUserSession, session);
    delete session;
    return m_nLoginResult = kReplyNoAnswer;
  };
  SLoginAnswers answers;
  if (m_nLoginResult == 0) {
    // The lock is taken and released at once, as nothing is stored yet. This is where a worker
    // told to stop finds out, before it spends time on the questions.
    if (!takeLock()) return giveUp();
    UnlockGiven(lock);
    type.SetServerInfo(info.szServerType.c_str(), info.szVersion.c_str());
    answers = AskAfterLogin(client, url, info.dwUserSession, type);
  }
  if (!takeLock()) return giveUp();
  // Stored after a refused login as well; the rest of the record is changed only when the login
  // succeeded.
  m_Client = client;
  if (m_nLoginResult != 0) {
    UnlockGiven(lock);
    delete session;
    return m_nLoginResult;
  }
  // Declared after the failure branch, which unlocks for itself; placed earlier it would release
  // the lock twice.
  struct Unlock {  // the lock taken above, left on every return
    ck::CCriticalSection* cs;
    ~Unlock() {
      if (cs) cs->Unlock();
    }
  } unlock{lock};
  m_pTextSession = session;
  m_dwSessionNo = info.dwUserSession;
  m_nAllowChannels = info.nAllowChannels;
  m_nIOControl = info.nIOControl;
  m_nEMap = info.nEMap;
  m_bEditEMap = info.bEditEMap;
  static_assert(sizeof(m_TimeZone) == ck::kTimeZoneInfoSize, "the recorder's time-zone record");
  // A reply with neither cameras nor a time zone leaves the earlier time zone in place.
  if (!info.vCameraIDs.empty() || info.timeZone[0] != 0) std::memcpy(&m_TimeZone, info.timeZone, sizeof m_TimeZone);
  m_ServerInfo.SetServerInfo(info.szServerType.c_str(), info.szVersion.c_str());

  if (m_ServerInfo.IsHalvane()) {
    m_dwNextPosId = answers.nextPosId;
    if (answers.havePos) m_PosSettings = answers.pos;
  }
  // The cameras must be merged before ApplyProfiles below, which finds them by id. A new version 2
  // camera has no address until then, because MergeCameras2 sets none.
  if (SpeaksVersion2()) MergeCameras2(info);
  else MergeCameras1(info);
  m_bLoggedIn = 1;
  m_strLoginUser = user ? user : "";
  m_strLoginPassword = password ? password : "";

  if (answers.haveProfiles) ApplyProfiles(answers.profiles);
  if (answers.haveIO2) ParseIODevices2(answers.io2.c_str());
  if (answers.haveIO)
    ParseIODevices(answers.ioNames.c_str(), answers.ioNumbers.c_str(), answers.ioPinNames.c_str(),
                   answers.ioAccess.c_str(), answers.ioIds.c_str(), answers.ioModules.c_str());
  return m_nLoginResult;
}

// Works on its arguments alone and touches no member, which is why it can run without the lock.
// Each answer has its own flag: a question that fails leaves that part of the record as it was,
// and the login still stands. Of the two I/O forms only one is asked.
CRemoteServer::SLoginAnswers CRemoteServer::AskAfterLogin(ck::CQVSPClient& client, const std::string& url,
                                                          DWORD session, const ck::CServerInfo& type) {
  SLoginAnswers a;
  if (type.IsHalvane()) a.havePos = client.QueryPosSetting(url.c_str(), session, a.pos, a.nextPosId, FALSE);
  if (SpeaksVersion2(type)) {
    QvString text;
    a.haveProfiles =
        client.GetProfiles(url.c_str(), session, text) && ck::CQVSPClient::ParseProfileInfo(text.c_str(), a.profiles);
  }
  if (SpeaksIODevices2(type)) {
    a.haveIO2 = client.QueryIODev2(url.c_str(), session, a.io2);
  } else {
    int count = 0;
    a.haveIO = client.QueryIODev(url.c_str(), session, count, a.ioNames, a.ioNumbers, a.ioPinNames, a.ioAccess, a.ioIds,
                                 a.ioModules);
  }
  return a;
}

bool CRemoteServer::Logout() {
  const std::function<bool()> send = TakeLogout();
  // Without a login TakeLogout gives an empty function, and the result is false.
  return send && send();
}

// Takes the login out of the record at once and returns the network part as a function, which the
// caller can run later, without the lock or after the record is gone. It captures copies and no
// pointer to this record.
std::function<bool()> CRemoteServer::TakeLogout() {
  if (!m_bLoggedIn) return nullptr;
  m_Client.SetPort(m_nPort);
  auto client = std::make_shared<ck::CQVSPClient>(m_Client);
  // The session outlives this record on the logout's thread: what it pushes
  // meanwhile no longer reaches the record.
  if (m_pTextSession != nullptr) {
    m_pTextSession->SetProfileCallBack(nullptr, nullptr);
    m_pTextSession->SetIODeviceCallBack(nullptr, nullptr);
  }
  // std::function must be copyable, so client and session are shared by its copies. The session is
  // deleted with the last of them, even if the function was not called.
  std::shared_ptr<CTextSessionClient> session(m_pTextSession);
  m_pTextSession = nullptr;
  m_bLoggedIn = 0;
  return [client, session, url = m_strUrl, number = m_dwSessionNo] {
    return client->UserLogout(url.c_str(), number, session.get());
  };
}

// ------------------------------------------------------------ camera list

void CRemoteServer::CameraName(QvString& name) const {
  // Only a Sentrio's names are converted from UTF-8; names from other recorders are used as
  // received.
  if (!m_ServerInfo.IsSentrio()) return;
  std::string s = name;
  ck::Utf8ToAnsi(s);
  name = s;
}

void CRemoteServer::SetFisheye(CRemoteCamera& cam, const std::string& position) {
  int mount = -1;
  if (position == "Wall") mount = 0;
  if (position == "Ceiling") mount = 1;
  if (position == "Ground") mount = 2;
  // An unknown or empty position switches the fisheye view off but keeps the last mount. "Ceiling"
  // switches it on with mount 1; pan, tilt and zoom are not touched.
  cam.m_bIMV = mount >= 0 ? 1 : 0;
  if (mount >= 0) cam.m_IMVPosition.nMount = mount;
}

void CRemoteServer::MergeCameras2(const ck::SQvspLoginInfo& info) {
  // All cameras start as stale and the listed ones are then re-marked. With 4 and 5 on record and
  // a login listing 5 and 6, camera 4 stays at 2, 5 becomes 0 and 6 is added with 1. Stale cameras
  // are not deleted here, so pointers to them remain valid.
  for (CRemoteCamera* c : m_Cameras) c->m_nUpdateMark = 2;
  for (size_t j = 0; j < info.vCameraIDs.size(); ++j) {
    const int id = static_cast<int>(info.vCameraIDs[j]);
    CRemoteCamera* cam = nullptr;
    for (CRemoteCamera* c : m_Cameras) {
      if (c->m_nCameraId == id) {
        cam = c;
        break;
      }
    }
    const bool found = cam != nullptr;
    if (!found) {
      cam = new CRemoteCamera;
      cam->m_pServer = this;
      cam->m_nCameraId = id;
    }
    // The lists run in parallel and are indexed without a check, so each must be as long as
    // vCameraIDs.
    cam->m_nChannel = info.vChannelNumbers[j];
    cam->m_nCameraType = info.vCameraTypes[j];
    cam->m_strName = info.vCameraNames[j];
    CameraName(cam->m_strName);
    cam->m_bPTZ = info.vCameraPTZs[j] ? 1 : 0;
    cam->m_strModel = info.vCameraModels[j];
    cam->m_nUpdateMark = found ? 0 : 1;
    SetFisheye(*cam, info.vFisheyePositions[j]);
    if (!found) m_Cameras.push_back(cam);
  }
}

void CRemoteServer::MergeCameras1(const ck::SQvspLoginInfo& info) {
  QvString namesText = info.szCameraNames;
  CameraName(namesText);
  const std::vector<std::string> channels = SplitCommas(info.szChannelNumbers);
  const std::vector<std::string> names = SplitCommas(namesText);
  const std::vector<std::string> ptzs = SplitCommas(info.szCameraPTZs);
  const std::vector<std::string> models = SplitCommas(info.szCameraModels);
  const std::vector<std::string> ids = SplitCommas(info.szCameraIDs);
  const std::vector<std::string> positions = SplitCommas(info.szFisheyePositions);
  std::vector<CRemoteCamera*> fresh;
  // The channel list sets the number of cameras. The other lists are matched by position, and a
  // missing id becomes 0.
  for (size_t k = 0; k < channels.size(); ++k) {
    auto* cam = new CRemoteCamera;
    cam->m_strUri = std::string(m_strUrl) + "live#" + channels[k];
    cam->m_pServer = this;
    cam->m_nChannel = std::atoi(channels[k].c_str());
    cam->m_nUpdateMark = 1;
    const std::string name = TokenAt(names, k);
    // ":::" stands for a camera without a name; as a field with content it keeps its place in the
    // list, which SplitCommas would not grant an empty one.
    cam->m_strName = name == ":::" ? "" : name;
    cam->m_bPTZ = TokenAt(ptzs, k) == "1" ? 1 : 0;
    cam->m_strModel = TokenAt(models, k);
    cam->m_nCameraId = std::atoi(TokenAt(ids, k).c_str());
    SetFisheye(*cam, TokenAt(positions, k));
    fresh.push_back(cam);
  }
  for (CRemoteCamera* c : m_Cameras) c->m_nUpdateMark = 2;
  for (CRemoteCamera* c : m_Cameras) {
    // Counts down with the test before the decrement, so the unsigned index ends at 0 without
    // wrapping.
    for (size_t k = fresh.size(); k-- > 0;) {
      CRemoteCamera* n = fresh[k];
      if (n->m_nCameraId != c->m_nCameraId) continue;
      // Only what the login reports is copied. The viewer's state, the PTZ settings and the
      // profiles of the known camera survive, and so does the object itself.
      c->m_strUri = n->m_strUri;
      c->m_nChannel = n->m_nChannel;
      c->m_strName = n->m_strName;
      c->m_bPTZ = n->m_bPTZ;
      c->m_strModel = n->m_strModel;
      c->m_bIMV = n->m_bIMV;
      c->m_IMVPosition.nMount = n->m_IMVPosition.nMount;
      c->m_nUpdateMark = 0;
      delete n;
      fresh.erase(fresh.begin() + static_cast<long>(k));
      break;
    }
  }
  // What is left matched no known camera; it keeps mark 1 and now belongs to m_Cameras.
  m_Cameras.insert(m_Cameras.end(), fresh.begin(), fresh.end());
}

void CRemoteServer::ApplyProfiles(const ck::ProfileList& profiles) {
  for (const std::vector<ck::SProfileInfo>& list : profiles) {
    // The camera's id is read from the first entry, so an empty list cannot be matched. A camera
    // that no list names keeps its old profiles.
    if (list.empty()) continue;
    const int id = static_cast<int>(list.front().dwDeviceID);
    for (CRemoteCamera* c : m_Cameras) {
      if (c->m_nCameraId != id) continue;
      c->m_Profiles = list;
      c->ChooseDefaultProfile(m_strUrl);
      break;
    }
  }
}

// -------------------------------------------------------------------- POS

bool CRemoteServer::QueryPosSettings(std::vector<ck::EPOS_Setting>& list, DWORD& nextId) {
  // On failure m_dwNextPosId keeps its last value.
  if (!m_Client.QueryPosSetting(m_strUrl.c_str(), m_dwSessionNo, list, nextId, FALSE)) return false;
  m_dwNextPosId = nextId;
  return true;
}

bool CRemoteServer::SetPosSettings(const std::vector<ck::EPOS_Setting>& list) {
  return m_Client.SetPosSetting(m_strUrl.c_str(), m_dwSessionNo, list);
}

// ------------------------------------------------------------------- copy

CRemoteServer& CRemoteServer::operator=(const CRemoteServer& o) {
  // Needed for more than speed: the cameras are deleted below before the source's are copied, so
  // self-assignment would lose them all.
  if (this == &o) return *this;
  m_strAddress = o.m_strAddress;
  m_strUrl = o.m_strUrl;
  m_strLoginUser = o.m_strLoginUser;
  m_strLoginPassword = o.m_strLoginPassword;
  m_strName = o.m_strName;
  m_nPort = o.m_nPort;
  m_strUserName = o.m_strUserName;
  m_strPassword = o.m_strPassword;
  m_bSavePassword = o.m_bSavePassword;
  m_bAutoLogin = o.m_bAutoLogin;
  m_bLogoutMark = o.m_bLogoutMark;
  m_dwSessionNo = o.m_dwSessionNo;
  // The login state is copied but m_bOwnsLogin is not. The destructor logs out only when that flag
  // is set, so copying does not by itself pass on the duty to end the session.
  m_bLoggedIn = o.m_bLoggedIn;
  m_nAllowChannels = o.m_nAllowChannels;
  m_nIOControl = o.m_nIOControl;
  m_nEMap = o.m_nEMap;
  m_bEditEMap = o.m_bEditEMap;
  m_Client = o.m_Client;
  m_ServerInfo = o.m_ServerInfo;
  m_nServerId = o.m_nServerId;
  m_nInstance = o.m_nInstance;
  // Cameras are copied one by one, as each record deletes its own. Pointers to this record's
  // former cameras are invalid from here on.
  for (CRemoteCamera* c : m_Cameras) delete c;
  m_Cameras.clear();
  for (const CRemoteCamera* c : o.m_Cameras) {
    auto* cam = new CRemoteCamera;
    *cam = *c;
    cam->m_pServer = this;
    m_Cameras.push_back(cam);
  }
  // The source's lists may change under its own session's push meanwhile.
  std::vector<RemoteIODevice> devices;
  std::vector<RemoteIOPin> inputs, outputs;
  {
    // The source's lock is released before this record's is taken. Holding both could deadlock two
    // threads that copy in opposite directions.
    ck::CCritSecLock lock(const_cast<CRemoteServer&>(o).m_IOLock);
    devices = o.m_IODevices;
    inputs = o.m_InputPins;
    outputs = o.m_OutputPins;
  }
  ck::CCritSecLock lock(m_IOLock);
  m_IODevices.swap(devices);
  // The copied devices still name the source as owner, and their requests go through the owner's
  // client.
  for (RemoteIODevice& d : m_IODevices) d.m_pOwner = this;
  m_InputPins.swap(inputs);
  m_OutputPins.swap(outputs);
  // Both records now share one session, whose profile and I/O pushes still go to the source until
  // RegisterTextSessionHandlers is called on this one.
  m_pTextSession = o.m_pTextSession;
  return *this;
}

}  // namespace vistel
