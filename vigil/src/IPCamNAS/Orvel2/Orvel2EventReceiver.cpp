#include "IPCamNAS/Orvel2/Orvel2EventReceiver.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"

namespace {
constexpr int kReadSize = 1024;

bool Holds(const char* text, const char* word) { return strstr(text, word) != nullptr; }

// The word of pins 1..count whose "<name><i>=on" the text holds.
DWORD PinWord(const char* text, const char* name, int count) {
  DWORD word = 0;
  char key[32];
  for (int i = 1; i <= count && i <= 32; ++i) {
    snprintf(key, sizeof(key), "%s%d=on", name, i);
    if (Holds(text, key)) word |= 1u << (i - 1);
  }
  return word;
}
}  // namespace

// ---- Shared reader -------------------------------------------------------------

COrvel2EventStream::COrvel2EventStream() : COrvel2StreamReceiver(0) {}

void COrvel2EventStream::RunEvents(DWORD failPauseMs) {
  RunReconnecting(Request("/config/notify_stream.cgi"), failPauseMs);
}

void COrvel2EventStream::ReadSession() {
  m_lines.Reset();
  m_socket.SetRecvTimeout(CamTiming().eventWaitMs);
  while (!StopPending()) {
    BYTE piece[kReadSize];
    int got = 0;
    try {
      got = m_reader.ReadSome(piece, kReadSize);
    } catch (int code) {
      if (code == SOCK_ERR_TIMEOUT) continue;  // nothing said; look for a stop
      throw;
    }
    const std::string text = m_lines.Add(reinterpret_cast<const char*>(piece), static_cast<size_t>(got));
    // A NUL inside the camera's text ends what is looked at.
    if (!text.empty() && !Evaluate(text.c_str())) return;
  }
}

// ---- Motion reader ---------------------------------------------------------------

COrvel2MDReceiver::COrvel2MDReceiver()
    : m_bVivoSeries(FALSE),
      m_bMDStatusRecord{FALSE, FALSE, FALSE, FALSE},
      m_bHasMotion(FALSE),
      m_bLastMotionStatus(FALSE) {}

COrvel2MDReceiver::~COrvel2MDReceiver() { Stop(); }

BOOL COrvel2MDReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                fnMotionCallback fn, long id) {
  if (!TakeSettings(modelIndex, host, base64Auth, port, channel, 0)) return FALSE;
  m_motionFn = fn;
  m_ID = id;
  return Launch();
}

void COrvel2MDReceiver::RunStream() { RunEvents(CamTiming().retryPauseMs); }

bool COrvel2MDReceiver::Evaluate(const char* text) {
  fnMotionCallback fn = m_motionFn;
  if (m_bVivoSeries) {
    m_bHasMotion = FALSE;
    char on[16], off[16];
    for (int i = 0; i < 4; ++i) {
      snprintf(on, sizeof(on), "md%d=on", i + 1);
      snprintf(off, sizeof(off), "md%d=off", i + 1);
      if (Holds(text, on)) m_bMDStatusRecord[i] = TRUE;
      if (Holds(text, off)) m_bMDStatusRecord[i] = FALSE;
      if (m_bMDStatusRecord[i]) m_bHasMotion = TRUE;
    }
    if (fn != nullptr && m_bHasMotion != m_bLastMotionStatus) {
      fn(m_ID, m_bHasMotion);
      m_bLastMotionStatus = m_bHasMotion;
    }
    return true;
  }
  if (fn == nullptr) return true;
  if (Holds(text, "md1=off")) {
    fn(m_ID, FALSE);
  } else if (Holds(text, "md1=on")) {
    fn(m_ID, TRUE);
  }
  return true;
}

// ---- Event I/O handler -------------------------------------------------------------

COrvel2IOHandler2::COrvel2IOHandler2() : m_sPort(80), m_InputNum(0), m_OutputNum(0) {
  m_sAddr[0] = m_sBase64Auth[0] = '\0';
}

COrvel2IOHandler2::~COrvel2IOHandler2() { Stop(); }

void COrvel2IOHandler2::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void COrvel2IOHandler2::SetMotionStatusCallBack(fnMotionCallback fn, long id) {
  m_motionFn = fn;
  m_ID = id;
}

void COrvel2IOHandler2::SetAddress(const char* address) { CamCopySetting(m_sAddr, sizeof(m_sAddr), address); }

void COrvel2IOHandler2::SetBase64Auth(const char* auth) { CamCopySetting(m_sBase64Auth, sizeof(m_sBase64Auth), auth); }

BOOL COrvel2IOHandler2::Create(int inputNum, int outputNum) {
  if (!TakeSettings(-1, m_sAddr, m_sBase64Auth, static_cast<long>(m_sPort), 1, 0)) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  return Launch();
}

void COrvel2IOHandler2::RunStream() { RunEvents(CamTiming().eventFailPauseMs); }

bool COrvel2IOHandler2::Evaluate(const char* text) {
  fnMotionCallback motion = m_motionFn;
  if (motion != nullptr) {
    if (Holds(text, "mdetecting=off") || Holds(text, "md1=off")) {
      motion(m_ID, FALSE);
    } else if (Holds(text, "md1=on") || Holds(text, "mdetecting=on")) {
      motion(m_ID, TRUE);
    }
  }
  const DWORD in = PinWord(text, "input", m_InputNum);
  const DWORD out = PinWord(text, "output", m_OutputNum);
  fnIOStatusCallBackProc io = m_IOStatusFunc;
  if (io != nullptr) io(in, out, m_IOStatusContext, UPDATE_DI_DO);
  return !WaitStop(CamTiming().retryPauseMs);
}
