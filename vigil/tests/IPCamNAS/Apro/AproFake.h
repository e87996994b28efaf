// The Apro personality of the kit's fake camera: "/vb.htm?paratest=<name>"
// answers "OK <name>=<value>" from the store (no value: "OK" alone),
// "getalarmstatus" and "getalarminstatus" likewise, and commands
// ("/vb.htm?a=1&b=2") answer "OK" or the reply set by Reply. The "/ipcam/"
// stream CGIs push parts with the boundary token as the camera writes it.
// Strict: only the cameras' own request texts are served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace aprotest {

using camkittest::FakeRequest;

class CAproFakeCamera : public camkittest::CFakeCamera {
 public:
  CAproFakeCamera() {
    Answer("/vb.htm", [this](const FakeRequest& r) {
      std::string name;
      if (r.query.rfind("paratest=", 0) == 0) {
        name = r.query.substr(9);
      } else if (r.query == "getalarmstatus" || r.query == "getalarminstatus") {
        name = r.query;
      } else {
        std::lock_guard<std::mutex> g(m_lock);
        m_commands.push_back(r.query);
        return camkittest::HttpAnswer(200, "OK", m_reply);
      }
      if (!Has(name)) return camkittest::HttpAnswer(200, "OK", "OK\r\n");
      return camkittest::HttpAnswer(200, "OK", "OK " + name + "=" + Get(name) + "\r\n");
    });
    Strict();
    Expect(
        "GET /vb.htm?paratest={rtsp_port|giooutstate|giooutstate2|rtspmode|nvrmode|devicename|imagesource|"
        "videocodecmode|videocodecres|codecnumber|livequality|quality|jpegframerate|mpeg4cvalue|mpeg42cvalue|"
        "supportaudio|twoway|mpeg4framerate|mpeg42framerate}");
    Expect("GET /vb.htm?{getalarmstatus|getalarminstatus}");
    Expect(
        "GET /vb.htm?ipncptz={up0000|down00|left00|right0|leftup|rightup|leftdown|rightdown|zoomin|zoomout|"
        "focnear|focfar|focstop|ptzstop}");
    Expect("GET /vb.htm?ipncptz={presgo0|presgo00|presse0|presse00}#");
    ExpectWhen([](const FakeRequest& r) {
      return r.method == "GET" && r.path == "/vb.htm" &&
             camkittest::EachPieceMatches(
                 r.query, '&',
                 {"{codecnumber|codecmenu|resmenu|videocodecmode|videocodecres|settwoway}=#",
                  "{mpeg4cvalue|mpeg4framerate|mpeg42cvalue|mpeg42framerate|quality|jpegframerate}=*",
                  "{setgioouttype|setgiooutenable|setrelayonoff}{|#}={0|1}"});
    });
    Expect("GET /ipcam/mjpeg.cgi?id=*&pass=*");
    Expect("HEAD /ipcam/{mpeg4|mpeg4cif|avc|avccif}.cgi?id=*&pass=*&ifrmonly=0");
  }
  ~CAproFakeCamera() override { Stop(); }

  // What commands answer ("OK" by default).
  void Reply(const std::string& text) {
    std::lock_guard<std::mutex> g(m_lock);
    m_reply = text;
  }
  // The commands received, in order.
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
  }
  void ClearCommands() {
    std::lock_guard<std::mutex> g(m_lock);
    m_commands.clear();
  }
  // Pushes parts ("<type>", body) after a head announcing token, gapMs
  // apart, again and again while repeat.
  void PushParts(const std::string& path, const std::string& token,
                 std::vector<std::pair<std::string, std::string>> parts, int gapMs, bool repeat) {
    Stream(path, [token, parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=" + token +
                     "\r\nServer: ipcam\r\n\r\n"))
        return;
      do {
        for (const auto& p : parts) {
          const std::string head = "\r\n" + token + "\r\nContent-Type: " + p.first +
                                   "\r\nContent-Length: " + std::to_string(p.second.size()) + "\r\n\r\n";
          if (!conn.Send(head + p.second) || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      // The last part is handed on once its delimiter came.
      if (conn.Send("\r\n" + token + "\r\n")) conn.Pause(60000);
    });
  }

 private:
  std::mutex m_lock;
  std::string m_reply = "OK";
  std::vector<std::string> m_commands;
};

}  // namespace aprotest
