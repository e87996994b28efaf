#include "IPCamNAS/Toshiba/ToshibaReceivers.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

const char kStatus[] = "HTTP/1.0 200 OK\r\n";
const char kContentType[] = "Content-Type: multipart/x-mixed-replace;boundary=";
constexpr int kContentTypeLength = 49;
constexpr int kBoundary = 32;
constexpr int kBoundaryLine = 36;
constexpr int kLineLimit = 2048;
constexpr size_t kHeaderLine = 127;
const char kEndLine[] = "Content-Length: 20\r\n";
const char kVideoMode[] = "0&33&1&0&9000";
const char kAudioMode[] = "1&1000&1&0&9000";
const char kStopMode[] = "5&0&0&0&9000";

bool ReadCrLf(CCamStreamReader& reader) {
  BYTE two[2];
  reader.ReadExact(two, 2);
  return two[0] == '\r' && two[1] == '\n';
}

DWORD Le32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
int Le16(const BYTE* p) { return p[0] | (p[1] << 8); }

}  // namespace

int ToshibaStreamId(int min, int max) {
  if (max - min <= 0 || min < 0) {
    QV_ASSERT_FAILF("Toshiba stream number range %d-%d", min, max);
    return min;
  }
  return static_cast<int>(GetMsCount() % static_cast<DWORD>(max - min)) + min;
}

QvString ToshibaStreamRequest(int id, const char* mode, const char* base64Auth) {
  QvString request = QvString().Format("GET /api/getstream.cgi?%d&%d&&&%s HTTP/1.0\r\n", id, id, mode);
  if (base64Auth != nullptr && base64Auth[0] != '\0')
    request += QvString().Format("Authorization: Basic %s\r\n", base64Auth);
  return request + "\r\n";
}

bool ToshibaReadStreamHead(CCamStreamReader& reader, QvString* boundaryLine) {
  QvString status;
  reader.ReadUntil("\r\n", kLineLimit, &status);
  bool ok = status == kStatus;
  char type[kContentTypeLength];
  reader.ReadExact(reinterpret_cast<BYTE*>(type), kContentTypeLength);
  ok = ok && memcmp(type, kContentType, kContentTypeLength) == 0;
  char boundary[kBoundary + 1] = {};
  reader.ReadExact(reinterpret_cast<BYTE*>(boundary), kBoundary);
  // A boundary with a NUL in it makes a shorter line: no part can match it.
  *boundaryLine = QvString("--") + boundary + "\r\n";
  ok = ok && boundaryLine->size() == kBoundaryLine;
  BYTE end[4];
  reader.ReadExact(end, 4);
  return ok && memcmp(end, "\r\n\r\n", 4) == 0;
}

// ---- Video ----------------------------------------------------------------------

CToshibaMjpgReceiver::CToshibaMjpgReceiver() : CCamStreamReceiver(kCamCap4MiB) {
  // The stream connection outlives the worker: Disconnect ends the session on it.
  GuardSocket(nullptr);
}

CToshibaMjpgReceiver::~CToshibaMjpgReceiver() {
  Stop();
  m_socket.Close();
}

BOOL CToshibaMjpgReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                   long bufferSize, fnDataCallback fn, void* context) {
  if (!TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  return Launch();
}

BOOL CToshibaMjpgReceiver::Disconnect() {
  Stop();
  if (m_socket.IsOk()) {
    try {
      m_socket.SendStr(ToshibaStreamRequest(m_stream_id, kStopMode, m_Base64Auth));
    } catch (int) {
    }
    m_socket.Close();
  }
  return CCamStreamReceiver::Disconnect();
}

void CToshibaMjpgReceiver::RunStream() {
  m_socket.Close();
  try {
    m_socket.Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
  } catch (int) {
    m_socket.Close();
  }
  if (!m_socket.IsOk()) return;
  if (m_ModelIndex != 0) {
    QV_ASSERT_FAILF("Toshiba video: model %d", m_ModelIndex);
    return;
  }
  m_stream_id = ToshibaStreamId(3001, 6000);
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    m_socket.SendStr(ToshibaStreamRequest(m_stream_id, kVideoMode, m_Base64Auth));
    QvString boundary;
    if (!ToshibaReadStreamHead(m_reader, &boundary)) return;
    while (!StopPending()) {
      char mark[kBoundaryLine];
      m_reader.ReadExact(reinterpret_cast<BYTE*>(mark), kBoundaryLine);
      if (memcmp(mark, boundary.c_str(), kBoundaryLine) != 0) return;
      QvString line;
      m_reader.ReadUntil("\r\n", kLineLimit, &line);
      if (line.size() > kHeaderLine) return;
      if (line.size() == 20) {
        if (line != kEndLine) QV_ASSERT_FAILF("Toshiba video: header \"%s\"", line.c_str());
        return;
      }
      QvString type;
      if (line.size() != 26 || !GetOptionAsString(line.c_str(), "Content-Type:", type) || type != "image/jpeg") return;
      QvString second;
      m_reader.ReadUntil("\r\n", kLineLimit, &second);
      int length = -1;
      if (second.size() > kHeaderLine || !GetOptionAsInt(second.c_str(), "Content-Length:", length) || length < 0 ||
          !EnlargeBuffer(length) || m_buffer.Size() < length) {
        return;
      }
      if (!ReadCrLf(m_reader)) return;
      m_reader.ReadExact(m_buffer.Data(), length);
      if (!ReadCrLf(m_reader)) return;
      if (m_fn != nullptr) m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
    }
  } catch (int) {
    // The stream broke off: the worker idles until Disconnect.
  }
}

// ---- Audio ----------------------------------------------------------------------

CToshibaAudioReceiver::CToshibaAudioReceiver(int modelIndex)
    : CCamStreamReceiver(kToshibaClipBuffer), m_CameraModelIndex(modelIndex) {
  GuardSocket(nullptr);
  if (modelIndex != 0) QV_ASSERT_FAILF("Toshiba audio: model %d", modelIndex);
}

CToshibaAudioReceiver::~CToshibaAudioReceiver() {
  Stop();
  m_socket.Close();
  m_buffer.Free();
}

void CToshibaAudioReceiver::SetAddress(const char* host) {
  // The audio address field is shorter than the driver's host: a longer
  // one is refused whole, never cut.
  char shortHost[32];
  if (CamCopySetting(shortHost, sizeof(shortHost), host)) strcpy(m_HostIP, shortHost);
}

void CToshibaAudioReceiver::SetBase64Auth(const char* auth) {
  CamCopySetting(m_Base64Auth, sizeof(m_Base64Auth), auth);
}

void CToshibaAudioReceiver::RegisterAVDataCallBack(fnDataCallback fn, void* context) {
  m_AVFunc = fn;
  m_AVContext = context;
}

BOOL CToshibaAudioReceiver::Connect(int cameraIndex) {
  if (m_fConnected) return TRUE;
  m_iCamIdx = cameraIndex;
  if (m_CameraModelIndex == 0 && m_buffer.Data() == nullptr) m_buffer.Allocate(kToshibaClipBuffer);
  m_fConnected = true;
  Start();
  return TRUE;
}

BOOL CToshibaAudioReceiver::Disconnect() {
  Stop();
  if (m_fConnected && m_socket.IsOk() && m_CameraModelIndex == 0) {
    try {
      m_socket.SendStr(ToshibaStreamRequest(m_stream_id, kStopMode, m_Base64Auth));
    } catch (int) {
    }
  }
  m_socket.Close();
  m_fConnected = false;
  return TRUE;
}

void CToshibaAudioReceiver::Clip(int length) {
  const BYTE* h = m_buffer.Data();
  if (memcmp(h, "RIFF", 4) != 0) QV_ASSERT_FAILF("Toshiba audio: no RIFF");
  if (Le32(h + 4) != static_cast<DWORD>(length - 8)) QV_ASSERT_FAILF("Toshiba audio: RIFF size %u", Le32(h + 4));
  if (memcmp(h + 8, "WAVE", 4) != 0) QV_ASSERT_FAILF("Toshiba audio: no WAVE");
  if (memcmp(h + 12, "fmt ", 4) != 0) QV_ASSERT_FAILF("Toshiba audio: no fmt");
  if (Le16(h + 22) != 1) QV_ASSERT_FAILF("Toshiba audio: %d channels", Le16(h + 22));
  if (Le32(h + 24) != 8000) QV_ASSERT_FAILF("Toshiba audio: %u Hz", Le32(h + 24));
  if (Le16(h + 34) != 16) QV_ASSERT_FAILF("Toshiba audio: %d bits", Le16(h + 34));
  if (memcmp(h + 38, "fact", 4) != 0) QV_ASSERT_FAILF("Toshiba audio: no fact");
  if (Le32(h + 42) != 4) QV_ASSERT_FAILF("Toshiba audio: fact size %u", Le32(h + 42));
  if (memcmp(h + 50, "data", 4) != 0) QV_ASSERT_FAILF("Toshiba audio: no data");
  const int samples = length - kToshibaWavHeader;
  if (m_AVFunc != nullptr && samples > 0) {
    m_AVFunc(m_buffer.Data() + kToshibaWavHeader, samples, TRUE, GetMsCount(), m_AVContext);
  }
}

void CToshibaAudioReceiver::RunStream() {
  m_socket.Close();
  try {
    m_socket.Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
  } catch (int) {
    m_socket.Close();
  }
  if (!m_fConnected || !m_socket.IsOk()) return;
  if (m_CameraModelIndex != 0) {
    QV_ASSERT_FAILF("Toshiba audio: model %d", m_CameraModelIndex);
    return;
  }
  m_stream_id = ToshibaStreamId(1, 3000);
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    m_socket.SendStr(ToshibaStreamRequest(m_stream_id, kAudioMode, m_Base64Auth));
    QvString boundary;
    if (!ToshibaReadStreamHead(m_reader, &boundary)) QV_ASSERT_FAILF("Toshiba audio: answer head not as expected");
    while (!StopPending()) {
      char mark[kBoundaryLine];
      m_reader.ReadExact(reinterpret_cast<BYTE*>(mark), kBoundaryLine);
      if (memcmp(mark, boundary.c_str(), kBoundaryLine) != 0) QV_ASSERT_FAILF("Toshiba audio: boundary line");
      QvString line;
      m_reader.ReadUntil("\r\n", kLineLimit, &line);
      if (line.size() > kHeaderLine) QV_ASSERT_FAILF("Toshiba audio: header line of %zu", line.size());
      if (line.size() != 25) {
        QV_ASSERT_FAILF("Toshiba audio: header \"%s\"", line.c_str());
        if (line.size() == 20 && line != kEndLine) QV_ASSERT_FAILF("Toshiba audio: end line \"%s\"", line.c_str());
        break;
      }
      QvString type;
      if (!GetOptionAsString(line.c_str(), "Content-Type:", type) || type != "image/wav") {
        QV_ASSERT_FAILF("Toshiba audio: type \"%s\"", type.c_str());
      }
      QvString second;
      m_reader.ReadUntil("\r\n", kLineLimit, &second);
      if (second.size() > kHeaderLine) QV_ASSERT_FAILF("Toshiba audio: header line of %zu", second.size());
      int length = -1;
      if (!GetOptionAsInt(second.c_str(), "Content-Length:", length) || length < 0) {
        // Without its length the clip cannot be passed over.
        QV_ASSERT_FAILF("Toshiba audio: clip without its length");
        break;
      }
      if (!ReadCrLf(m_reader)) QV_ASSERT_FAILF("Toshiba audio: no line end before the clip");
      if (length < kToshibaWavHeader || length > kToshibaClipBuffer || m_buffer.Data() == nullptr) {
        QV_ASSERT_FAILF("Toshiba audio: clip of %d bytes dropped", length);
        SkipPayload(static_cast<uint32_t>(length));
      } else {
        m_reader.ReadExact(m_buffer.Data(), length);
        if (!ReadCrLf(m_reader)) QV_ASSERT_FAILF("Toshiba audio: no line end after the clip");
        Clip(length);
        WaitStop(CamTiming().pictureGapMs);
        continue;
      }
      if (!ReadCrLf(m_reader)) QV_ASSERT_FAILF("Toshiba audio: no line end after the clip");
    }
  } catch (int) {
    m_fConnected = false;
  }
}
