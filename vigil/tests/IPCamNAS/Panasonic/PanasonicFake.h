// The Panasonic personality of the kit's fake camera: "/Get?Func=..." pages
// by their query ("Func=Model&Kind=1" -> "ModelName=BB-HCM701\r\n..."),
// every "/Set?Func=" order and camera control answered with an empty 200,
// the session-id page, and the camera's push streams: MJPEG pictures after
// the fixed separator (bare line feeds) and counted G.726 parts.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace panasonictest {

using camkittest::FakeRequest;

// The separator the camera writes after each picture.
inline const std::string kPictureSeparator = "\n--myboundary\nContent-type: image/jpeg\n\n";

class CPanasonicFakeCamera : public camkittest::CFakeCamera {
 public:
  CPanasonicFakeCamera() {
    Answer("/Get", [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_pages.find(r.query);
      if (it == m_pages.end()) return camkittest::HttpAnswer(404, "Not Found", "");
      return camkittest::HttpAnswer(200, "OK", it->second);
    });
    for (const char* page : {"/Set", "/nphControlCamera", "/cgi-bin/keep_alive"}) {
      Answer(page, camkittest::HttpAnswer(200, "OK", ""));
    }
    Page("Func=Model&Kind=1", "ModelName=BB-HCM100\r\n");
    SessionAnswer("UID=4321\r\naBitrate=32\r\niResolution=640\r\n");
  }
  ~CPanasonicFakeCamera() override { Stop(); }

  void Page(const std::string& query, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[query] = body;
  }
  void ErasePage(const std::string& query) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages.erase(query);
  }
  // The "/cgi-bin/getuid" answer (HTTP/1.1, counted body).
  void SessionAnswer(const std::string& body) {
    Answer("/cgi-bin/getuid", camkittest::HttpAnswer(200, "OK", body,
                                                     "Content-Length: " + std::to_string(body.size()) + "\r\n",
                                                     "HTTP/1.1"));
  }
  // MJPEG: the answer head and first part head, then each picture followed
  // by the separator, gapMs apart, repeated while repeat is set.
  void PushPictures(const std::vector<std::string>& pictures, int gapMs, bool repeat) {
    Stream("/nphMotionJpeg", [pictures, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\nContent-type: multipart/x-mixed-replace;boundary=myboundary\n\n"
                     "--myboundary\nContent-type: image/jpeg\n\n")) {
        return;
      }
      do {
        for (const std::string& p : pictures) {
          if (!conn.Send(p + kPictureSeparator) || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  // Audio: each part as the camera frames it.
  static std::string AudioPart(const std::string& body, const std::string& length = "auto") {
    return "\r\n--myboundary\r\nContent-type: audio/g726-mixed\r\nContent-Length: " +
           (length == "auto" ? std::to_string(body.size()) : length) + "\r\n\r\n" + body;
  }
  void PushAudio(const std::vector<std::string>& parts, int gapMs, bool repeat) {
    Stream("/nphAudio", [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n")) {
        return;
      }
      do {
        for (const std::string& p : parts) {
          if (!conn.Send(p) || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  std::vector<std::string> TargetsOf(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  mutable std::mutex m_mutex;  // guards m_pages
  std::map<std::string, std::string> m_pages;
};

}  // namespace panasonictest
