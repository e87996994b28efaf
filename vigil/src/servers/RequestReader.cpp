#include "servers/RequestReader.h"

void ReadTextRequest(CSocketHelper& sock, DWORD wholeMs, QvString& line, QvString& header,
                     const RequestHeadLimits& limits) {
  line.clear();
  header.clear();
  if (wholeMs) {
    sock.SetReadDeadline(wholeMs);
  } else {
    sock.ClearReadDeadline();
  }
  try {
    sock.ReadUntil(line, "\r\n", limits.lineMax);
    // Read on its own: the empty line that ends the block is not the one
    // that ends the request line.
    sock.ReadUntil(header, "\r\n\r\n", limits.headerMax);
  } catch (int) {
    sock.ClearReadDeadline();
    throw;
  }
}

RequestLine SplitRequestLine(const QvString& line) {
  RequestLine out;
  QvString* slots[3] = {&out.method, &out.uri, &out.version};
  const size_t limits[3] = {RequestLine::kMethodMax, RequestLine::kUriMax, RequestLine::kVersionMax};
  const char* p = line.c_str();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (out.words < 3) {
    while (*p && blank(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !blank(*p)) ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (n > limits[out.words]) {
      out.tooLong = true;
    } else {
      slots[out.words]->assign(start, n);
    }
    ++out.words;
  }
  return out;
}
