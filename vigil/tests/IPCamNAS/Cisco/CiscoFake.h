// The Cisco personality of the kit's fake camera: the login document
// answers a "sessionID:" header line, GET documents are texts the test
// sets per path, and every POSTed document is kept and answered with a
// "Success" (or, when the test says so, "Error") response status. Strict:
// only the cameras' own request texts are served.
#pragma once

#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RtspRecorder.h"

namespace ciscotest {

using camkittest::CRtspRecorder;
using camkittest::FakeRequest;

class CCiscoFakeCamera : public camkittest::CFakeCamera {
 public:
  CCiscoFakeCamera() {
    Set("session", "4711");
    Answer("/System.xml", [this](const FakeRequest& r) {
      if (r.query.find("action=login") != std::string::npos) {
        const std::string id = Get("session");
        return camkittest::HttpAnswer(200, "OK",
                                      "<ResponseStatus><statusString>Success</statusString></ResponseStatus>",
                                      id.empty() ? "" : "sessionID: " + id + "\r\n");
      }
      return camkittest::HttpAnswer(200, "OK", "<ResponseStatus>Success</ResponseStatus>");
    });
    for (const char* path : {"/DeviceBasicInfo.xml", "/StreamingSetting.xml", "/IOPortStatus.xml", "/PresetSetting.xml",
                             "/AudioSetting.xml", "/IOPortData.xml", "/PTZData.xml"}) {
      const std::string key = path;
      Answer(path, [this, key](const FakeRequest& r) {
        if (r.method == "POST") {
          const std::string status = Has("post-status") ? Get("post-status") : "Success";
          return camkittest::HttpAnswer(200, "OK",
                                        "<ResponseStatus><statusString>" + status + "</statusString></ResponseStatus>");
        }
        return camkittest::HttpAnswer(200, "OK", Get(key));
      });
    }
    Strict();
    Expect("GET /System.xml?version=1.0&action=login&userName=*&password=*");
    Expect("GET /System.xml?version=1.0&sessionID=#&action=logout");
    Expect("GET /{DeviceBasicInfo|IOPortStatus|StreamingSetting}.xml?version=1.0&sessionID=#&action=get");
    Expect("GET /PresetSetting.xml?version=1.0&sessionID=#");
    // Posts carry the session and the order in header lines.
    const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><DeviceInfo><version>0.0.1</version>";
    const std::string kPresetHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeviceInfo><version>0.0.1</version>";
    auto post = [this](const std::string& path, const std::string& order, const std::string& body) {
      Expect(
          "POST " + path,
          {"Content-Type: application/xml  charset=\"UTF-8\"", "version: 1.0", "sessionID: #", "QueryString: " + order},
          body);
    };
    post("/PTZData.xml", "action=continous",
         kPresetHead + "<PTZData><pan>{-50|0|50}</pan><tilt>{-50|0|50}</tilt></PTZData></DeviceInfo>");
    post(
        "/IOPortData.xml", "action=triggerOutputPort",
        kHead + "<IOPortData><ioPortID>#</ioPortID><outputStateType>{1|2}</outputStateType></IOPortData></DeviceInfo>");
    post("/PresetSetting.xml", "action=goto",
         kPresetHead +
             "<PresetSetting><PresetList><PresetEntry><presetName>**</presetName><presetID>#</presetID>"
             "<encoderPort></encoderPort></PresetEntry></PresetList></PresetSetting></DeviceInfo>");
    post("/PresetSetting.xml", "action={set|delete}",
         kPresetHead +
             "<PresetSetting><PresetList><PresetEntry><presetName>**</presetName><presetID>#</presetID>"
             "</PresetEntry></PresetList></PresetSetting></DeviceInfo>");
    post("/AudioSetting.xml", "action=set",
         kHead + "<AudioSetting><enabled>{0|1}</enabled><audioModeType>4</audioModeType></AudioSetting></DeviceInfo>");
    post("/StreamingSetting.xml", "action=set",
         kHead + "<StreamingSetting><StreamingChannelList><StreamingChannelEntry><channelID>{1|2}</channelID>**");
  }
  ~CCiscoFakeCamera() override { Stop(); }

  // The bodies posted to path, in order.
  std::vector<std::string> Posts(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) {
      if (r.method == "POST") out.push_back(r.body);
    }
    return out;
  }
  size_t Logins() const {
    size_t n = 0;
    for (const FakeRequest& r : LogOf("/System.xml")) n += r.query.find("action=login") != std::string::npos;
    return n;
  }
  size_t Logouts() const { return LogOf("/System.xml").size() - Logins(); }

  // A streaming-settings document: audio, two channels, the RTSP port.
  static std::string Streaming(const std::string& channel1, const std::string& channel2,
                               const std::string& audio =
                                   "<enabled>1</enabled><audioCompressionType>2"
                                   "</audioCompressionType>",
                               const std::string& transport = "") {
    return "<?xml version=\"1.0\"?><DeviceInfo><StreamingSetting><StreamingChannelList>"
           "<StreamingChannelEntry><channelID>1</channelID><channelName>Main</channelName><VideoSetting>" +
           channel1 + "</VideoSetting><AudioSetting>" + audio +
           "</AudioSetting></StreamingChannelEntry><StreamingChannelEntry><channelID>2</channelID>"
           "<channelName>Second view</channelName><VideoSetting>" +
           channel2 + "</VideoSetting></StreamingChannelEntry></StreamingChannelList>" +
           (transport.empty() ? ""
                              : "<TransportSetting><rtspPortNo>" + transport + "</rtspPortNo></TransportSetting>") +
           "</StreamingSetting></DeviceInfo>";
  }
  // One channel's video settings.
  static std::string Video(int standard, int width, int height, int control, int rate, int quality, int fps) {
    return "<videoStandardType>" + std::to_string(standard) + "</videoStandardType><videoResolutionWidth>" +
           std::to_string(width) + "</videoResolutionWidth><videoResolutionHeight>" + std::to_string(height) +
           "</videoResolutionHeight><videoQualityControlType>" + std::to_string(control) +
           "</videoQualityControlType><constantBitRate>" + std::to_string(rate) + "</constantBitRate><fixedQuality>" +
           std::to_string(quality) + "</fixedQuality><maxFrameRate>" + std::to_string(fps) + "</maxFrameRate>";
  }
  // An I/O status document with the given input and output states.
  static std::string IoStatus(std::vector<int> inputs, std::vector<int> outputs) {
    std::string doc = "<DeviceInfo><IOPortStatus><InputPortList>";
    for (size_t i = 0; i < inputs.size(); ++i) {
      doc += "<InputPortEntry><ioPortID>" + std::to_string(i + 1) + "</ioPortID><ioStateType>" +
             std::to_string(inputs[i]) + "</ioStateType></InputPortEntry>";
    }
    doc += "</InputPortList><OutputPortList>";
    for (size_t i = 0; i < outputs.size(); ++i) {
      doc += "<OutputPortEntry><ioPortID>" + std::to_string(i + 1) + "</ioPortID><ioStateType>" +
             std::to_string(outputs[i]) + "</ioStateType></OutputPortEntry>";
    }
    return doc + "</OutputPortList></IOPortStatus></DeviceInfo>";
  }
};

}  // namespace ciscotest
