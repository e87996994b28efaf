// The IQeye personality of the kit's fake camera: one OID store behind
// "/get.oid?<oid>&<oid>..." (each stored OID answered as "<oid>=<value>" on
// a line of its own; a request for a single OID also carries its value
// after "<xmp>", as the cameras write their single answers) and
// "/set.oid?Oid<TT><oid>=<value>&..." (each pair stored, the tag dropped),
// and the server-push JPEG stream "/now.jpg" whose part heads carry the
// motion trigger. Strict: only the cameras' own request texts are served.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace iqeyetest {

using camkittest::FakeRequest;

class CIQeyeFakeCamera : public camkittest::CFakeCamera {
 public:
  CIQeyeFakeCamera() {
    Answer("/get.oid", [this](const FakeRequest& r) {
      std::vector<std::string> oids = Split(r.query, '&');
      std::string body = "<html><body>";
      if (oids.size() == 1 && Has(oids[0])) body += "<xmp>" + Get(oids[0]) + "</xmp>\r\n";
      for (const std::string& oid : oids) {
        if (Has(oid)) body += oid + "=" + Get(oid) + "\r\n";
      }
      return camkittest::HttpAnswer(200, "OK", body + "</body></html>");
    });
    Answer("/set.oid", [this](const FakeRequest& r) {
      for (const std::string& pair : Split(r.query, '&')) {
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || pair.compare(0, 3, "Oid") != 0 || eq < 5) continue;
        Set(pair.substr(5, eq - 5), pair.substr(eq + 1));
      }
      return camkittest::HttpAnswer(200, "OK", "<html><body>OK</body></html>");
    });
    Strict();
    Expect("GET /now.jpg?snap=spush&pragma=trigger");
    Expect("GET /set.oid?OidTR1.3.5.1=OPEN");
    Expect("GET /set.oid?OidTR1.3.5.1=CLOSE");
    Expect("GET /set.oid?OidTR1.2.2=#&OidSB1.2.10=*&OidTB1.2.31=#.00&OidTB1.17.1.1=*&OidTB1.17.7.1=*");
    Expect("GET /set.oid?OidTR1.2.2=#&OidSB1.2.10=*&OidTB1.2.31=#.00");
    Expect("GET /set.oid?OidTR1.2.2=#&OidSB1.2.10=*&OidTB1.17.2.4=#.00&OidTB1.17.1.1=*&OidTB1.17.7.1=*");
    Expect("GET /set.oid?OidSB1.2.10=MEDIUM&OidTB1.2.31=15");
    Expect("GET /set.oid?OidSB1.2.10=*&OidTB1.2.31=#");
    Expect("GET /set.oid?OidSB1.17.2.6=mode9&OidSB1.2.10=MEDIUM&OidTB1.2.31=15");
    Expect("GET /set.oid?OidSB1.17.2.6=mode9");
    Expect("GET /set.oid?OidSB1.17.2.6=mode6&OidSB1.2.10=MEDIUM&OidTB1.2.31=15");
    Expect("GET /set.oid?OidSB1.17.2.6=mode6");
    Expect("GET /set.oid?OidSB1.17.2.6=*&OidSB1.2.10=*&OidTB1.2.31=#&OidSB1.17.2.4=30");
    Expect("GET /set.oid?OidSB1.17.2.6=*&OidSB1.17.2.4=*&OidTB1.17.2.2=*&OidSB1.9.5=*&OidSB1.17.2.15=1");
    Expect("GET /set.oid?OidSB1.17.2.4=15&OidTB1.17.2.2=2000&OidSB1.17.2.15=1");
    Expect("GET /get.oid?2.8");
    Expect("GET /get.oid?1.9.5");
    Expect("GET /get.oid?1.3.5.1");
    Expect("GET /get.oid?1.3.15");
    Expect("GET /get.oid?1.2.2&1.2.10&1.2.31&1.9.5&1.17.2.2&1.17.2.4&1.17.2.6");
    Expect("GET /get.oid?1.2.2&1.2.10&1.2.31&1.17.7.1&1.17.1.1&1.17.2.4");
    Expect("GET /get.oid?1.17.7.1&1.17.3.1&1.17.1.1");
    Expect("GET /get.oid?1.17.3.1&1.17.1.1");
  }
  ~CIQeyeFakeCamera() override { Stop(); }

  // A picture part with its trigger ("" for none) and length ("auto": the
  // body's, "": none).
  static std::string Part(const std::string& body, const std::string& trigger = "", const std::string& length = "auto",
                          const std::string& type = "image/jpeg") {
    std::string head = "Content-Type: " + type + "\r\n";
    if (!length.empty())
      head += "Content-Length: " + (length == "auto" ? std::to_string(body.size()) : length) + "\r\n";
    if (!trigger.empty()) head += "Pragma: trigger=" + trigger + "\r\n";
    return head + "\r\n" + body;
  }
  // Pushes the parts on "/now.jpg", each after its delay in ms; again and
  // again while repeat is set.
  void Push(std::vector<std::pair<int, std::string>> parts, bool repeat = false) {
    Stream("/now.jpg", [parts, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=--iqeye\r\n\r\n")) return;
      do {
        for (const auto& part : parts) {
          if (!conn.Pause(part.first) || !conn.Send("----iqeye\r\n" + part.second + "\r\n")) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  std::vector<std::string> SetTargets() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf("/set.oid")) out.push_back(r.target);
    return out;
  }

 private:
  static std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
  }
};

}  // namespace iqeyetest
