// The PanasonicPro personality of the kit's fake camera: "/cgi-bin/setdata"
// and "/cgi-bin/getinfo" pages, "/cgi-bin/getdata" answers by their query
// ("req=RTSPPORT" -> "RTSPPORT,554"), the session-id page, every order
// answered with an empty 200, and the camera's push streams: MJPEG parts on
// "/cgi-bin/jpeg" and G.726 parts on "/cgi-bin/audio".
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace panasonicprotest {

using camkittest::FakeRequest;

class CPanasonicProFakeCamera : public camkittest::CFakeCamera {
 public:
  CPanasonicProFakeCamera() {
    Answer("/cgi-bin/getdata", [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_getdata.find(r.query);
      return camkittest::HttpAnswer(200, "OK", it == m_getdata.end() ? "" : it->second);
    });
    for (const char* page : {"/cgi-bin/set_audio", "/cgi-bin/set_stream", "/cgi-bin/set_mpeg", "/cgi-bin/set_h264",
                             "/cgi-bin/set_jpeg", "/cgi-bin/set_imagemode", "/cgi-bin/mode", "/cgi-bin/keep_alive"}) {
      Answer(page, camkittest::HttpAnswer(200, "OK", ""));
    }
    Page("/cgi-bin/getinfo", "ratio=4_3\r\n");
    Page("/cgi-bin/setdata", "LIVESIZE, \"640\"\nLIVEQUAL, \"Fine\"\nLIVEINT, \"5\"\nAUDIO, \"inout\"\n");
    SessionAnswer("UID=4321\r\naBitrate=32\r\n");
  }
  ~CPanasonicProFakeCamera() override { Stop(); }

  void Page(const std::string& path, const std::string& body) {
    Answer(path, camkittest::HttpAnswer(200, "OK", body));
  }
  void Getdata(const std::string& query, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_getdata[query] = body;
  }
  // The "/cgi-bin/getuid" answer (HTTP/1.1, counted body).
  void SessionAnswer(const std::string& body) {
    Answer("/cgi-bin/getuid", camkittest::HttpAnswer(200, "OK", body,
                                                     "Content-Length: " + std::to_string(body.size()) + "\r\n",
                                                     "HTTP/1.1"));
  }
  // A part as the MJPEG stream writes it ("Content-type: ", "Content-length: ");
  // the audio stream capitalises both keys.
  static std::string Part(const std::string& type, const std::string& body, bool audio = false) {
    return std::string("--myboundary\r\n") + (audio ? "Content-Type: " : "Content-type: ") + type + "\r\n" +
           (audio ? "Content-Length: " : "Content-length: ") + std::to_string(body.size()) + "\r\n\r\n" + body +
           "\r\n";
  }
  // "/cgi-bin/jpeg" (start requests only; stop requests get an empty 200)
  // sends the pictures gapMs apart, over and over with repeat.
  void PushPictures(const std::vector<std::string>& pictures, int gapMs, bool repeat) {
    PushParts("/cgi-bin/jpeg", "image/jpeg", false, pictures, gapMs, repeat);
  }
  // "/cgi-bin/audio": G.726 parts, each with the byte the receiver drops.
  void PushAudio(const std::vector<std::string>& blocks, int gapMs, bool repeat) {
    std::vector<std::string> parts;
    for (const std::string& b : blocks) parts.push_back("\x01" + b);
    PushParts("/cgi-bin/audio", "audio/g.726-32", true, parts, gapMs, repeat);
  }

 private:
  void PushParts(const std::string& path, const std::string& type, bool audio, const std::vector<std::string>& bodies,
                 int gapMs, bool repeat) {
    Stream(path, [type, audio, bodies, gapMs, repeat](const FakeRequest& r, camkittest::CFakeConn& conn) {
      if (r.query.find("connect=start") == std::string::npos) {
        conn.Send(camkittest::HttpAnswer(200, "OK", ""));
        return;
      }
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n")) return;
      do {
        for (const std::string& b : bodies) {
          if (!conn.Send(Part(type, b, audio)) || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }

  std::mutex m_mutex;
  std::map<std::string, std::string> m_getdata;
};

}  // namespace panasonicprotest
