// The Pixord personality of the kit's fake camera: "/cgi-bin/admin/param.cgi"
// answers "list" and "listgroup" with the stored "key=value" lines under the
// asked name and "update" with "OK"; "/cgi-bin/admin/ptz.cgi" answers "OK";
// "/cgi-bin/admin/motioninfo" pushes the queued motion parts, each ended by
// the camera's boundary. Strict: only the cameras' own request texts are
// served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace pixordtest {

using camkittest::FakeRequest;

class CPixordFakeCamera : public camkittest::CFakeCamera {
 public:
  CPixordFakeCamera() {
    Answer("/cgi-bin/admin/param.cgi", [this](const FakeRequest& r) {
      if (r.query.find("update") != std::string::npos) return camkittest::HttpAnswer(200, "OK", "OK\r\n");
      const std::string name = r.query.substr(r.query.find('&') + 1);
      std::string body;
      std::lock_guard<std::mutex> lock(m_mutex);
      for (const auto& kv : m_params) {
        if (kv.first.compare(0, name.size(), name) == 0) body += kv.first + "=" + kv.second + "\r\n";
      }
      return camkittest::HttpAnswer(200, "OK", body);
    });
    Answer("/cgi-bin/admin/ptz.cgi", camkittest::HttpAnswer(200, "OK", "OK\r\n"));
    Strict();
    Expect("GET /cgi-bin/admin/param.cgi?actions=list&Brand.ProdModel");
    Expect(
        "GET "
        "/cgi-bin/admin/"
        "param.cgi?actions=listgroup&{Image.I#|Audio.A#|Image.I#.G00|Image.I#.G00.Stream.Format|Network}");
    Expect("GET /cgi-bin/admin/param.cgi?actions=update&Image.I#.G00.Stream.Format=h264");
    Expect(
        "GET /cgi-bin/admin/param.cgi?actions=update&Image.I#.G00.Stream.Format={h264|mjpeg}&Image.I#.G00.Stream.FPS=*&"
        "Image.I#.G00.Appearance.Resolution=*&{Image.I#.G00.RateControl.TargetBitrate=#&|"
        "Image.I#.G00.Appearance.Compression=*&|}Audio.A#.Enabled={yes|no}");
    Expect("GET /cgi-bin/admin/param.cgi?action=update&Output.O#.Status={high|low}");
    Expect(
        "GET "
        "/cgi-bin/admin/ptz.cgi?action=ptz_play&ch=#&cmd={up|down|left|right|zoomin|zoomout|stop|focusin|focusout}");
    Expect("GET /cgi-bin/admin/ptz.cgi?action=ptz_play&ch=#&cmd={save_preset|go_preset|delete_preset}&point=#");
    Expect("GET /cgi-bin/admin/motioninfo");
    Expect("GET /cgi-bin/admin/gpiostatus.cgi");
  }
  ~CPixordFakeCamera() override { Stop(); }

  // One parameter set (added at the end when new) or, with erase, dropped.
  void Param(const std::string& key, const std::string& value, bool erase = false) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_params.begin(); it != m_params.end(); ++it) {
      if (it->first != key) continue;
      if (erase) {
        m_params.erase(it);
      } else {
        it->second = value;
      }
      return;
    }
    if (!erase) m_params.emplace_back(key, value);
  }
  // Motion parts, gapMs apart, on each connection; then the connection is
  // held open.
  void MotionParts(std::vector<std::string> parts, int gapMs) {
    Stream("/cgi-bin/admin/motioninfo", [parts, gapMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=motinfo\r\n\r\n")) return;
      for (const std::string& p : parts) {
        if (!conn.Send(p + "\r\n--motinfo\r\n") || !conn.Pause(gapMs)) return;
      }
      conn.Pause(60000);
    });
  }
  // The targets of the requests of path, in order.
  std::vector<std::string> Targets(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_params;
};

}  // namespace pixordtest
