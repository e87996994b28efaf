#include "IPCamNAS/Axis/AxisReceivers.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr int kReceiverHeadLimit = 2048;
}  // namespace

CAxisMjpgReceiver::CAxisMjpgReceiver() : CCamStreamReceiver(kAxisMaxPicture, kAxisMaxPicture), m_bNeedAdjustFPS(FALSE) {
  m_ImgRes[0] = '\0';
}

CAxisMjpgReceiver::~CAxisMjpgReceiver() { Stop(); }

BOOL CAxisMjpgReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                long bufferSize, fnDataCallback fn, const char* imgRes, void* context) {
  if (imgRes != nullptr && !IsSafeString(imgRes, sizeof(m_ImgRes), nullptr)) return FALSE;
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  snprintf(m_ImgRes, sizeof(m_ImgRes), "%s", imgRes != nullptr ? imgRes : "");
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CAxisMjpgReceiver::RunStream() {
  // The throttle's clocks start with the thread: no picture in the first
  // second.
  CCamRatePacer cif(37500.0), qcif(12500.0);
  cif.Start(GetMsCount());
  qcif.Start(GetMsCount());
  const bool main = m_ImgRes[0] == '\0';
  QvString target;
  if (main) {
    target.Format("/mjpg/%ld/video.mjpg", m_Channel);
  } else {
    target.Format("/axis-cgi/mjpg/video.cgi?camera=%ld&resolution=%s&compression=50&fps=5", m_Channel,
                  CamPercentEncode(m_ImgRes, "-._").c_str());
  }
  CCamRatePacer* pacer = nullptr;
  if (m_bNeedAdjustFPS) pacer = strcmp(m_ImgRes, "CIF") == 0 ? &cif : strcmp(m_ImgRes, "QCIF") == 0 ? &qcif : nullptr;
  try {
    if (!OpenStream(Request(target))) return;
    CCamMultipartReader parts(m_reader);
    CamPartHead head;
    while (!StopPending()) {
      const DWORD now = GetMsCount();
      parts.ReadPartOfType("image/jpeg", kReceiverHeadLimit, &head);
      if (head.contentLength < 0) {
        QV_ASSERT_FAILF("Axis MJPEG part without a length");
        return;
      }
      const int length = head.contentLength;
      if (!ReadPayload(static_cast<uint32_t>(length))) continue;
      if (m_bNeedAdjustFPS) {
        if (pacer == nullptr || !pacer->Due(now)) continue;
        pacer->Delivered(now, length);
      }
      fnDataCallback fn = m_fn;
      if (fn != nullptr) fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}

CAxisAudioReceiver::CAxisAudioReceiver() : CCamStreamReceiver(kAxisMaxPicture, kAxisMaxPicture) {}

CAxisAudioReceiver::~CAxisAudioReceiver() { Stop(); }

BOOL CAxisAudioReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                 long bufferSize, fnDataCallback fn, void* context) {
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CAxisAudioReceiver::RunStream() {
  RunReconnecting(Request("/axis-cgi/audio/receive.cgi?httptype=singlepart"), CamTiming().retryPauseMs);
}

void CAxisAudioReceiver::ReadSession() {
  while (!StopPending()) {
    if (!ReadPayload(kBlock)) return;
    fnDataCallback fn = m_fn;
    if (fn != nullptr) fn(m_buffer.Data(), kBlock, TRUE, GetMsCount(), m_context);
  }
}
