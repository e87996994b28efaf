// The stream thread of CRTSPSourceImp: set-up, the event loop and shutdown.
#include <cstdio>
#include <cstring>

#include "RTSPClient/H264NullSink.h"
#include "RTSPClient/H264NullSink2.h"
#include "RTSPClient/NullSink.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPClient/UsageEnvironment/BasicUsageEnvironment.h"
#include "RTSPClient/groupsock/GroupsockHelper.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTCP.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "RTSPClient/liveMedia/RTSPClient.h"
#include "RTSPClient/openRTSP.h"
#include "base/utils.h"

namespace {

// Default application names "ZYLO_Halvane0", "ZYLO_Halvane1", ... per process.
std::atomic<int> g_defaultAppNameCounter{0};

// One second, in microseconds, as is the dummy task's period below.
constexpr unsigned kReorderingThresholdUs = 1000000;
constexpr int64_t kDummyTaskUs = 1000000;
constexpr int kForcedSocketBufferAbove = 204800;
constexpr unsigned kVideoSocketBuffer = 0x40000;
constexpr DWORD kStopPollMs = 200;

bool IsAudio(MediaSubsession* sub) { return strcmp(sub->mediumName(), "audio") == 0; }
bool IsVideo(MediaSubsession* sub) { return strcmp(sub->mediumName(), "video") == 0; }

// Re-arms itself so the loop looks at its watch variable at least once a second.
void dummyTask(void* env) {
  UsageEnvironment* e = static_cast<UsageEnvironment*>(env);
  e->taskScheduler().scheduleDelayedTask(kDummyTaskUs, dummyTask, env);
}

// Runs when the source of a playing sink ends. The pointer is cleared so that Shutdown does not
// close the same sink again.
void subsessionAfterPlaying(void* clientData) {
  MediaSubsession* sub = static_cast<MediaSubsession*>(clientData);
  Medium::close(sub->sink);
  sub->sink = nullptr;
}

// A camera's BYE does not end the stream.
void subsessionByeHandler(void*) {}

}  // namespace

DWORD CRTSPSourceImp::ThreadProc() {
  // Recorded before the set-up, which can already call the driver back: a Stop from such a
  // callback must be recognised as coming from this thread, or it would wait for itself.
  m_streamThread = std::this_thread::get_id();
  m_bSetUpDone = SetUpStream();
  if (!m_bSetUpDone) {
    // Everything is released before the event is set, so a Start that returns FALSE leaves no
    // session or environment behind.
    SetRunning(FALSE);
    Shutdown();
    ReleaseEnvironment();
    m_streamThread = std::thread::id();
    m_EventStartComplete.Set();
    return 0;
  }
  // Both flags are set before Start is woken, so a SendOptions made right after Start returns is
  // accepted.
  SetLoopTakesKeepAlives(TRUE);
  SetRunning(TRUE);
  m_EventStartComplete.Set();
  m_scheduler->scheduleDelayedTask(kDummyTaskUs, dummyTask, m_env);
  // Returns once the watch variable is not 0. If a callback called Stop during the set-up, it is 1
  // already and the loop ends at its first look.
  m_scheduler->doEventLoop(&m_watchVariable);

  // Done before Shutdown: once this returns, no other thread can pick up the client or the
  // scheduler, which are about to be destroyed.
  SetLoopTakesKeepAlives(FALSE);
  Shutdown();
  ReleaseEnvironment();
  m_streamThread = std::thread::id();
  // Stop joins the thread once its request 0 is answered.
  for (;;) {
    DWORD request = 0;
    // Looks for a request every 200 ms, so joining may take about that much longer. Requests other
    // than 0 are answered and the wait goes on.
    if (!CheckRequest(&request)) {
      SleepMs(kStopPollMs);
      continue;
    }
    Reply(0);
    if (request == 0) return 1;
  }
}

// Builds the stream in members and cleans up nothing on failure: each early return relies on
// ThreadProc calling Shutdown and ReleaseEnvironment, which cope with a partly built stream.
BOOL CRTSPSourceImp::SetUpStream() {
  m_scheduler = BasicTaskScheduler::createNew();
  UsageEnvironment* env = BasicUsageEnvironment::createNew(*m_scheduler);
  // Filled before m_env is published below, because setEnvUserData reads the label as soon as it
  // sees an environment.
  m_label = LabelForUrl(m_url);
  {
    CQvAutoLock lock(&m_csEnv);
    m_env = env;
    if (m_dwEnvUserData != nullptr) {
      env->setUserData(m_dwEnvUserData, m_envUserDataLen);
    } else {
      env->setUserData(m_label.c_str(), static_cast<int>(m_label.size()));
    }
  }

  char appName[64];
  if (m_useragent[0] != '\0') {
    snprintf(appName, sizeof appName, "%s", m_useragent);
  } else {
    snprintf(appName, sizeof appName, "ZYLO_Halvane%d", g_defaultAppNameCounter.fetch_add(1));
  }
  m_ourClient =
      createClient(*m_env, 0, appName, static_cast<unsigned short>(m_tunnelOverHTTPPortNum & 0xFFFF), m_bNotUsingCR,
                   m_bNotUsingInterleaved, m_bPanasonicOptionsWorkAround, m_bBoschHTTPWorkAround);
  if (m_ourClient == nullptr) return FALSE;
  static_cast<RTSPClient*>(m_ourClient)->setSessionEndHandler(OnSessionEnd, this);

  const char* username = m_username.empty() ? nullptr : m_username.c_str();
  // Cleared first, so that a failed DESCRIBE does not leave the text of the previous session.
  m_sdpDescription = "";
  char* sdp =
      getSDPDescriptionFromURL(m_ourClient, m_url, username, m_password, nullptr, 0, 0, m_bRTSPAuthWorkAround != FALSE);
  if (sdp == nullptr) return FALSE;
  m_sdpDescription = sdp;
  m_session = MediaSession::createNew(*m_env, sdp);
  delete[] sdp;
  if (m_session == nullptr || !m_session->hasSubsessions()) return FALSE;

  // The order is fixed: sockets must exist before SETUP can name their ports, and sinks are
  // attached before PLAY so that the first packets already have a reader.
  if (!ChooseSubsessions()) return FALSE;
  if (!SetUpSubsessions()) return FALSE;
  if (!AttachSinks()) return FALSE;
  return clientStartPlayingSession(m_ourClient, m_session) ? TRUE : FALSE;
}

BOOL CRTSPSourceImp::ChooseSubsessions() {
  // One video and one audio subsession at most: the frame callback knows no
  // other, and each initiated subsession costs two sockets and a SETUP, so a
  // reply listing hundreds of media must not turn into hundreds of either.
  BOOL any = FALSE;
  bool videoTaken = false;
  // Video-only is expressed by treating the audio place as filled from the start, so audio is
  // skipped and the loop ends at the first video taken.
  bool audioTaken = m_streamVideoOnly != FALSE;
  MediaSubsessionIterator iter(*m_session);
  while (MediaSubsession* sub = iter.next()) {
    if (videoTaken && audioTaken) break;
    const bool audio = IsAudio(sub);
    if (audio ? audioTaken : videoTaken) continue;
    const char* control = sub->controlPath();
    // Audio is exempt from the track filter. With m_desiredTrackId "track2" and media video
    // track1, video track2, audio track3, track1 is skipped and the other two are taken.
    if (!audio && m_desiredTrackId[0] != '\0') {
      if (!(control != nullptr && strcmp(control, m_desiredTrackId) == 0)) continue;
    }
    // A medium that is neither audio nor video is taken only when the desired track names it and
    // video-only is off; it then fills the video place.
    if (!audio && !IsVideo(sub) && (m_desiredTrackId[0] == '\0' || m_streamVideoOnly)) continue;
    if (m_bRTSPOverHTTPWorkAround == 1) sub->setRTSPOverHTTPWorkAround(True);
    // A subsession that fails to initiate does not fill its place, so a later one of the same kind
    // is still tried.
    if (!sub->initiate(-1)) continue;
    (audio ? audioTaken : videoTaken) = true;
    if (RtspChatter()) {
      *m_env << "Created receiver for \"" << sub->mediumName() << "/" << sub->codecName()
             << "\" subsession (client ports " << static_cast<unsigned>(sub->clientPortNum()) << "-"
             << static_cast<unsigned>(sub->clientPortNum() + 1) << ")\n";
    }
    if (sub->rtpSource() != nullptr) sub->rtpSource()->setPacketReorderingThresholdTime(kReorderingThresholdUs);
    any = TRUE;
  }
  return any;
}

BOOL CRTSPSourceImp::SetUpSubsessions() {
  BOOL any = FALSE;
  MediaSubsessionIterator iter(*m_session);
  while (MediaSubsession* sub = iter.next()) {
    // Only what was chosen and initiated: a SETUP of another track would
    // make the camera send what nobody reads.
    if (sub->readSource() == nullptr || sub->clientPortNum() == 0) continue;
    // One successful SETUP is enough to go on; the set-up fails only when none succeeds.
    if (clientSetupSubsession(m_ourClient, sub, m_streamUsingTCP, m_bVivo7KV2MultiCastWorkAround)) any = TRUE;
  }
  return any;
}

void CRTSPSourceImp::GiveRtpHooks(FrameCallbackSink* sink) {
  if (m_fnRTPExtCallback != nullptr) {
    sink->SetRTPExtCallbackFunction(m_fnRTPExtCallback, m_dwRTPExtUserData, m_dwRTPExtBuffer, m_dwRTPExtBufferLen);
  }
  if (m_fnRTPPaddingCallback != nullptr) {
    sink->SetRTPPaddingCallbackFunction(m_fnRTPPaddingCallback, m_dwRTPPaddingUserData);
  }
}

BOOL CRTSPSourceImp::AttachSinks() {
  BOOL any = FALSE;
  MediaSubsessionIterator iter(*m_session);
  while (MediaSubsession* sub = iter.next()) {
    FramedSource* source = sub->readSource();
    if (source == nullptr) continue;
    const bool audio = IsAudio(sub);
    const bool video = IsVideo(sub);
    const unsigned size = audio ? m_dwSinkAudioSize : m_dwSinkVideoSize;
    const char* sprop = sub->fmtp_spropparametersets();
    // m_bSDPDoNotTellUsItIsH264 wins over every other condition, even for audio. Otherwise the SDP
    // must carry the parameter-set attribute: an empty value still chooses the H.264 sink, an
    // absent one (null) the plain sink.
    const bool h264 = m_bSDPDoNotTellUsItIsH264 ||
                      (video && strcmp(sub->codecName(), "H264") == 0 && !m_bRTSPSantecH264Sink && sprop != nullptr);

    FrameCallbackSink* sink;
    if (h264) {
      H264NullSink* h = m_bDynacolorMergeNALWorkAround ? H264NullSink2::createNew(*m_env, size, audio)
                                                       : H264NullSink::createNew(*m_env, size, audio);
      h->SetCallbackFunction(m_fnGettingFrame, m_dwUserData);
      if (!m_bNotAppendSDP && sprop != nullptr && sprop[0] != '\0') {
        unsigned n = 0;
        unsigned char* params = parseH264ConfigStr(sprop, n);
        // The parameter sets go one of two ways: straight to the frame callback as a frame of
        // their own, ahead of the stream and before Start returns, or to the sink through addData.
        if (m_bNotAppendSPSPPSinH264NullSink) {
          if (m_fnGettingFrame != nullptr)
            m_fnGettingFrame(params, static_cast<int>(n), FALSE, GetMsCount(), m_dwUserData);
        } else {
          h->addData(params, static_cast<int>(n));
        }
        delete[] params;
      }
      sink = h;
    } else {
      NullSink* plain = NullSink::createNew(*m_env, size, audio);
      plain->SetCallbackFunction(m_fnGettingFrame, m_dwUserData);
      sink = plain;
    }
    // Set before startPlaying, because subsessionAfterPlaying finds the sink through sub.
    sub->sink = sink;
    any = TRUE;

    if (video) source->setBufferedPacketSize(m_dwSinkVideoSize);
    sink->startPlaying(*source, subsessionAfterPlaying, sub);
    // Follows startPlaying because the sink passes the hooks to its source, which it gets there.
    if (video) GiveRtpHooks(sink);
    if (sub->rtpSocket() != nullptr) {
      int sock = sub->rtpSocket()->socketNum();
      // A setting of 204800 is not above the limit, so non-audio sockets get 262144 and audio
      // sockets are left alone; 204801 is given to every socket as it is, although it is less than
      // 262144.
      if (m_socketInputBufferSize > kForcedSocketBufferAbove) {
        setReceiveBufferTo(*m_env, sock, static_cast<unsigned>(m_socketInputBufferSize));
      } else if (!audio) {
        setReceiveBufferTo(*m_env, sock, kVideoSocketBuffer);
      }
    }
    if (sub->rtcpInstance() != nullptr) sub->rtcpInstance()->setByeHandler(subsessionByeHandler, sub, True);
  }
  return any;
}

// Works from the users down to what they use: sinks before the session whose sources they read,
// and the session before the client that has to send its TEARDOWN. It also serves a failed set-up,
// where m_session may still be null.
void CRTSPSourceImp::Shutdown() {
  if (m_session != nullptr) {
    MediaSubsessionIterator iter(*m_session);
    while (MediaSubsession* sub = iter.next()) {
      Medium::close(sub->sink);
      sub->sink = nullptr;
    }
    clientTearDownSession(m_ourClient, m_session);
    Medium::close(m_session);
    m_session = nullptr;
  }
  Medium::close(m_ourClient);
  m_ourClient = nullptr;
  SetRunning(FALSE);
}

// Runs on the stream thread and only reports; the loop goes on until Stop. A Stop made from the
// driver's function returns at once and leaves the thread to be joined later.
void CRTSPSourceImp::OnSessionEnd(void* self) {
  CRTSPSourceImp* source = static_cast<CRTSPSourceImp*>(self);
  if (source->m_fnSessionEnd != nullptr) source->m_fnSessionEnd(source->m_dwSessionEndUser);
}

void CRTSPSourceImp::ReleaseEnvironment() {
  {
    CQvAutoLock lock(&m_csEnv);
    // Reclaimed under the lock so that setEnvUserData sees either a live environment or null. The
    // scheduler goes afterwards, since the environment was created on it.
    if (m_env != nullptr) m_env->reclaim();
    m_env = nullptr;
  }
  delete m_scheduler;
  m_scheduler = nullptr;
}
