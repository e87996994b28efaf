/*
 * Holds the controlling side of the stream source: settings are stored as plain members, which the
 * stream thread reads when it builds the stream. Start creates that thread and waits on an event
 * for the outcome of the set-up; Stop raises the watch variable, wakes the loop and joins the
 * thread. Keep-alive requests go through RunOnStreamThread, which hands them to the loop so that
 * the RTSP connection has one user at a time. Two locks split the shared state: m_csEnv covers the
 * diagnostics label data, m_csKeepAlive covers whether the loop may be given work.
 */
#include "RTSPClient/RTSPSourceImp.h"

#include <cctype>
#include <cstring>
#include <string>

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTSPClient.h"
#include "RTSPClient/liveMedia/RTSPUrl.h"
#include "RTSPClient/openRTSP.h"
#include "base/Base64Utils.h"
#include "base/QvAssert.h"

namespace {

// Cuts the text to room - 1 characters and always terminates it; with a 16-byte array at most 15
// characters are copied. room must be at least 1, or room - 1 wraps around, and from must not be
// null, so callers turn null into "" first.
void CopyText(char* to, size_t room, const char* from) {
  size_t n = strnlen(from, room - 1);
  memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

// No thread exists until Start. The sink sizes begin at 262144 bytes for video and 81920 for
// audio, and the thread id begins as the id that matches no running thread.
CRTSPSourceImp::CRTSPSourceImp()
    : m_desiredPortNum(0),
      m_tunnelOverHTTPPortNum(0),
      m_streamUsingTCP(FALSE),
      m_streamVideoOnly(FALSE),
      m_useragent{},
      m_desiredTrackId{},
      m_env(nullptr),
      m_ourClient(nullptr),
      m_session(nullptr),
      m_watchVariable(0),
      m_fnGettingFrame(nullptr),
      m_dwUserData(nullptr),
      m_fnRTPExtCallback(nullptr),
      m_dwRTPExtUserData(nullptr),
      m_dwRTPExtBuffer(nullptr),
      m_dwRTPExtBufferLen(0),
      m_dwEnvUserData(nullptr),
      m_envUserDataLen(0),
      m_socketInputBufferSize(0),
      m_bRunning(FALSE),
      m_bSetUpDone(FALSE),
      m_EventStartComplete(FALSE),
      m_scheduler(nullptr),
      m_bNotUsingCR(FALSE),
      m_bNotUsingInterleaved(FALSE),
      m_bSDPDoNotTellUsItIsH264(FALSE),
      m_fnRTPPaddingCallback(nullptr),
      m_dwRTPPaddingUserData(nullptr),
      m_bVivo7KV2MultiCastWorkAround(FALSE),
      m_bRTSPOverHTTPWorkAround(FALSE),
      m_bRTSPAuthWorkAround(FALSE),
      m_bRTSPSantecH264Sink(FALSE),
      m_bPanasonicOptionsWorkAround(FALSE),
      m_dwSinkVideoSize(0x40000),
      m_dwSinkAudioSize(0x14000),
      m_bNotAppendSDP(FALSE),
      m_bNotAppendSPSPPSinH264NullSink(FALSE),
      m_bBoschHTTPWorkAround(FALSE),
      m_bDynacolorMergeNALWorkAround(FALSE),
      m_streamThread(std::thread::id()),
      m_bLoopTakesKeepAlives(FALSE) {}

CRTSPSourceImp::~CRTSPSourceImp() {
  if (OnStreamThread()) QV_ASSERT_FAILF("RTSP source destroyed from its own callback");
  Stop();
}

BOOL CRTSPSourceImp::Start() {
  if (strncmp(m_url, "rtsp://", 7) != 0) return FALSE;
  // A stream stopped from its own callback keeps its thread until the next
  // Stop joins it; clearing the stop flag under it would let its loop run on.
  if (ThreadExists()) return FALSE;
  // Cleared before the thread exists: the 1 left by an earlier Stop would otherwise end the new
  // loop at its first look.
  __atomic_store_n(&m_watchVariable, 0, __ATOMIC_RELEASE);
  if (!Create()) return FALSE;
  m_EventStartComplete.Wait(INFINITE);
  // A stream stopped already is still started: the next Stop joins it.
  if (m_bSetUpDone) return TRUE;
  // After a failed set-up ThreadProc returns by itself without waiting for request 0, so closing
  // the thread is enough here and no CallWorker is needed.
  Close(10000, FALSE);
  return FALSE;
}

BOOL CRTSPSourceImp::Stop() {
  // Raised before anything else, so that the loop finds it set when WakeLoop makes it look, and so
  // that a call from a callback has its effect before the early return.
  __atomic_store_n(&m_watchVariable, 1, __ATOMIC_RELEASE);
  if (OnStreamThread()) {
    // From a callback: waiting here for our own thread would never end. The
    // loop ends after this step; the next Stop joins the thread.
    return TRUE;
  }
  // Decided on the thread, not on m_bRunning: a loop ended from a callback
  // has already cleared m_bRunning, and its thread still waits to be joined.
  if (ThreadExists()) {
    WakeLoop();
    // Request 0 is answered only after the loop has ended and the session and environment are
    // released, and the answer lets ThreadProc return. Close then has a finishing thread to join.
    CallWorker(0);
    Close(10000, FALSE);
    SetRunning(FALSE);
  }
  // Reached only off the stream thread, with the thread already joined, so no running stream still
  // uses the caller's memory. It also runs when no thread existed: a label set before a Stop is
  // gone at the next Start and has to be set again.
  CQvAutoLock lock(&m_csEnv);
  m_dwEnvUserData = nullptr;
  m_envUserDataLen = 0;
  return TRUE;
}

void CRTSPSourceImp::setUrl(LPCTSTR url) { m_url = url ? url : ""; }
void CRTSPSourceImp::setUserName(LPCTSTR username) { m_username = username ? username : ""; }
void CRTSPSourceImp::setPassword(LPCTSTR password) { m_password = password ? password : ""; }
void CRTSPSourceImp::setTunnelOverHTTPPortNum(DWORD port) { m_tunnelOverHTTPPortNum = port; }
void CRTSPSourceImp::setStreamUseTCP(BOOL tcp) { m_streamUsingTCP = tcp; }
void CRTSPSourceImp::setVideoOnly(BOOL videoOnly) { m_streamVideoOnly = videoOnly; }

void CRTSPSourceImp::setDesiredTrack(LPCTSTR trackId) {
  CopyText(m_desiredTrackId, sizeof m_desiredTrackId, trackId ? trackId : "");
}

void CRTSPSourceImp::setUserAgent(const char* userAgent) {
  if (userAgent == nullptr || userAgent[0] == '\0') return;
  CopyText(m_useragent, sizeof m_useragent, userAgent);
}

void CRTSPSourceImp::setNotUsingCarriageReturn(BOOL on) { m_bNotUsingCR = on; }
void CRTSPSourceImp::setNotUsingInterleaved(BOOL on) { m_bNotUsingInterleaved = on; }

void CRTSPSourceImp::SendOptions() {
  // The members are read inside the work, on the stream thread, because m_ourClient belongs to
  // that thread. An empty user name is passed as null, as it is for DESCRIBE. The reply text is
  // not used, only freed.
  RunOnStreamThread([this] {
    char* reply = getOptionsResponse(m_ourClient, m_url, m_username.empty() ? nullptr : m_username.c_str(), m_password);
    delete[] reply;
  });
}

LPCTSTR CRTSPSourceImp::getUrl() { return m_url; }
LPCTSTR CRTSPSourceImp::getUserName() { return m_username; }
LPCTSTR CRTSPSourceImp::getPassword() { return m_password; }
LPCTSTR CRTSPSourceImp::getSDPDescription() { return m_sdpDescription; }
DWORD CRTSPSourceImp::getDesiredPortNum() { return 0; }
DWORD CRTSPSourceImp::getTunnelOverHTTPPortNum() { return m_tunnelOverHTTPPortNum; }
BOOL CRTSPSourceImp::getStreamUseTCP() { return m_streamUsingTCP; }
BOOL CRTSPSourceImp::getVideoOnly() { return m_streamVideoOnly; }
const char* CRTSPSourceImp::getUserAgent() { return m_useragent; }

void CRTSPSourceImp::SetCallbackFunction(fnDataCallback fn, LPVOID user) {
  m_fnGettingFrame = fn;
  m_dwUserData = user;
}

// The pair is read without a lock on the stream thread at the moment the session ends, so it has
// to be in place before Start.
void CRTSPSourceImp::SetSessionEndFunction(fnSessionEndCallback fn, LPVOID user) {
  m_fnSessionEnd = fn;
  m_dwSessionEndUser = user;
}

void CRTSPSourceImp::setVivo7KV2MultiCastWorkAround(BOOL on) { m_bVivo7KV2MultiCastWorkAround = on; }
void CRTSPSourceImp::setRTSPOverHTTPWorkAround(BOOL on) { m_bRTSPOverHTTPWorkAround = on; }
void CRTSPSourceImp::setVivo7000AuthWorkAround(BOOL on) { m_bRTSPAuthWorkAround = on; }
void CRTSPSourceImp::setPanasonicOptionsWorkAround(BOOL on) { m_bPanasonicOptionsWorkAround = on; }
void CRTSPSourceImp::setNotAppendSPSPPSinH264NullSink(BOOL on) { m_bNotAppendSPSPPSinH264NullSink = on; }
void CRTSPSourceImp::setDynacolorMergeNALWorkAround(BOOL on) { m_bDynacolorMergeNALWorkAround = on; }
void CRTSPSourceImp::setSocketBuffer(int size) { m_socketInputBufferSize = size; }

void CRTSPSourceImp::setEnvUserData(const void* data, int len) {
  // The lock keeps the stream thread from reclaiming the environment during the call. With no
  // stream running, the values are only stored and SetUpStream applies them. m_label can be read
  // here because SetUpStream fills it before it publishes m_env.
  CQvAutoLock lock(&m_csEnv);
  m_dwEnvUserData = data;
  m_envUserDataLen = len;
  if (m_env != nullptr) {
    if (data != nullptr) {
      m_env->setUserData(data, len);
    } else {
      m_env->setUserData(m_label.c_str(), static_cast<int>(m_label.size()));
    }
  }
}

void CRTSPSourceImp::setSDPDoNotTellUsItIsH264(BOOL on) { m_bSDPDoNotTellUsItIsH264 = on; }
void CRTSPSourceImp::setSantecH264Sink(BOOL on) { m_bRTSPSantecH264Sink = on; }
void CRTSPSourceImp::setBoschHTTPWorkAround(BOOL on) { m_bBoschHTTPWorkAround = on; }
int CRTSPSourceImp::getSocketBuffer() { return m_socketInputBufferSize; }

// AttachSinks passes these on for video only, and only when fn is not null. The buffer has to
// outlive the stream that uses it.
void CRTSPSourceImp::SetRTPExtCallbackFunction(fnRTPExtCallback fn, LPVOID user, LPVOID buffer, int len) {
  m_fnRTPExtCallback = fn;
  m_dwRTPExtUserData = user;
  m_dwRTPExtBuffer = buffer;
  m_dwRTPExtBufferLen = len;
}

void CRTSPSourceImp::SetRTPPaddingCallbackFunction(fnRTPPaddingCallback fn, LPVOID user) {
  m_fnRTPPaddingCallback = fn;
  m_dwRTPPaddingUserData = user;
}

void CRTSPSourceImp::SetNullSinkVideoBufferSize(DWORD size) {
  if (size != 0) m_dwSinkVideoSize = size;
}

void CRTSPSourceImp::SetNullSinkAudioBufferSize(DWORD size) {
  if (size != 0) m_dwSinkAudioSize = size;
}

void CRTSPSourceImp::setNotAppendSDP(BOOL on) { m_bNotAppendSDP = on; }

void CRTSPSourceImp::getMediaSessionParameter() {
  RunOnStreamThread([this] {
    // Starts as null so that the delete[] is harmless when the request yields no value.
    char* value = nullptr;
    getParameter(m_ourClient, m_session, "", value);
    delete[] value;
  });
}

QvString CRTSPSourceImp::LabelForUrl(const char* url) { return QvString(urlWithoutCredentials(url)); }

// m_streamThread holds an id only while ThreadProc builds, runs or tears down the stream;
// otherwise it holds the default id, which equals no caller's.
bool CRTSPSourceImp::OnStreamThread() const { return m_streamThread.load() == std::this_thread::get_id(); }

BOOL CRTSPSourceImp::RunOnStreamThread(std::function<void()> work) {
  if (OnStreamThread()) {
    // On the stream thread the work runs in place, since waiting for the loop from inside the loop
    // would never end. During the set-up m_bRunning is still FALSE, so a callback made then gets
    // FALSE and its work is not run.
    if (!IsRunning()) return FALSE;
    work();
    return TRUE;
  }
  std::shared_ptr<RTSPHandOver> handOver;
  unsigned waitMs = 0;
  {
    CQvAutoLock lock(&m_csKeepAlive);
    if (!m_bLoopTakesKeepAlives) return FALSE;
    // Taken while the client surely lives; the work then runs only while it does.
    RTSPClient* client = static_cast<RTSPClient*>(m_ourClient);
    // The shared pointer keeps the hand-over object alive after the lock is released. The wait
    // must happen outside the lock: the stream thread takes m_csKeepAlive when it leaves its loop
    // and would be held up by a waiting caller.
    handOver = client->handOver();
    waitMs = client->handOverWaitMs();
  }
  return handOver->run(std::move(work), waitMs) ? TRUE : FALSE;
}

// The posted task does nothing; its arrival makes the loop take a step and look at the watch
// variable. Without it a Stop could go unnoticed until the next event or the one-second dummy
// task. Posting under the lock keeps m_scheduler alive, as the flag is cleared before the
// scheduler is deleted.
void CRTSPSourceImp::WakeLoop() {
  CQvAutoLock lock(&m_csKeepAlive);
  if (m_bLoopTakesKeepAlives) m_scheduler->postTask([](void*) {}, nullptr);
}

void CRTSPSourceImp::SetLoopTakesKeepAlives(BOOL on) {
  CQvAutoLock lock(&m_csKeepAlive);
  m_bLoopTakesKeepAlives = on;
}

// For "Z0IA,aM48" the result is 00 00 00 01 67 42 00 00 00 00 01 68 CE 3C, so resultSize is 14. An
// empty record still adds its start code: "," gives 8 bytes.
unsigned char* parseH264ConfigStr(char const* configStr, unsigned& resultSize) {
  resultSize = 0;
  if (configStr == nullptr || configStr[0] == '\0') return nullptr;
  std::string value(configStr);
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    std::string record = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::string digits;
    for (char c : record) {
      // The '=' padding is dropped here too, so the decoder gets the bare digits.
      if (isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') digits += c;
    }
    out.append("\0\0\0\1", 4);
    if (!digits.empty()) {
      CBase64Utils codec;
      // Carries the number of digits in and the number of decoded bytes out. If decoding gives
      // null, the record is left as a start code alone.
      int size = static_cast<int>(digits.size());
      char* decoded = codec.Decode(&digits[0], &size);
      if (decoded != nullptr) out.append(decoded, size);
      free(decoded);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  unsigned char* result = new unsigned char[out.size()];
  memcpy(result, out.data(), out.size());
  resultSize = static_cast<unsigned>(out.size());
  return result;
}

extern "C" CRTSPSource* CreateRTSPSource() { return new CRTSPSourceImp(); }

extern "C" void ReleaseRTSPSource(CRTSPSource* source) { delete source; }
