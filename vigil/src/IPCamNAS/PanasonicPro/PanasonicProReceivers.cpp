#include "IPCamNAS/PanasonicPro/PanasonicProReceivers.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kLineLimit = 2048;
// The camera may pause this long between two pictures.
constexpr DWORD kStreamWaitMs = 20000;

struct Rate {
  const char* text;
  DWORD perSecond;
};
const Rate kNM100Rates[] = {{"Fast", 30}, {"Middle", 15}, {"Slow", 7}, {"VerySlow", 1}};
constexpr DWORD kNM100DefaultRate = 7;

}  // namespace

CPanasonicProMjpgReceiver::CPanasonicProMjpgReceiver()
    : CCamStreamReceiver(kPanasonicProMaxPicture, kPanasonicProMaxPicture),
      m_fn(nullptr),
      m_SubStreamLowfn(nullptr),
      m_SubStreamMinfn(nullptr),
      m_context(nullptr),
      m_FrameRateNM100(kNM100DefaultRate),
      m_UID(0) {
  m_sResolution[0] = m_sQuality[0] = '\0';
}

CPanasonicProMjpgReceiver::~CPanasonicProMjpgReceiver() {
  m_SupportThread.Release();
  Stop();
}

void CPanasonicProMjpgReceiver::SetParameters(const QvString& sFramerate, const char* sResolution, const char* sQuality,
                                              DWORD dwUID) {
  snprintf(m_sResolution, sizeof(m_sResolution), "%s", sResolution != nullptr ? sResolution : "");
  snprintf(m_sQuality, sizeof(m_sQuality), "%s", sQuality != nullptr ? sQuality : "");
  m_sFramerate = sFramerate;
  m_UID = dwUID;
  m_FrameRateNM100 = kNM100DefaultRate;
  for (const Rate& r : kNM100Rates) {
    if (sFramerate == r.text) m_FrameRateNM100 = r.perSecond;
  }
}

bool CPanasonicProMjpgReceiver::NewSeries() const {
  const PANAPRO_LITE_MODEL_PARAM* row = Row();
  return row != nullptr && (row->series == PanasonicPro_Series_WV_New || row->series == PanasonicPro_Series_WV_NewEx);
}

QvString CPanasonicProMjpgReceiver::Finish(const QvString& lines) const {
  QvString request = lines;
  request += AuthLine();
  request += "\r\n";
  return request;
}

BOOL CPanasonicProMjpgReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                        long channel, long bufferSize, fnDataCallback fn, void* context,
                                        fnMotionCallback fnMD, long connID, fnDataCallback subStreamLowFn,
                                        fnDataCallback subStreamMinFn) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  m_SubStreamLowfn = subStreamLowFn;
  m_SubStreamMinfn = subStreamMinFn;
  m_vmd.SetSink(fnMD, connID);
  m_bufferSize = m_buffer.Size();
  if (!Launch()) return FALSE;
  m_SupportThread.RegisterSupportThreadCallBack(SupportThreadCallbackProc, this);
  m_SupportThread.Create();
  return TRUE;
}

QvString CPanasonicProMjpgReceiver::ReadLine() {
  QvString line;
  m_reader.ReadUntil("\r\n", kLineLimit, &line);
  return line;
}

QvString CPanasonicProMjpgReceiver::ReadHead() {
  QvString head;
  for (;;) {
    const QvString line = ReadLine();
    if (line == "\r\n") return head;
    head += line;
    if (head.size() >= static_cast<size_t>(kLineLimit)) throw SOCK_ERR_LIMIT;
  }
}

bool CPanasonicProMjpgReceiver::ReadPicture(int length) {
  if (length < 1 || static_cast<uint32_t>(length) > kPanasonicProMaxPicture) {
    QV_ASSERT_FAILF("PanasonicPro picture of %d bytes", length);
    return false;
  }
  if (!EnlargeBuffer(length)) return false;
  m_bufferSize = m_buffer.Size();
  m_reader.ReadExact(m_buffer.Data(), length);
  return true;
}

void CPanasonicProMjpgReceiver::RunStream() {
  const PANAPRO_LITE_MODEL_PARAM* row = Row();
  if (row == nullptr) return;
  try {
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return;
    m_socket.SetRecvTimeout(kStreamWaitMs);
    m_reader.Reset();
    if (row->type == PanasonicPro_WV_NM100) {
      PollNM100();
      return;
    }
    const bool oldSeries = row->series == PanasonicPro_Series_WV_Old;
    if (oldSeries) {
      // The camera is switched to push mode on a connection of its own.
      m_socket.SendStr(Finish(
          QvString().Format("GET /cgi-bin/syssetup?LIVEMODE=PUSH&UID=%u HTTP/1.1\r\n", static_cast<unsigned>(m_UID))));
      ReadLine();
      if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return;
      m_socket.SetRecvTimeout(kStreamWaitMs);
      m_reader.Reset();
      m_socket.SendStr(Finish(QvString().Format("GET /cgi-bin/push?UID=%u&MODE=START&FRAMERATE=%s&PAGE=%u HTTP/1.1\r\n",
                                                static_cast<unsigned>(m_UID), m_sFramerate.c_str(),
                                                static_cast<unsigned>(GetMsCount()))));
      char version[32] = "";
      int status = 0;
      if (sscanf(ReadLine().c_str(), "%31s %d", version, &status) != 2 || status != 200) return;
      ReadHead();
    } else {
      m_socket.SendStr(Finish(QvString().Format(
          "GET /cgi-bin/jpeg?connect=start&framerate=%s&resolution=%s&UID=%u&ch=%ld HTTP/1.1\r\nHost: %s:%u\r\n",
          m_sFramerate.c_str(), m_sResolution, static_cast<unsigned>(m_UID), m_Channel, m_HostIP,
          static_cast<unsigned>(m_Port))));
    }
    Stream(oldSeries, row->type == PanasonicPro_WV_NS324);
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}

void CPanasonicProMjpgReceiver::Stream(bool oldSeries, bool lineAfterPicture) {
  unsigned sent = 0;  // pictures so far, for the every-third rule
  for (;;) {
    if (StopPending()) return;
    // Everything before the JPEG part's type line is passed over.
    for (;;) {
      QvString type;
      if (GetOptionAsString(ReadLine().c_str(), "Content-type:", type) && type == "image/jpeg") break;
    }
    const QvString head = oldSeries ? ReadLine() : ReadHead();
    int length = 0;
    GetOptionAsInt(head.c_str(), "Content-length:", length);
    if (!ReadPicture(length)) return;
    BYTE* data = m_buffer.Data();
    // The camera's motion data is the first comment segment, after its
    // two length bytes.
    for (int i = 0; i + 1 < length; ++i) {
      if (data[i] == 0xFF && data[i + 1] == 0xFE) {
        if (i + 4 < length) m_vmd.ProcessVMD(data + i + 4, length - (i + 4));
        break;
      }
    }
    if (m_fn != nullptr) m_fn(data, length, FALSE, GetMsCount(), m_context);
    if (m_SubStreamLowfn != nullptr) m_SubStreamLowfn(data, length, FALSE, GetMsCount(), m_context);
    if (m_SubStreamMinfn != nullptr) {
      if (sent % 3 == 0) m_SubStreamMinfn(data, length, FALSE, GetMsCount(), m_context);
      ++sent;
    }
    if (lineAfterPicture) ReadLine();
  }
}

void CPanasonicProMjpgReceiver::PollNM100() {
  const double gapMs = 1000.0 / static_cast<double>(m_FrameRateNM100);
  for (;;) {
    if (StopPending()) return;
    m_socket.SendStr(Finish(
        QvString().Format("GET /cgi-bin/camera?session=0&PAGE=%u HTTP/1.1\r\n", static_cast<unsigned>(GetMsCount()))));
    const QvString head = ReadHead();
    int length = 0;
    GetOptionAsInt(head.c_str(), "Content-length:", length);
    if (!ReadPicture(length)) return;
    const DWORD received = GetMsCount();
    if (m_fn != nullptr) m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
    while (static_cast<double>(GetMsCount() - received) < gapMs) {
      if (WaitStop(10)) return;
    }
  }
}

void CPanasonicProMjpgReceiver::SupportThreadCallbackProc(void* lpParam) {
  auto* self = static_cast<CPanasonicProMjpgReceiver*>(lpParam);
  if (self == nullptr || !self->NewSeries()) return;
  // No answer is read; a failed one is skipped, the next comes 30 s later.
  CamSendWithoutAnswer(
      self->m_HostIP, self->m_Port,
      self->Finish(QvString().Format(
          "GET /cgi-bin/keep_alive?mode=jpeg&protocol=http&UID=%u&ch=%ld HTTP/1.0\r\nHost: %s:%u\r\n",
          static_cast<unsigned>(self->m_UID), self->m_Channel, self->m_HostIP, static_cast<unsigned>(self->m_Port))));
}

BOOL CPanasonicProMjpgReceiver::Disconnect() {
  // The keep-alive reads the connection settings: it stops first.
  m_SupportThread.Release();
  const PANAPRO_LITE_MODEL_PARAM* row = Row();
  // Only a stream this receiver started is stopped at the camera (once).
  if (ThreadExists() && row != nullptr && m_HostIP[0] != '\0' && row->type != PanasonicPro_WV_NM100) {
    QvString stop;
    if (row->series == PanasonicPro_Series_WV_Old) {
      stop = QvString().Format("GET /cgi-bin/push?UID=%u&MODE=STOP&PAGE=%u HTTP/1.0\r\n", static_cast<unsigned>(m_UID),
                               static_cast<unsigned>(GetMsCount()));
    } else if (NewSeries()) {
      stop = QvString().Format("GET /cgi-bin/jpeg?connect=stop&UID=%u&ch=%ld HTTP/1.1\r\nHost: %s:%u\r\n",
                               static_cast<unsigned>(m_UID), m_Channel, m_HostIP, static_cast<unsigned>(m_Port));
    }
    if (!stop.empty()) CamSendWithoutAnswer(m_HostIP, m_Port, Finish(stop));
  }
  CCamStreamReceiver::Disconnect();
  m_bufferSize = 0;
  return TRUE;
}
