// The Lumenera personality of the kit's fake camera: "/cgi-bin/get?<name>"
// answers the stored value on a line of its own inside "<pre>",
// "/cgi-bin/set?<n>=<v>&..." stores each pair, "/version" names the model
// and "/cgi-bin/nph-video" pushes parts with the camera's own head
// spellings ("Content-type:", "Content-length:"). Strict: only the
// cameras' own request texts are served.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace lumeneratest {

using camkittest::FakeRequest;

class CLumeneraFakeCamera : public camkittest::CFakeCamera {
 public:
  explicit CLumeneraFakeCamera(const std::string& model = "le165c") {
    Answer("/version", camkittest::HttpAnswer(200, "OK", "Model: " + model + "\r\nFirmware: 2.1\r\n"));
    Answer("/cgi-bin/get", [this](const FakeRequest& r) {
      if (!Has(r.query)) return camkittest::HttpAnswer(200, "OK", "<html><body>unknown</body></html>");
      return camkittest::HttpAnswer(200, "OK", "<html><body><pre>\r\n" + Get(r.query) + "\r\n</pre></body></html>");
    });
    Answer("/cgi-bin/set", [this](const FakeRequest& r) {
      std::stringstream in(r.query);
      std::string pair;
      while (std::getline(in, pair, '&')) {
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) Set(pair.substr(0, eq), pair.substr(eq + 1));
      }
      return camkittest::HttpAnswer(200, "OK", "<html><body>OK</body></html>");
    });
    Strict();
    Expect("GET /version");
    Expect("GET /cgi-bin/get?{subsampled|name|maximum_framerate|jpeg_quality|auto_jpeg_quality}");
    Expect("GET /cgi-bin/set?width=#&height=#&subsampled=#");
    Expect("GET /cgi-bin/set?output_select={on|off}");
    Expect("GET /cgi-bin/set?{maximum_framerate|jpeg_quality}=#");
    Expect("GET /cgi-bin/set?auto_jpeg_quality={0|1}");
    Expect("GET /cgi-bin/nph-video");
  }
  ~CLumeneraFakeCamera() override { Stop(); }

  // A part as the camera writes it; typeKey and lengthKey let a test use
  // other spellings, length "" leaves the length out.
  static std::string Part(const std::string& type, const std::string& body, const std::string& length = "auto",
                          const std::string& typeKey = "Content-type:",
                          const std::string& lengthKey = "Content-length:") {
    std::string head = typeKey + " " + type + "\r\n";
    if (!length.empty()) head += lengthKey + " " + (length == "auto" ? std::to_string(body.size()) : length) + "\r\n";
    return head + "\r\n" + body;
  }
  // Pushes the parts on "/cgi-bin/nph-video", gapMs apart, again and again
  // while repeat is set.
  void Push(std::vector<std::string> parts, int gapMs, bool repeat) {
    Stream("/cgi-bin/nph-video", [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-type: multipart/x-mixed-replace; boundary=lumenera\r\n\r\n")) return;
      do {
        for (const std::string& part : parts) {
          if (!conn.Send("--lumenera\r\n" + part + "\r\n") || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  // The targets of the "/cgi-bin/set" requests, in order.
  std::vector<std::string> Sets() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf("/cgi-bin/set")) out.push_back(r.target);
    return out;
  }
  std::vector<std::string> Gets() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf("/cgi-bin/get")) out.push_back(r.query);
    return out;
  }
};

// A fault that answers with another status line.
inline camkittest::FakeFault StatusFault(const std::string& statusLine) {
  camkittest::FakeFault fault;
  fault.statusLine = statusLine;
  return fault;
}

}  // namespace lumeneratest
