#include "IPCamNAS/Truen/TruenMjpegReceiver.h"

#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/utils_text.h"

namespace {
constexpr int kHeadLimit = 2048;
constexpr int kOrderReplySize = 30000;
}  // namespace

CTruenMjpegReceiver::CTruenMjpegReceiver() : CCamStreamReceiver(kCamCap8M, kCamCap8M) {}

CTruenMjpegReceiver::~CTruenMjpegReceiver() { Disconnect(); }

BOOL CTruenMjpegReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                  BOOL, long bufferSize, fnDataCallback fn, void* context) {
  if (bufferSize < 1 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CTruenMjpegReceiver::UnhookSubStreams() {
  m_SubStreamfn = nullptr;
  m_SubStreamMinfn = nullptr;
  std::lock_guard<std::mutex> wait(m_subDelivery);
}

void CTruenMjpegReceiver::OrderSubStreamPictures() {
  std::vector<char> reply(kOrderReplySize, '\0');
  CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
              "/httpapi/WriteParam?action=writeparam&VID_USEDUAL=1&&VID_DUALALGORITHM=1&VID_DUALRESOLUTION=3"
              "&VID_DUALFRAMERATE=7&VID_DUALQUALITY=7",
              reply.data(), kOrderReplySize, CamTiming().recvMs);
}

void CTruenMjpegReceiver::RunStream() {
  CCamRatePacer cif(kCifBytesPerSecond), qcif(kQcifBytesPerSecond);
  const DWORD start = GetMsCount();
  cif.Start(start);
  qcif.Start(start);
  CCamEveryNth third(3);
  QvString type;
  int length = 0;
  try {
    if (!OpenStream("GET /capture/ch1.mjpg HTTP/1.1\r\n\r\n")) return;
    while (!StopPending()) {
      // A block runs from the end of the previous picture through its empty
      // line, so the boundary line belongs to it.
      QvString head;
      do {
        head.clear();
        m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &head);
        GetOptionAsString(head.c_str(), "Content-type: ", type);
      } while (type != "image/jpeg");
      GetOptionAsInt(head.c_str(), "Content-length: ", length);
      if (length < 0) return;
      if (length == 0 || !ReadPayload(static_cast<uint32_t>(length))) continue;
      BYTE* picture = m_buffer.Data();
      void* context = m_context;
      // One time for the picture on every stream and for its pacing, however
      // long the callbacks and the order to the camera take.
      const DWORD at = GetMsCount();
      fnDataCallback fn = m_fn;
      if (fn != nullptr) fn(picture, length, FALSE, at, context);

      const bool original = m_bUseOriginal;
      // Outside the delivery lock: an unhook never waits for the camera.
      if (!original && (m_SubStreamfn.load() != nullptr || m_SubStreamMinfn.load() != nullptr)) {
        OrderSubStreamPictures();
      }
      std::lock_guard<std::mutex> delivering(m_subDelivery);
      const fnDataCallback cifFn = m_SubStreamfn;
      const fnDataCallback qcifFn = m_SubStreamMinfn;
      if (original) {
        if (cif.Due(at) && cifFn != nullptr) {
          cif.Delivered(at, length);
          cifFn(picture, length, FALSE, at, context);
        }
        if (qcif.Due(at) && qcifFn != nullptr) {
          qcif.Delivered(at, length);
          if (third.Next()) qcifFn(picture, length, FALSE, at, context);
        }
      } else {
        if (cifFn != nullptr) cifFn(picture, length, FALSE, at, context);
        if (qcifFn != nullptr && third.Next()) qcifFn(picture, length, FALSE, at, context);
      }
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the receiver idles.
  }
}
