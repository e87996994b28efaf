// The Basler personality of the kit's fake camera: "/cgi-bin/param_if.cgi"
// runs the numbered actions of a request against the camera's parameters
// (the fake's key/value store, keys "Group.Parameter"): a GetValue answers
// "Return_<n>=<value>", a SetValue stores its "Parameter_<n>_0" and answers
// "Return_<n>=0", one line each. A request naming a refused action is
// answered 500. "/cgi-bin/mjpeg" pushes multipart JPEG pictures. Strict:
// only the cameras' own request texts are served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "IPCamNAS/CamKit/CamText.h"
#include "support/camkit/FakeCamera.h"

namespace baslertest {

using camkittest::FakeRequest;

class CBaslerFakeCamera : public camkittest::CFakeCamera {
 public:
  CBaslerFakeCamera() {
    for (const auto& kv : std::vector<std::pair<std::string, std::string>>{{"SysInfo.ModelName", "BIP-640c"},
                                                                           {"Stream.EncoderType", "H_264"},
                                                                           {"Stream.EncoderMode", "VBR"},
                                                                           {"Stream.Quality", "55"},
                                                                           {"Stream.Bitrate", "2048"},
                                                                           {"ImageControls.ExposureOffset", "0"},
                                                                           {"Sensor.FrameRateMode", "Fps_15"},
                                                                           {"Streaming.RTSPPort", "554"},
                                                                           {"Sensor.ImageRotation", "0"},
                                                                           {"Stream.AOIWidth", "640"},
                                                                           {"Stream.AOIHeight", "480"},
                                                                           {"Stream.OutputScaling", "Scale_1_2"},
                                                                           {"Streaming.Enabled", "1"},
                                                                           {"IOPins.InputPin0", "0"},
                                                                           {"IOPins.OutputPin0", "0"}}) {
      Set(kv.first, kv.second);
    }
    Answer("/cgi-bin/param_if.cgi", [this](const FakeRequest& r) { return Actions(r.query); });
    Strict();
    const std::string kActions = "GET /cgi-bin/param_if.cgi?NumActions=";
    Expect(kActions + "1&Action_0=SysInfo.ModelName.GetValue");
    Expect(kActions + "2&Action_0=IOPins.InputPin0.GetValue&Action_1=IOPins.OutputPin0.GetValue");
    Expect(
        kActions +
        "12&Action_0=Stream.EncoderType.GetValue&Action_1=Stream.EncoderMode.GetValue&"
        "Action_2=Stream.Quality.GetValue&Action_3=Stream.Bitrate.GetValue&Action_4=ImageControls.ExposureOffset."
        "GetValue&"
        "Action_5=Sensor.FrameRateMode.GetValue&Action_6=Streaming.RTSPPort.GetValue&"
        "Action_7=Sensor.ImageRotation.GetValue&Action_8=Stream.AOIWidth.GetValue&Action_9=Stream.AOIHeight.GetValue&"
        "Action_10=Stream.OutputScaling.GetValue&Action_11=Streaming.Enabled.GetValue");
    Expect(kActions + "1&Action_0=Stream.StreamSelector.SetValue&Parameter_0_0=0");
    Expect(kActions +
           "1&Action_0={Stream.Quality|Stream.OutputScaling|Stream.EncoderType|Stream.Bitrate|"
           "Sensor.FrameRateMode}.SetValue&Parameter_0_0=*");
    Expect(kActions + "1&Action_0=IOPins.OutputPin0.SetValue&Parameter_0_0={0|1}");
    Expect(kActions + "1&Action_0=Global.OperationMode.SetValue&Parameter_0_0={Normal|Configure}");
    Expect("GET /cgi-bin/mjpeg?", {"User-Agent: Mozilla/5.0"});
  }
  ~CBaslerFakeCamera() override { Stop(); }

  // Requests naming action ("Stream.EncoderType.GetValue") are answered
  // 500 (refuse false: again answered).
  void Refuse(const std::string& action, bool refuse = true) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (refuse) {
      m_refused.insert(action);
    } else {
      m_refused.erase(action);
    }
  }
  // The settings orders taken, in order, as "Group.Parameter=value".
  std::vector<std::string> Orders() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_orders;
  }
  void ClearOrders() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_orders.clear();
  }
  // "/cgi-bin/mjpeg" pushes the pictures gapMs apart, again and again,
  // until the client goes or the streams are dropped.
  void PushJpegs(std::vector<std::string> pictures, int gapMs) {
    Stream("/cgi-bin/mjpeg", [this, pictures, gapMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      const int drops = m_drops.load();
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=--myboundary\r\n\r\n"))
        return;
      while (m_drops.load() == drops) {
        for (const std::string& p : pictures) {
          const std::string head =
              "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(p.size()) + "\r\n\r\n";
          if (!conn.Send(head + p + "\r\n") || !conn.Pause(gapMs)) return;
        }
      }
    });
  }

  // Open picture streams end.
  void DropStreams() { ++m_drops; }

 private:
  // The value of name=... in a query ("" when missing).
  static std::string Arg(const std::string& query, const std::string& name) {
    const std::string key = name + "=";
    size_t at = 0;
    while ((at = query.find(key, at)) != std::string::npos) {
      if (at == 0 || query[at - 1] == '&' || query[at - 1] == '?') {
        const size_t from = at + key.size();
        return query.substr(from, query.find('&', from) - from);
      }
      at += key.size();
    }
    return "";
  }

  std::string Actions(const std::string& query) {
    const int count = atoi(Arg(query, "NumActions").c_str());
    std::string body;
    for (int i = 0; i < count; ++i) {
      const std::string action = Arg(query, "Action_" + std::to_string(i));
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refused.count(action) != 0) return camkittest::HttpAnswer(500, "Internal Server Error", "");
      }
      const size_t verb = action.rfind('.');
      const std::string parameter = action.substr(0, verb);
      if (verb != std::string::npos && action.substr(verb) == ".SetValue") {
        const std::string value = CamPercentDecode(Arg(query, "Parameter_" + std::to_string(i) + "_0").c_str());
        Set(parameter, value);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_orders.push_back(parameter + "=" + value);
        body += "Return_" + std::to_string(i) + "=0\n";
      } else {
        body += "Return_" + std::to_string(i) + "=" + Get(parameter) + "\n";
      }
    }
    return camkittest::HttpAnswer(200, "OK", body);
  }

  mutable std::mutex m_mutex;
  std::set<std::string> m_refused;
  std::vector<std::string> m_orders;
  std::atomic<int> m_drops{0};
};

}  // namespace baslertest
