#include "IPCamNAS/Lumenera/LumeneraMjpegReceiver.h"

#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr int kHeadLimit = 2048;
}  // namespace

CLumeneraMjpgReceiver::CLumeneraMjpgReceiver() : CCamStreamReceiver(kLumeneraMaxPicture) {}

CLumeneraMjpgReceiver::~CLumeneraMjpgReceiver() { Stop(); }

BOOL CLumeneraMjpgReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                    long bufferSize, fnDataCallback fn, void* context) {
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CLumeneraMjpgReceiver::RunStream() {
  try {
    if (!OpenStream(Request("/cgi-bin/nph-video"))) return;
    QvString head;
    while (!StopPending()) {
      // A block runs from the end of the previous picture through its empty
      // line, so the boundary line belongs to it.
      QvString type;
      do {
        head.clear();
        m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &head);
        type.clear();
        GetOptionAsString(head.c_str(), "Content-type:", type);
      } while (type != "image/jpeg");
      int length = -1;
      GetOptionAsInt(head.c_str(), "Content-length:", length);
      if (length <= 0) {
        QV_ASSERT_FAILF("Lumenera MJPEG part without a usable length");
        return;
      }
      if (!ReadPayload(static_cast<uint32_t>(length))) continue;
      fnDataCallback fn = m_fn;
      if (fn != nullptr) fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}
