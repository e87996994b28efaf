// CRemoteServer: the viewer's model of one recorder: address and saved
// credentials, the login with its rights, session number, type, version
// and time zone, its cameras, its I/O devices and pins, its point-of-sale
// settings, and the text session whose pushes update it. Its worker thread
// runs queued logins, one after another, so the viewer can log several
// recorders in without blocking its window, and applies the profile lists
// the text session pushes.
//
// Threads: the viewer calls Login directly (no lock) and everything else
// through CRemoteServerMgr with the manager's lock held. A queued login
// holds the lock it was given (the manager's) while it updates the model;
// the QVSP exchanges (the login and the questions that follow it) run
// without it. m_RequestLock guards only the
// queue; m_IOLock guards the I/O lists. Lock order: the manager's lock
// before m_IOLock. The text session's thread takes m_IOLock for an
// IODEVICEINFO push and only queues a PROFILEINFO push, so it never waits
// for the manager's lock (whose holder may be waiting for the session).
//
// Ownership: the server owns its cameras and the text session of its login.
// A copy (operator=) shares the text session and never logs out; only a
// server with m_bOwnsLogin ends the login when destroyed.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vistel/model/RemoteCamera.h"
#include "Vistel/model/RemoteIO.h"
#include "Vistel/model/TextSessionClient.h"
#include "base/QvString_linux.h"
#include "base/wxutil_linux.h"
#include "clientkit/net/PosSetting.h"
#include "clientkit/net/QVSPClient.h"
#include "clientkit/net/QvThread.h"
#include "clientkit/net/ServerInfo.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/res/DateTime.h"

namespace vistel {

// The worker's stop request.
constexpr DWORD kServerWorkerStop = 6024;

class CRemoteServer : public clientkit::CQvThread {
 public:
  CRemoteServer() : CRemoteServer("") {}
  explicit CRemoteServer(const char* address);
  ~CRemoteServer() override;
  CRemoteServer(const CRemoteServer&) = delete;
  // Copies the record for the dialogs and back: see the header comment.
  CRemoteServer& operator=(const CRemoteServer& o);

  // 0 when logged in (also when already logged in), else the failure code
  // of the QVSP login (601, 602, 606, ...). Runs on the caller's thread;
  // lock, when given, is held while the model is updated.
  int Login(const char* user, const char* password, clientkit::CCriticalSection* lock, int withCallbacks);
  // Runs a login on the worker; done (when given) is signalled after it and
  // ended (when given) gets whether the server is still there and the
  // result: on the worker, or for a login that never ran, on the thread
  // destroying the server (which may hold lock): it only hands them on. The
  // caller holds lock (when given): the address, port and client are taken
  // as they are now.
  void QueueLogin(const char* user, const char* password, CQvEvent* done, clientkit::CCriticalSection* lock,
                  std::function<void(bool found, int result)> ended = nullptr);
  bool Logout();
  // The server is logged out from now on; the returned request (empty when
  // it was not logged in) tells the recorder, which may take its time.
  std::function<bool()> TakeLogout();
  void ApplyProfiles(const clientkit::ProfileList& profiles);
  bool RegisterTextSessionHandlers();
  bool QueryPosSettings(std::vector<clientkit::EPOS_Setting>& list, DWORD& nextId);
  bool SetPosSettings(const std::vector<clientkit::EPOS_Setting>& list);
  void SetInstance(int index) { m_nInstance = index; }
  int IsTextSessionOpen() const { return m_pTextSession ? m_pTextSession->HasTextSession() : 0; }
  // The POS dialogs' box test: 1 once the recorder acknowledged it, 0
  // before or without a text session.
  int GetTestConnectResult() const { return m_pTextSession ? m_pTextSession->GetTestConnectResult() : 0; }
  // The lock a pushed profile list is applied under (the manager's).
  void SetModelLock(clientkit::CCriticalSection* lock) { m_pModelLock = lock; }

  // The 2.0 forms of requests: Halvane from 3.2.0.0, Sentrio from 2.4.0.0.
  bool SpeaksVersion2() const { return SpeaksVersion2(m_ServerInfo); }
  static bool SpeaksVersion2(const clientkit::CServerInfo& type);
  // The 2.0 I/O device query: Halvane from 3.3.0.0, Sentrio from 2.4.0.0.
  bool SpeaksIODevices2() const { return SpeaksIODevices2(m_ServerInfo); }
  static bool SpeaksIODevices2(const clientkit::CServerInfo& type);

  // I/O devices (m_IOLock taken inside).
  void ParseIODevices(const char* names, const char* pinNumbers, const char* pinNames, const char* outputAccess,
                      const char* pinIds, const char* moduleIds);
  void ParseIODevices2(const char* reply);
  void RebuildIOPinLists();

  QvString m_strAddress;
  QvString m_strUrl;
  std::vector<CRemoteCamera*> m_Cameras;
  clientkit::CQVSPClient m_Client;
  QvString m_strLoginUser, m_strLoginPassword;
  DWORD m_dwSessionNo = 0;
  BYTE m_bLoggedIn = 0;
  BYTE m_bOwnsLogin = 1;
  int m_nAllowChannels = 256;
  int m_nIOControl = 1;
  int m_nEMap = 0;
  int m_bEditEMap = 0;
  clientkit::CServerInfo m_ServerInfo;
  int m_nServerId = -1;
  clientkit::TIME_ZONE_INFORMATION m_TimeZone{};
  int m_nLoginResult = -1;
  std::vector<RemoteIODevice> m_IODevices;
  std::vector<RemoteIOPin> m_InputPins, m_OutputPins;
  QvString m_strName;
  int m_nPort = 0;
  QvString m_strUserName, m_strPassword;
  int m_bSavePassword = 0;
  int m_bAutoLogin = 0;
  BYTE m_bLogoutMark = 0;
  CTextSessionClient* m_pTextSession = nullptr;
  std::vector<clientkit::EPOS_Setting> m_PosSettings;
  int m_nInstance = 0;
  DWORD m_dwNextPosId = 0;
  clientkit::CCriticalSection m_IOLock;

 protected:
  DWORD ThreadProc() override;

 private:
  enum RequestKind { kLogin = 1, kProfiles = 2 };
  struct Request {
    int kind = kLogin;
    CQvEvent* done = nullptr;
    std::function<void(bool found, int result)> ended;  // kLogin
    clientkit::CCriticalSection* lock = nullptr;
    std::string user, password;  // kLogin
    // kLogin: the record's address and client when queued; the record may be
    // written under the lock while the worker's exchange runs without it.
    std::string url;
    int port = 0;
    clientkit::CQVSPClient client;
    std::string text;  // kProfiles: the pushed list
  };

  // The recorder's answers to the questions a login asks next (the POS
  // settings, the profiles, the I/O devices), asked without any lock.
  struct SLoginAnswers {
    bool havePos = false, haveProfiles = false, haveIO2 = false, haveIO = false;
    std::vector<clientkit::EPOS_Setting> pos;
    DWORD nextPosId = 70000;
    clientkit::ProfileList profiles;
    QvString io2;
    QvString ioNames, ioNumbers, ioPinNames, ioAccess, ioIds, ioModules;
  };
  static SLoginAnswers AskAfterLogin(clientkit::CQVSPClient& client, const std::string& url, DWORD session,
                                     const clientkit::CServerInfo& type);
  int LoginTo(const char* user, const char* password, clientkit::CCriticalSection* lock, int withCallbacks,
              const std::string& url, int port, const clientkit::CQVSPClient& from);

  // On the worker: takes lock (none: nothing) unless the owner asks the
  // worker to stop meanwhile, as one does who destroys the server while
  // holding that lock; false then.
  bool LockOrStop(clientkit::CCriticalSection* lock);
  void MergeCameras2(const clientkit::SQvspLoginInfo& info);
  void MergeCameras1(const clientkit::SQvspLoginInfo& info);
  void CameraName(QvString& name) const;
  static void SetFisheye(CRemoteCamera& cam, const std::string& position);
  static void OnProfilePush(const QvString& body, void* user);
  static void OnIODevicePush(const QvString& body, void* user);
  static void OnCameraEvent(int type, int enable, const QvString& text, int serverKey, DWORD device, void* user);

  clientkit::CCriticalSection m_RequestLock;
  std::deque<Request> m_Requests GUARDED_BY(m_RequestLock);
  clientkit::CCriticalSection* m_pModelLock = nullptr;
  bool m_bOnWorker = false;  // the worker's own: a queued login runs
};

}  // namespace vistel
