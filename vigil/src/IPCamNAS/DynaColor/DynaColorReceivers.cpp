#include "IPCamNAS/DynaColor/DynaColorReceivers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/DynaColor/DynaColorIPCamInfo.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr int kIOReplySize = 512;
constexpr int kReceiverHeadLimit = 2048;
constexpr DWORD kEvaluateGapMs = 500;
constexpr DWORD kPictureGapMs = 50;
}  // namespace

CDynaColorIOHandler::~CDynaColorIOHandler() { Stop(); }

bool CDynaColorIOHandler::Query(const char* page, const char* key, int count, DWORD* mask) {
  *mask = 0;
  for (int i = 1; i <= count; ++i) {
    char reply[kIOReplySize] = "";
    const std::string path = std::string(page) + "?checkactive=" + std::to_string(i);
    if (!ReadPage(path.c_str(), reply, sizeof(reply))) return false;
    char value[16] = "";
    const std::string name = key + std::to_string(i);
    if (DynaColorGetOptionsAsString(reply, name.c_str(), value, sizeof(value)) && strcmp(value, "active") == 0 &&
        i <= 32) {
      *mask |= 1u << (i - 1);
    }
  }
  return true;
}

DWORD CDynaColorIOHandler::Poll() {
  DWORD inputs = 0, outputs = 0;
  if (!Query("/cgi-bin/io/input.cgi", "Input", m_InputNum, &inputs)) return CamTiming().ioBackoffMs;
  // Without an output request the turn has nothing to report.
  if (m_OutputNum <= 0) return CamTiming().ioPollMs;
  if (!Query("/cgi-bin/io/output.cgi", "Output", m_OutputNum, &outputs)) return CamTiming().ioBackoffMs;
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}

CDynaColorMDReceiver::CDynaColorMDReceiver() { GuardSocket(&m_socket); }
CDynaColorMDReceiver::~CDynaColorMDReceiver() { Stop(); }

BOOL CDynaColorMDReceiver::Connect(const char* hostIP, fnMotionCallback fn, long ID) {
  if (ThreadExists() || !IsSafeString(hostIP, sizeof(m_HostIP), nullptr)) return FALSE;
  strcpy(m_HostIP, hostIP);
  m_fn = fn;
  m_ID = ID;
  m_judge = DynaColorMotionJudge();
  return Start();
}

bool DynaColorMotionJudge::Take(int level, DWORD now) {
  if (prevTime == 0 || (level > 100 && level != 255)) {
    prevTime = now;
    threshold = 200 - level < 0 ? 0 : 200 - level;
    return false;
  }
  if (now - prevTime <= kEvaluateGapMs) return false;
  prevTime = now;
  const BOOL motion = level > threshold && level <= 100 ? TRUE : FALSE;
  if (motion == last) return false;
  last = motion;
  return true;
}

void CDynaColorMDReceiver::RunStream() {
  while (!StopPending()) {
    if (!OpenGuarded(m_HostIP, kMotionPort, CamTiming().connectMs)) {
      if (WaitStop(CamTiming().reconnectSpacingMs)) return;
      continue;
    }
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    try {
      while (!StopPending()) {
        QvString text;
        m_socket.ReadUntil(text, "$", kReceiverHeadLimit);
        unsigned level = 0;
        // Whatever stands before the number belongs to no message.
        const size_t start = text.find_last_not_of("0123456789abcdefABCDEF", text.size() - 2);
        const char* number = text.c_str() + (start == std::string::npos ? 0 : start + 1);
        if (sscanf(number, "%x$", &level) != 1) level = 0;
        if (m_judge.Take(static_cast<int>(level > 0x7fffffffu ? 0 : level), GetMsCount()) && m_fn != nullptr) {
          m_fn(m_ID, m_judge.last);
        }
      }
    } catch (int) {
      // A silent, closed or broken connection: open it again at once.
    }
    CloseGuarded();
  }
}

CDynaColorSubStreamReceiver::CDynaColorSubStreamReceiver() : CCamStreamReceiver(kCamCap8M) {}
CDynaColorSubStreamReceiver::~CDynaColorSubStreamReceiver() { Stop(); }

BOOL CDynaColorSubStreamReceiver::Connect(const char* hostIP, const char* base64Auth, long port, long bufferSize,
                                          fnDataCallback lowFn, fnDataCallback minFn, LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(-1, hostIP, base64Auth, port, 0, bufferSize)) return FALSE;
  m_SubStreamLowfn = lowFn;
  m_SubStreamMinfn = minFn;
  m_SubStreamcontext = context;
  return Launch();
}

DWORD CDynaColorSubStreamReceiver::PeriodFor(double bytesPerSecond, int length) {
  double fps = length > 0 ? bytesPerSecond / length : 10.0;
  if (fps <= 0.1) fps = 0.1;
  if (fps > 10.0) fps = 10.0;
  return static_cast<DWORD>(1000.0 / fps);
}

int CDynaColorSubStreamReceiver::Fetch(const QvString& request) {
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return -1;
  int length = -1;
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    m_socket.SendStr(request);
    QvString head;
    m_reader.ReadUntil("\r\n\r\n", kReceiverHeadLimit, &head);
    int declared = -1;
    if (GetOptionAsInt(head.c_str(), "Content-length:", declared) && declared > 0 &&
        ReadPayload(static_cast<uint32_t>(declared))) {
      length = declared;
    }
  } catch (int) {
    length = -1;
  }
  CloseGuarded();
  return length;
}

void CDynaColorSubStreamReceiver::RunStream() {
  DWORD lastLow = GetMsCount(), lastMin = lastLow;
  DWORD periodLow = 1000, periodMin = 1000;
  QvString request;
  request.Format("GET /cgi-bin/jpg/image.cgi? HTTP/1.0\r\nHost: %s\r\nAuthorization: Basic %s\r\n\r\n", m_HostIP,
                 m_Base64Auth);
  while (!StopPending()) {
    const DWORD now = GetMsCount();
    const DWORD lowGap = now - lastLow, minGap = now - lastMin;
    if (lowGap <= periodLow && minGap <= periodMin) {
      if (WaitStop(kPictureGapMs)) return;
      continue;
    }
    const int length = Fetch(request);
    if (StopPending()) return;
    if (length <= 0) {
      if (WaitStop(CamTiming().failurePauseMs)) return;
      continue;
    }
    BYTE* data = m_buffer.Data();
    if (m_SubStreamLowfn != nullptr && lowGap > periodLow) {
      periodLow = PeriodFor(37500.0, length);
      lastLow = now;
      m_SubStreamLowfn(data, length, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (m_SubStreamMinfn != nullptr && minGap > periodMin) {
      periodMin = PeriodFor(12500.0, length);
      lastMin = now;
      m_SubStreamMinfn(data, length, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (WaitStop(kPictureGapMs)) return;
  }
}
