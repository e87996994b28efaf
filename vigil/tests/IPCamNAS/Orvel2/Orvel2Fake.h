// The Orvel2 personality of the kit's fake camera: "/common/" and
// "/config/" pages from the store ("page:<target>" or "page:<path>", 200;
// "fail:<target>" or "fail:<path>", 404; any other page or order 200 with an
// empty body), and the camera's HTTP streams (ACVS video, ACVS-H264, MJPEG,
// ACAS audio, the event text) as scripts the test pushes. Builders of the
// streams' frames are here too. Strict: only the cameras' own request
// texts are served.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/IPCamConstLite.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"
#include "support/camkit/StreamScript.h"

namespace orvel2test {

using namespace camkittest;

inline std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A 40-byte ACS header (00 00 01 F5) announcing length, then the payload.
inline std::string AcsFrame(const std::string& payload, int64_t length = -1) {
  std::string h("\x00\x00\x01\xF5", 4);
  h += Le32(40);
  h += Le32(length >= 0 || length < -1 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(payload.size()));
  h += std::string(28, '\x07');
  return h + payload;
}

// A 40-byte ACAS header whose bytes 8 and 9 give the length.
inline std::string AcasBlock(const std::string& payload, int length = -1) {
  std::string h(8, '\x03');
  h += Le16(length >= 0 ? static_cast<unsigned>(length) : static_cast<unsigned>(payload.size()));
  h += std::string(30, '\x04');
  return h + payload;
}

// One MJPEG part.
inline std::string MjpegPart(const std::string& type, const std::string& body, bool withLength = true) {
  std::string part = "--myboundary\r\nContent-Type: " + type + "\r\n";
  if (withLength) part += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return part + "\r\n" + body + "\r\n";
}

// The camera's stream paths.
constexpr const char* kAcvs = "/video/ACVS.cgi";
constexpr const char* kAcvsH264 = "/video/ACVS-H264.cgi";
constexpr const char* kMjpg = "/video/mjpg.cgi";
constexpr const char* kAcas = "/audio/ACAS.cgi";
constexpr const char* kNotify = "/config/notify_stream.cgi";

class COrvel2FakeCamera : public CFakeCamera {
 public:
  COrvel2FakeCamera() {
    heads[kAcvs] = "HTTP/1.0 200 OK\r\nContent-Type: video/ACVS\r\n\r\n";
    heads[kAcvsH264] = "HTTP/1.0 200 OK\r\nContent-Type: video/ACVS-H264\r\n\r\n";
    heads[kMjpg] = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";
    heads[kAcas] = "HTTP/1.0 200 OK\r\nContent-Type: audio/ACAS\r\n\r\n";
    heads[kNotify] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    for (const char* path : {kAcvs, kAcvsH264, kMjpg, kAcas, kNotify}) {
      scripts[path] = std::make_shared<CStreamScript>();
      std::shared_ptr<CStreamScript> script = scripts[path];
      const std::string p = path;
      Stream(path, [this, script, p](const FakeRequest&, CFakeConn& conn) { script->Serve(conn, Head(p)); });
    }
    Strict();
    Expect("GET /common/info.cgi");
    Expect("GET /config/{io|mic|network|notify_stream|ptz_preset_list|rs485|stream_info}.cgi");
    Expect("GET /config/{audio|video|rtspurl}.cgi?profileid=#");
    Expect("GET /config/video.cgi?profileid=#&codec={JPEG|MJPEG|MPEG4|H264}");
    Expect(
        "GET /config/video.cgi?profileid=#&codec={JPEG|MJPEG|MPEG4|H264}&resolution=*&framerate=*&{bitrate|quality}=*");
    Expect("GET /video/{ACVS|ACVS-H264|mjpg}.cgi?profileid=#");
    Expect("GET /audio/ACAS.cgi");
    Expect("GET /config/io.cgi?out#={on|off}");
    Expect("GET /config/mic.cgi?enable={yes|no}&volume=*");
    Expect("GET /config/ptz_move_rel.cgi?p=#&t=#{|&z=0|&z=1|&z=-1}");
    Expect(
        "GET /config/ptz_direction.cgi?direction={up|down|left|right|upleft|upright|downleft|downright|zoomtele|"
        "zoomwide}&speed=2");
    Expect("GET /config/ptz_direction.cgi?direction={stop|zoomstop}");
    Expect("GET /config/rs485_do.cgi?direction=#{|&speed=2|&speed=5}");
    Expect("GET /cgi/ptz485dc.cgi?command=move&dirX={-1|0|1}&dirY={-1|0|1}&speedX=2&speedY=2");
    Expect("GET /cgi/ptz485dc.cgi?command=go_home");
    Expect("GET /config/ptz_home.cgi?act=go");
    Expect("GET /config/focus_type.cgi?act=set&type={0|1}");
    Expect("GET /config/manual_focus.cgi?step={-10|10}");
    Expect("GET /config/ptz_preset.cgi?name=*&act={add|del|go}");
  }
  ~COrvel2FakeCamera() override {
    for (auto& s : scripts) s.second->Drop();
    Stop();
  }

  void Page(const std::string& target, const std::string& body) { Set("page:" + target, body); }
  void Fail(const std::string& target) { Set("fail:" + target, "1"); }
  CStreamScript& Script(const std::string& path) { return *scripts.at(path); }
  // Replaces a stream's reply head (before the stream is asked for).
  void SetHead(const std::string& path, const std::string& head) {
    std::lock_guard<std::mutex> lock(m_headMutex);
    heads[path] = head;
  }
  // Targets of the logged requests; streams and the io.cgi polls left out.
  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : Log()) {
      if (scripts.count(r.path) == 0 && r.target != "/config/io.cgi") out.push_back(r.target);
    }
    return out;
  }

 protected:
  std::string Unknown(const FakeRequest& r) override {
    if (Has("fail:" + r.target) || Has("fail:" + r.path)) return HttpAnswer(404, "Not Found", "");
    if (Has("page:" + r.target)) return HttpAnswer(200, "OK", Get("page:" + r.target));
    if (Has("page:" + r.path)) return HttpAnswer(200, "OK", Get("page:" + r.path));
    return HttpAnswer(200, "OK", "");
  }

 private:
  std::string Head(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_headMutex);
    return heads[path];
  }
  std::mutex m_headMutex;
  std::map<std::string, std::string> heads;
  std::map<std::string, std::shared_ptr<CStreamScript>> scripts;
};

inline LITE_CONNECT_PARAM Record(const char* model, long port, LITE_PROTOCOL protocol = LITE_PROTOCOL_HTTP,
                                 long id = 0) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_ORVEL2, protocol);
  strcpy(p.CameraName, "Orvel2");
  p.ID = id;
  return p;
}

class Orvel2Test : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  COrvel2FakeCamera m_cam;
};

}  // namespace orvel2test
