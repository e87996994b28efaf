// The request head of the recorder's text protocols (QVSP, QVPP): a request
// line of three blank-separated words (method, URI, protocol), then header
// lines up to an empty line. One reader serves every server, so the limits
// and the deadlines are the same everywhere.
//
// Called on a responder's own thread with its socket; no shared state.
#pragma once

#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"

// Bounds of one request head.
struct RequestHeadLimits {
  int lineMax = 2048;    // the request line with its "\r\n" stays below this
  int headerMax = 2048;  // the header block with its "\r\n\r\n" stays below this
};

// The request line split into its words.
struct RequestLine {
  static constexpr size_t kMethodMax = 63;
  static constexpr size_t kUriMax = 259;
  static constexpr size_t kVersionMax = 9;

  QvString method;
  QvString uri;
  QvString version;
  int words = 0;         // words found, at most 3 counted
  bool tooLong = false;  // a word over its limit (that word is left empty)
};

// Reads the request line and then the header block (at least one header
// line; the block ends with "\r\n\r\n"). The whole request must arrive within
// wholeMs (0: no bound) however it is trickled in: the deadline stays set on
// sock after the head, so the body the handler reads next (a password, an
// upload) counts against the same bound; the next request's head, or
// ClearReadDeadline, ends it. Each byte is also bounded by the socket's
// receive time-out. Throws the socket's int on a closed peer, a passed wait
// or deadline, or a limit reached.
void ReadTextRequest(CSocketHelper& sock, DWORD wholeMs, QvString& line, QvString& header,
                     const RequestHeadLimits& limits = RequestHeadLimits());

// Splits a request line (with or without its "\r\n") at blanks and tabs.
RequestLine SplitRequestLine(const QvString& line);
