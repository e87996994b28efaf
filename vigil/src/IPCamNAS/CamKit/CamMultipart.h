// CCamMultipartReader cuts a camera's server-push answer (multipart, one
// picture per part) into parts, through the kit's look-ahead reader.
//
// The steps are separate so that each family keeps its own order and checks:
// find the boundary token in the answer head, skip to the next delimiter,
// read a part head, read the part's bytes. How a token becomes a delimiter
// differs between cameras (some repeat it with its dashes, some want "--"
// before it): CamPartDelimiter takes the style as a parameter.
//
// Failures are thrown as the socket throws them (see CCamStreamReader).
// Not thread-safe: used by the receiver's thread.
#pragma once

#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "base/QvString_linux.h"

struct CamPartHead {
  QvString text;           // the part head through its empty line
  int contentLength = -1;  // "Content-Length:"; -1 when missing
  QvString contentType;    // "Content-Type:"; empty when missing
};

enum CamDelimiterStyle {
  CAM_DELIM_AS_GIVEN,  // the token exactly as the camera wrote it
  CAM_DELIM_DASHED     // "--" and the token without its leading dashes
};

// The delimiter that separates parts for a boundary token.
QvString CamPartDelimiter(const QvString& token, CamDelimiterStyle style);

class CCamMultipartReader {
 public:
  explicit CCamMultipartReader(CCamStreamReader& in) : m_in(in) {}

  // Reads the answer until "boundary=" (within limit bytes), then the rest
  // of that line through its line end (within limit bytes). *token gets the
  // text after "boundary=" up to the first CR or LF; *head (may be null)
  // what was read before the token.
  void ReadBoundary(int limit, QvString* token, QvString* head = nullptr);
  // Skips through the next delimiter (within limit bytes); *skipped (may be
  // null) gets what was read, delimiter included.
  void SkipToDelimiter(const QvString& delimiter, int limit, QvString* skipped);
  // Reads a part head through "\r\n\r\n" (within limit bytes).
  void ReadPartHead(int limit, CamPartHead* head);
  // Reads part heads until one whose "Content-Type:" is type; the heads of
  // other parts are passed over as they stand (what follows such a head is
  // read as the next head, up to its empty line). Each head within limit.
  void ReadPartOfType(const char* type, int limit, CamPartHead* head);
  // Reads length bytes of the part into buffer, which must hold them.
  void ReadBody(CCamPictureBuffer& buffer, int length);
  // The same, but a body that one receive already brought whole is given
  // where it lies, without the copy; the result points at the body (valid
  // until the next read). Null for a length of 0 or less.
  BYTE* ReadBodyInPlace(CCamPictureBuffer& buffer, int length);

 private:
  CCamStreamReader& m_in;
};
