#include "IPCamNAS/Orvel/OrvelMpeg4Receiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Orvel/OrvelHttpReceivers.h"
#include "IPCamNAS/Orvel/OrvelKestran.h"
#include "base/utils_text.h"

namespace {
// The camera drops a stream it has not heard from for a while.
constexpr DWORD kKeepAliveSeconds = 90;
constexpr int kLoginAnswer = 2048;
constexpr long kAudioBuffer = 2048;
const char kKeepAlive[] = "KESTRAN_KEEP_ALIVE";
}  // namespace

COrvelMpeg4Receiver::COrvelMpeg4Receiver() : CCamStreamReceiver(kOrvelMaxPicture) {}
COrvelMpeg4Receiver::~COrvelMpeg4Receiver() { Stop(); }

BOOL COrvelMpeg4Receiver::Connect(int modelIndex, const char* host, const char* login, long streamPort, long channel,
                                  long bufferSize, fnDataCallback fn, fnMotionCallback motionFn, long id,
                                  LPVOID context, long controlPort, COrvelAudioReceiver* audio) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, host, login, streamPort, channel, bufferSize)) return FALSE;
  SetBase64Auth(login);
  m_BufferSize = m_buffer.Size();
  m_fn = fn;
  m_MDfn = motionFn;
  m_ID = id;
  m_context = context;
  m_ControlPort = controlPort;
  m_pAudioReceiver = audio;
  return Launch();
}

void COrvelMpeg4Receiver::SetBase64Auth(const char* text) {
  // The scrambled text may hold a NUL of its own, so its length is kept.
  char scrambled[sizeof(m_Base64Auth)] = {};
  if (!OrvelScrambleLogin(text, scrambled, sizeof(scrambled))) scrambled[0] = '\0';
  m_LoginLength = strlen(text) < sizeof(scrambled) ? strlen(text) : 0;
  memcpy(m_Base64Auth, scrambled, sizeof(m_Base64Auth));
}

BYTE COrvelMpeg4Receiver::ReadUntilStartCode(BYTE code1, BYTE code2) {
  BYTE found = 0;
  if (!SearchStartCode(code1, code2, m_maxPayload, &found)) throw SOCK_ERR_LIMIT;
  return found;
}

bool COrvelMpeg4Receiver::LogIn() {
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_ControlPort), CamTiming().connectMs)) return false;
  m_socket.SetRecvTimeout(CamTiming().recvMs);
  m_socket.SetSendTimeout(CamTiming().recvMs);
  m_socket.SendStr(OrvelLoginMessage(m_Base64Auth, m_LoginLength));
  BYTE answer[kLoginAnswer];
  int got = 0;
  try {
    m_socket.Recv(answer, kLoginAnswer, &got, true);
  } catch (int) {
    // The answer carries nothing the session needs; a camera may send none.
  }
  const bool stopping = WaitStop(CamTiming().loginSettleMs);
  CloseGuarded();
  return !stopping;
}

void COrvelMpeg4Receiver::RunStream() {
  try {
    if (!LogIn()) return;
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return;
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_socket.SetSendTimeout(CamTiming().recvMs);
    m_reader.Reset();
    DWORD t = GetMsCount() / 1000;
    const QvString cookie = OrvelSessionCookie();
    m_socket.SendStr("KESTRAN_START#" + cookie + "#1#1#1");
    bool keySeen = false;
    bool audioStarted = false;
    BYTE header[kOrvelVideoHeaderSize];
    while (!StopPending()) {
      const DWORD now = GetMsCount() / 1000;
      if (now - t > kKeepAliveSeconds) {
        m_socket.SendStr(kKeepAlive);
        t = now;
      }
      m_reader.ReadExact(header, kOrvelVideoHeaderSize);
      const OrvelVideoHeader h = OrvelParseVideoHeader(header);
      if (!h.cellvision) return;
      if (h.frameType == 0) keySeen = true;
      const bool kept = ReadPayload(h.frameLen);
      m_BufferSize = m_buffer.Size();
      // An empty frame has no start code to classify.
      if (kept && keySeen && h.frameLen > 0 && m_fn != nullptr) {
        m_fn(m_buffer.Data(), static_cast<int>(h.frameLen), FALSE, GetMsCount(), m_context);
        if (!audioStarted && m_pAudioReceiver != nullptr) {
          audioStarted = true;
          m_pAudioReceiver->Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, kAudioBuffer, m_fn,
                                    m_context, cookie.c_str());
        }
      }
      if (m_MDfn != nullptr) m_MDfn(m_ID, h.mdMask != 0 ? TRUE : FALSE);
    }
  } catch (int) {
    // A broken stream ends the session; the monitor reconnects the camera.
  }
}
