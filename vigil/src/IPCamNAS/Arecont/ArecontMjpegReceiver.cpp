#include "IPCamNAS/Arecont/ArecontMjpegReceiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "TftpHelper/TftpHelper.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr DWORD kTenMegapixel = 10005;
constexpr int kHttpPictureLimit = 0x3FFFFF;
constexpr DWORD kRetryPauseMs = 100;
}  // namespace

CArecontMjpegReceiver::~CArecontMjpegReceiver() { Stop(); }

BOOL CArecontMjpegReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long camNum,
                                    long channel, long bufferSize, fnDataCallback fn, const char* pImgRes,
                                    LPVOID context) {
  if (bufferSize <= 0 || (pImgRes != nullptr && !IsSafeString(pImgRes, sizeof(m_ImgRes), nullptr))) return FALSE;
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_nCam = camNum;
  m_fn = fn;
  m_context = context;
  snprintf(m_ImgRes, sizeof(m_ImgRes), "%s", pImgRes != nullptr ? pImgRes : "");
  return Launch();
}

BOOL CArecontMjpegReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long camNum,
                                    long channel, long bufferSize, fnDataCallback fn, LPVOID context) {
  if (ThreadExists()) return FALSE;
  m_fn2 = nullptr;
  m_context2 = nullptr;
  return Connect(modelIndex, hostIP, base64Auth, port, camNum, channel, bufferSize, fn, nullptr, context);
}

BOOL CArecontMjpegReceiver::ConnectEx(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                      long camNum, long channel, long bufferSize, const char* imgRes,
                                      fnDataCallback cifFn, LPVOID cifContext, fnDataCallback qcifFn,
                                      LPVOID qcifContext) {
  if (ThreadExists()) return FALSE;
  m_fn2 = qcifFn;
  m_context2 = qcifContext;
  return Connect(modelIndex, hostIP, base64Auth, port, camNum, channel, bufferSize, cifFn, imgRes, cifContext);
}

void CArecontMjpegReceiver::SetSharedParam(int framerate) {
  if (!m_bEnableSharedMode) QV_ASSERT_FAILF("Arecont shared rate outside shared mode");
  if (framerate <= 0) {
    QV_ASSERT_FAILF("Arecont shared rate %d", framerate);
    framerate = 5;
  }
  m_Framerate = framerate * 4;
}

void CArecontMjpegReceiver::RunStream() {
  if ((SubStreamUse() && m_dwModel != kTenMegapixel) || m_Protocol == LITE_PROTOCOL_HTTP) {
    RunHttp();
  } else if (m_Protocol == LITE_PROTOCOL_UDP) {
    RunTftp();
  } else {
    QV_ASSERT_FAILF("Arecont transport %d", static_cast<int>(m_Protocol));
  }
  Idle();
}

void CArecontMjpegReceiver::RunTftp() {
  NewSession();
  CTFTPHelper tftp(m_HostIP, ArecontTftpUtil::kTftpPort);
  tftp.SetArecontWorkAround(TRUE);
  ArecontTftpUtil util;
  // The manager gives its shared receiver no model: the camera names it.
  if (m_dwModel == 0xFFFFFFFF && m_bEnableSharedMode) m_dwModel = ProbeModel();
  util.SetModel(static_cast<int>(m_dwModel));
  SetUpMotion(util);
  util.SetCompressType(COMPRESS_MJPEG);
  QvString request;
  if (SubStreamUse()) {
    m_Quality = 1;
    util.FormatRequest(request, "half", m_dx0, m_dy0, m_dx1, m_dy1, m_Quality, static_cast<int>(m_SSN), FALSE, 0, 0);
  } else {
    util.FormatRequest(request, ResolutionText(), m_dx0, m_dy0, m_dx1, m_dy1, m_Quality, static_cast<int>(m_SSN), FALSE,
                       0, 0);
  }
  int cifCount = 0;
  int qcifCount = 0;
  for (;;) {
    const DWORD start = GetMsCount();
    ReadResult read = READ_FAILED;
    for (int attempt = 0; attempt < 3 && read == READ_FAILED; ++attempt) {
      read = ReadPicture(tftp, request);
      if (read == READ_FAILED && WaitStop(kRetryPauseMs)) return;
    }
    if (read == READ_STOP || read == READ_FAILED || read == READ_TOO_BIG) return;
    if (read == READ_EMPTY) continue;
    const int length = Rebuild(util);
    const DWORD frameMs = GetMsCount();
    if (length > 0) {
      BYTE* picture = m_buffer.Data();
      if (m_bEnableSharedMode || !SubStreamUse()) {
        Deliver(picture, length, util.GetChIndex() + 1, util.HasMotion());
      } else {
        if (m_fn != nullptr && ++cifCount > 7) {
          cifCount = 0;
          m_fn(picture, length, FALSE, GetMsCount(), m_context);
        }
        if (m_fn2 != nullptr && ++qcifCount > 15) {
          qcifCount = 0;
          m_fn2(picture, length, FALSE, GetMsCount(), m_context2);
        }
        const fnMotionCallback onMotion = m_fnMotion;
        if (onMotion != nullptr) onMotion(m_MotionID, util.HasMotion());
      }
    }
    if (Pace(start, frameMs)) return;
  }
}

void CArecontMjpegReceiver::RunHttp() {
  NewSession();
  QvString request;
  const bool multi = m_nCam >= 2;
  QvString path = multi ? QvString().Format("/mjpeg%ld", m_Channel) : QvString("/mjpeg");
  if (!SubStreamUse()) {
    request.Format(
        "GET %s?res=%s&x0=%d&y0=%d&x1=%d&y1=%d&quality=%d&doublescan=0&fps=%d&ssn=%u HTTP/1.1\r\n"
        "Authorization: Basic %s\r\n\r\n",
        path.c_str(), ResolutionText(), m_dx0, m_dy0, m_dx1, m_dy1, m_Quality, m_Framerate.load(), m_SSN, m_Base64Auth);
  } else {
    request.Format(
        "GET %s?res=half&x0=%d&y0=%d&x1=%d&y1=%d&fps=%d&doublescan=0&quality=%d&ssn=%u HTTP/1.1\r\n"
        "Authorization: Basic %s\r\n\r\n",
        path.c_str(), m_dx0, m_dy0, m_dx1, m_dy1, m_dwModel == kTenMegapixel ? 1 : 3, 1, m_SSN, m_Base64Auth);
  }
  const int cifDivisor = !SubStreamUse() ? 1 : m_dwModel == kTenMegapixel ? 3 : 2;
  const int qcifDivisor = !SubStreamUse() ? 4 : m_dwModel == kTenMegapixel ? 7 : 4;
  try {
    if (!OpenStream(request, "\r\n\r\n", 2048, CamTiming().longRecvMs)) return;
    QvString firstHead;
    m_reader.ReadUntil("\r\n\r\n", 2048, &firstHead);
    // Every later part starts with the first part's head.
    const QvString delimiter = "\r\n" + firstHead;
    unsigned cifCount = 0;
    unsigned qcifCount = 0;
    QvString part;
    while (!StopPending()) {
      part.clear();
      m_reader.ReadUntil(delimiter.c_str(), kHttpPictureLimit, &part);
      const int length = static_cast<int>(part.size() - delimiter.size());
      BYTE* picture = reinterpret_cast<BYTE*>(&part[0]);
      if (m_fn != nullptr && cifCount++ % cifDivisor == 0) m_fn(picture, length, FALSE, GetMsCount(), m_context);
      if (m_fn2 != nullptr && qcifCount++ % qcifDivisor == 0) m_fn2(picture, length, FALSE, GetMsCount(), m_context2);
    }
  } catch (int) {
    // The road ends; the supervision reconnects the camera.
  }
  CloseGuarded();
}
