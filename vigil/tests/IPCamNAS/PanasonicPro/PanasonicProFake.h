// The PanasonicPro personality of the kit's fake camera: "/cgi-bin/setdata"
// and "/cgi-bin/getinfo" pages, "/cgi-bin/getdata" answers by their query
// ("req=RTSPPORT" -> "RTSPPORT,554"), the session-id page, every order
// answered with an empty 200, and the camera's push streams: MJPEG parts on
// "/cgi-bin/jpeg" and G.726 parts on "/cgi-bin/audio". Strict: only the
// cameras' own request texts are served.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace panasonicprotest {

using camkittest::FakeRequest;

// Serves only the request texts of the PanasonicPro cameras; a test that
// answers on a camera of its own makes it strict with this too.
inline void ExpectCameraTexts(camkittest::CFakeCamera& cam) {
  cam.Strict();
  const std::string kCh = "{|&ch=#}";
  cam.Expect("GET /{admin/set_mode.html|live/title.html|cgi-bin/setdata|cgi-bin/getuid}");
  cam.Expect("GET /cgi-bin/getinfo?{FILE=1|FILE=caminfo.html&PAGE=#}");
  cam.Expect("GET /cgi-bin/getuid?FILE=uid.html&PAGE=#");
  cam.Expect("GET /cgi-bin/getuid?FILE=2&vcodec={jpeg|mpeg4|mpeg-4|h264}&page=#" + kCh);
  cam.Expect("GET /cgi-bin/getdata?req={RTSPPORT|RTSPMODE|H264RTSPMODE|RTSPMODE&RTSPPORT}");
  cam.Expect("GET /cgi-bin/camera?session=0&PAGE=#");
  cam.Expect("GET /cgi-bin/syssetup?LIVEMODE=PUSH&UID=#");
  cam.Expect("GET /cgi-bin/push?UID=#&MODE=START&FRAMERATE=*&PAGE=#");
  cam.Expect("GET /cgi-bin/push?UID=#&MODE=STOP&PAGE=#");
  cam.Expect("GET /cgi-bin/jpeg?connect=start&framerate=*&resolution=*&UID=#&ch=#");
  cam.Expect("GET /cgi-bin/jpeg?connect=stop&UID=#&ch=#");
  cam.Expect("GET /cgi-bin/{mpeg4|h264}?connect={start|stop}&protocol=rtp&UID=#&my_port=#" + kCh);
  cam.Expect("GET /cgi-bin/mpeg4_conn?my_port=#&connect={PLAY|STOP}");
  cam.Expect("GET /cgi-bin/audio?connect={start|stop}&protocol={http|rtp}&mode=*&UID=#{|&my_port=#}" + kCh);
  cam.Expect("GET /cgi-bin/keep_alive?mode={mpeg4|h264}&protocol=rtp&UID=#" + kCh);
  cam.Expect("GET /cgi-bin/keep_alive?mode=audio&protocol={http|rtp}&UID=#");
  cam.Expect("GET /cgi-bin/keep_alive?mode=jpeg&protocol=http&UID=#&ch=#");
  cam.Expect("GET /cgi-bin/keep_alive?Port=#");
  cam.Expect("GET /cgi-bin/set_jpeg?jpeg_interval=*&jpeg_resolution=*&jpeg_quality=#&set_kind=1");
  cam.Expect("GET /cgi-bin/set_jpeg?jpeg_interval_ch#=*&jpeg_resolution_ch#=*&jpeg_quality_ch#=#&set_kind=1");
  cam.Expect("GET /cgi-bin/set_mpeg?mpeg_transmit=1&mpeg_bandwidth=*&mpeg_resolution=*&mpeg_quality=*&set_kind=2");
  cam.Expect("GET /cgi-bin/set_mpeg?mpeg_transmit=1&rtsp_mode=#&mpeg_bandwidth=*&mpeg_resolution=*&mpeg_quality=*");
  cam.Expect(
      "GET /cgi-bin/set_h264?h264_transmit=1&h264_bandwidth=*&h264_resolution=*&h264_quality=*"
      "{|&f_priority=1&nr_framerate=*}&set_kind=2");
  cam.Expect(
      "GET /cgi-bin/set_h264?h264_transmit=1&h264_rtsp_mode=#&h264_bandwidth=*&h264_resolution=*&h264_quality=*"
      "{|&f_priority=1&nr_framerate=*}");
  cam.Expect("GET /cgi-bin/set_audio?audio=*");
  cam.Expect("GET /cgi-bin/set_stream?stream_mode={0|1}");
  cam.Expect("GET /cgi-bin/set_imagemode?scanmode={full|partial}");
  cam.Expect(
      "GET /cgi-bin/mode?opmode={jpeg|mpeg}&jpeg_refresh=#&mpeg_bandwidth=*&{jpeg|mpeg}_size=*&{jpeg|mpeg}_quality=*");
  cam.Expect("GET /cgi-bin/camctrl?{pan=#&tilt=#|PAN=#&TILT=#}" + kCh);
  cam.Expect("GET /cgi-bin/camctrl?{AF=ON|af=on|focus=#|times=up|times=down|preset=#}" + kCh);
  cam.Expect("GET /cgi-bin/camctrlid?UID=#&{PAN=#&TILT=#|FOCUS=#|PRESET=#}" + kCh);
  cam.Expect("GET /cgi-bin/directctrl?UID=#&{PAN=#&TILT=#|ZOOM=#}" + kCh);
  cam.Expect("GET /cgi-bin/camposiset?{presetset=#|presetdel=#|UID=#&PRESETSET=#}" + kCh);
  cam.Expect("GET /cgi-bin/back_focus?{auto=on|manual=*}");
  cam.Expect("GET /cgi-bin/get_camdetail?picture=preset&presetno=0");
  cam.Expect("GET /cgi-bin/reg_preset?number=#&name=*");
  cam.Expect("GET /cgi-bin/set_preposi?preno=#&preposiid_display=1&preposiid=*&stoptime=#");
  cam.Expect("GET /cgi-bin/preset_on?onoff1=1&onoff2=2&onoff3=3&onoff4=4&onoff5=5&onoff6=6&onoff7=7&onoff8=8");
  cam.Expect("GET /cgi-bin/alarm_out?initial={open|close}{|&alarm_outnum=#}");
  cam.Expect("GET /Set?Func=Doutput&Kind=1&Data={0|1}");
  cam.Expect("POST /cgi-bin/camctrlid", {}, "UID=#&PRESET=#\r\n");
}

// The kit's camera, strict on the cameras' texts, answering what a test sets.
class CStrictCamera : public camkittest::CFakeCamera {
 public:
  CStrictCamera() { ExpectCameraTexts(*this); }
  ~CStrictCamera() override { Stop(); }
};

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
    ExpectCameraTexts(*this);
  }
  ~CPanasonicProFakeCamera() override { Stop(); }

  void Page(const std::string& path, const std::string& body) { Answer(path, camkittest::HttpAnswer(200, "OK", body)); }
  void Getdata(const std::string& query, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_getdata[query] = body;
  }
  // The "/cgi-bin/getuid" answer (HTTP/1.1, counted body).
  void SessionAnswer(const std::string& body) {
    Answer(
        "/cgi-bin/getuid",
        camkittest::HttpAnswer(200, "OK", body, "Content-Length: " + std::to_string(body.size()) + "\r\n", "HTTP/1.1"));
  }
  // A part as the MJPEG stream writes it ("Content-type: ", "Content-length: ");
  // the audio stream capitalises both keys.
  static std::string Part(const std::string& type, const std::string& body, bool audio = false) {
    return std::string("--myboundary\r\n") + (audio ? "Content-Type: " : "Content-type: ") + type + "\r\n" +
           (audio ? "Content-Length: " : "Content-length: ") + std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n";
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
