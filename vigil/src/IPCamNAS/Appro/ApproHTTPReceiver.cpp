/*
 * Keeps an HTTP multipart stream running on a worker thread and hands its parts to callbacks.
 * RunStream opens the stream and takes the boundary from its first line; Part then reads a head,
 * the payload and the next delimiter, and passes the result through Alarm, Deliver and
 * FeedSubStreams. The payload sits in m_buffer, and H.264 frames are converted into m_convert by
 * ExtractQBox. Part returns false to have the stream opened again, while an int thrown during
 * reading counts as a broken stream.
 */
#include "IPCamNAS/Appro/ApproHTTPReceiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr int kPartHeadLimit = 10240;
constexpr int kConnectFailures = 10;
constexpr int kErrorsInARow = 5;
constexpr int kQBoxHead = 24;
constexpr int kSeiUnit = 13;

// 0x67 at byte 9 is the header of an H.264 sequence parameter set and the 01 before it ends its
// start code. A four-byte start code therefore begins at byte 5, which is why Deliver skips 5
// bytes.
bool LeadingUnit(const BYTE* frame, int length) { return length >= 10 && frame[8] == 0x01 && frame[9] == 0x67; }

}  // namespace

CApproHTTPReceiver::CApproHTTPReceiver() : CCamStreamReceiver(kCamCap4MiB) {}

// The worker uses members of this class, so it is stopped here; by the time the base destructor
// runs they are gone.
CApproHTTPReceiver::~CApproHTTPReceiver() { Stop(); }

BOOL CApproHTTPReceiver::Connect(const char* host, long port, long channel, long bufferSize, eCompressType type,
                                 fnDataCallback fn, void* context) {
  if (!TakeSettings(-1, host, "", port, channel, bufferSize)) return FALSE;
  // The conversion buffer and the callback fields are filled before Launch, because the worker
  // reads them without a lock.
  m_convert.assign(static_cast<size_t>(bufferSize), 0);
  m_CompressType = type;
  m_fn = fn;
  m_context = context;
  if (Launch()) return TRUE;
  m_convert.clear();
  return FALSE;
}

void CApproHTTPReceiver::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void CApproHTTPReceiver::RegisterMDStatusCallBack(fnMotionCallback fn, long id) {
  m_MotionFunc = fn;
  m_ID = id;
}

void CApproHTTPReceiver::RegisterSubStreamDataCallBack(fnDataCallback fn) {
  CQvAutoLock lock(&m_csSub);
  m_SubStreamfn = fn;
}

void CApproHTTPReceiver::RegisterSubStreamMinDataCallBack(fnDataCallback fn) {
  CQvAutoLock lock(&m_csSub);
  m_SubStreamMinfn = fn;
}

void CApproHTTPReceiver::UseOriginalMainStream() {
  CQvAutoLock lock(&m_csSub);
  m_bUseOriginal = TRUE;
}

QvString CApproHTTPReceiver::StreamRequest(eCompressType type, bool multiChannel, long channel) {
  switch (type) {
    case COMPRESS_MJPEG:
      if (multiChannel) {
        return QvString().Format("GET /ipcam/sjpeg.cgi?ch=%ld&audiostream=1 HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n",
                                 channel);
      }
      return "GET /ipcam/sjpeg.cgi?audiostream=1 HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n";
    case COMPRESS_MPEG4: return "GET /ipcam/mpeg4.cgi?audiostream=1 HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n";
    case COMPRESS_H264: return "GET /avc.cgi?audiostream=1 HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n";
    default: return "";
  }
}

DWORD CApproHTTPReceiver::ReadNumber(const BYTE* bytes, int index, int count) {
  DWORD value = 0;
  // The lowest byte comes first: 34 12 with count 2 gives 0x1234.
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[index + i];
  return value;
}

DWORD CApproHTTPReceiver::ReadNumberBigEndian(const BYTE* bytes, int index, int count) {
  DWORD value = 0;
  for (int i = 0; i < count; ++i) {
    value |= bytes[index + i];
    if (i != 3) value <<= 8;
  }
  return value;
}

BOOL CApproHTTPReceiver::ExtractQBox(const BYTE* src, BYTE* dst, int srcSize, int& dstSize, int* sei) {
  if (src == nullptr || dst == nullptr || srcSize <= 0 || dstSize <= 0 || dstSize < srcSize) return FALSE;
  if (srcSize < 8 || memcmp(src + 4, "qbox", 4) != 0) {
    memcpy(dst, src, static_cast<size_t>(srcSize));
    dstSize = srcSize;
    return TRUE;
  }
  auto be32 = [&](int at) {
    return (static_cast<DWORD>(src[at]) << 24) | (static_cast<DWORD>(src[at + 1]) << 16) |
           (static_cast<DWORD>(src[at + 2]) << 8) | src[at + 3];
  };
  int out = 0;
  int offset = 0;
  while (offset < srcSize - 1) {
    if (srcSize - offset < 4) break;
    long long box = be32(offset);
    // A size of 0 would leave offset where it is, and the loop would not end.
    if (box == 0) break;
    // A box that claims more than the data holds is cut to what is left.
    if (offset + box > srcSize) box = srcSize - offset;
    if (box <= kQBoxHead) {
      offset += static_cast<int>(box);
      continue;
    }
    // The box is longer than its 24-byte head and lies inside the source, so these two reads stay
    // in bounds.
    const int type = (src[offset + 12] << 8) | src[offset + 13];
    const int end = offset + static_cast<int>(box);
    int p = offset + kQBoxHead;
    if (type == 2) {
      while (end - p > 4) {
        const DWORD unit = be32(p);
        // A unit that overruns its box or the destination ends this box only; the outer loop goes
        // on with the next one.
        if (unit > static_cast<DWORD>(end - p - 4) || out + 4 + static_cast<long long>(unit) > dstSize) break;
        // out has not moved yet, so it marks the unit's start code. With several such units the
        // last one counts.
        if (unit == kSeiUnit && src[p + 4] == 6 && sei != nullptr) *sei = out;
        static const BYTE kStart[4] = {0, 0, 0, 1};
        memcpy(dst + out, kStart, 4);
        memcpy(dst + out + 4, src + p + 4, unit);
        out += 4 + static_cast<int>(unit);
        p += 4 + static_cast<int>(unit);
      }
    } else if (type == 1) {
      const int payload = end - p;
      // The ADTS length includes its own 7-byte header and is spread over three bytes. A payload
      // of 193 gives l = 200, stored as 0x80, 0x19, 0x1F.
      const int l = payload + 7;
      if (out + 7 > dstSize) break;
      const BYTE adts[7] = {0xFF,
                            0xF1,
                            0x50,
                            static_cast<BYTE>(0x80 | (l >> 11)),
                            static_cast<BYTE>(l >> 3),
                            static_cast<BYTE>(((l & 7) << 5) | 0x1F),
                            0xFC};
      memcpy(dst + out, adts, 7);
      out += 7;
      if (out + payload >= dstSize) break;
      memcpy(dst + out, src + p, static_cast<size_t>(payload));
      out += payload;
    }
    // The next box is found by this one's size, however much of it was used; boxes of other types
    // are passed over this way.
    offset = end;
  }
  dstSize = out;
  return TRUE;
}

void CApproHTTPReceiver::Alarm(const QvString& head, DWORD now) {
  DWORD alarm = 0;
  if (!GetOptionAsDWORD(head.c_str(), "X-Alarm:", alarm)) return;
  const DWORD input = (alarm & 4) != 0 ? 1 : 0;
  if (input != m_lastInput && m_IOStatusFunc != nullptr) m_IOStatusFunc(input, 0, m_IOStatusContext, UPDATE_DI_DO);
  m_lastInput = input;
  DWORD motion = alarm & 2;
  if (motion != m_lastMotion) {
    // The held value 1 differs from both 0 and 2, so the next part is compared afresh. Start
    // reported at 0 ms, end seen at 400 ms: held; still 0 at 1200 ms: the end is reported. A 2 in
    // between is reported as a start again.
    if (motion == 0 && now - m_lastMotionReport <= kApproMotionHoldMs) {
      // A motion that ends right after it began is held a little longer.
      motion = 1;
    } else {
      if (m_MotionFunc != nullptr) m_MotionFunc(m_ID, static_cast<BOOL>(motion));
      m_lastMotionReport = now;
    }
  }
  m_lastMotion = motion;
}

void CApproHTTPReceiver::Deliver(int length, bool audio) {
  if (m_fn == nullptr) return;
  BYTE* part = m_buffer.Data();
  if (m_CompressType != COMPRESS_H264 || audio) {
    m_fn(part, length, audio ? TRUE : FALSE, GetMsCount(), m_context);
    return;
  }
  // A frame too large for the conversion buffer, or an empty one, is dropped.
  if (length <= 0 || static_cast<size_t>(length) > m_convert.size()) return;
  int size = length;
  // ExtractQBox writes sei only when it finds the unit, so it must start at 0.
  int sei = 0;
  BYTE* frame = m_convert.data();
  if (!ExtractQBox(part, frame, length, size, &sei)) return;
  // The camera's access-unit delimiter in front of the parameter sets goes.
  const int skip = LeadingUnit(frame, size) ? 5 : 0;
  // A frame with an SEI unit goes out in two calls, split at that unit's start code. The second
  // piece fits into part because the converted size cannot exceed length.
  if (sei > skip) {
    m_fn(frame + skip, sei - skip, FALSE, GetMsCount(), m_context);
    memcpy(part, frame + sei, static_cast<size_t>(size - sei));
    m_fn(part, size - sei, FALSE, GetMsCount(), m_context);
  } else if (size > skip) {
    m_fn(frame + skip, size - skip, FALSE, GetMsCount(), m_context);
  }
}

void CApproHTTPReceiver::FeedSubStreams(int length, DWORD now) {
  fnDataCallback cif = nullptr, qcif = nullptr;
  BOOL original = FALSE;
  {
    // The pointers are copied under the lock and called after it is released, so a callback may
    // itself register without blocking on m_csSub.
    CQvAutoLock lock(&m_csSub);
    cif = m_SubStreamfn;
    qcif = m_SubStreamMinfn;
    original = m_bUseOriginal;
  }
  if (cif == nullptr && qcif == nullptr) return;
  BYTE* picture = m_buffer.Data();
  if (!original) {
    if (cif != nullptr) cif(picture, length, FALSE, now, m_context);
    if (qcif != nullptr && m_third.Next()) qcif(picture, length, FALSE, now, m_context);
    return;
  }
  if (cif != nullptr && m_cif.Due(now)) {
    m_cif.Delivered(now, length);
    cif(picture, length, FALSE, now, m_context);
  }
  if (qcif != nullptr && m_qcif.Due(now)) {
    // The pacer is told of the picture before m_third decides, so a picture dropped there still
    // counts towards the rate.
    m_qcif.Delivered(now, length);
    if (m_third.Next()) qcif(picture, length, FALSE, now, m_context);
  }
}

bool CApproHTTPReceiver::Part(const QvString& delimiter) {
  QvString head;
  m_reader.ReadUntil("\r\n\r\n", kPartHeadLimit, &head);
  QvString type;
  // A part that is not described is read through as the next part's head.
  if (!GetOptionAsString(head.c_str(), "Content-Type:", type)) return true;
  const bool video = type.find("image") != std::string::npos;
  const bool audio = !video && type.find("audio") != std::string::npos;
  if (!video && !audio) {
    QV_ASSERT_FAILF("Appro stream: part of type \"%s\"", type.c_str());
    return true;
  }
  int length = -1;
  if (!GetOptionAsInt(head.c_str(), "Content-Length:", length) || length < 0) {
    QV_ASSERT_FAILF("Appro stream: part without its length");
    return true;
  }
  const DWORD now = GetMsCount();
  if (video) {
    // Audio parts are measured against this time. While it is 0, before the first picture, audio
    // alone does not reopen the stream.
    m_lastVideo = now;
  } else if (m_lastVideo != 0 && now - m_lastVideo > kApproAudioWithoutVideoMs) {
    return false;  // the pictures stopped: the stream is asked for again
  } else if (length > kApproMaxAudioPart) {
    // An oversized audio part is skipped before Alarm, so its alarm header is not evaluated.
    SkipPayload(static_cast<uint32_t>(length));
    m_reader.ReadUntil(delimiter.c_str(), kHeadLimit, nullptr);
    return true;
  }
  Alarm(head, now);
  // A part too large for any buffer is read through and dropped.
  const bool kept = ReadPayload(static_cast<uint32_t>(length));
  // The delimiter is consumed for a dropped part too, so that the next call begins at a part head.
  m_reader.ReadUntil(delimiter.c_str(), kHeadLimit, nullptr);
  if (!kept) return true;
  Deliver(length, audio);
  // Only a delivered part clears the count, so a camera that accepts each request and then breaks
  // off still reaches the limit.
  m_errors = 0;
  if (video) FeedSubStreams(length, now);
  return true;
}

void CApproHTTPReceiver::RunStream() {
  const QvString request = StreamRequest(m_CompressType, m_bIsMultiChannelCamera != FALSE, m_Channel);
  if (request.empty()) {
    QV_ASSERT_FAILF("Appro stream: no stream of type %d", m_CompressType);
    return;
  }
  const DWORD start = GetMsCount();
  // Starting from 0 means that an input or motion already active in the first part is reported as
  // a change.
  m_lastVideo = m_lastInput = m_lastMotion = m_lastMotionReport = 0;
  m_cif.Start(start);
  m_qcif.Start(start);
  m_third.Reset();
  m_errors = 0;
  int failures = 0;
  const DWORD wait = CamTiming().shortStreamWaitMs;
  while (!StopPending()) {
    bool opened = false;
    try {
      opened = OpenStream(request, "boundary=", kHeadLimit, wait);
      if (opened) {
        failures = 0;
        QvString line;
        m_reader.ReadUntil("\r\n", kHeadLimit, &line);
        const QvString boundary = line.substr(0, line.find('\r')).c_str();
        // The delimiter is built from the line the camera really sent, leading dashes included: a
        // first line "--frame" gives "\r\n\r\n--frame\r\n".
        const QvString delimiter = "\r\n\r\n" + boundary + "\r\n";
        while (!StopPending() && Part(delimiter)) WaitStop(CamTiming().pictureGapMs);
      }
      // A stream ended by Part returning false comes through here and is reopened without raising
      // either counter.
      CloseGuarded();
    } catch (int) {
      CloseGuarded();
      // Broken streams are counted here and refused connects in failures; the continue below keeps
      // one event from counting as both.
      if (StopPending() || m_errors >= kErrorsInARow) return;
      ++m_errors;
      continue;
    }
    if (!opened) {
      if (failures > kConnectFailures - 1) return;
      ++failures;
    }
  }
}
