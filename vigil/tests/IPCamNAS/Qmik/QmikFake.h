// The Qmik personality of the kit's fake camera: "param?action=list" pages
// answer the stored "key=value" lines of the groups asked for (VGA or MEGA
// settings, the platform, motion windows, preset labels), "update" and the
// PTZ and output requests answer "OK", "/jpg/image.jpg" answers the stored
// snapshot, and the viewer streams push parts with "Content-Type:" and
// "Content-Length:". Motion events of VGA cameras come from a listener on
// port 19999 of the camera's own loopback address. The HTTP side is
// strict: only the cameras' own request texts are served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"

namespace qmiktest {

using camkittest::FakeRequest;

class CQmikFakeCamera : public camkittest::CFakeCamera {
 public:
  explicit CQmikFakeCamera(const std::string& address = "127.0.0.1", int port = 0)
      : camkittest::CFakeCamera(address, port) {
    for (const char* path : {"/cgi-bin/view/param", "/cgi-bin/operator/param", "/cgi-bin/admin/param"}) {
      Answer(path, [this](const FakeRequest& r) {
        if (r.query.find("action=update") != std::string::npos) return camkittest::HttpAnswer(200, "OK", "OK");
        std::string body;
        for (const auto& line : Lines())
          if (Asked(r.query, line.first)) body += line.first + "=" + line.second + "\r\n";
        return camkittest::HttpAnswer(200, "OK", body);
      });
    }
    for (const char* path : {"/cgi-bin/operator/ptzset", "/cgi-bin/operator/ptzconfig", "/cgi-bin/admin/output"})
      Answer(path, camkittest::HttpAnswer(200, "OK", "OK"));
    Strict();
    const std::string kSuffix = "{|&camera=#}";
    Expect("GET /cgi-bin/operator/ptzset?move={right|left|up|down|upright|upleft|downright|downleft|stop}&move=repeat" +
           kSuffix);
    Expect("GET /cgi-bin/operator/ptzset?center=#,#&imagewidth=320&imageheight=240&move=repeat" + kSuffix);
    Expect("GET /cgi-bin/operator/ptzset?{zoom=1|zoom=0|move=home}" + kSuffix);
    Expect("GET /cgi-bin/operator/ptzset?focus={0|1}");
    Expect("GET /cgi-bin/operator/ptzset?gotoserverpresetname=*");
    Expect("GET /cgi-bin/operator/ptzconfig?{setserverpresetname|removeserverpresetname}=*");
    Expect("GET /cgi-bin/admin/output?action=#:{/|\\}");
    Expect("GET /cgi-bin/admin/{output|input}?check=*");
    Expect("GET /jpg/image.jpg");
    Expect("GET /cgi-bin/admin/detection?type=motion&group=0,1,2");
    Expect("GET /video.{mp4|mjpg}");
    Expect("GET /cgi-bin/{view|operator|admin}/param?action=list&**");
    Expect("GET /cgi-bin/admin/param?action=update&**");
  }
  ~CQmikFakeCamera() override { Stop(); }

  // A settings line "key=value" of the camera's parameter lists.
  void Param(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_params[key] = value;
  }
  // A VGA or MEGA camera (the platform names the GM8180 chip on MEGA).
  void Platform(bool mega) { Param("Properties.Hardware.Platform", mega ? "GM8180" : "ZV-VGA"); }
  // Pushes parts ("<type>" and body) on path, again and again while repeat.
  void PushParts(const std::string& path, std::vector<std::pair<std::string, std::string>> parts, int gapMs,
                 bool repeat) {
    Stream(path, [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=--myboundary\r\n\r\n"))
        return;
      do {
        for (const auto& p : parts) {
          const std::string head = "--myboundary\r\nContent-Type: " + p.first +
                                   "\r\nContent-Length: " + std::to_string(p.second.size()) + "\r\n\r\n";
          if (!conn.Send(head + p.second + "\r\n") || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }

 private:
  std::vector<std::pair<std::string, std::string>> Lines() {
    std::lock_guard<std::mutex> g(m_lock);
    return {m_params.begin(), m_params.end()};
  }
  // Whether a key belongs to one of the "group=" entries of the query.
  static bool Asked(const std::string& query, const std::string& key) {
    size_t at = 0;
    while ((at = query.find("group=", at)) != std::string::npos) {
      at += 6;
      const size_t end = query.find('&', at);
      const std::string group = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (key.compare(0, group.size(), group) == 0) return true;
    }
    return false;
  }

  std::mutex m_lock;
  std::map<std::string, std::string> m_params;
};

// The VGA motion event port: each connection gets the queued event blocks,
// gapMs apart, then is held open (or closed after closeAfterMs >= 0).
class CQmikEventPort {
 public:
  explicit CQmikEventPort(const std::string& address)
      : m_server([this](camkittest::CFakeConn& c) { Serve(c); }, address.c_str(), 19999) {}
  bool Listening() const { return m_server.Port() == 19999; }
  int Accepted() const { return m_server.Accepted(); }
  void Events(std::vector<std::string> blocks, int gapMs, int closeAfterMs = -1) {
    std::lock_guard<std::mutex> g(m_lock);
    m_blocks = std::move(blocks);
    m_gapMs = gapMs;
    m_closeAfterMs = closeAfterMs;
  }

 private:
  void Serve(camkittest::CFakeConn& conn) {
    std::vector<std::string> blocks;
    int gap, closeAfter;
    {
      std::lock_guard<std::mutex> g(m_lock);
      blocks = m_blocks;
      gap = m_gapMs;
      closeAfter = m_closeAfterMs;
    }
    for (const std::string& b : blocks)
      if (!conn.Send(b + "\r\n\r\n") || !conn.Pause(gap)) return;
    conn.Pause(closeAfter >= 0 ? closeAfter : 60000);
  }

  std::mutex m_lock;
  std::vector<std::string> m_blocks;
  int m_gapMs = 0;
  int m_closeAfterMs = -1;
  camkittest::CFakeTcpServer m_server;  // last: its threads use the members above
};

}  // namespace qmiktest
