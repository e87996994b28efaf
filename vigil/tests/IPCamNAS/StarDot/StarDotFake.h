// The StarDot personality of the kit's fake camera: "/info.cgi" answers the
// text set for its query ("" for the device page, "resolutions" or
// "resolutions&api=2"), "/admin.cgi" the stored image settings (a query
// with "&quality=" or "&h264_quality=" is an order: answered empty, and
// logged), "/io.cgi" the stored input text. Streams: JPEG parts with their
// length, H.264 parts cut only by their "--H264_" boundaries. Strict: only
// the cameras' own request texts are served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace stardottest {

using camkittest::FakeRequest;

class CStarDotFakeCamera : public camkittest::CFakeCamera {
 public:
  CStarDotFakeCamera() {
    Answer("/info.cgi",
           [this](const FakeRequest& r) { return camkittest::HttpAnswer(200, "OK", Text("info:" + r.query)); });
    Answer("/admin.cgi", [this](const FakeRequest& r) {
      if (r.query.find("quality=") != std::string::npos) return camkittest::HttpAnswer(200, "OK", "");
      return camkittest::HttpAnswer(200, "OK", Text("admin"));
    });
    Answer("/io.cgi", [this](const FakeRequest&) { return camkittest::HttpAnswer(200, "OK", Text("io")); });
    Strict();
    Expect("GET /info.cgi{|?resolutions|?resolutions&api=2}");
    Expect("GET /admin.cgi?image&_&camera=#");
    Expect("GET /admin.cgi?image&_&camera=#&h264_quality=#&resolution=#&h264_framerate=#");
    Expect("GET /admin.cgi?image&_&camera=#&quality=*&resolution=#");
    Expect("GET /nph-mjpeg.cgi?{#|#&fps=#|thumb&fps=#}");
    Expect("GET /nph-h264.cgi?multipart=1");
    Expect("GET /io.cgi");
  }
  ~CStarDotFakeCamera() override { Stop(); }

  void Info(const std::string& query, const std::string& text) { SetText("info:" + query, text); }
  void Admin(const std::string& text) { SetText("admin", text); }
  void Io(const std::string& text) { SetText("io", text); }

  // JPEG parts on "/nph-mjpeg.cgi" (the thumbnail stream too), gapMs apart,
  // again and again while repeat.
  void PushJpegs(std::vector<std::string> parts, int gapMs, bool repeat) {
    Stream("/nph-mjpeg.cgi", [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=--myboundary\r\n\r\n"))
        return;
      do {
        for (const std::string& p : parts) {
          const std::string head =
              "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(p.size()) + "\r\n\r\n";
          if (!conn.Send(head + p + "\r\n") || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  // H.264 parts on "/nph-h264.cgi", each behind its boundary and header
  // lines, gapMs apart, again and again while repeat.
  void PushH264(std::vector<std::string> parts, int gapMs, bool repeat) {
    Stream("/nph-h264.cgi", [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=H264_bnd\r\n\r\n")) return;
      do {
        for (const std::string& p : parts)
          if (!conn.Send("--H264_bnd\r\nContent-Type: video/h264\r\n\r\n" + p) || !conn.Pause(gapMs)) return;
      } while (repeat);
      conn.Pause(60000);
    });
  }

 private:
  std::string Text(const std::string& key) {
    std::lock_guard<std::mutex> g(m_lock);
    return m_texts[key];
  }
  void SetText(const std::string& key, const std::string& text) {
    std::lock_guard<std::mutex> g(m_lock);
    m_texts[key] = text;
  }

  std::mutex m_lock;
  std::map<std::string, std::string> m_texts;
};

// A JPEG of n bytes (n >= 44) whose APP10 "SDM0" mark at offset 2 carries a
// 1 at flag offset flagAt (8..39), or no 1 when flagAt is 0.
inline std::string MarkedJpeg(size_t n, int flagAt) {
  std::string j(n, '\0');
  j[0] = '\xFF';
  j[1] = '\xD8';
  j[2] = '\xFF';
  j[3] = '\xEA';
  j.replace(6, 4, "SDM0");
  if (flagAt > 0) j[2 + flagAt] = 1;
  return j;
}

}  // namespace stardottest
