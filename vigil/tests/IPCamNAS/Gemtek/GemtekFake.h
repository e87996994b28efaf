// The Gemtek personality of the kit's fake camera: "/cgi-bin/channels.cgi"
// answers its channel settings (action=getChannel), the second channel's
// transport (action=get, "CH2.transportType=") and takes posted updates;
// "/cgi-bin/system.cgi", "/cgi-bin/capability.cgi", "/cgi-bin/rtsp.cgi"
// and "/cgi-bin/gpio.cgi" answer the key=value lines set for them, and
// "/channel2" can push multipart JPEG pictures. Strict: only the
// cameras' own request texts are served.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace gemtektest {

using camkittest::FakeRequest;

class CGemtekFakeCamera : public camkittest::CFakeCamera {
 public:
  CGemtekFakeCamera() {
    Channel({{"video.format.codecType", "H264"},
             {"video.format.constantBitrate", "0"},
             {"video.format.quality", "40"},
             {"video.format.bitrateInKbps", "2000"},
             {"video.format.resolutionWidth", "1280"},
             {"video.format.resolutionHeight", "800"},
             {"video.format.frameRate", "25"},
             {"audio.enabled", "1"},
             {"audio.format.codecType", "G711"}});
    Page("/cgi-bin/system.cgi", "productName=FB-100A\r\nfirmwareVersion=v3.0.6.12\r\n");
    Page("/cgi-bin/rtsp.cgi", "rtsp.port=554\r\n");
    Page("/cgi-bin/channels.cgi?action=get", "CH2.transportType=1\r\n");
    Answer("/cgi-bin/channels.cgi", [this](const FakeRequest& r) {
      if (r.method == "POST") return camkittest::HttpAnswer(200, "OK", "OK\r\n");
      std::lock_guard<std::mutex> lock(m_mutex);
      if (r.query == "action=get")
        return camkittest::HttpAnswer(200, "OK", m_pages["/cgi-bin/channels.cgi?action=get"]);
      std::string body;
      for (const auto& kv : m_channel) body += kv.first + "=" + kv.second + "\r\n";
      return camkittest::HttpAnswer(200, "OK", body);
    });
    for (const char* path :
         {"/cgi-bin/system.cgi", "/cgi-bin/capability.cgi", "/cgi-bin/rtsp.cgi", "/cgi-bin/gpio.cgi"}) {
      const std::string p = path;
      Answer(p, [this, p](const FakeRequest&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return camkittest::HttpAnswer(200, "OK", m_pages[p]);
      });
    }
    Strict();
    Expect("GET /cgi-bin/{system|rtsp|gpio|capability}.cgi?action=get");
    Expect("GET /cgi-bin/channels.cgi?action=get");
    Expect("GET /cgi-bin/channels.cgi?action=getChannel&index=#");
    Expect("GET /channel2");
    const std::string kUpdate =
        "action=update&index={1|2}&video.format.codecType={H264|MJPEG|MPEG4}&video.format.resolutionWidth=*&"
        "video.format.resolutionHeight=*&video.format.frameRate=*&";
    Expect("POST /cgi-bin/channels.cgi", {},
           kUpdate + "video.format.quality=*&audio.enabled={0|1}&video.format.constantBitrate=0");
    Expect("POST /cgi-bin/channels.cgi", {},
           kUpdate + "video.format.bitrateInKbps=*&audio.enabled={0|1}&video.format.constantBitrate=1");
  }
  ~CGemtekFakeCamera() override { Stop(); }

  // The channel settings, replaced whole.
  void Channel(std::vector<std::pair<std::string, std::string>> params) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channel = std::move(params);
  }
  // One channel setting set (added when new) or, with erase, dropped.
  void Param(const std::string& key, const std::string& value, bool erase = false) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_channel.begin(); it != m_channel.end(); ++it) {
      if (it->first != key) continue;
      if (erase) {
        m_channel.erase(it);
      } else {
        it->second = value;
      }
      return;
    }
    if (!erase) m_channel.emplace_back(key, value);
  }
  // The body a page answers.
  void Page(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[path] = body;
  }
  // The bodies posted to the channel page, in order.
  std::vector<std::string> Posts() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf("/cgi-bin/channels.cgi")) {
      if (r.method == "POST") out.push_back(r.body);
    }
    return out;
  }
  // "/channel2" pushes the parts (content type, bytes) gapMs apart, again
  // and again, until the client goes.
  void PushParts(std::vector<std::pair<std::string, std::string>> parts, int gapMs) {
    Stream("/channel2", [parts, gapMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=--myboundary\r\n\r\n"))
        return;
      for (;;) {
        for (const auto& p : parts) {
          const std::string head = "--myboundary\r\nContent-Type: " + p.first +
                                   "\r\nContent-Length: " + std::to_string(p.second.size()) + "\r\n\r\n";
          if (!conn.Send(head + p.second + "\r\n") || !conn.Pause(gapMs)) return;
        }
      }
    });
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_channel;
  std::map<std::string, std::string> m_pages;
};

}  // namespace gemtektest
