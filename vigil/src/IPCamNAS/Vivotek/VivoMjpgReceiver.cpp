#include "IPCamNAS/Vivotek/VivoMjpgReceiver.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoModelTable.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

const int kLimit = 2048;

}  // namespace

CVivoMjpgReceiver::CVivoMjpgReceiver()
    : m_Port(80),
      m_iCamIdx(0),
      m_series(0),
      m_resolution(0),
      m_quality(0),
      m_VideoFunc(nullptr),
      m_VideoContext(nullptr),
      m_SubStreamfn(nullptr),
      m_SubStreamMinfn(nullptr),
      m_sock(false),
      m_reader(m_sock),
      m_image(65536, kMaxPicture) {
  m_sAddr[0] = m_sBase64Auth[0] = m_accessName[0] = '\0';
  GuardSocket(&m_sock);
}

CVivoMjpgReceiver::~CVivoMjpgReceiver() { Stop(); }

void CVivoMjpgReceiver::RegisterVideoDataCallBack(fnVivoMjpegDataCallBack fn, void* context) {
  m_VideoContext.store(context);
  m_VideoFunc.store(fn);
}

void CVivoMjpgReceiver::RegisterSubStreamDataCallBack(fnDataCallback fn, void* context) {
  m_VideoContext.store(context);
  m_SubStreamfn.store(fn);
}

void CVivoMjpgReceiver::RegisterSubStreamMinDataCallBack(fnDataCallback fn) { m_SubStreamMinfn.store(fn); }

BOOL CVivoMjpgReceiver::SetAddress(const char* address) { return CamCopySetting(m_sAddr, sizeof(m_sAddr), address); }

BOOL CVivoMjpgReceiver::SetBase64Auth(const char* auth) {
  return CamCopySetting(m_sBase64Auth, sizeof(m_sBase64Auth), auth);
}

BOOL CVivoMjpgReceiver::EnlargeBuffer(int bufSize, BOOL fCopyData) { return m_image.Enlarge(bufSize, fCopyData); }

BOOL CVivoMjpgReceiver::Connect(int series, int resolution, int quality, int camIdx, const char* accessName) {
  if (series != Series_2000 && series != Series_2403 && series != Series_7000_V2 && series != Series_8000 &&
      series != Series_8000_VS) {
    QV_ASSERT_FAILF("MJPEG receiver for series %d", series);
    return FALSE;
  }
  m_series = series;
  if (series == Series_2000) {
    if (resolution == 1) {
      m_resolution = 1;
    } else if (resolution == 2 || resolution == 3) {
      m_resolution = 2;
    } else {
      if (resolution != 4 && resolution != 5) QV_ASSERT_FAILF("resolution %d", resolution);
      m_resolution = 3;
    }
  } else if (series == Series_2403) {
    static const int kSize[] = {1, 4, 2, 5, 3};
    if (resolution >= 1 && resolution <= 5) {
      m_resolution = kSize[resolution - 1];
    } else {
      QV_ASSERT_FAILF("resolution %d", resolution);
      m_resolution = 3;
    }
  } else {
    m_resolution = resolution;
  }
  if (quality >= 1 && quality <= 5) {
    m_quality = quality;
  } else {
    QV_ASSERT_FAILF("quality %d", quality);
    m_quality = 3;
  }
  m_iCamIdx = camIdx;
  if (!CamCopySetting(m_accessName, sizeof(m_accessName), accessName)) return FALSE;
  Start();
  return TRUE;
}

BOOL CVivoMjpgReceiver::Disconnect() { return Stop(); }

QvString CVivoMjpgReceiver::Request() const {
  QvString r;
  switch (m_series) {
    case Series_2000:
      r.Format(
          "GET /cgi-bin/video.jpg?size=%d&quality=%d HTTP/1.1\r\nConnection: Keep-Alive\r\n"
          "Authorization: Basic %s\r\n\r\n",
          m_resolution, m_quality, m_sBase64Auth);
      break;
    case Series_2403:
      r.Format(
          "GET /cgi-bin/video.jpg?cam=%d&quality=%d&size=%d HTTP/1.1\r\nHost: %s\r\n"
          "Cache-Control: no-cache\r\nAuthorization: Basic %s\r\n\r\n",
          m_iCamIdx, m_quality, m_resolution, m_sAddr, m_sBase64Auth);
      break;
    default: {
      // The second and third streams take their size and quality from the
      // camera's own settings; a cookie picks the stream.
      int source = -1;
      if (m_series != Series_8000_VS && strstr(m_accessName, "video2.mjpg") != nullptr) source = 1;
      if (m_series != Series_8000_VS && strstr(m_accessName, "video3.mjpg") != nullptr) source = 2;
      if (source > 0) {
        r.Format(
            "GET /%s?cam=%d&camera=%d&size=&quality=0 HTTP/1.1\r\nAccept: */*\r\nHost: %s\r\n"
            "User-Agent: asynchttp\r\nCache-Control: no-cache\r\nCookie: streamsource=%d\r\n"
            "Authorization: Basic %s\r\n\r\n",
            m_accessName, m_iCamIdx, m_iCamIdx, m_sAddr, source, m_sBase64Auth);
      } else {
        r.Format(
            "GET /%s?cam=%d&camera=%d&size=%d&quality=%d HTTP/1.1\r\nAccept: */*\r\nHost: %s\r\n"
            "User-Agent: asynchttp\r\nCache-Control: no-cache\r\nCookie: streamsource=0\r\n"
            "Authorization: Basic %s\r\n\r\n",
            m_accessName, m_iCamIdx, m_iCamIdx, m_resolution, m_quality, m_sAddr, m_sBase64Auth);
      }
      break;
    }
  }
  return r;
}

void CVivoMjpgReceiver::RunStream() {
  CCamRatePacer cif(37500.0), qcif(12500.0);
  cif.Start(GetMsCount());
  qcif.Start(GetMsCount());
  m_third.Reset();
  if (!OpenGuarded(m_sAddr, m_Port, CamTiming().connectMs)) return;
  m_sock.SetRecvTimeout(CamTiming().recvMs);
  m_reader.Reset();
  const bool older = m_series == Series_2000 || m_series == Series_2403;
  try {
    CCamMultipartReader parts(m_reader);
    QvString token;
    {
      // The request and the answer's head (through its boundary) are one
      // exchange: a camera that trickles it fails like a silent one.
      CCamExchangeDeadline opening(m_sock, 0);
      m_sock.SendStr(Request());
      parts.ReadBoundary(kLimit, &token);
    }
    const QvString delimiter = CamPartDelimiter(token, older ? CAM_DELIM_DASHED : CAM_DELIM_AS_GIVEN);
    QvString skipped;
    CamPartHead head;
    while (!StopPending()) {
      skipped.clear();
      parts.SkipToDelimiter(delimiter, kLimit, &skipped);
      // Standard MIME framing puts only a line end before each delimiter:
      // that is no news, and a line per picture would fill the log.
      const size_t before = skipped.length() >= delimiter.length() ? skipped.length() - delimiter.length() : 0;
      const bool lineEnd = skipped.find_first_not_of("\r\n") >= before;
      if (!older && !lineEnd && skipped.find("Server: HTTP ServerPush") == std::string::npos &&
          skipped.length() != 210 && skipped.length() != 12) {
        QV_ASSERT_FAILF("unexpected text before a part: %zu bytes", skipped.length());
      }
      parts.ReadPartHead(kLimit, &head);
      if (head.text.length() > 59) QV_ASSERT_FAILF("part head of %zu bytes", head.text.length());
      int length = head.contentLength > 0 ? head.contentLength : 0;
      if (!EnlargeBuffer(length, FALSE)) return;
      if (length > 0) {
        BYTE* picture = parts.ReadBodyInPlace(m_image, length);
        fnVivoMjpegDataCallBack fn = m_VideoFunc.load();
        if (fn != nullptr) fn(picture, length, FALSE, m_VideoContext.load());
        if (m_series == Series_8000_VS) {
          DWORD now = GetMsCount();
          fnDataCallback low = m_SubStreamfn.load();
          if (low != nullptr && cif.Due(now)) {
            cif.Delivered(now, length);
            low(picture, length, FALSE, GetMsCount(), m_VideoContext.load());
          }
          fnDataCallback min = m_SubStreamMinfn.load();
          if (min != nullptr && qcif.Due(now)) {
            qcif.Delivered(now, length);
            min(picture, length, FALSE, GetMsCount(), m_VideoContext.load());
          }
        } else {
          FeedSubStreams(picture, length);
        }
      }
      // The pause between pictures keeps a camera that sends faster than it
      // should from taking the processor; a camera that is not ahead of us
      // is waited for anyway, and that wait is the pause.
      if (!m_reader.Drained() && WaitStop(CamTiming().pictureGapMs)) return;
    }
  } catch (int) {
    // The camera closed, fell silent or sent what no limit allows: the
    // stream ends; the supervision reconnects.
  }
}

void CVivoMjpgReceiver::FeedSubStreams(BYTE* picture, int length) {
  fnDataCallback low = m_SubStreamfn.load();
  if (low != nullptr) low(picture, length, FALSE, GetMsCount(), m_VideoContext.load());
  fnDataCallback min = m_SubStreamMinfn.load();
  if (min != nullptr && m_third.Next()) min(picture, length, FALSE, GetMsCount(), m_VideoContext.load());
}
