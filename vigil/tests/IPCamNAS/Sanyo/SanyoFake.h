// The Sanyo personality of the kit's fake camera: "/index.html" hands out a
// new session cookie on every request ("NOBSESS=c1", "c2", ...), and the
// status CGIs ("/cgi-bin/cam_set.cgi", "/cgi-bin/codec_stream.cgi",
// "/cgi-bin/client.cgi") answer "?status=1" with "key:(value)" lines set by
// the test, closed by the camera's "end" line. Other queries are orders,
// answered "200 OK". Strict: only the cameras' own request texts are
// served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace sanyotest {

using camkittest::FakeRequest;

class CSanyoFakeCamera : public camkittest::CFakeCamera {
 public:
  CSanyoFakeCamera() {
    Answer("/index.html", [this](const FakeRequest&) {
      const int n = ++m_sessions;
      return camkittest::HttpAnswer(200, "OK", "<html></html>",
                                    "Set-Cookie: NOBSESS=c" + std::to_string(n) + "; path=/\r\n");
    });
    Answer("/cgi-bin/aspect.cgi", camkittest::HttpAnswer(200, "OK", "OK\r\n"));
    Answer("/cgi-bin/opecmd.cgi", camkittest::HttpAnswer(200, "OK", "OK\r\n"));
    for (const char* cgi : {"/cgi-bin/cam_set.cgi", "/cgi-bin/codec_stream.cgi", "/cgi-bin/client.cgi"}) {
      const std::string path = cgi;
      Answer(path, [this, path](const FakeRequest& r) {
        if (r.query != "status=1") return camkittest::HttpAnswer(200, "OK", "OK\r\n");
        return camkittest::HttpAnswer(200, "OK", Get("status:" + path) + "end\r\n\r\n", "", "HTTP/1.1");
      });
    }
    Strict();
    Expect("GET /index.html");
    Expect("GET /cgi-bin/{cam_set|codec_stream|client}.cgi?status=1");
    Expect("GET /cgi-bin/opecmd.cgi?ope=51&cmd={1|2|3|4|5|6|7|8|9|10|11|12}");
    Expect("GET /cgi-bin/opecmd.cgi?ope=51&cmd={4|5}&p_speed=#");
    Expect("GET /cgi-bin/opecmd.cgi?ope=51&cmd={2|7}&t_speed=#");
    Expect("GET /cgi-bin/opecmd.cgi?ope=49&action={0|1|3}");
    Expect("GET /cgi-bin/opecmd.cgi?ope=20&pan_dir=#&tilt_dir=#&pan_percent=#&tilt_percent=#");
    Expect("GET /cgi-bin/opecmd.cgi?ope=8&registration=#");
    Expect("GET /cgi-bin/opecmd.cgi?ope=11&execution=#");
    Expect("GET /cgi-bin/opecmd.cgi?ope=53&num={0|1}&port=#");
    Expect("GET /cgi-bin/client.cgi?live_stream=0");
    Expect("GET /cgi-bin/client.cgi?str_protocol={0|1|2}&livestream=0&snd_recv={0|1}&submit_flag=1");
    Expect("GET /cgi-bin/client.cgi?live_stream=0&str_protocol={0|1|2}&submit_flag=1");
    Expect("GET /cgi-bin/aspect.cgi?aspect_ratio={0|1|2|3}");
    Expect("GET /cgi-bin/codec_stream.cgi?");
    ExpectWhen([](const FakeRequest& r) {
      return r.method == "GET" && r.path == "/cgi-bin/codec_stream.cgi" &&
             camkittest::EachPieceMatches(
                 r.query, '&',
                 {"{stream_set|codec|resol|frame_rate|gop_interval|picture_bitrate|picture_quality|priority}=*",
                  "{jpeg_resol|jpeg_quality|jframe_rate_admin|audio_sw|aspect_ratio|rtsp_rtp}=*",
                  "{h264_resol|h264_priority_sw|h264_quality|h264_frame_rate|h264_bitrate|h264_protocol}=*",
                  "name_stream=ZYLO", "{submit|submit_sw}=1"});
    });
    Expect("GET /liveimg.cgi?serverpush=1&stream=#&framerate=*");
    Expect("GET /liveimg.cgi?serverpush=1&{rate|framerate}=*");
    Expect("GET /liveimg.cgi?pol=1");
    Expect("GET /cgi-bin/get_audio.cgi");
  }
  ~CSanyoFakeCamera() override { Stop(); }

  // The orders received ("<path>?<query>", status requests left out), in order.
  std::vector<FakeRequest> Orders() const {
    std::vector<FakeRequest> out;
    for (const FakeRequest& r : Log())
      if (r.path != "/index.html" && r.query != "status=1") out.push_back(r);
    return out;
  }

  // The status lines of a CGI ("/cgi-bin/cam_set.cgi"): "key:(value)" each.
  void Status(const std::string& cgi, const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& kv : values) text += kv.first + ":(" + kv.second + ")\r\n";
    Set("status:" + cgi, text);
  }
  int Sessions() const { return m_sessions.load(); }

  // "/liveimg.cgi": "pol=1" answers the 48-byte status block set with
  // StatusBlock; a server push sends the pictures (each a JPEG of the given
  // size and a trailer of trailer bytes), gapMs apart, while repeat, then
  // keeps the connection silent. "/cgi-bin/get_audio.cgi" sends the lead-in
  // and audio blocks of 2950 bytes, gapMs apart: ten, or on while repeat.
  void ServeLive(std::vector<int> sizes, int trailer, int gapMs, bool repeat) {
    Stream("/liveimg.cgi", [this, sizes, trailer, gapMs, repeat](const FakeRequest& r, camkittest::CFakeConn& conn) {
      if (r.query == "pol=1") {
        const std::string block = Get("block");
        conn.Send(camkittest::HttpAnswer(200, "OK", block, "Content-Length: " + std::to_string(block.size()) + "\r\n",
                                         "HTTP/1.1"));
        return;
      }
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=--sanyo\r\n\r\n")) return;
      do {
        for (int size : sizes) {
          std::string body(static_cast<size_t>(size), 'j');
          body[0] = '\xFF';
          body[1] = '\xD8';
          body[static_cast<size_t>(size - trailer - 2)] = '\xFF';
          body[static_cast<size_t>(size - trailer - 1)] = '\xD9';
          if (!conn.Send("--sanyo\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                         body + "\r\n") ||
              !conn.Pause(gapMs))
            return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
    Stream("/cgi-bin/get_audio.cgi", [gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\n\r\n" + std::string(46, 'L'))) return;
      for (int i = 0; repeat || i < 10; ++i) {
        if (!conn.Send(std::string(20, 'H') + std::string(2950, 'a')) || !conn.Pause(gapMs)) return;
      }
      conn.Pause(60000);
    });
  }
  void StatusBlock(const std::string& block) { Set("block", block); }

 private:
  std::atomic<int> m_sessions{0};
};

}  // namespace sanyotest
