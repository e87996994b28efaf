// The SOAP actions the port-forwarding command sends a LAN gateway: sent as
// miniupnpc's own calls send them, byte for byte, so a gateway sees no
// change, but answered through a bounded read (at most 64 KiB within 3 s)
// where miniupnpc's calls keep whatever a gateway sends in memory. The
// answer's elements are read with miniupnpc's reply parser.
//
// No state; calls block; any thread.
#pragma once

#include <miniupnpc/upnpreplyparse.h>

#include <string>
#include <vector>

// The parts of an "http://host[:port][/path]" URL; port 80 when it names
// none.
struct GatewayUrl {
  std::string host;
  int port = 80;
  std::string path;
};
// False for another form, an empty host or a port outside 1..65535.
bool SplitGatewayUrl(const char* url, GatewayUrl& out);

// One argument of an action, in the order the action lists them.
struct SoapArg {
  const char* name;
  std::string value;
};

// The elements of one answer, by name; freed with it.
class CSoapAnswer {
 public:
  CSoapAnswer() = default;
  ~CSoapAnswer();
  CSoapAnswer(const CSoapAnswer&) = delete;
  CSoapAnswer& operator=(const CSoapAnswer&) = delete;

  // The text of the element of that name (at most 127 characters), null
  // when the answer has none.
  const char* Value(const char* name);
  // The UPnP error code of the answer's fault ("errorCode"; -1 when it is
  // no number); else -1 for an HTTP status other than 200, ifNone for 200.
  int Result(int ifNone);

  // Parses body, of an answer with status 200 or not, into the elements;
  // replaces what was held.
  void Parse(bool ok200, const std::string& body);

 private:
  NameValueParserData m_data{};
  bool m_parsed = false;
  bool m_ok200 = false;
};

// Sends action of the service srvType to ctrlUrl, the args as its
// elements, and parses the answer whatever its HTTP status (a gateway
// answers a refusal with 500 and a fault). 0 when an answer arrived whole;
// -1 when the URL is no "http://" one or holds CR, LF or NUL, the gateway
// cannot be reached, or its answer is longer than 64 KiB or slower than 3 s.
int GatewaySoapCall(const std::string& ctrlUrl, const std::string& srvType, const char* action,
                    const std::vector<SoapArg>& args, CSoapAnswer& answer);
