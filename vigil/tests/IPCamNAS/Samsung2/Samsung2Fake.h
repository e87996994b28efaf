// The Samsung2 personality of the kit's fake camera: every page wants HTTP
// Digest (qop "auth" from the challenge's list; the response is checked),
// "/cgi-bin/about.cgi" and the "view" pages of "/cgi-bin/basic.cgi" answer
// "key:value" lines from texts the test sets, orders (action=apply, PTZ,
// outputs) answer 200 and are logged, and the event pages
// ("/cgi-bin/io?submenu=input&action=monitor", "/cgi-bin/motion") push
// the chunks the test chose, each sent on its own after a gap. Strict: only
// the cameras' own request texts are served.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/HttpText.h"
#include "support/camkit/FakeCamera.h"

namespace samsung2test {

using camkittest::FakeRequest;

class CSamsung2FakeCamera : public camkittest::CFakeCamera {
 public:
  CSamsung2FakeCamera() {
    Set("qop", "auth");
    Set("password", "secret");
    Set("about", "model:SNC-B2335\r\nbroadcasting:PAL\r\n");
    Set("video",
        "m4_resolution:1\r\nm4_frate:2\r\nmpeg4_bitrate:5\r\nmp_resolution:0\r\nmp_frate:1\r\n"
        "mjpeg_bitrate:3\r\nh4_resolution:2\r\nh4_frate:0\r\nh264_bitrate:7\r\n");
    Set("ip", "rtsp_port:554\r\n");
    for (const char* path : {"/cgi-bin/about.cgi", "/cgi-bin/basic.cgi", "/ptz.cgi", "/cgi-bin/io", "/cgi-bin/motion",
                             "/cgi-bin/control.cgi"}) {
      Stream(path, [this](const FakeRequest& r, camkittest::CFakeConn& conn) { Serve(r, conn); });
    }
    Strict();
    Expect("GET /ptz.cgi?deletepresetno=#");
    Expect("GET /cgi-bin/about.cgi?msubmenu=about&action=view");
    Expect("GET /ptz.cgi?zoom=stop");
    Expect("GET /ptz.cgi?zoom=out");
    Expect("GET /ptz.cgi?zoom=in");
    Expect("GET /ptz.cgi?savepresetno=#");
    Expect("GET /ptz.cgi?movepresetno=#");
    Expect("GET /ptz.cgi?move=up&speed=50");
    Expect("GET /ptz.cgi?move=stop");
    Expect("GET /ptz.cgi?move=rightup&speed=50");
    Expect("GET /ptz.cgi?move=rightdown&speed=50");
    Expect("GET /ptz.cgi?move=right&speed=50");
    Expect("GET /ptz.cgi?move=powerptz&x=#&y=#&zoom=0");
    Expect("GET /ptz.cgi?move=leftup&speed=50");
    Expect("GET /ptz.cgi?move=leftdown&speed=50");
    Expect("GET /ptz.cgi?move=left&speed=50");
    Expect("GET /ptz.cgi?move=down&speed=50");
    Expect("GET /ptz.cgi?move=absmove&pan=18000&tilt=9000&zoom=1");
    Expect("GET /ptz.cgi?focus=stop");
    Expect("GET /ptz.cgi?focus=near");
    Expect("GET /ptz.cgi?focus=far");
    Expect("GET /cgi-bin/motion?submenu=motion&action=monitor");
    Expect("GET /cgi-bin/io?submenu=output&action=#:{/|\\}");
    Expect("GET /cgi-bin/io?submenu=input&action=monitor");
    Expect("GET /cgi-bin/control.cgi?msubmenu=analysis&action=monitor");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=view2");
    Expect(
        "GET "
        "/cgi-bin/"
        "basic.cgi?msubmenu=video&action=apply&mp_resolution=0&mp_frate=1&mjpeg_bitrate=*&audio_input_gain=10");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_resolution=0&mp_frate=1&mjpeg_bitrate=*");
    Expect(
        "GET "
        "/cgi-bin/"
        "basic.cgi?msubmenu=video&action=apply&mp_resolution=*&mp_frate=*&mjpeg_bitrate=*&audio_input_gain=10");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_resolution=*&mp_frate=*&mjpeg_bitrate=*");
    Expect(
        "GET "
        "/cgi-bin/"
        "basic.cgi?msubmenu=video&action=apply&mp_frate=2&mp_resolution=2&m4_resolution=1&m4_frate=1&mpeg4_bitrate=*&"
        "audio_input_gain=10");
    Expect(
        "GET "
        "/cgi-bin/"
        "basic.cgi?msubmenu=video&action=apply&mp_frate=2&mp_resolution=2&m4_resolution=1&m4_frate=1&mpeg4_bitrate=*");
    Expect(
        "GET "
        "/cgi-bin/"
        "basic.cgi?msubmenu=video&action=apply&mp_frate=2&m4_resolution=*&m4_frate=*&mpeg4_bitrate=*&audio_input_gain="
        "10");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_frate=2&m4_resolution=*&m4_frate=*&mpeg4_bitrate=*");
    Expect(
        "GET "
        "/cgi-bin/"
        "basic.cgi?msubmenu=video&action=apply&m4_resolution=*&mp_frate=0&m4_frate=0&mpeg4_bitrate=*&audio_input_gain="
        "10");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&m4_resolution=*&mp_frate=0&m4_frate=0&mpeg4_bitrate=*");
    Expect(
        "GET "
        "/cgi-bin/"
        "basic.cgi?msubmenu=video&action=apply&m4_resolution=*&m4_frate=*&mpeg4_bitrate=*&audio_input_gain=10");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&m4_resolution=*&m4_frate=*&mpeg4_bitrate=*");
    Expect(
        "GET "
        "/cgi-bin/"
        "basic.cgi?msubmenu=video&action=apply&h4_bit_control=0&h4_resolution=*&h4_frate=*&h264_bitrate=*&audio_input_"
        "gain=10");
    Expect(
        "GET "
        "/cgi-bin/basic.cgi?msubmenu=video&action=apply&h4_bit_control=0&h4_resolution=*&h4_frate=*&h264_bitrate=*");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&codec_select=1");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&codec_select=0");
    Expect("GET /cgi-bin/basic.cgi?msubmenu=ip&action=view");
  }
  ~CSamsung2FakeCamera() override { Stop(); }

  // The chunks an event page pushes (by path), gapMs before each.
  void Events(const std::string& path, std::vector<std::string> chunks, int gapMs = 30) {
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_events[path] = chunks;
    m_gapMs = gapMs;
  }
  // The targets of the requests that passed the Digest check, in order.
  std::vector<std::string> Authorised(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) {
      if (Check(r)) out.push_back(r.target);
    }
    return out;
  }
  // The cnonce of a request's Authorization line ("" without one).
  static std::string Param(const FakeRequest& r, const std::string& name) {
    const std::string auth = r.Header("Authorization");
    const size_t at = auth.find(" " + name + "=");
    if (at == std::string::npos) return "";
    size_t from = at + name.size() + 2;
    const bool quoted = from < auth.size() && auth[from] == '"';
    if (quoted) ++from;
    std::string value;
    for (size_t i = from; i < auth.size(); ++i) {
      if (quoted && auth[i] == '\\' && i + 1 < auth.size()) {
        value += auth[++i];
      } else if (quoted ? auth[i] == '"' : auth[i] == ',') {
        break;
      } else {
        value += auth[i];
      }
    }
    return value;
  }

 private:
  bool Check(const FakeRequest& r) const {
    if (r.Header("Authorization").rfind("Digest ", 0) != 0) return false;
    const std::string ha1 = HttpMd5Hex("admin:cam:" + Get("password")).c_str();
    const std::string ha2 = HttpMd5Hex("GET:" + Param(r, "uri")).c_str();
    const std::string expected =
        HttpMd5Hex(ha1 + ":n0nce:" + Param(r, "nc") + ":" + Param(r, "cnonce") + ":" + Param(r, "qop") + ":" + ha2)
            .c_str();
    return Param(r, "uri") == r.target && Param(r, "qop") == "auth" && Param(r, "response") == expected;
  }
  void Serve(const FakeRequest& r, camkittest::CFakeConn& conn) {
    if (!Check(r)) {
      conn.Send(camkittest::HttpAnswer(
          401, "Unauthorized", "",
          "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n0nce\", qop=\"" + Get("qop") + "\"\r\n"));
      return;
    }
    std::string body;
    if (r.path == "/cgi-bin/about.cgi") {
      body = Get("about");
    } else if (r.path == "/cgi-bin/basic.cgi" && r.query.find("msubmenu=video&action=view2") != std::string::npos) {
      body = Get("video");
    } else if (r.path == "/cgi-bin/basic.cgi" && r.query.find("msubmenu=ip") != std::string::npos) {
      body = Get("ip");
    } else if (r.query.find("action=monitor") != std::string::npos) {
      std::vector<std::string> chunks;
      int gap = 0;
      {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        chunks = m_events[r.path];
        gap = m_gapMs;
      }
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")) return;
      for (const std::string& chunk : chunks) {
        if (!conn.Pause(gap) || !conn.Send(chunk)) return;
      }
      conn.Pause(60000);
      return;
    }
    conn.Send(camkittest::HttpAnswer(200, "OK", body));
  }

  std::mutex m_eventsMutex;
  std::map<std::string, std::vector<std::string>> m_events;
  int m_gapMs = 30;
};

}  // namespace samsung2test
