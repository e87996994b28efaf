/*
 * Pulls a multipart MJPEG stream over HTTP and hands each complete picture to up to three
 * callbacks: full, low and minimal. Connect stores the settings and launches the worker; each
 * RunStream is one connection, which sends the request, learns the boundary and then reads part
 * after part. The sub-stream callbacks are loaded anew for each picture, so they can be registered
 * or removed while the stream runs. They also choose the stream number, but only when the next
 * request is built.
 */
#include "IPCamNAS/Sanyo/SanyoHTTPReceiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/utils_text.h"

namespace {

constexpr int kSearchLimit = 2048;
constexpr DWORD kPartPauseMs = 5;

}  // namespace

CSanyoHTTPReceiver::CSanyoHTTPReceiver() : CCamStreamReceiver(kCamCap4MiB) {}

CSanyoHTTPReceiver::~CSanyoHTTPReceiver() { Stop(); }

BOOL CSanyoHTTPReceiver::Connect(long camID, SANYO_SERIES seriesIndex, const char* base64Auth, QvString Cookie,
                                 const char* hostIP, long port, long channel, long bufferSize,
                                 eCompressType compressType, fnDataCallback fn, fnDataCallback fnLow,
                                 fnDataCallback fnMin, LPVOID context) {
  // The cookie goes into a header line of the request, where a CR or LF would end the line early.
  // It may have 127 characters at most.
  if (Cookie.length() >= 128 || Cookie.find_first_of("\r\n") != std::string::npos) return FALSE;
  if (bufferSize <= 0 || !TakeSettings(-1, hostIP, base64Auth != nullptr ? base64Auth : "", port, channel, bufferSize))
    return FALSE;
  m_DataFunc = fn;
  m_LowDataFunc = fnLow;
  m_MinDataFunc = fnMin;
  m_context = context;
  m_CompressType = compressType;
  m_HTTPCookie = Cookie;
  m_SanyoSeries = seriesIndex;
  m_CamID = camID;
  // Series_HD_2 is left out: it shares the rate tables of Set_FrameRate, but its request carries
  // no stream number.
  if (seriesIndex == Series_HD_1 || seriesIndex == Series_HD_3 || seriesIndex == Series_HD_4) m_MultiStreamModel = TRUE;
  return Launch();
}

// For Series_HD_1 to Series_HD_4 fps is an index from 0 to 8, not a rate: index 4 means "3" when
// tvFormat is 0 and "2.5" otherwise. Series_HD_5 takes the number as it is. At 0.1 fps a picture
// comes every 10 s and at 0.2 every 5 s, so the timeout is set above that gap.
void CSanyoHTTPReceiver::Set_FrameRate(int fps, SANYO_SERIES series, int tvFormat) {
  static const char* const k60[] = {"0.1", "0.2", "0.5", "1", "3", "5", "10", "15", "30"};
  static const char* const k50[] = {"0.1", "0.2", "0.5", "1", "2.5", "5", "8", "12.5", "25"};
  if (series >= Series_HD_1 && series <= Series_HD_4) {
    if (fps < 0 || fps > 8) return;
    m_frameRate = tvFormat == 0 ? k60[fps] : k50[fps];
    if (fps == 0) m_HTTP_Timeout = 15000;
    if (fps == 1) m_HTTP_Timeout = 10000;
  } else if (series == Series_HD_5) {
    m_frameRate.Format("%d", fps);
  }
}

// Also turns on pacing, which callbacks passed to Connect do not get by themselves.
void CSanyoHTTPReceiver::RegisterSubStreamDataCallBack(fnDataCallback fnLowCallback, fnDataCallback fnMinCallback) {
  m_LowDataFunc = fnLowCallback;
  m_MinDataFunc = fnMinCallback;
  m_bUseOriginal = TRUE;
}

void CSanyoHTTPReceiver::UnRegisterSubStreamDataCallBack() {
  m_bUseOriginal = FALSE;
  m_LowDataFunc = nullptr;
  m_MinDataFunc = nullptr;
}

QvString CSanyoHTTPReceiver::BuildRequest() const {
  QvString request;
  const int streamId = m_LowDataFunc.load() != nullptr || m_MinDataFunc.load() != nullptr ? 1 : 0;
  if (m_MultiStreamModel)
    request.Format(
        "GET /liveimg.cgi?serverpush=1&stream=%d&framerate=%s HTTP/1.1\r\nConnection: Keep-Alive\r\n"
        "Authorization: Basic %s\r\nCookie: NOBSESS=%s;\r\n\r\n",
        streamId, m_frameRate.c_str(), m_Base64Auth, m_HTTPCookie.c_str());
  else if (m_SanyoSeries == Series_HD_5)
    request.Format(
        "GET /liveimg.cgi?serverpush=1&rate=%s HTTP/1.1\r\nConnection: Keep-Alive\r\n"
        "Authorization: Basic %s\r\nCookie: NOBSESS=%s;\r\n\r\n",
        m_frameRate.c_str(), m_Base64Auth, m_HTTPCookie.c_str());
  else
    request.Format(
        "GET /liveimg.cgi?serverpush=1&framerate=%s HTTP/1.1\r\nConnection: Keep-Alive\r\n"
        "Authorization: Basic %s\r\nCookie: NOBSESS=%s;\r\n\r\n",
        m_frameRate.c_str(), m_Base64Auth, m_HTTPCookie.c_str());
  return request;
}

void CSanyoHTTPReceiver::RunStream() {
  // Local to the run, so pacing and the count of minimal pictures start afresh with each
  // connection.
  CCamRatePacer low(37500.0), min(12500.0);
  low.Start(GetMsCount());
  min.Start(GetMsCount());
  unsigned sendMinFrame = 0;
  int recvLen = 0;
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), m_HTTP_Timeout)) return;
  try {
    m_socket.SetRecvTimeout(m_HTTP_Timeout);
    m_reader.Reset();
    QvString boundary;
    if (m_CompressType == COMPRESS_MJPEG) {
      m_socket.SendStr(BuildRequest());
      m_reader.ReadUntil("boundary=", kSearchLimit, nullptr);
      QvString line;
      m_reader.ReadUntil("\r\n", kSearchLimit, &line);
      boundary = line.substr(0, line.find('\r')).c_str();
      if (boundary.empty()) return;
    }
    // Bytes that follow the picture within the part and are included in its Content-Length.
    const int trailer = m_SanyoSeries == Series_HD_5 ? 32 : 48;
    while (!StopPending()) {
      if (m_CompressType != COMPRESS_MJPEG) {
        if (WaitStop(kPartPauseMs)) return;
        continue;
      }
      m_reader.ReadUntil(boundary.c_str(), kSearchLimit, nullptr);
      QvString head;
      m_reader.ReadUntil("\r\n\r\n", kSearchLimit, &head);
      GetOptionAsInt(head.c_str(), "Content-Length:", recvLen);
      const int length = recvLen > 0 ? recvLen : 0;
      const bool kept = ReadPayload(static_cast<uint32_t>(length));
      const BYTE* data = m_buffer.Data();
      // The picture must end with FF D9 just before the trailer.
      const int image = length - trailer;
      // With Content-Length 10048 and a trailer of 48 the picture has 10000 bytes, so FF and D9
      // must stand at 9998 and 9999. The test for at least 2 comes first, as a short part would
      // give a negative index.
      const bool complete = kept && image >= 2 && data[image - 2] == 0xFF && data[image - 1] == 0xD9;
      BYTE* picture = m_buffer.Data();
      if (m_DataFunc != nullptr && complete) m_DataFunc(picture, image, FALSE, GetMsCount(), m_context);
      const fnDataCallback lowFn = m_LowDataFunc.load();
      const fnDataCallback minFn = m_MinDataFunc.load();
      if (m_bUseOriginal) {
        const DWORD now = GetMsCount();
        if (lowFn != nullptr && low.Due(now) && complete) {
          low.Delivered(now, length);
          lowFn(picture, image, FALSE, GetMsCount(), m_context);
        }
        // Each complete picture that is due counts towards the pace, but only every third due one
        // is passed on. The counter moves on for incomplete pictures too, so a broken third one is
        // skipped, not replaced by the next.
        if (minFn != nullptr && min.Due(now)) {
          if (complete) min.Delivered(now, length);
          if (sendMinFrame++ % 3 == 0 && complete) minFn(picture, image, FALSE, GetMsCount(), m_context);
        }
      } else {
        // Without pacing the low callback gets every complete picture and the minimal one still
        // only every third.
        if (lowFn != nullptr && complete) lowFn(picture, image, FALSE, GetMsCount(), m_context);
        if (minFn != nullptr && sendMinFrame++ % 3 == 0 && complete)
          minFn(picture, image, FALSE, GetMsCount(), m_context);
      }
      if (WaitStop(kPartPauseMs)) return;
    }
  } catch (int) {
    // A failed, closed or silent stream idles; the supervision reconnects.
  }
  CloseGuarded();
}
