// The Hikvision personality of the kit's fake camera: Basic credentials on
// every page; the XML documents "/System/deviceInfo",
// "/Streaming/channels/1/capabilities", "/Streaming/channels/1" and
// "/PTZ/channels/1" from texts the test sets (a PUT of a document is
// answered 200 and logged byte for byte, and it replaces the document); PTZ
// and output orders answered 200; "/IO/status" from a text; and the alert
// stream "/Event/notification/alertStream", which sends the test's event
// texts gapMs apart and then holds the connection open. Strict: only the
// cameras' own request texts are served.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "IPCamNAS/Hikvision/HikvisionIPCamInfo.h"
#include "support/camkit/FakeCamera.h"

namespace hikvisiontest {

using camkittest::FakeRequest;

inline std::string Root(const std::string& element) {
  return "<" + element + " version=\"1.0\" xmlns=\"" + kHikvisionXmlns + "\">";
}

// A device-information document: new firmware names its model, old its
// serial number.
inline std::string DeviceInfo(const std::string& date, const std::string& model, const std::string& serial) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Root("DeviceInfo") +
         "\n<deviceName>IP CAMERA</deviceName>\n" + (model.empty() ? "" : "<model>" + model + "</model>\n") +
         "<serialNumber>" + serial + "</serialNumber>\n" + "<firmwareReleasedDate type=\"date\">" + date +
         "</firmwareReleasedDate>\n</DeviceInfo>\n";
}

// A capability document of the newer firmware, H.264 by default.
inline std::string Capabilities(const std::string& codec = "H.264", const std::string& control = "CBR",
                                const std::string& maxBitRate = "8000", const std::string& rate = "2500",
                                const std::string& rtspPort = "554") {
  return Root("StreamingChannel") + "\n<id>1</id>\n<Transport><rtspPortNo min=\"1\" max=\"65535\">" + rtspPort +
         "</rtspPortNo></Transport>\n<Video>\n<videoCodecType opt=\"MJPEG, MPEG4,H.264\">" + codec +
         "</videoCodecType>\n<videoResolutionWidth opt=\"1280*720,704*576,352*288\">704</videoResolutionWidth>\n"
         "<videoResolutionHeight opt=\"720,576,288\">576</videoResolutionHeight>\n"
         "<videoQualityControlType opt=\"CBR,VBR\">" +
         control + "</videoQualityControlType>\n<constantBitRate min=\"32\" max=\"" + maxBitRate +
         "\">1000</constantBitRate>\n<fixedQuality opt=\"1,20,40,60,80,100\">60</fixedQuality>\n"
         "<maxFrameRate opt=\"2500,2200,2000,1800,1600,1500,1200,1000,800,600,400,200,100,50,25,12,6\">" +
         rate +
         "</maxFrameRate>\n</Video>\n<Audio><enabled opt=\"true,false\">true</enabled></Audio>\n"
         "</StreamingChannel>\n";
}

// The camera's own channel document.
inline std::string Channel() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Root("StreamingChannel") +
         "\n<id>1</id>\n<channelName>Camera 01</channelName>\n<enabled>true</enabled>\n<Video>\n"
         "<videoCodecType>H.264</videoCodecType>\n<videoResolutionWidth>704</videoResolutionWidth>\n"
         "<videoResolutionHeight>576</videoResolutionHeight>\n"
         "<videoQualityControlType>CBR</videoQualityControlType>\n<constantBitRate>1024</constantBitRate>\n"
         "<fixedQuality>60</fixedQuality>\n<maxFrameRate>2500</maxFrameRate>\n</Video>\n"
         "<Audio>\n<enabled>true</enabled>\n<audioCompressionType>G.711ulaw</audioCompressionType>\n</Audio>\n"
         "</StreamingChannel>\n";
}

inline std::string PtzChannel() {
  return Root("PTZChannel") +
         "\n<id>1</id>\n<PresetIDList>\n<PresetID><id>1</id><enabled>false</enabled></PresetID>\n"
         "<PresetID><id>2</id><enabled>true</enabled></PresetID>\n"
         "<PresetID><id>3</id><enabled>false</enabled></PresetID>\n</PresetIDList>\n"
         "</PTZChannel>\n";
}

class CHikvisionFakeCamera : public camkittest::CFakeCamera {
 public:
  CHikvisionFakeCamera() {
    RequireBasic("admin", "secret");
    Set("/System/deviceInfo", DeviceInfo("100515", "DS-2CD802PF-E", "DS-2CD802PF-E0120100101"));
    Set("/Streaming/channels/1/capabilities", Capabilities());
    Set("/Streaming/channels/1", Channel());
    Set("/PTZ/channels/1", PtzChannel());
    Set("/IO/status", "");
    for (const char* path : {"/System/deviceInfo", "/Streaming/channels/1/capabilities", "/Streaming/channels/1",
                             "/PTZ/channels/1", "/IO/status"}) {
      const std::string key = path;
      Answer(path, [this, key](const FakeRequest& r) {
        if (r.method == "PUT") {
          Set(key, r.body);
          return camkittest::HttpAnswer(200, "OK", "<ResponseStatus/>");
        }
        return camkittest::HttpAnswer(200, "OK", Get(key));
      });
    }
    Answer("/PTZ/channels/1/PTZControl", camkittest::HttpAnswer(200, "OK", "<ResponseStatus/>"));
    for (int i = 1; i <= 4; ++i) {
      Answer("/IO/outputs/" + std::to_string(i) + "/trigger", camkittest::HttpAnswer(200, "OK", "<ResponseStatus/>"));
    }
    Strict();
    Expect("GET /{System/deviceInfo|Streaming/channels/1/capabilities|Streaming/channels/1|PTZ/channels/1|IO/status}");
    Expect("GET /Event/notification/alertStream");
    Expect("PUT /{Streaming/channels/1|PTZ/channels/1}", {"Content-Type: application/xml*"}, "<**");
    Expect(
        "PUT /PTZ/channels/1/PTZControl?command={PAN_LEFT|PAN_RIGHT|TILT_UP|TILT_DOWN|UP_LEFT|UP_RIGHT|DOWN_LEFT|"
        "DOWN_RIGHT|ZOOM_IN|ZOOM_OUT|FOCUS_NEAR|FOCUS_FAR}&mode={start|stop}");
    Expect("PUT /PTZ/channels/1/PTZControl?command={SET_PRESET|CLE_PRESET|GOTO_PRESET}&presetNo=#");
    Expect(
        "PUT /IO/outputs/#/trigger", {"Content-Type: application/xml*"},
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IOPortData xmlns=\"**\">\n<outputState>{high|low}</outputState>\n"
        "<pulseDuration>5000</pulseDuration>\n</IOPortData>");
    Stream("/Event/notification/alertStream", [this](const FakeRequest&, camkittest::CFakeConn& conn) {
      std::vector<std::string> events;
      int gap = 0;
      {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        events = m_events;
        gap = m_gapMs;
      }
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=boundary\r\n\r\n")) return;
      for (const std::string& e : events) {
        if (!conn.Pause(gap) || !conn.Send(e)) return;
      }
      conn.Pause(60000);
    });
  }
  ~CHikvisionFakeCamera() override { Stop(); }

  // The texts the alert stream sends, gapMs before each.
  void Events(std::vector<std::string> events, int gapMs = 30) {
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_events = events;
    m_gapMs = gapMs;
  }
  // The targets of the PUTs of path, in order.
  std::vector<std::string> Puts(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) {
      if (r.method == "PUT") out.push_back(r.target);
    }
    return out;
  }

 private:
  std::mutex m_eventsMutex;
  std::vector<std::string> m_events;
  int m_gapMs = 30;
};

// One alert-stream event part.
inline std::string VmdEvent(const std::string& state) {
  return "--boundary\r\nContent-Type: application/xml; charset=\"UTF-8\"\r\n\r\n" + Root("EventNotificationAlert") +
         "\n<eventType>VMD</eventType>\n<eventState>" + state + "</eventState>\n</EventNotificationAlert>\n";
}

}  // namespace hikvisiontest
