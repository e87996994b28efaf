// CWebServer: the smallest service on the TCP framework, an HTTP/1.0 server
// (port 80 unless changed) that answers every request with one fixed page.
// Nothing in the recorder starts one; it shows how a concrete service plugs
// into the framework.
//
// Start and SayBye from the owner's thread, as for any CTCPService.
#pragma once

#include "base/TCPService.h"

// The whole reply, sent without a terminator.
extern const char HttpContent[];
constexpr int HTTP_CONTENT_LEN = 136;

// Serves one connection: reads the request head (ends at the first empty
// line, fewer than 2048 bytes) and sends HttpContent, whatever was asked.
class CWebResponder : public CTCPResponder {
 protected:
  void Do() override;
};

class CWebServer : public CTCPService {
 public:
  // Port 80, empty filter (everybody allowed).
  CWebServer();
  ~CWebServer() override;

 protected:
  CTCPResponder* CreateResponder() override;
};
