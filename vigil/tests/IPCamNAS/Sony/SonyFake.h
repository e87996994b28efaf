// The Sony personality of the kit's fake camera: inquiry pages by their
// query ("inq=camera" -> "ImageCodec1=h264&AudioIn=on"), every command page
// answered with an empty 200, and the camera's push streams.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace sonytest {

using camkittest::FakeRequest;

class CSonyFakeCamera : public camkittest::CFakeCamera {
 public:
  CSonyFakeCamera() {
    Answer("/command/inquiry.cgi", [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_pages.find(r.query);
      if (it == m_pages.end()) return camkittest::HttpAnswer(404, "Not Found", "");
      return camkittest::HttpAnswer(200, "OK", it->second);
    });
    for (const char* page : {"/command/camera.cgi", "/command/system.cgi", "/command/motiondetection.cgi",
                             "/command/ptzf.cgi", "/command/focuszoom.cgi", "/command/presetposition.cgi",
                             "/command/presetset.cgi", "/command/presetclear.cgi", "/command/presetcall.cgi",
                             "/command/visca-gen.cgi", "/command/direct.cgi", "/command/main.cgi",
                             "/command/trigger.cgi"}) {
      Answer(page, camkittest::HttpAnswer(200, "OK", ""));
    }
    Page("inq=system", "ModelName=SNC&Serial=1");
    Page("inq=sysinfo", "ModelName=SNC");
  }
  ~CSonyFakeCamera() override { Stop(); }

  void Page(const std::string& query, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[query] = body;
  }
  void ErasePage(const std::string& query) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages.erase(query);
  }
  // Answers path with head and then the pieces, gapMs apart (each a read of
  // its own on the client), then holds the connection.
  void Pieces(const std::string& path, const std::string& head, std::vector<std::string> pieces, int gapMs) {
    Stream(path, [head, pieces, gapMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send(head) || !conn.Pause(gapMs)) return;
      for (const std::string& piece : pieces) {
        if (!conn.Send(piece) || !conn.Pause(gapMs)) return;
      }
      conn.Pause(60000);
    });
  }
  // A push of parts (each its head lines, the empty line and its body),
  // each after "--myboundary\r\n" and followed by "\r\n", gapMs apart,
  // repeated while repeat is set.
  void Push(const std::string& path, std::vector<std::string> parts, int gapMs, bool repeat) {
    Stream(path, [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n")) {
        return;
      }
      do {
        for (const std::string& part : parts) {
          if (!conn.Send("--myboundary\r\n" + part + "\r\n") || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  static std::string Part(const std::string& type, const std::string& body, const std::string& lengthKey = "",
                          const std::string& length = "auto") {
    std::string head = "Content-Type: " + type + "\r\n";
    if (!lengthKey.empty()) head += lengthKey + " " + (length == "auto" ? std::to_string(body.size()) : length) + "\r\n";
    return head + "\r\n" + body;
  }
  // The targets of the command pages (no inquiry, no stream), in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : Log()) {
      if (r.path.rfind("/command/", 0) != 0) continue;
      if (r.path == "/command/inquiry.cgi" || r.path == "/command/image.cgi" || r.path == "/command/mddata.cgi" ||
          r.path == "/command/alarmdata.cgi") {
        continue;
      }
      out.push_back(r.target);
    }
    return out;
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

}  // namespace sonytest
