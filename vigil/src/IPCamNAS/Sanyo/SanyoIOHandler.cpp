/*
 * Two workers share this code: one polls the camera's status in short HTTP exchanges, the other
 * pulls audio over a single long one. The poller builds its request once; Poll then fills m_block,
 * SanyoDecodeStatus turns the block into bits, and the loop calls back on what differs from the
 * last report. As the workers read their settings without a lock, host, cookie, series and
 * callbacks have to be set before the start.
 */
#include "IPCamNAS/Sanyo/SanyoIOHandler.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeadLimit = 2048;
// Compared with a strict greater-than, so a stamp falls due once 30,000 ms have passed.
constexpr DWORD kCookieStampMs = 29999;
constexpr int kLeadIn = 46;
constexpr int kBlock = 2970;
constexpr int kBlockHead = 20;

// A failed poll is repeated after half the kit's back-off (15 s).
DWORD FailedPollMs() { return CamTiming().ioBackoffMs / 2; }

// The cookie is written into a header line of the request; a CR or LF in it would end that line
// early and change the request.
bool SafeCookie(const QvString& cookie) {
  return cookie.length() < 128 && cookie.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

// *status is written only on success, so after FALSE it still holds what the caller had.
BOOL SanyoDecodeStatus(SANYO_SERIES series, const BYTE block[48], SanyoStatus* status) {
  SanyoStatus s;
  if (series >= Series_HD_1 && series <= Series_HD_4) {
    s.inputs = block[33];
    // Either byte can report an output: block[32] = 0x01 with block[34] = 0x08 gives outputs 3.
    if ((block[32] & 0x03) != 0 || (block[34] & 0x0C) != 0) {
      if ((block[32] & 0x01) != 0 || (block[34] & 0x04) != 0) s.outputs |= 1;
      if ((block[32] & 0x02) != 0 || (block[34] & 0x08) != 0) s.outputs |= 2;
    }
    s.motion = (block[34] & 0x02) != 0 ? TRUE : FALSE;
  } else if (series == Series_HD_5) {
    const BYTE state = block[1] & 0x70;
    // States 0x40 and 0x50 carry bit 0x40 and pass this test by themselves; 0x10 and 0x20 need
    // 0x02 or 0x04 as well. So 0x12 sets input 1, while 0x10 sets none.
    if ((block[1] & 0x46) != 0) {
      if (state == 0x10 || state == 0x40) s.inputs |= 1;
      if (state == 0x20 || state == 0x50) s.inputs |= 2;
    }
    s.outputs = (block[6] & 0x04) != 0 ? 1 : 0;
    s.motion = state == 0x30 || state == 0x40 || state == 0x50 ? TRUE : FALSE;
  } else {
    return FALSE;
  }
  *status = s;
  return TRUE;
}

CSanyoIOHandler::CSanyoIOHandler() : m_socket(false) { GuardSocket(&m_socket); }

// The worker uses this class's members, so it has to stop before they are destroyed.
CSanyoIOHandler::~CSanyoIOHandler() { Release(); }

void CSanyoIOHandler::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID lpParam) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = lpParam;
}

void CSanyoIOHandler::RegisterMDStatusCallBack(fnMotionCallback fn, long ID) {
  m_MotionFunc = fn;
  m_ID = ID;
}

void CSanyoIOHandler::SetAddress(const char* addr) {
  if (!CamCopySetting(m_HostIP, sizeof(m_HostIP), addr)) m_HostIP[0] = '\0';
}

void CSanyoIOHandler::SetCookieSeries(QvString Cookie, SANYO_SERIES m_SeriesIndex) {
  m_HTTPCookie = SafeCookie(Cookie) ? Cookie : QvString();
  m_SanyoSeries = m_SeriesIndex;
}

// While the poller runs, TRUE comes back without the new arguments being taken; Release first to
// change them.
BOOL CSanyoIOHandler::Create(int inputNum, int outputNum, const char* base64Auth) {
  if (inputNum <= 0) return FALSE;
  if (ThreadExists()) return TRUE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  if (!CamCopySetting(m_Base64Auth, sizeof(m_Base64Auth), base64Auth)) return FALSE;
  return Start();
}

void CSanyoIOHandler::Release() { Stop(); }

// False means that no connection was opened. True with *length of zero or less means an answer
// without a body, and a failed read leaves as an int exception for RunStream to catch.
bool CSanyoIOHandler::Poll(const QvString& request, int* length) {
  if (!OpenGuarded(m_HostIP, m_Port, CamTiming().connectMs)) return false;
  m_socket.SetRecvTimeout(CamTiming().recvMs);
  CCamExchangeDeadline deadline(m_socket, 0);
  m_socket.SendStr(request);
  CCamStreamReader in(m_socket);
  QvString head;
  in.ReadUntil("\r\n\r\n", kHeadLimit, &head);
  GetOptionAsInt(head.c_str(), "Content-Length:", *length);
  // The socket stays open on this path; the loop closes it before the next poll.
  if (*length <= 0) return true;
  // A longer body is not read past the block.
  const int n = *length < static_cast<int>(sizeof(m_block)) ? *length : static_cast<int>(sizeof(m_block));
  in.ReadExact(m_block, n);
  CloseGuarded();
  return true;
}

void CSanyoIOHandler::RunStream() {
  if (m_HostIP[0] == '\0') {
    WaitStop(INFINITE);
    return;
  }
  QvString request;
  request.Format(
      "GET /liveimg.cgi?pol=1 HTTP/1.1\r\nConnection: Keep-Alive\r\nAuthorization: Basic %s\r\n"
      "Cookie: NOBSESS=%s;\r\n\r\n",
      m_Base64Auth, m_HTTPCookie.c_str());
  memset(m_block, 0, sizeof(m_block));
  DWORD interval = CamTiming().ioPollMs, preCheck = 0, cookieTime = 0;
  bool first = true;
  SanyoStatus reported;
  int length = 0;
  while (!StopPending()) {
    const DWORD now = GetMsCount();
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 512 ms.
    if (!first && now - preCheck < interval) {
      if (WaitStop(CamTiming().retryPauseMs)) return;
      continue;
    }
    first = false;
    preCheck = now;
    interval = CamTiming().ioPollMs;
    try {
      CloseGuarded();
      bool polled = false;
      try {
        polled = Poll(request, &length);
      } catch (int) {
        CloseGuarded();
        // This longer interval counts from the start of the failed attempt, because the continue
        // skips the later update of preCheck.
        interval = FailedPollMs();
        if (WaitStop(CamTiming().retryPauseMs)) return;
        continue;
      }
      if (!polled) {
        if (WaitStop(CamTiming().ioPollMs)) return;
        first = true;  // the next poll at once
        continue;
      }
      if (length <= 0) continue;
      if (GetMsCount() - cookieTime > kCookieStampMs || cookieTime == 0) {
        SanyoStampCookie(m_CamID);
        cookieTime = now;
      }
      SanyoStatus s;
      if (SanyoDecodeStatus(m_SanyoSeries, m_block, &s)) {
        // The last report starts as all zero, so a first status with everything off calls nobody.
        if (s.inputs != reported.inputs || s.outputs != reported.outputs) {
          if (m_IOStatusFunc != nullptr) m_IOStatusFunc(s.inputs, s.outputs, m_IOStatusContext, UPDATE_DI_DO);
          reported.inputs = s.inputs;
          reported.outputs = s.outputs;
        }
        if (s.motion != reported.motion) {
          if (m_MotionFunc != nullptr) m_MotionFunc(m_ID, s.motion);
          reported.motion = s.motion;
        }
      }
    } catch (int) {
      CloseGuarded();
      interval = FailedPollMs();
    }
    preCheck = GetMsCount();
    if (WaitStop(CamTiming().retryPauseMs)) return;
  }
}

CSanyoAudioReceiver::CSanyoAudioReceiver() : CCamStreamReceiver(kBlock) {}

CSanyoAudioReceiver::~CSanyoAudioReceiver() { Stop(); }

BOOL CSanyoAudioReceiver::Connect(const char* hostIP, QvString Cookie, const char* base64Auth, long port, long channel,
                                  long bufferSize, fnDataCallback fn, LPVOID context) {
  // bufferSize is only checked; the size taken is kBlock, whatever larger value the caller gives.
  if (!SafeCookie(Cookie) || bufferSize < kBlock) return FALSE;
  if (!TakeSettings(-1, hostIP, base64Auth, port, channel, kBlock)) return FALSE;
  m_HTTPCookie = Cookie;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CSanyoAudioReceiver::RunStream() {
  QvString request;
  request.Format(
      "GET /cgi-bin/get_audio.cgi HTTP/1.0\r\nConnection: Keep-Alive\r\nAuthorization: Basic %s\r\n"
      "Cookie: NOBSESS=%s;\r\n\r\n",
      m_Base64Auth, m_HTTPCookie.c_str());
  try {
    if (!OpenStream(request, "\r\n\r\n", kHeadLimit)) return;
    BYTE* block = m_buffer.Data();
    // The lead-in has to be consumed, or each block would start 46 bytes early; the first block
    // then overwrites it.
    m_reader.ReadExact(block, kLeadIn);
    while (!StopPending()) {
      m_reader.ReadExact(block, kBlock);
      // The next read reuses this buffer, so a callback that needs the audio for longer has to
      // copy it.
      if (m_fn != nullptr) m_fn(block + kBlockHead, kBlock - kBlockHead, TRUE, GetMsCount(), m_context);
    }
  } catch (int) {
    // A failed or closed stream idles until Disconnect.
  }
}
