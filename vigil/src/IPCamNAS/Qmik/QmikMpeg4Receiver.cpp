#include "IPCamNAS/Qmik/QmikMpeg4Receiver.h"

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {
constexpr DWORD kReconnectPauseMs = 500;
constexpr DWORD kCifGapMs = 1000 / 5;
constexpr DWORD kQcifGapMs = 1000 / 1;
constexpr int kHeadLimit = 2048;
}  // namespace

CQmikMpeg4Receiver::CQmikMpeg4Receiver() : CCamStreamReceiver(kMaxPart) {}

CQmikMpeg4Receiver::~CQmikMpeg4Receiver() { Stop(); }

BOOL CQmikMpeg4Receiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                 long bufferSize, eCompressType compressType, DWORD dwHTTPViewerPort,
                                 DWORD dwHTTPViewerPort2, fnDataCallback fn, LPVOID context,
                                 fnDataCallback subStreamCIFfn, fnDataCallback subStreamQCIFfn,
                                 LPVOID subStreamContext) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_CompressType = compressType;
  m_dwHTTPViewerPort = dwHTTPViewerPort;
  m_dwHTTPViewerPort2 = dwHTTPViewerPort2;
  m_fn = fn;
  m_context = context;
  m_SubStreamCIFfn = subStreamCIFfn;
  m_SubStreamQCIFfn = subStreamQCIFfn;
  m_SubStreamcontext = subStreamContext;
  return Launch();
}

void CQmikMpeg4Receiver::RunStream() {
  DWORD lastCif = GetMsCount();
  DWORD lastQcif = lastCif;
  const bool mjpeg = m_CompressType == COMPRESS_MJPEG;
  const QvString request = Request(mjpeg ? "/video.mjpg" : "/video.mp4");
  const DWORD port = mjpeg ? m_dwHTTPViewerPort2 : m_dwHTTPViewerPort;
  while (!StopPending()) {
    if (OpenGuarded(m_HostIP, port, CamTiming().connectMs)) {
      try {
        m_socket.SetRecvTimeout(CamTiming().recvMs);
        m_reader.Reset();
        m_socket.SendStr(request);
        ReadParts(lastCif, lastQcif);
      } catch (int) {
        // The camera closed or fell silent: a new connection follows.
      }
      CloseGuarded();
    }
    if (WaitStop(kReconnectPauseMs)) return;
  }
}

void CQmikMpeg4Receiver::ReadParts(DWORD& lastCif, DWORD& lastQcif) {
  CCamMultipartReader parts(m_reader);
  while (!StopPending()) {
    CamPartHead head;
    parts.ReadPartHead(kHeadLimit, &head);
    const bool audio = head.contentType == "audio/basic";
    if (!audio && head.contentType != "image/jpeg" && head.contentType != "video/mpeg") continue;
    // A part without a length cannot be passed over: the stream is lost.
    if (head.contentLength < 0) throw SOCK_ERR_LIMIT;
    const uint32_t length = static_cast<uint32_t>(head.contentLength);
    if (!ReadPayload(length)) continue;
    BYTE* part = m_buffer.Data();
    const int n = static_cast<int>(length);
    if (m_fn != nullptr) m_fn(part, n, audio ? TRUE : FALSE, GetMsCount(), m_context);
    const DWORD now = GetMsCount();
    if (!audio && m_SubStreamCIFfn != nullptr && now - lastCif > kCifGapMs) {
      lastCif = now;
      m_SubStreamCIFfn(part, n, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (!audio && m_SubStreamQCIFfn != nullptr && now - lastQcif > kQcifGapMs) {
      lastQcif = now;
      m_SubStreamQCIFfn(part, n, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (WaitStop(1)) return;
  }
}
