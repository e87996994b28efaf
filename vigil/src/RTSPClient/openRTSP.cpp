#include "RTSPClient/openRTSP.h"

#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTSPClient.h"

namespace {

RTSPClient* AsClient(Medium* client) {
  return client != nullptr && client->isRTSPClient() ? static_cast<RTSPClient*>(client) : nullptr;
}

}  // namespace

Medium* createClient(UsageEnvironment& env, int verbosityLevel, char const* applicationName,
                     unsigned short tunnelOverHTTPPortNum, BOOL bNotUsingCR, BOOL bNotUsingInterleaved,
                     BOOL bPanasonicOptionsWorkAround, BOOL bBoschHTTPWorkAround) {
  RTSPClient* client = RTSPClient::createNew(env, verbosityLevel, applicationName, tunnelOverHTTPPortNum);
  if (client == nullptr) return nullptr;
  client->setNotUsingCarriageReturn(bNotUsingCR ? True : False);
  client->setNotUsingInterleaved(bNotUsingInterleaved ? True : False);
  client->setPanasonicOptionsWorkAround(bPanasonicOptionsWorkAround ? True : False);
  client->setBoschHTTPWorkAround(bBoschHTTPWorkAround ? True : False);
  return client;
}

char* getSDPDescriptionFromURL(Medium* client, char const* url, char const* username, char const* password, char const*,
                               unsigned short, unsigned short, bool bForceAuth) {
  RTSPClient* rtsp = AsClient(client);
  if (rtsp == nullptr) return nullptr;
  if (bForceAuth) {
    // A realm given in advance and no nonce: the only DESCRIBE carries Basic
    // credentials at once (none without a user name).
    Authenticator auth;
    auth.setUsernameAndPassword(username, password);
    auth.setRealmAndNonce("/", nullptr);
    return rtsp->describeURL(url, &auth, False);
  }
  if (username != nullptr) return rtsp->describeWithPassword(url, username, password ? password : "", False);
  return rtsp->describeURL(url, nullptr, False);
}

char* getSDPDescriptionFromURL(Medium* client, char const* url, char const* username, char const* password,
                               char const* proxyServerName, unsigned short proxyServerPortNum,
                               unsigned short clientStartPortNum) {
  return getSDPDescriptionFromURL(client, url, username, password, proxyServerName, proxyServerPortNum,
                                  clientStartPortNum, false);
}

char* getOptionsResponse(Medium* client, char const* url, char const* username, char const* password) {
  RTSPClient* rtsp = AsClient(client);
  if (rtsp == nullptr) return nullptr;
  return rtsp->sendOptionsCmd(url, username, password, nullptr);
}

Boolean clientSetupSubsession(Medium* client, MediaSubsession* subsession, Boolean streamUsingTCP,
                              Boolean bVivo7KV2MultiCastWorkAround) {
  RTSPClient* rtsp = AsClient(client);
  if (rtsp == nullptr || subsession == nullptr) return False;
  return rtsp->setupMediaSubsession(*subsession, False, streamUsingTCP, bVivo7KV2MultiCastWorkAround, False);
}

Boolean clientStartPlayingSession(Medium* client, MediaSession* session) {
  RTSPClient* rtsp = AsClient(client);
  if (rtsp == nullptr || session == nullptr) return False;
  return rtsp->playMediaSession(*session, 0.0, -1.0, 1.0f);
}

Boolean clientTearDownSession(Medium* client, MediaSession* session) {
  RTSPClient* rtsp = AsClient(client);
  if (rtsp == nullptr || session == nullptr) return False;
  return rtsp->teardownMediaSession(*session);
}

Boolean getParameter(Medium* client, MediaSession* session, char const* parameterName, char*& parameterValue) {
  parameterValue = nullptr;
  RTSPClient* rtsp = AsClient(client);
  if (rtsp == nullptr || session == nullptr) return False;
  return rtsp->getMediaSessionParameter(*session, parameterName, parameterValue);
}
