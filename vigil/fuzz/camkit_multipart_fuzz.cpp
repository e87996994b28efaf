// The camera-family kit's reading of a server-push answer: the boundary in
// the answer head, delimiters, part heads (Content-Length, Content-Type) and
// part bodies into the picture buffer, through the look-ahead reader, in
// the order the families use them. The camera is the input.
//
// Input: a flags byte (bit 0: dashed delimiter style; bits 1-3: the
// look-ahead chunk size), then every byte the camera sends.
#include <string>

#include "FuzzSupport.h"
#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "base/SocketHelper_linux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  vigilfuzz::CReplySocket camera(in.Rest());
  CSocketHelper sock(false);
  if (!camera.GiveTo(sock)) return 0;
  CCamStreamReader reader(sock, 16 << ((flags >> 1) & 7));
  CCamMultipartReader parts(reader);
  CCamPictureBuffer picture(65536, 1 << 20);
  try {
    QvString token, head;
    parts.ReadBoundary(4096, &token, &head);
    const QvString delimiter = CamPartDelimiter(token, (flags & 1) ? CAM_DELIM_DASHED : CAM_DELIM_AS_GIVEN);
    for (int n = 0; n < 64; ++n) {
      QvString skipped;
      parts.SkipToDelimiter(delimiter, 65536, &skipped);
      CamPartHead part;
      parts.ReadPartHead(4096, &part);
      if (part.contentLength > 0 && picture.Size() < part.contentLength &&
          !picture.Enlarge(part.contentLength, FALSE)) {
        break;
      }
      parts.ReadBody(picture, part.contentLength);
    }
  } catch (int) {
    // The camera closed, a limit was passed: the receiver ends the connection.
  }
  sock.Close();
  return 0;
}
