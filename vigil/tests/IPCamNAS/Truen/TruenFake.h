// The Truen personality of the kit's fake camera: "/httpapi/ReadParam"
// answers "readpage" with the stored text of the page asked for and
// "readparam&SYS_MODELNAME=" with the stored model line; "/httpapi/WriteParam"
// answers the stored write answer ("OK" unless set). "/httpapi/GetState"
// answers "KEY=value" lines for the keys asked for that have a state (each
// request takes the next scripted value, the last one stays);
// "/httpapi/SendPTZ" and "/httpapi/SetState" answer "OK"; "/capture/ch1.mjpg"
// pushes JPEG parts with the camera's spellings ("Content-type: ",
// "Content-length: "), repeated or from a script the test feeds. Strict:
// only the cameras' own request texts are served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"
#include "support/camkit/StreamScript.h"

namespace truentest {

using camkittest::FakeRequest;

class CTruenFakeCamera : public camkittest::CFakeCamera {
 public:
  CTruenFakeCamera() {
    Answer("/httpapi/ReadParam", [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (r.query.find("action=readparam&SYS_MODELNAME=") != std::string::npos) {
        return camkittest::HttpAnswer(200, "OK", m_model);
      }
      const std::string page = r.query.substr(r.query.find("page=") + 5);
      return camkittest::HttpAnswer(200, "OK", m_pages[page]);
    });
    Answer("/httpapi/WriteParam", [this](const FakeRequest&) {
      std::lock_guard<std::mutex> lock(m_mutex);
      return camkittest::HttpAnswer(200, "OK", m_writeAnswer);
    });
    Answer("/httpapi/GetState", [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      std::stringstream in(r.query);
      std::string item, body;
      while (std::getline(in, item, '&')) {
        if (item.empty() || item.back() != '=') continue;
        const std::string key = item.substr(0, item.size() - 1);
        auto it = m_states.find(key);
        if (it == m_states.end() || it->second.empty()) continue;
        if (!it->second.front().empty()) body += key + "=" + it->second.front() + "\r\n";
        if (it->second.size() > 1) it->second.pop_front();
      }
      return camkittest::HttpAnswer(200, "OK", body);
    });
    Answer("/httpapi/SendPTZ", camkittest::HttpAnswer(200, "OK", "OK"));
    Answer("/httpapi/SetState", camkittest::HttpAnswer(200, "OK", "OK"));
    Strict();
    Expect("GET /httpapi/ReadParam?action=readparam&SYS_MODELNAME=");
    Expect("GET /httpapi/ReadParam?action=readpage&page=video");
    Expect("GET /httpapi/ReadParam?action=readpage&page=system");
    Expect("GET /httpapi/ReadParam?action=readpage&page=audio");
    Expect("GET /capture/ch1.mjpg");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_USEDUAL=1&VID_DUALALGORITHM=1");
    Expect(
        "GET "
        "/httpapi/"
        "WriteParam?action=writeparam&VID_USEDUAL=1&&VID_DUALALGORITHM=1&VID_DUALRESOLUTION=3&VID_DUALFRAMERATE=7&VID_"
        "DUALQUALITY=7");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_RESOLUTION=16");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_RESOLUTION=#&VID_FRAMERATE=#&VID_QUALITY=#");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_RESOLUTION=#&VID_FRAMERATE=#&VID_BANDWIDTH=#");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_PREVIEWENABLE=0");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_FRAMEENCODE=1");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_DUALRESOLUTION=16");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_DUALRESOLUTION=#&VID_DUALFRAMERATE=#&VID_DUALQUALITY=#");
    Expect("GET /httpapi/WriteParam?action=writeparam&VID_DUALFRAMERATE=#&VID_DUALQUALITY=#");
    Expect("GET /httpapi/WriteParam?action=writeparam&SYS_MODE=0");
    Expect("GET /httpapi/WriteParam?action=writeparam&AUD_AUDIOMODE=1");
    Expect("GET /httpapi/WriteParam?action=writeparam&AUD_AUDIOMODE=0");
    Expect("GET /httpapi/WriteParam?action=writeparam&AUD_ALGORITHM=0");
    Expect("GET /httpapi/SetState?action=setoutput&OUT_ALARM#=1");
    Expect("GET /httpapi/SetState?action=setoutput&OUT_ALARM#=0");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_PRESETSET=#");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_PRESETGOTO=#");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_PRESETCLR=#");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=zoomout");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=zoomin");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=up,6&PTZ_TIMEOUT=5000");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=stop");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=rightup,6&PTZ_TIMEOUT=5000");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=rightdown,6&PTZ_TIMEOUT=5000");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=right,6&PTZ_TIMEOUT=5000");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=leftup,6&PTZ_TIMEOUT=5000");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=leftdown,6&PTZ_TIMEOUT=5000");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=left,6&PTZ_TIMEOUT=5000");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=home");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=focusnear,3&PTZ_TIMEOUT=30");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=focusfar,3&PTZ_TIMEOUT=30");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_MOVE=down,6&PTZ_TIMEOUT=5000");
    Expect("GET /httpapi/SendPTZ?action=sendptz&PTZ_FOCUSAUTO=1");
    Expect("GET /httpapi/ReadParam?action=readpage&page=network");
    Expect("GET /httpapi/GetState?action=getinput&GIS_SENSOR1=&GIS_SENSOR2=&GIS_SENSOR3=&GIS_SENSOR4=");
    Expect("GET /httpapi/GetState?action=getinput&GIS_MOTION1=");
    Expect("GET /httpapi/GetState?action=getinput&GIS_ALARM1=&GIS_ALARM2=&GIS_ALARM3=&GIS_ALARM4=");
    ExpectWhen([](const FakeRequest& r) {
      const std::string kWrite = "action=writeparam&";
      return r.method == "GET" && r.path == "/httpapi/WriteParam" && r.query.compare(0, kWrite.size(), kWrite) == 0 &&
             camkittest::EachPieceMatches(
                 r.query.substr(kWrite.size()), '&',
                 {"VID_{RESOLUTION|FRAMERATE|QUALITY|BANDWIDTH|PREFERENCE|USEDUAL|DUALALGORITHM}=#",
                  "VID_{DUALRESOLUTION|DUALFRAMERATE|DUALQUALITY|PREVIEWENABLE|FRAMEENCODE}=#", "SYS_MODE=#",
                  "AUD_{AUDIOMODE|ALGORITHM}=#"});
    });
  }
  ~CTruenFakeCamera() override { Stop(); }

  void Page(const std::string& page, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[page] = text;
  }
  void ModelLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_model = text;
  }
  void WriteAnswer(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeAnswer = text;
  }
  // The values "/httpapi/GetState" gives key, one per request, the last one
  // for every request after; an empty value leaves the key out of that
  // answer, no values out of every answer.
  void State(const std::string& key, std::vector<std::string> values) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states[key] = std::deque<std::string>(values.begin(), values.end());
  }
  // A part of the MJPEG stream: its head block, the picture and a line end.
  static std::string Part(const std::string& picture, const std::string& type = "image/jpeg",
                          const std::string& typeKey = "Content-type: ",
                          const std::string& lengthKey = "Content-length: ") {
    return "--frameboundary\r\n" + typeKey + type + "\r\n" + lengthKey + std::to_string(picture.size()) + "\r\n\r\n" +
           picture + "\r\n";
  }
  // Each stream connection gets the parts, gapMs apart, again and again
  // while repeat is set; then it is held open.
  void PushParts(std::vector<std::string> parts, int gapMs, bool repeat) {
    Stream("/capture/ch1.mjpg", [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send(kStreamHead)) return;
      do {
        for (const std::string& part : parts) {
          if (!conn.Send(part) || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  // Stream connections send what the test pushes on the returned script.
  camkittest::CStreamScript& ScriptParts() {
    auto script = std::make_shared<camkittest::CStreamScript>();
    Stream("/capture/ch1.mjpg",
           [script](const FakeRequest&, camkittest::CFakeConn& conn) { script->Serve(conn, kStreamHead); });
    return *script;
  }
  // Paths of the requests of path, in order.
  std::vector<std::string> Targets(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

  // The items of each write, in order.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf("/httpapi/WriteParam")) out.push_back(r.query.substr(r.query.find('&') + 1));
    return out;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, std::string> m_pages;
  std::string m_model;
  std::string m_writeAnswer = "OK";
  std::map<std::string, std::deque<std::string>> m_states;

 public:
  static constexpr const char* kStreamHead =
      "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=--frameboundary\r\n\r\n";
};

}  // namespace truentest
