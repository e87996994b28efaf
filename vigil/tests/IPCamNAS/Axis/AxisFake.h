// The Axis personality of the kit's fake camera: one parameter store behind
// the parameter program ("/axis-cgi/admin/param.cgi" and its "view" twin).
// "action=list&group=A,B" lists every parameter whose name begins with one
// of the groups as "root.<name>=<value>" lines; "action=update&n=v&..."
// sets each (decoded) parameter and answers "OK". Strict: only the cameras'
// own request texts are served (parameter groups and updates item by item).
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "support/camkit/FakeCamera.h"

namespace axistest {

using camkittest::FakeRequest;

class CAxisFakeCamera : public camkittest::CFakeCamera {
 public:
  CAxisFakeCamera() {
    for (const char* path : {"/axis-cgi/admin/param.cgi", "/axis-cgi/view/param.cgi"}) {
      Answer(path, [this](const FakeRequest& r) { return ParamProgram(r); });
    }
    Strict();
    ExpectWhen([](const FakeRequest& r) {
      const std::string kList = "action=list&group=", kUpdate = "action=update&";
      if (r.method != "GET" || !camkittest::RequestMatches("/axis-cgi/{admin|view|operator}/param.cgi", r.path)) {
        return false;
      }
      if (r.query.compare(0, kList.size(), kList) == 0) {
        return camkittest::EachPieceMatches(
            r.query.substr(kList.size()), ',',
            {"Brand.{Brand|ProdNbr|ProdShortName}", "Image.I#.Appearance{|.Resolution|.Compression}",
             "Image.I#.Stream.FPS", "Image.I#.RateControl.{Mode|TargetBitrate}",
             "Properties.{Image|Audio|Audio.Format}", "Layout.DefaultVideoFormat", "Audio{|.A#|.A#.Enabled}",
             "Properties.PTZ.PTZ", "PTZ.{CamPorts|PresetPos}", "PTZ.Preset.P0", "AudioSource", "Network.RTSP.Port",
             "Motion", "ExternalVideo"});
      }
      // Settings texts that end in "&" leave empty items between them.
      return r.query.compare(0, kUpdate.size(), kUpdate) == 0 &&
             camkittest::EachPieceMatches(
                 r.query.substr(kUpdate.size()), '&',
                 {"", "Layout.DefaultVideoFormat={mjpeg|mpeg4|h264}", "Image.I#.Appearance.Resolution=*",
                  "Image.I#.Appearance.Compression=#", "Image.I#.Stream.FPS=#", "Image.I#.RateControl.TargetBitrate=#",
                  "Image.I#.RateControl.Mode={cbr|vbr}", "Image.I#.Appearance#.Compression=95",
                  "Image.I#.Stream#.FPS=5", "Audio.A#.Enabled={yes|no}", "AudioSource.A#.AudioEncoding=g711"});
    });
    const std::string kCamera = "{|&camera=#}";
    Expect("GET /axis-cgi/com/ptz.cgi?continuouspantiltmove=#,#" + kCamera);
    Expect("GET /axis-cgi/com/ptz.cgi?continuouszoommove=#" + kCamera);
    Expect("GET /axis-cgi/com/ptz.cgi?areazoom=#,#,#&imagewidth=320&imageheight=240" + kCamera);
    Expect("GET /axis-cgi/com/ptz.cgi?gotoserverpresetno=#" + kCamera);
    Expect("GET /axis-cgi/com/ptz.cgi?{autofocus=on|rfocus=2500|rfocus=-2500}");
    Expect("GET /axis-cgi/com/ptz.cgi?move=home" + kCamera);
    Expect("GET /axis-cgi/com/ptzconfig.cgi?{setserverpresetname=*|removeserverpresetno=#}" + kCamera);
    Expect("GET /axis-cgi/io/output.cgi?action=#:{/|\\\\}");
    Expect("GET /axis-cgi/io/{input|output}.cgi?check=*");
    Expect("GET /axis-cgi/mjpg/video.cgi?camera=#&resolution=*&compression=50&fps=5");
    Expect("GET /mjpg/#/video.mjpg");
    Expect("GET /mpeg4/#/video.sdp");
    Expect("GET /axis-cgi/audio/receive.cgi?httptype=singlepart");
    Expect("GET /axis-cgi/motion/motiondata.cgi");
  }
  ~CAxisFakeCamera() override { Stop(); }

  void SetParam(const std::string& name, const std::string& value) {
    CMutexLock lock(m_mutex);
    m_params[name] = value;
  }
  void EraseParam(const std::string& name) {
    CMutexLock lock(m_mutex);
    m_params.erase(name);
  }
  std::string Param(const std::string& name) const {
    CMutexLock lock(m_mutex);
    auto it = m_params.find(name);
    return it == m_params.end() ? "" : it->second;
  }
  // Answers path with a server push: the parts (each a full part: its head
  // lines, without the delimiter, then its body) in turn, gapMs apart, then
  // again from the first while repeat is set, until the connection ends.
  void Push(const std::string& path, std::vector<std::string> parts, int gapMs, bool repeat,
            const std::string& boundary = "--myboundary") {
    Stream(path, [parts, gapMs, repeat, boundary](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=" + boundary.substr(2) +
                     "\r\n\r\n")) {
        return;
      }
      do {
        for (const std::string& part : parts) {
          if (!conn.Send(boundary + "\r\n" + part + "\r\n") || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  // A part of type and body with its length ("" for none).
  static std::string Part(const std::string& type, const std::string& body, const std::string& length = "auto") {
    std::string head = "Content-Type: " + type + "\r\n";
    if (length == "auto") {
      head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    } else if (!length.empty()) {
      head += "Content-Length: " + length + "\r\n";
    }
    return head + "\r\n" + body;
  }

  // The decoded query texts of the update requests, in order.
  std::vector<std::string> Updates() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : Log()) {
      if (r.query.rfind("action=update", 0) == 0) out.push_back(CamPercentDecode(r.query.c_str()).c_str());
    }
    return out;
  }
  // The raw (still encoded) query texts of every request to the program.
  std::vector<std::string> Queries() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : Log()) out.push_back(r.query);
    return out;
  }

 private:
  static std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
  }

  std::string ParamProgram(const FakeRequest& r) {
    std::vector<std::string> pairs = Split(r.query, '&');
    if (pairs.empty()) return camkittest::HttpAnswer(400, "Bad Request", "");
    CMutexLock lock(m_mutex);
    if (pairs[0] == "action=list") {
      std::string body;
      for (size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i].rfind("group=", 0) != 0) continue;
        for (const std::string& group : Split(CamPercentDecode(pairs[i].c_str() + 6).c_str(), ',')) {
          for (const auto& kv : m_params) {
            if (kv.first.rfind(group, 0) == 0) body += "root." + kv.first + "=" + kv.second + "\n";
          }
        }
      }
      return camkittest::HttpAnswer(200, "OK", body, "Content-Type: text/plain\r\n");
    }
    if (pairs[0] == "action=update") {
      for (size_t i = 1; i < pairs.size(); ++i) {
        const size_t eq = pairs[i].find('=');
        if (eq == std::string::npos) continue;
        m_params[CamPercentDecode(pairs[i].substr(0, eq).c_str()).c_str()] =
            CamPercentDecode(pairs[i].substr(eq + 1).c_str()).c_str();
      }
      return camkittest::HttpAnswer(200, "OK", "OK\r\n");
    }
    return camkittest::HttpAnswer(400, "Bad Request", "");
  }

  mutable CMutex m_mutex;
  std::map<std::string, std::string> m_params GUARDED_BY(m_mutex);
};

}  // namespace axistest
