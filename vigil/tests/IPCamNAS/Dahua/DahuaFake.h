// The Dahua personality of the kit's fake camera, over an ordered store of
// "key=value" lines: "/cgi-bin/magicBox.cgi" answers "deviceType=",
// "/cgi-bin/encode.cgi" the "caps[...]" lines, "/cgi-bin/configManager.cgi"
// "getConfig&name=X" the "table.X..." lines and "setConfig" with "OK"
// (the items taken into the store as "table.<item>", unless refused);
// "/cgi-bin/alarm.cgi" answers "result=" of the input or output bits,
// "/cgi-bin/eventManager.cgi" the motion lines, "/cgi-bin/ptz.cgi" "OK".
// Strict: only the cameras' own request texts are served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace dahuatest {

using camkittest::FakeRequest;

class CDahuaFakeCamera : public camkittest::CFakeCamera {
 public:
  CDahuaFakeCamera() {
    Answer("/cgi-bin/magicBox.cgi",
           [this](const FakeRequest&) { return Ok("deviceType=" + LineOf("deviceType") + "\r\n"); });
    Answer("/cgi-bin/encode.cgi", [this](const FakeRequest&) { return Ok(Lines("caps")); });
    Answer("/cgi-bin/configManager.cgi", [this](const FakeRequest& r) {
      const std::string kGet = "action=getConfig&name=";
      if (r.query.compare(0, kGet.size(), kGet) == 0) return Ok(Lines("table." + r.query.substr(kGet.size())));
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refuse > 0) {
          --m_refuse;
          return Ok("Error\r\n");
        }
      }
      size_t at = r.query.find('&');
      while (at != std::string::npos) {
        const size_t next = r.query.find('&', at + 1);
        const std::string item = r.query.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const size_t eq = item.find('=');
        if (eq != std::string::npos) Line("table." + item.substr(0, eq), item.substr(eq + 1));
        at = next;
      }
      return Ok("OK\r\n");
    });
    Answer("/cgi-bin/alarm.cgi", [this](const FakeRequest& r) {
      return Ok(LineOf(r.query.find("getInStates") != std::string::npos ? "in" : "out"));
    });
    Answer("/cgi-bin/eventManager.cgi", [this](const FakeRequest&) { return Ok(LineOf("motion")); });
    Answer("/cgi-bin/ptz.cgi", Ok("OK\r\n"));
    Strict();
    Expect("GET /cgi-bin/magicBox.cgi?action=getDeviceType");
    Expect("GET /cgi-bin/encode.cgi?action=getConfigCaps");
    Expect("GET /cgi-bin/configManager.cgi?action=getConfig&name={VideoStandard|Encode}");
    Expect("GET /cgi-bin/alarm.cgi?action={getInStates|getOutStates}");
    Expect("GET /cgi-bin/eventManager.cgi?action=getEventIndexes&code=VideoMotion");
    Expect("GET /cgi-bin/ptz.cgi?action=start&channel=#&code={Left|Right|Up|Down}&arg1=8&arg2=0&arg3=0");
    Expect("GET /cgi-bin/ptz.cgi?action=start&channel=#&code={LeftUp|RightUp|LeftDown|RightDown}&arg1=4&arg2=4&arg3=0");
    Expect(
        "GET /cgi-bin/ptz.cgi?action=start&channel=#&code={ZoomTele|ZoomWide|FocusNear|FocusFar}&arg1=0&arg2=2&arg3=0");
    Expect("GET /cgi-bin/ptz.cgi?action=stop&channel=#&code={Right|ZoomWide|FocusFar}&arg1=0&arg2=0&arg3=0");
    Expect("GET /cgi-bin/ptz.cgi?action=start&channel=#&code={GotoPreset|SetPreset|ClearPreset}&arg1=#&arg2=0&arg3=0");
    ExpectWhen([](const FakeRequest& r) {
      const std::string kSet = "action=setConfig&";
      return r.method == "GET" && r.path == "/cgi-bin/configManager.cgi" &&
             r.query.compare(0, kSet.size(), kSet) == 0 &&
             camkittest::EachPieceMatches(
                 r.query.substr(kSet.size()), '&',
                 {"AlarmOut[#].Mode={1|2}", "Encode[#].{Main|Extra}Format[0].Video.Compression={MJPG|MPEG4|H.264}",
                  "Encode[#].{Main|Extra}Format[0].Video.{Width|Height|BitRate|Quality|FPS}=#",
                  "Encode[#].{Main|Extra}Format[0].{VideoEnable|AudioEnable}={true|false}"});
    });
  }
  ~CDahuaFakeCamera() override { Stop(); }

  // One store line set (added at the end when new).
  void Line(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& kv : m_lines) {
      if (kv.first == key) {
        kv.second = value;
        return;
      }
    }
    m_lines.emplace_back(key, value);
  }
  void Drop(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
      if (it->first == key) {
        m_lines.erase(it);
        return;
      }
    }
  }
  std::string LineOf(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& kv : m_lines) {
      if (kv.first == key) return kv.second;
    }
    return "";
  }
  // The answer texts of the alarm and event pages, as sent.
  void InStates(const std::string& text) { Line("in", text); }
  void OutStates(const std::string& text) { Line("out", text); }
  void MotionText(const std::string& text) { Line("motion", text); }
  // The next count "setConfig" requests answer "Error".
  void RefuseWrites(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuse = count;
  }
  // An encoder stream's settings: "table.Encode[0].<stream>Format[0]." keys.
  void EncodeStream(const std::string& stream, const std::vector<std::pair<std::string, std::string>>& values,
                    int channel = 0) {
    for (const auto& kv : values) {
      Line("table.Encode[" + std::to_string(channel) + "]." + stream + "Format[0]." + kv.first, kv.second);
    }
  }
  // The query parts of the requests of path, in order.
  std::vector<std::string> Queries(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.query);
    return out;
  }
  // The "setConfig" queries, in order.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const std::string& q : Queries("/cgi-bin/configManager.cgi")) {
      if (q.compare(0, 16, "action=setConfig") == 0) out.push_back(q.substr(16));
    }
    return out;
  }

 private:
  static std::string Ok(const std::string& body) { return camkittest::HttpAnswer(200, "OK", body); }
  std::string Lines(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string body;
    for (const auto& kv : m_lines) {
      if (kv.first.compare(0, prefix.size(), prefix) == 0) body += kv.first + "=" + kv.second + "\r\n";
    }
    return body;
  }

  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_lines;
  int m_refuse = 0;
};

}  // namespace dahuatest
