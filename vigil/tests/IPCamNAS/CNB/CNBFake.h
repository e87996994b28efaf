// The CNB personality of the kit's fake camera: "/cgi-bin/Param.cgi"
// answers "action=list&group=<name>[&group=<name>...]" with the texts set
// for those groups (one missing group: 404) and takes every other query as
// an order, answered "OK"; "/cnb-cgi/ptzCtl" takes orders. The stream CGIs
// push parts after the boundary "myboundary", and "/cnb-cgi/event.cgi"
// serves the event blocks a test pushes. Strict: only the cameras' own
// request texts are served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"
#include "support/camkit/StreamScript.h"

namespace cnbtest {

using camkittest::FakeRequest;

// One part of a stream: its type ("" for none), its body and the length it
// announces ("" for none; by default the body's).
struct CNBPart {
  std::string type;
  std::string body;
  std::string length = "auto";
};

class CCNBFakeCamera : public camkittest::CFakeCamera {
 public:
  CCNBFakeCamera() {
    Answer("/cgi-bin/Param.cgi", [this](const FakeRequest& r) {
      if (r.query.rfind("action=list", 0) != 0) {
        std::lock_guard<std::mutex> g(m_lock);
        m_orders.push_back(r.query);
        return camkittest::HttpAnswer(200, "OK", "OK\r\n");
      }
      std::string text;
      for (size_t at = r.query.find("group="); at != std::string::npos; at = r.query.find("group=", at + 1)) {
        const size_t end = r.query.find('&', at);
        const std::string name = r.query.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
        if (!Has("group:" + name)) return camkittest::HttpAnswer(404, "Not Found", "");
        text += Get("group:" + name);
      }
      return camkittest::HttpAnswer(200, "OK", text);
    });
    Answer("/cnb-cgi/ptzCtl", camkittest::HttpAnswer(200, "OK", "OK\r\n"));
    Strict();
    Expect("GET /cgi-bin/Param.cgi?action=update&video.resolution=*&video.framerate=*&video.bitrate=*");
    Expect("GET /cgi-bin/Param.cgi?action=update&video.resolution=*&video.framerate=*");
    Expect("GET /cgi-bin/Param.cgi?action=update&video.resolution=*&video.dualframerate=*&video.dualquality=*");
    Expect(
        "GET "
        "/cgi-bin/"
        "Param.cgi?action=update&video.dualresolution=1&video.dualframerate=8&video.dualquality=3&video.dualcodecflag="
        "1");
    Expect("GET /cgi-bin/Param.cgi?action=update&video.codec=3&video.bitrate=*");
    Expect("GET /cgi-bin/Param.cgi?action=update&video.codec=2&video.bitrate=*");
    Expect("GET /cgi-bin/Param.cgi?action=update&video.codec=1&video.quality=*");
    Expect("GET /cgi-bin/Param.cgi?action=update&audio.audioflag=1");
    Expect("GET /cgi-bin/Param.cgi?action=update&audio.audioflag=0");
    Expect("GET /cgi-bin/Param.cgi?action=list&group={video|sysinfo|audio|rtp|users|ptzcfg|network|condition}");
    Expect("GET /cgi-bin/Param.cgi?action=list&group=video&group=rtp");
    Expect("GET /cnb-cgi/ptzCtl?cmd={65&ps=0&ts=35|67&ps=0&ts=-35|69&ps=-35&ts=0|71&ps=35&ts=0}");
    Expect("GET /cnb-cgi/ptzCtl?cmd={73&ps=-35&ts=35|75&ps=35&ts=35|77&ps=-35&ts=-35|79&ps=35&ts=-35}");
    Expect("GET /cnb-cgi/ptzCtl?cmd={53|55}&ps=#&ts=#");
    Expect("GET /cnb-cgi/ptzCtl?cmd={45|54|56|66|68|70|72|74|76|78|80}&ps=0&ts=0");
    Expect("GET /cnb-cgi/ptzCtl?cmd=44&id=#");
    Expect("GET /cnb-cgi/ptzCtl?cmd={100|101}&&id=#&pr=#");
    Expect("GET /cnb-cgi/ptzCtl?cmd=102&id=#&ps=36&ts=36&pr=#");
    Expect("GET /axis-cgi/io/output.cgi?action=#:{/|\\}");
    Expect("GET /cgi-bin/{mjpeg|mpeg4}.cgi");
    Expect("GET /cnb-cgi/event.cgi");
    Stream("/cnb-cgi/event.cgi", [this](const FakeRequest&, camkittest::CFakeConn& conn) {
      m_events->Serve(conn,
                      "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n"
                      "--myboundary\r\n");
    });
  }
  ~CCNBFakeCamera() override { Stop(); }

  // The list text of group ("key = value\r\n" lines as the test writes them).
  void Group(const std::string& name, const std::string& text) { Set("group:" + name, text); }
  // The settings orders received, in order.
  std::vector<std::string> Orders() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_orders;
  }
  // PTZ targets ("/cnb-cgi/ptzCtl?..."), in order.
  std::vector<std::string> PtzOrders() {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf("/cnb-cgi/ptzCtl")) out.push_back(r.target);
    return out;
  }
  // Event text for the event stream's current connection.
  camkittest::CStreamScript& Events() { return *m_events; }

  // Pushes parts on path, gapMs apart, again and again while repeat; then
  // keeps the connection open (silent).
  void PushParts(const std::string& path, std::vector<CNBPart> parts, int gapMs, bool repeat) {
    Stream(path, [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n")) return;
      do {
        for (const CNBPart& p : parts) {
          std::string head = "\r\n--myboundary\r\n";
          if (!p.type.empty()) head += "Content-Type: " + p.type + "\r\n";
          if (p.length == "auto") {
            head += "Content-Length: " + std::to_string(p.body.size()) + "\r\n";
          } else if (!p.length.empty()) {
            head += "Content-Length: " + p.length + "\r\n";
          }
          if (!conn.Send(head + "\r\n" + p.body) || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      if (conn.Send("\r\n--myboundary\r\n")) conn.Pause(60000);
    });
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_orders;
  std::shared_ptr<camkittest::CStreamScript> m_events = std::make_shared<camkittest::CStreamScript>();
};

}  // namespace cnbtest
