// The Sony personality of the kit's fake camera: inquiry pages by their
// query ("inq=camera" -> "ImageCodec1=h264&AudioIn=on"), every command page
// answered with an empty 200, and the camera's push streams. Strict: only
// the cameras' own request texts are served.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "support/camkit/FakeCamera.h"

namespace sonytest {

using camkittest::FakeRequest;

// Serves only the request texts of the Sony cameras; a test that answers on
// a camera of its own makes it strict with this too.
inline void ExpectCameraTexts(camkittest::CFakeCamera& cam) {
  cam.Strict();
  cam.Expect(
      "GET /command/inquiry.cgi?inq={alarmoutstatus|camera|imageformat|preset#|presetposition|ptzf|sensor|sound|"
      "sysinfo|system|tvstandard|video#|videoformat}");
  cam.Expect("GET /command/main.cgi?Trigger=alarmout{on|off}");
  cam.Expect("GET /command/main.cgi?Trigger=alarmout#{on|off|-on|-off}");
  cam.Expect("GET /command/trigger.cgi?alarmout#{on|off}&ChannelNo=#");
  cam.Expect("GET /command/ptzf.cgi?Move={right|left|up|down|up-left|up-right|down-left|down-right|tele|wide},#");
  cam.Expect("GET /command/ptzf.cgi?Move=stop,{motor|zoom}");
  cam.Expect(
      "GET /command/ptzf.cgi?ChannelNo=#&Ptzf{up|down|left|right|upleft|upright|downleft|downright|tele|wide|near|"
      "far|home|stop|zstop}");
  cam.Expect("GET /command/ptzf.cgi?ContinuousPanTiltZoom=#,#,#");
  cam.Expect("GET /command/ptzf.cgi?AreaZoom=#,#,#,#{|,Image1}");
  cam.Expect("GET /command/ptzf.cgi?AbsolutePanTilt=*,*,{20|24|7}");
  cam.Expect("GET /command/ptzf.cgi?AbsolutePTZF=*");
  cam.Expect("GET /command/ptzf.cgi?visca=81010601#{0101|0102|0103|0201|0202|0203|0301|0302}FF");
  cam.Expect(
      "GET /command/ptzf.cgi?visca={8101060100000303FF|81010604FF|8101040700FF|810104072#FF|810104073#FF|"
      "8101040800FF|8101040802FF|8101040803FF|8101043802FF|8101043803FF}");
  cam.Expect("GET /command/visca-gen.cgi?visca=810106211010020{0|1|2|3|4|5|6|7|8|9|a|b|c|d|e|f}FF");
  cam.Expect("GET /command/focuszoom.cgi?{FzMove=onepushaf,8|FzRelativeFocus=-10|FzRelativeFocus=10|FzRelativeZF=#}");
  cam.Expect("GET /command/presetposition.cgi?{PresetCall=#,24|PresetClear=#|PresetSet=#,*}");
  cam.Expect("GET /command/{presetcall|presetclear}.cgi?ChannelNo=#&PresetNo=#");
  cam.Expect("GET /command/direct.cgi?ChannelNo=#&DirectPTX=#&DirectPTY=#");
  cam.Expect("GET /command/presetset.cgi?ChannelNo=#&PresetNo=#&PresetName=*");
  cam.Expect("GET /command/{motiondetection.cgi?MdAlarmData=on|system.cgi?AlarmData=on|alarmdata.cgi?interval=1}");
  cam.Expect("GET /command/sound.cgi?AudioIn={0|1}");
  cam.Expect("GET /command/system.cgi?DefFrameRate=*");
  cam.Expect("GET /command/camera.cgi?{FocusMode=auto|FocusMode=manual|AudInCodec=*}");
  cam.Expect("GET /command/image.cgi?ChannelNO=#");
  cam.Expect("GET /command/mddata.cgi");
  cam.Expect("GET /{oneshotimage.jpg|CH#/oneshotimage.jpg|image2|mjpeg|mpeg4|h264|audio}");
  cam.Expect("GET /image?speed=#");
  // Settings orders: the items of the cameras' own keys, a trailing "&"
  // leaving an empty one.
  cam.ExpectWhen([](const FakeRequest& r) {
    if (r.method != "GET") return false;
    std::vector<std::string> keys;
    if (r.path == "/command/camera.cgi") {
      keys = {"ImageCodec{|1|2}=*",
              "ImageSize{|1|2}=*",
              "AudioIn=*",
              "Color=*",
              "{FrameRate|BitRate|Quality}{1|2}=*",
              "Bandwidth2=*",
              "{M4|H264}{BitRate|FrameRate|ImageSize}=*",
              "Jp{FrameRate|Quality|ImageSize}=*",
              "Quality=*",
              ""};
    } else if (r.path == "/command/videoselect.cgi") {
      keys = {"ChannelNo=#", "ImageCodec=*", "M4{BitRate|FrameRate}=*", "Jp{FrameRate|Quality}=*", ""};
    } else if (r.path == "/command/videoset.cgi") {
      keys = {"ChannelNo=#", "ImageSize=*", ""};
    } else {
      return false;
    }
    return camkittest::EachPieceMatches(r.query, '&', keys);
  });
}

// The kit's camera, strict on the cameras' texts, answering what a test sets.
class CStrictCamera : public camkittest::CFakeCamera {
 public:
  CStrictCamera() { ExpectCameraTexts(*this); }
  ~CStrictCamera() override { Stop(); }
};

class CSonyFakeCamera : public camkittest::CFakeCamera {
 public:
  CSonyFakeCamera() {
    Answer("/command/inquiry.cgi", [this](const FakeRequest& r) {
      CMutexLock lock(m_mutex);
      ++m_answered[r.query];
      auto it = m_pages.find(r.query);
      if (it == m_pages.end()) return camkittest::HttpAnswer(404, "Not Found", "");
      return camkittest::HttpAnswer(200, "OK", it->second);
    });
    for (const char* page :
         {"/command/camera.cgi", "/command/system.cgi", "/command/motiondetection.cgi", "/command/ptzf.cgi",
          "/command/focuszoom.cgi", "/command/presetposition.cgi", "/command/presetset.cgi", "/command/presetclear.cgi",
          "/command/presetcall.cgi", "/command/visca-gen.cgi", "/command/direct.cgi", "/command/main.cgi",
          "/command/trigger.cgi"}) {
      Answer(page, camkittest::HttpAnswer(200, "OK", ""));
    }
    Page("inq=system", "ModelName=SNC&Serial=1");
    Page("inq=sysinfo", "ModelName=SNC");
    ExpectCameraTexts(*this);
  }
  ~CSonyFakeCamera() override { Stop(); }

  void Page(const std::string& query, const std::string& body) {
    CMutexLock lock(m_mutex);
    m_pages[query] = body;
  }
  void ErasePage(const std::string& query) {
    CMutexLock lock(m_mutex);
    m_pages.erase(query);
  }
  // Inquiries of query whose answer is settled: a page changed after that no
  // longer reaches them (a request is logged before its page is looked up).
  size_t Answered(const std::string& query) const {
    CMutexLock lock(m_mutex);
    auto it = m_answered.find(query);
    return it == m_answered.end() ? 0 : it->second;
  }
  // Answers path with head and then the pieces, gapMs apart (each a read of
  // its own on the client), then holds the connection.
  void Pieces(const std::string& path, const std::string& head, std::vector<std::string> pieces, int gapMs) {
    Stream(path, [head, pieces, gapMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send(head) || !conn.Pause(gapMs)) return;
      for (const std::string& piece : pieces) {
        if (!conn.Send(piece) || !conn.Pause(gapMs)) return;
      }
      conn.Pause(60000);
    });
  }
  // A push of parts (each its head lines, the empty line and its body),
  // each after "--myboundary\r\n" and followed by "\r\n", gapMs apart,
  // repeated while repeat is set.
  void Push(const std::string& path, std::vector<std::string> parts, int gapMs, bool repeat) {
    Stream(path, [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n")) {
        return;
      }
      do {
        for (const std::string& part : parts) {
          if (!conn.Send("--myboundary\r\n" + part + "\r\n") || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  static std::string Part(const std::string& type, const std::string& body, const std::string& lengthKey = "",
                          const std::string& length = "auto") {
    std::string head = "Content-Type: " + type + "\r\n";
    if (!lengthKey.empty())
      head += lengthKey + " " + (length == "auto" ? std::to_string(body.size()) : length) + "\r\n";
    return head + "\r\n" + body;
  }
  // The targets of the command pages (no inquiry, no stream), in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : Log()) {
      if (r.path.rfind("/command/", 0) != 0) continue;
      if (r.path == "/command/inquiry.cgi" || r.path == "/command/image.cgi" || r.path == "/command/mddata.cgi" ||
          r.path == "/command/alarmdata.cgi") {
        continue;
      }
      out.push_back(r.target);
    }
    return out;
  }
  std::vector<std::string> TargetsOf(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  mutable CMutex m_mutex;
  std::map<std::string, std::string> m_pages GUARDED_BY(m_mutex);
  std::map<std::string, size_t> m_answered GUARDED_BY(m_mutex);  // inquiry query -> answers looked up
};

}  // namespace sonytest
