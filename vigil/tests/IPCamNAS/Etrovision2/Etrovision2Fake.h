// The Etrovision2 personality of the kit's fake camera: "/common/info.cgi"
// and "/config/video.cgi?profileid=1" answer their stored "key=value" texts,
// any other "/config/video.cgi" order answers "OK"; "/config/io.cgi" answers
// its stored text to a poll and "OK" to an output order; the PTZ, focus and
// preset pages answer "OK"; "/config/notify_stream.cgi" sends the queued
// chunks and then holds the connection until the client leaves. Strict:
// only the cameras' own request texts are served.
//
// Also the test-only model row the family's driver is proven with.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/Mutex.h"
#include "support/camkit/FakeCamera.h"

namespace etrovision2test {

using camkittest::FakeRequest;

// A video server with two inputs, one output, G.711 audio, full PTZ and
// motion detection.
inline const LITE_MODEL_PARAM kTestRows[] = {
    CamModelRow("TV-202-1", 1, 2, 1, "MJPEG MPEG4 H.264", "G.711", qvACodecG711, TRUE, 720, 576, FALSE,
                qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset, qvVideoCodecH264, TRUE),
    CamModelRow("TV-201-1", 1, 0, 0, "MJPEG MPEG4", "N/A", qvACodecNone, TRUE, 720, 576, FALSE, 0, qvVideoCodecMPEG4,
                FALSE),
};

class CEtrovision2FakeCamera : public camkittest::CFakeCamera {
 public:
  CEtrovision2FakeCamera() {
    Answer("/common/info.cgi", [this](const FakeRequest&) { return Ok(Text(&Texts::info)); });
    Answer("/config/video.cgi", [this](const FakeRequest& r) {
      return r.query == "profileid=1" ? Ok(Text(&Texts::settings)) : Ok("OK\r\n");
    });
    Answer("/config/io.cgi",
           [this](const FakeRequest& r) { return r.query.empty() ? Ok(Text(&Texts::io)) : Ok("OK\r\n"); });
    for (const char* page : {"/config/ptz_move_cont.cgi", "/config//ptz_move_cont.cgi", "/config/focus_cont.cgi",
                             "/config/ptz_preset.cgi"}) {
      Answer(page, Ok("OK\r\n"));
    }
    Strict();
    // The switch to RTP sends the camera's own settings back, "format=RTP" in them.
    Expect("GET /config/video.cgi?**format=RTP&**");
    Expect("GET /config/video.cgi?profileid=1");
    Expect("GET /config/notify_stream.cgi");
    Expect("GET /config/io.cgi");
    Expect(
        "GET "
        "/config/"
        "video.cgi?profileid=#&resolution=*&bitrate=**&framerate=*&goplength=*&format=*&multicast=*&multicast_addr=*&"
        "multicast_port=*&port=**");
    Expect("GET /config/ptz_preset.cgi?name=#&act=go");
    Expect("GET /config/ptz_preset.cgi?name=#&act=del");
    Expect("GET /config/ptz_preset.cgi?name=#&act=add");
    Expect("GET /config/ptz_move_cont.cgi?p=30&t=30&z=0");
    Expect("GET /config/ptz_move_cont.cgi?p=30&t=-30&z=0");
    Expect("GET /config/ptz_move_cont.cgi?p=0&t=0&z=30");
    Expect("GET /config/ptz_move_cont.cgi?p=0&t=0&z=0");
    Expect("GET /config/ptz_move_cont.cgi?p=0&t=0&z=-30");
    Expect("GET /config/ptz_move_cont.cgi?p=-30&t=30&z=0");
    Expect("GET /config/ptz_move_cont.cgi?p=-30&t=-30&z=0");
    Expect("GET /config/io.cgi?out#={on|off}");
    Expect("GET /config/focus_cont.cgi?F=30");
    Expect("GET /config/focus_cont.cgi?F=0");
    Expect("GET /config/focus_cont.cgi?F=-30");
    Expect("GET /config//ptz_move_cont.cgi?p=30&t=0&z=0");
    Expect("GET /config//ptz_move_cont.cgi?p=0&t=30&z=0");
    Expect("GET /config//ptz_move_cont.cgi?p=0&t=-30&z=0");
    Expect("GET /config//ptz_move_cont.cgi?p=-30&t=0&z=0");
    Expect("GET /common/info.cgi");
  }
  ~CEtrovision2FakeCamera() override { Stop(); }

  void Info(const std::string& text) { Set(&Texts::info, text); }
  void Settings(const std::string& text) { Set(&Texts::settings, text); }
  void IoText(const std::string& text) { Set(&Texts::io, text); }
  // Each notification connection gets the chunks, gapMs apart, then is held
  // until the client closes it.
  void NotifyChunks(std::vector<std::string> chunks, int gapMs) {
    Stream("/config/notify_stream.cgi", [chunks, gapMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")) return;
      for (const std::string& c : chunks) {
        if (!conn.Send(c) || !conn.Pause(gapMs)) return;
      }
      std::string ignored;
      while (conn.RecvAvailable(&ignored, 64, 50) >= 0) {
      }
    });
  }
  // The targets of the requests of path, in the order they arrived.
  std::vector<std::string> Targets(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  static std::string Ok(const std::string& body) { return camkittest::HttpAnswer(200, "OK", body); }
  struct Texts {
    std::string info, settings, io;
  };
  std::string Text(std::string Texts::*field) {
    CMutexLock lock(m_mutex);
    return m_texts.*field;
  }
  void Set(std::string Texts::*field, const std::string& text) {
    CMutexLock lock(m_mutex);
    m_texts.*field = text;
  }

  CMutex m_mutex;
  Texts m_texts GUARDED_BY(m_mutex);
};

}  // namespace etrovision2test
