/*
 * Receives a camera's MJPEG stream over HTTP and hands out its pictures. Connect stores the
 * settings and launches RunStream, which sends one request and then reads a head and a payload for
 * each picture until a stop or an error. The main callback gets each picture read, the sub-stream
 * callback a thinned share of them, both with the same context.
 */
#include "IPCamNAS/Orvel2/Orvel2MjpgReceiver.h"

#include <cstring>
#include <optional>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

// The value of "Content-Type:" ends at a blank, CR, LF or ';'.
bool IsJpegPart(const char* head) {
  static const CamKvSyntax kType{" ", '\0', " \r\n;"};
  char type[32] = "";
  return CamKvString(head, "Content-Type:", type, sizeof(type), kType) && strcmp(type, "image/jpeg") == 0;
}

}  // namespace

COrvel2MjpgReceiver::COrvel2MjpgReceiver()
    : COrvel2StreamReceiver(kOrvel2MaxPicture), m_iProfileID(1), m_iH264Series(0), m_SubStreamMinfn(nullptr) {}

// Stopped here and not left to the base class, because RunStream uses members of this class that
// are gone by the time the base destructor runs.
COrvel2MjpgReceiver::~COrvel2MjpgReceiver() { Stop(); }

BOOL COrvel2MjpgReceiver::Connect(int modelIndex, int profileId, const char* host, const char* base64Auth, long port,
                                  long channel, long bufferSize, fnDataCallback fn, LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) return FALSE;
  m_iProfileID = profileId;
  m_fn = fn;
  m_context = context;
  // Launched last, since RunStream reads the profile, callback and context set above.
  return Launch();
}

void COrvel2MjpgReceiver::RunStream() {
  try {
    QvString target;
    target.Format("/video/mjpg.cgi?profileid=%d", m_iProfileID);
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return;
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    // The request and the answer's head (the first head read below) are one
    // exchange: a camera that trickles it fails like a silent one.
    std::optional<CCamExchangeDeadline> opening;
    opening.emplace(m_socket, 0);
    m_socket.SendStr(Request(target));
    CCamEveryNth third(3);
    while (!StopPending()) {
      QvString head;
      do {
        head.clear();
        m_reader.ReadUntil("\r\n\r\n", 2048, &head);
        // Ends the deadline after the first head, so it does not run on into the pictures; on
        // later passes this does nothing.
        opening.reset();
      } while (!IsJpegPart(head.c_str()));
      static const CamKvSyntax kLength{" ", '\0', " \r\n"};
      int length = -1;
      // Without a length the end of the picture is unknown, so the stream ends. A length of 0 is
      // accepted.
      if (!CamKvSigned(head.c_str(), "Content-Length:", length, kLength) || length < 0) {
        QV_ASSERT_FAILF("MJPEG stream: picture without a length");
        return;
      }
      if (!ReadPayload(static_cast<uint32_t>(length))) continue;
      fnDataCallback fn = m_fn;
      if (fn != nullptr) fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
      fnDataCallback sub = m_SubStreamMinfn;
      // The counter advances only while a sub-stream callback is set, because the null test comes
      // first.
      if (sub != nullptr && third.Next()) sub(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
      if (WaitStop(CamTiming().deliveryPauseMs)) return;
    }
  } catch (int) {
  }
}
