#include "IPCamNAS/Sony/SonyReceivers.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr int kMpeg4Read = 8192;
constexpr int kH264Read = 8000;
const char kPartEnd[] = "\r\n--myboundary\r\n";
constexpr double kCifBytesPerSecond = 37500.0;
constexpr double kQcifBytesPerSecond = 12500.0;

// The sub-stream sinks' pacing: by picture size, QCIF also every third due
// picture when the main stream feeds it.
struct SubStreamSinks {
  CCamRatePacer cif{kCifBytesPerSecond};
  CCamRatePacer qcif{kQcifBytesPerSecond};
  unsigned qcifCount = 0;

  void Start(DWORD now) {
    cif.Start(now);
    qcif.Start(now);
  }
};

}  // namespace

int SonyGeneration(int modelIndex) {
  if (modelIndex <= 2) return 1;
  if (modelIndex <= 9) return 2;
  if (modelIndex <= 17) return 3;
  if (modelIndex == 18) return 0;
  if (modelIndex <= 24) return 4;
  return 5;
}

// ---- MPEG-4 and H.264 ----------------------------------------------------------

CSonyMpeg4Receiver::CSonyMpeg4Receiver()
    : CCamStreamReceiver(kSonyMaxPicture, kSonyMaxPicture), m_bIsH264(FALSE), m_fn(nullptr), m_context(nullptr) {}

CSonyMpeg4Receiver::~CSonyMpeg4Receiver() { Stop(); }

BOOL CSonyMpeg4Receiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                 BOOL /*isVideoServer*/, long bufferSize, fnDataCallback fn, void* context,
                                 BOOL isH264) {
  if (fn == nullptr || bufferSize <= 0) return FALSE;
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_bIsH264 = isH264;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CSonyMpeg4Receiver::RunStream() {
  QvString request;
  if (m_bIsH264) {
    // The camera wants the line even without credentials.
    request.Format("GET /h264 HTTP/1.0\r\nAuthorization: Basic %s\r\n\r\n", m_Base64Auth);
  } else if (SonyGeneration(m_ModelIndex) == 0) {
    request = Request(QvString().Format("/command/image.cgi?ChannelNO=%ld", m_Channel));
  } else if (m_Base64Auth[0] != '\0') {
    request.Format(
        "GET /mpeg4 HTTP/1.0\r\nWWW-Authenticate: Basic realm=\"Sony Network Camera SNC-P5\"\r\n"
        "Authorization: Basic %s\r\n\r\n",
        m_Base64Auth);
  } else {
    request = Request("/mpeg4");
  }
  try {
    if (!OpenStream(request, "\r\n\r\n", kHeadLimit)) return;
    if (m_bIsH264) {
      RunH264();
    } else {
      RunMpeg4();
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}

void CSonyMpeg4Receiver::Deliver(int length) {
  m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
  m_isConnected = TRUE;
}

void CSonyMpeg4Receiver::RunMpeg4() {
  // The buffer holds the stream from 0: total bytes, frame start, where the
  // scan resumes (0: read first); two counted codes make a boundary, one
  // after a picture.
  long total = 0;
  long frame = 0;
  long scan = 0;
  int codes = 2;
  for (;;) {
    if (StopPending()) return;
    if (total + kMpeg4Read >= m_buffer.Size()) {
      const long long doubled = 2LL * m_buffer.Size();
      if (doubled > kSonyMaxPicture || !m_buffer.Enlarge(static_cast<int>(doubled), TRUE)) return;
    }
    if (scan == 0) {
      const int n = m_reader.ReadSome(m_buffer.Data() + total, kMpeg4Read);
      total += n;
      // Four bytes back, so a start code split between reads is found.
      scan = total - n - 4 > 0 ? total - n - 4 : 0;
    }
    const BYTE* data = m_buffer.Data();
    long boundary = -1;
    for (long i = scan; i < total - 4; ++i) {
      if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || (data[i + 3] != 0xB0 && data[i + 3] != 0xB6)) {
        continue;
      }
      if (--codes == 0) {
        codes = data[i + 3] == 0xB0 ? 2 : 1;
        boundary = i;
        break;
      }
    }
    if (boundary > 0) {
      m_fn(m_buffer.Data() + frame, static_cast<int>(boundary - frame), FALSE, GetMsCount(), m_context);
      m_isConnected = TRUE;
      frame = boundary;
      scan = boundary + 4;
      continue;
    }
    if (frame > 0) {
      memmove(m_buffer.Data(), m_buffer.Data() + frame, static_cast<size_t>(total - frame));
      total -= frame;
    }
    frame = 0;
    scan = 0;
  }
}

void CSonyMpeg4Receiver::RunH264() {
  // Stage 0 waits for an SPS or a picture, 1 for the PPS, 2 for the
  // picture that follows it. A frame ends where an SPS or a picture starts
  // from stage 0 while the buffer holds one.
  int stage = 0;
  bool copying = false;  // the current unit goes into the frame
  bool header = false;   // the next byte is a unit's header
  int zeros = 0;         // zero bytes just read
  m_BufferIndex = 0;
  BYTE piece[kH264Read];
  for (;;) {
    if (StopPending()) return;
    const int n = m_reader.ReadSome(piece, kH264Read);
    for (int k = 0; k < n; ++k) {
      const BYTE b = piece[k];
      if (header) {
        header = false;
        const int type = b & 0x1F;
        bool keep = true;
        bool end = false;
        if (type == 6) {
          keep = false;  // SEI units are left out
        } else if (stage == 0 && type == 7) {
          stage = 1;
          end = m_BufferIndex > 5;
        } else if ((stage == 0 || stage == 1) && type == 8) {
          stage = 2;
        } else if (stage == 2 && b != 0x01 && (type == 1 || type == 5)) {
          stage = 0;
        } else if (stage == 0 && b != 0x01 && type == 1) {
          stage = 1;
          end = m_BufferIndex > 5;
        } else if (stage == 2 && type == 7) {
          stage = 1;
        } else {
          QV_ASSERT_FAILF("Sony H.264 unit 0x%02x in stage %d", b, stage);
          keep = false;
        }
        copying = keep;
        if (!keep) continue;
        for (BYTE s : {BYTE(0), BYTE(0), BYTE(0), BYTE(1), b}) {
          if (!PutStreamByte(s, kSonyMaxPicture)) return;
        }
        if (end) {
          // The frame ends with one zero byte of the next start code.
          Deliver(m_BufferIndex - 4);
          memmove(m_buffer.Data(), m_buffer.Data() + m_BufferIndex - 5, 5);
          m_BufferIndex = 5;
          stage = 0;
        }
        continue;
      }
      if (b == 0x01 && zeros >= 2) {
        // A start code: the zero bytes before it are not the unit's.
        if (copying) {
          while (zeros-- > 0 && m_BufferIndex > 0 && m_buffer.Data()[m_BufferIndex - 1] == 0) --m_BufferIndex;
        }
        zeros = 0;
        copying = false;
        header = true;
        continue;
      }
      zeros = b == 0 ? zeros + 1 : 0;
      if (copying && !PutStreamByte(b, kSonyMaxPicture)) return;
    }
  }
}

// ---- MJPEG ---------------------------------------------------------------------

CSonyMjpegReceiver::CSonyMjpegReceiver()
    : CCamStreamReceiver(kSonyMaxPicture, kSonyMaxPicture),
      m_bMjpegOnly(FALSE),
      m_iFrameRate(10),
      m_bVideoServer(FALSE),
      m_fn(nullptr),
      m_context(nullptr) {}

CSonyMjpegReceiver::~CSonyMjpegReceiver() { Stop(); }

BOOL CSonyMjpegReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                 BOOL isVideoServer, long bufferSize, fnDataCallback fn, void* context) {
  if (bufferSize <= 0) return FALSE;
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_bVideoServer = isVideoServer;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CSonyMjpegReceiver::RunStream() {
  const int generation = SonyGeneration(m_ModelIndex);
  QvString target("/mjpeg");
  if (generation == 0 && m_bVideoServer) {
    target.Format("/command/image.cgi?ChannelNO=%ld", m_Channel);
  } else if (generation != 5 && m_bMjpegOnly) {
    target.Format("/image?speed=%d", m_iFrameRate);
  } else if (generation == 5 && m_fn == nullptr) {
    target = "/image2";
  }
  try {
    if (!OpenStream(Request(target), "\r\n\r\n", kHeadLimit)) return;
    if (generation == 5) {
      RunCountedParts();
    } else {
      RunBoundaryParts(generation);
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}

void CSonyMjpegReceiver::RunBoundaryParts(int generation) {
  CCamMultipartReader parts(m_reader);
  CamPartHead head;
  QvString body;
  while (!StopPending()) {
    if (generation == 0) {
      parts.ReadPartOfType("image/jpeg", kHeadLimit, &head);
    } else {
      parts.ReadPartHead(kHeadLimit, &head);
    }
    body.clear();
    // Throws past the cap: the stream ends rather than the buffer growing.
    m_reader.ReadUntil(kPartEnd, static_cast<int>(kSonyMaxPicture), &body);
    const int length = static_cast<int>(body.size()) - static_cast<int>(strlen(kPartEnd));
    if (m_fn == nullptr || !m_buffer.Enlarge(length, FALSE)) continue;
    if (length > 0) memcpy(m_buffer.Data(), body.data(), static_cast<size_t>(length));
    m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
  }
}

void CSonyMjpegReceiver::RunCountedParts() {
  SubStreamSinks sinks;
  sinks.Start(GetMsCount());
  CCamMultipartReader parts(m_reader);
  CamPartHead head;
  while (!StopPending()) {
    parts.ReadPartOfType("image/jpeg", kHeadLimit, &head);
    int length = -1;
    if (!GetOptionAsInt(head.text.c_str(), "DataLen:", length) || length < 0) {
      QV_ASSERT_FAILF("Sony MJPEG part without a length");
      return;
    }
    if (!ReadPayload(static_cast<uint32_t>(length))) continue;
    if (m_fn != nullptr) {
      m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
      m_isConnected = TRUE;
    }
    const fnDataCallback cif = m_SubStreamfn;
    const fnDataCallback qcif = m_SubStreamMinfn;
    if (!m_bUseOriginal) {
      if (cif != nullptr) cif(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
      if (qcif != nullptr && sinks.qcifCount++ % 3 == 0) qcif(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
      continue;
    }
    const DWORD now = GetMsCount();
    if (cif != nullptr && sinks.cif.Due(now)) {
      sinks.cif.Delivered(now, length);
      cif(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
    }
    if (qcif != nullptr && sinks.qcif.Due(now)) {
      sinks.qcif.Delivered(now, length);
      if (sinks.qcifCount++ % 3 == 0) qcif(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
    }
  }
}

// ---- Snapshots -----------------------------------------------------------------

CSonySubStreamReceiver::CSonySubStreamReceiver()
    : CCamStreamReceiver(kSonyMaxPicture, kSonyMaxPicture),
      m_iGeneration(-1),
      m_SubStreamLowfn(nullptr),
      m_SubStreamMinfn(nullptr),
      m_SubStreamcontext(nullptr) {}

CSonySubStreamReceiver::~CSonySubStreamReceiver() { Stop(); }

BOOL CSonySubStreamReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                     long channel, BOOL /*isVideoServer*/, long bufferSize, fnDataCallback lowFn,
                                     fnDataCallback minFn, void* context) {
  if (bufferSize <= 0) return FALSE;
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_iGeneration = SonyGeneration(modelIndex);
  m_SubStreamLowfn = lowFn;
  m_SubStreamMinfn = minFn;
  m_SubStreamcontext = context;
  return Launch();
}

int CSonySubStreamReceiver::FetchSnapshot(const QvString& request) {
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    CCamExchangeDeadline deadline(m_socket, CamTiming().recvMs);
    m_socket.SendStr(request);
    QvString head;
    m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &head);
    int length = -1;
    if (!GetOptionAsInt(head.c_str(), "Content-Length:", length) || length < 0) {
      QV_ASSERT_FAILF("Sony snapshot without a length");
      return -1;
    }
    if (static_cast<uint32_t>(length) > kSonyMaxPicture || !m_buffer.Enlarge(length, FALSE)) return -1;
    m_reader.ReadExact(m_buffer.Data(), length);
    return length;
  } catch (int) {
    return -1;
  }
}

void CSonySubStreamReceiver::RunStream() {
  SubStreamSinks sinks;
  sinks.Start(GetMsCount());
  const QvString request = Request(m_iGeneration == 0 ? QvString().Format("/CH%ld/oneshotimage.jpg", m_Channel)
                                                      : QvString("/oneshotimage.jpg"));
  while (!StopPending()) {
    DWORD now = GetMsCount();
    if (!sinks.cif.Due(now) && !sinks.qcif.Due(now)) {
      if (WaitStop(CamTiming().snapshotTickMs)) return;
      continue;
    }
    int length = -1;
    if (OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) length = FetchSnapshot(request);
    CloseGuarded();
    if (length < 0) {
      // Also after a refused connect: never a tight retry loop.
      if (WaitStop(CamTiming().failurePauseMs)) return;
      continue;
    }
    now = GetMsCount();
    if (m_SubStreamLowfn != nullptr && sinks.cif.Due(now)) {
      sinks.cif.Delivered(now, length);
      m_SubStreamLowfn(m_buffer.Data(), length, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (m_SubStreamMinfn != nullptr && sinks.qcif.Due(now)) {
      sinks.qcif.Delivered(now, length);
      m_SubStreamMinfn(m_buffer.Data(), length, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (WaitStop(CamTiming().snapshotTickMs)) return;
  }
}
