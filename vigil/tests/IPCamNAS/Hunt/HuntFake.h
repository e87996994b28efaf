// The Hunt personality of the kit's fake camera: the state pages with
// quoted values, the framed "/GetStream.cgi" stream on a separate video
// port (frames the test pushes, "HUNT"/"3297"/"HTAD" framing), the GPIO,
// PTZ and image pages, and builders of the stream's frames. Both ports are
// strict: only the cameras' own request texts are served.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/StreamScript.h"

namespace hunttest {

using namespace camkittest;

inline std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A "HUNT" video frame (28-byte header) with the given payload; length
// overrides the header's length field.
inline std::string VideoFrame(const std::string& payload, int64_t length = -1) {
  std::string h = "HUNT" + std::string(14, '\x01');
  h += Le32(length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(payload.size()));
  h += std::string(6, '\0');
  return h + payload;
}

// A "3297" data frame of the type; the length field is 24 bits from bit 1.
inline std::string DataFrame(int type, const std::string& payload, int64_t length = -1) {
  const uint32_t n = length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(payload.size());
  std::string h = "3297";
  h += '\x14';
  h += static_cast<char>(type);
  h += std::string(6, '\x05');
  h += Le32(((n & 0xFFFFFF) << 1) | 1u);
  h += std::string(4, '\x07');
  return h + payload;
}

// An "HTAD" audio frame (20-byte header).
inline std::string AudioFrame(const std::string& payload) {
  std::string h = "HTAD" + std::string(9, '\x02');
  h += Le32(static_cast<uint32_t>(payload.size()));
  h += std::string(3, '\0');
  return h + payload;
}

// The payload of an input event: usNum, reserved, usState, reserved.
inline std::string EventPayload(unsigned num, unsigned state) { return Le16(num) + '\0' + Le16(state) + '\0'; }

// Pages as the cameras write them: one "key=value" per line, some quoted.
inline std::string Page(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string body;
  bool quote = false;
  for (const auto& kv : values) {
    body += quote ? kv.first + "=\"" + kv.second + "\"\r\n" : kv.first + "=" + kv.second + "\r\n";
    quote = !quote;
  }
  return body;
}

constexpr const char* kStreamHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";

// A Hunt camera: the web port answers the pages from its store ("mode",
// "Mode", "Audio", "Video_Port", ...), the video port serves the stream.
class CHuntFakeCamera {
 public:
  CHuntFakeCamera() {
    web.Answer("/GetMultimedia.cgi", [this](const FakeRequest&) { return Ok(PageOf("mm.")); });
    web.Answer("/GetStatus.cgi", [this](const FakeRequest&) { return Ok(PageOf("status.")); });
    web.Answer("/GetNetwork.cgi", [this](const FakeRequest&) {
      return Ok(PageOf("net.") + (web.Has("videoPort") ? "Video_Port=" + web.Get("videoPort") + "\r\n" : ""));
    });
    web.Answer("/GetCameraMode.cgi", [this](const FakeRequest&) { return Ok(PageOf("cam.")); });
    web.Answer("/GetGPIO.cgi", [this](const FakeRequest&) { return Ok(web.Get("gpio")); });
    web.Answer("/GetPTZ.cgi", [this](const FakeRequest&) { return Ok(web.Get("ptz")); });
    for (const char* order : {"/SetMultimedia.cgi", "/SetPTZ.cgi", "/SetGPIO.cgi"}) {
      web.Answer(order, HttpAnswer(200, "OK", "OK\r\n"));
    }
    web.Answer("/GetImage.cgi",
               [](const FakeRequest&) { return HttpAnswer(200, "OK", AsString(MakeJpeg(64, 48, 3)), "", "HTTP/1.1"); });
    video.Stream("/GetStream.cgi", [this](const FakeRequest& r, CFakeConn& conn) {
      (r.query.find("Audio") == 0 ? audioScript : videoScript).Serve(conn, kStreamHead);
    });
    web.Stream("/GetStream.cgi", [this](const FakeRequest& r, CFakeConn& conn) {
      (r.query.find("Audio") == 0 ? audioScript : videoScript).Serve(conn, kStreamHead);
    });
    web.Set("videoPort", std::to_string(video.Port()));
    for (CFakeCamera* port : {&web, &video}) {
      port->Strict();
      port->Expect("GET /GetStream.cgi?{Video|Audio}=#");
    }
    web.Expect("GET /{GetCameraMode|GetGPIO|GetMultimedia|GetNetwork|GetStatus}.cgi");
    web.Expect("GET /{GetMultimedia|GetPTZ|GetImage}.cgi?CH=#");
    web.Expect("GET /SetGPIO.cgi?Out#STA={0|1}");
    web.Expect("GET /SetMultimedia.cgi?Audio_Type=2");
    web.ExpectWhen([](const FakeRequest& r) {
      const std::string kCh = "CH=";
      return r.method == "GET" && r.path == "/SetMultimedia.cgi" && r.query.compare(0, kCh.size(), kCh) == 0 &&
             EachPieceMatches(r.query, '&',
                              {"CH=#", "{Resolution|Jpeg_Quality|Video_Size|VBR|Bitrate|Fps|Mode|Audio}=*"});
    });
    web.Expect("GET /SetPTZ.cgi?CH=#&Dir=Right");
    web.Expect("GET /SetPTZ.cgi?Dir={Down|Left|Up|Home|FocusFar|FocusNear|ZoomIn|ZoomOut|Point#}&CH=#");
    web.Expect("GET /SetPTZ.cgi?{Up860|Down860}=#&{Left860|Right860}=#&Dir=Go{Up|Down}{Left|Right}");
    web.Expect("GET /SetPTZ.cgi?PointName=#:*&Dir=Preset#&CH=#");
    web.Expect("GET /SetPTZ.cgi?RemoveName=#&Dir=Remove#&CH=#");
  }
  ~CHuntFakeCamera() {
    videoScript.Drop();
    audioScript.Drop();
    video.Stop();
    web.Stop();
  }

  // Sets page keys: "mm.Mode" is "Mode" on the multimedia page.
  void Set(const std::string& key, const std::string& value) { web.Set(key, value); }

  CFakeCamera web;
  CFakeCamera video;
  CStreamScript videoScript;
  CStreamScript audioScript;

 private:
  static std::string Ok(const std::string& body) { return HttpAnswer(200, "OK", body); }
  // Every store key under prefix, as a page.
  std::string PageOf(const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const char* key : {"Audio_Type", "Compression_Type", "Mode", "Fps", "Format", "Resolution", "Bitrate", "VBR",
                            "Jpeg_Quality", "Audio", "Video_Size", "mode", "CameraMode", "Name"}) {
      if (web.Has(prefix + key)) values.emplace_back(key, web.Get(prefix + key));
    }
    return Page(values);
  }
};

}  // namespace hunttest
