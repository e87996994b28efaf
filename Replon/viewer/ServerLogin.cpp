#include "Replon/viewer/ServerLogin.h"

#include <memory>

#include "Replon/app/CameraList.h"
#include "Replon/app/FileUtil.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/viewer/ViewerText.h"

namespace replon {

namespace {

std::string UrlOf(const ServerEntry& e) { return "qvpp://" + e.address + "/"; }

}  // namespace

LoginServices& PlaybackLoginServices() {
  static LoginServices services;
  return services;
}

void ApplyPlaybackLogin(int instanceIndex, int serverKind, const QvppLoginInfo& info, const std::string& user,
                        const std::string& password) {
  CReplonApp& app = ReplonApp();
  int generalMotion = 1, intelligentSearch = 1;
  // A recorder grants neither search.
  if (serverKind == 1) generalMotion = intelligentSearch = 0;
  app.SetCurrentServerSession(info.sessionNo);
  app.SetCurrentServerPrivileges(static_cast<DWORD>(info.privilege), static_cast<DWORD>(info.privilege >> 32));
  app.SetCurrentServerType(serverKind);
  app.SetCurrentServerEventLog(-1);
  if (info.playbackChannels == 1) app.SetCurrentServerEventLog(0);
  app.SetLoggedIn(1);
  if (InstanceSwitches* s = GetInstanceSwitches(instanceIndex)) {
    s->generalMotion = generalMotion;
    s->intelligentSearch = intelligentSearch;
  }
  if (PlaybackLoginServices().setCameraList)
    PlaybackLoginServices().setCameraList(info.channelNumbers, info.cameraNames, info.cameraModels, info.cameraIds);
  else SetCameraList(app.Cameras(), info.channelNumbers, info.cameraNames, info.cameraModels, info.cameraIds);
  app.SetCurrentServerUser(user);
  if (!g_Engines.empty() && g_Engines.back() != nullptr) g_Engines.back()->SetUserAccount(user, password);
  app.SetLoginTimeout(info.loginTimeout);
  app.SetLoggedIn(1);
}

CServerLoginModel::Opening CServerLoginModel::Open() const {
  Opening o;
  const ServerEntry* e = ReplonApp().GetServer(m_nServerIndex);
  if (e == nullptr) return o;
  o.hasEntry = true;
  o.title = TranslatedText("Login - ") + e->name + " " + e->address;
  o.user = e->user;
  if (e->savePassword) o.password = e->password;
  o.focusUser = e->user.empty();
  return o;
}

CServerLoginModel::Result CServerLoginModel::OnOK(const std::string& user, const std::string& password) {
  CReplonApp& app = ReplonApp();
  if (m_nServerIndex < 0 || m_nServerIndex >= app.GetServerCount()) return kNoEntry;
  app.SetCurrentServerIndex(m_nServerIndex);
  ServerEntry* e = app.GetCurrentServer();
  if (e == nullptr) return kNoEntry;  // an emptied slot
  if (e->loggedIn) {
    if (e->remotePlayback) {
      CQVPPClient client;
      client.SetPort(static_cast<int>(e->port));
      client.SetTimings(e->timings);
      client.Logout(UrlOf(*e), e->sessionNo);
      app.SetCurrentServerSession(0);
    }
    app.SetLoggedIn(0);
  }
  int result = -1;
  if (e->remotePlayback) {
    CQVPPClient client;
    client.SetPort(static_cast<int>(e->port));
    client.SetTimings(e->timings);
    QvppLoginInfo info;
    result = client.Login(UrlOf(*e), user, password, info);
    m_nChannelCount = info.playbackChannels > 0 ? info.playbackChannels : 0;
    if (result == 0) {
      ApplyPlaybackLogin(m_nInstanceIndex, client.ServerKind(), info, user, password);
      return kLoggedIn;
    }
  }
  ++m_nFailures;
  m_caption = TranslatedText("Error");
  m_message = TranslatedText("Login denied. Please enter user name and password again.");
  if (e->remotePlayback)
    m_message = PlaybackLoginServices().serverErrorText ? PlaybackLoginServices().serverErrorText(result, e->address)
                                                        : GetServerErrorText(result, e->address);
  return m_nFailures >= kMaxFailures ? kCancel : kRetry;
}

}  // namespace replon
