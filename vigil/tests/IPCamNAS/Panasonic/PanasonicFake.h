// The Panasonic personality of the kit's fake camera: "/Get?Func=..." pages
// by their query ("Func=Model&Kind=1" -> "ModelName=BB-HCM701\r\n..."),
// every "/Set?Func=" order and camera control answered with an empty 200,
// the session-id page, and the camera's push streams: MJPEG pictures after
// the fixed separator (bare line feeds) and counted G.726 parts. Strict:
// only the cameras' own request texts are served.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "support/camkit/FakeCamera.h"

namespace panasonictest {

using camkittest::FakeRequest;

// The separator the camera writes after each picture.
inline const std::string kPictureSeparator = "\n--myboundary\nContent-type: image/jpeg\n\n";

// Plays the camera for the tests: the constructor installs the default answers and the list of
// accepted requests, and a test then adds pages or push streams before it connects the code under
// test. "/Get" pages live in m_pages and are looked up when a request arrives, so Page and
// ErasePage take effect between two polls of a running client. m_mutex guards that map, which the
// test and the request handler share. Push streams hold their own copies of the data instead. What
// the client asked is read back from the base class's log, for example through TargetsOf.
class CPanasonicFakeCamera : public camkittest::CFakeCamera {
 public:
  CPanasonicFakeCamera() {
    // The key is the whole query text, so the same parameters in another order would miss. An
    // absent page gives 404, which is how a test makes a poll fail after ErasePage.
    Answer("/Get", [this](const FakeRequest& r) {
      CMutexLock lock(m_mutex);
      auto it = m_pages.find(r.query);
      if (it == m_pages.end()) return camkittest::HttpAnswer(404, "Not Found", "");
      return camkittest::HttpAnswer(200, "OK", it->second);
    });
    for (const char* page : {"/Set", "/nphControlCamera", "/cgi-bin/keep_alive"}) {
      Answer(page, camkittest::HttpAnswer(200, "OK", ""));
    }
    Page("Func=Model&Kind=1", "ModelName=BB-HCM100\r\n");
    SessionAnswer("UID=4321\r\naBitrate=32\r\niResolution=640\r\n");
    Strict();
    Expect("GET /Get?Func={Model|VDelivery|Doutput}&Kind=1");
    Expect("GET /Get?Func={Sensor|PresetName}&Kind=#");
    Expect("GET /cgi-bin/getuid");
    Expect("GET /cgi-bin/getuid?FILE=2&vcodec=*&page=#{|&ch=#}");
    // The tail is left open because both "Quality=Standard" and "Quality=Motion&Framerate=4" have
    // to pass.
    Expect("GET /nphMotionJpeg?Resolution=*&Quality=**");
    Expect("GET /nphAudio?Mode=Mixed");
    Expect("GET /cgi-bin/keep_alive?mode=*&protocol=rtp&UID=#**");
    Expect("GET /cgi-bin/h264?connect=start&protocol=rtp&UID=#&my_port=#**");
    Expect("GET /cgi-bin/*?connect={start|stop}&protocol=rtp&UID=#&my_port=#**");
    Expect("GET /nphControlCamera?Direction={PanLeft|PanRight|TiltUp|TiltDown|ZoomTele|ZoomWide}");
    Expect("GET /nphControlCamera?Width=320&Height=240&Direction=Direct&NewPosition.x=#&NewPosition.y=#");
    Expect("GET /nphControlCamera?Direction=Preset&PresetOperation=Move&Data=#{|&Type=Sensor|&Type=Alarm}");
    Expect("GET /nphControlCamera?Direction=HomePosition&RPeriod=0&PresetOperation=Move");
    Expect("GET /Set?Func=Zoom&Kind=1&ZoomMode=#");
    Expect("GET /Set?Func=Focus&Kind=1&FocusMode={4|5|6}");
    Expect("GET /Set?Func=Doutput&Kind=1&Data={0|1}");
    Expect("GET /Set?Func=AudioSetup&Kind=1&OutputEnable=#&InputEnable=#");
    Expect("GET /Set?Func=PresetName&Kind=#&Data=*");
    Expect("GET /CgiStart?page=Setup");
    // The settings may come in differing number and order, which one fixed text cannot describe,
    // so each piece after the common head is checked by itself.
    ExpectWhen([](const FakeRequest& r) {
      const std::string kSet = "Func=VDelivery&Kind=1";
      // compare() also refuses a query shorter than kSet. What passes here is therefore equal to
      // kSet or longer, and the index kSet.size() below stays inside the text.
      // "Func=VDelivery&Kind=12" starts alike but has '2' there, not '&', and is refused.
      if (r.method != "GET" || r.path != "/Set" || r.query.compare(0, kSet.size(), kSet) != 0) return false;
      return r.query == kSet ||
             (r.query[kSet.size()] == '&' &&
              camkittest::EachPieceMatches(r.query.substr(kSet.size() + 1), '&',
                                           {"{1280|640|320|192}{|H264}{framerate|bitrateL|bitrateH}=*",
                                            "Format={MJPEG|MPEG-4|H.264}", "MaxResolution=*", "Resolution=*"}));
    });
  }
  // Stopped here and not left to the base destructor: the "/Get" handler uses m_pages and m_mutex,
  // which are gone by the time the base destructor runs.
  ~CPanasonicFakeCamera() override { Stop(); }

  void Page(const std::string& query, const std::string& body) {
    CMutexLock lock(m_mutex);
    m_pages[query] = body;
  }
  void ErasePage(const std::string& query) {
    CMutexLock lock(m_mutex);
    m_pages.erase(query);
  }
  // The "/cgi-bin/getuid" answer (HTTP/1.1, counted body).
  void SessionAnswer(const std::string& body) {
    // The length is counted from the body given; the constructor's default of 10 + 13 + 17 bytes
    // announces 40.
    Answer(
        "/cgi-bin/getuid",
        camkittest::HttpAnswer(200, "OK", body, "Content-Length: " + std::to_string(body.size()) + "\r\n", "HTTP/1.1"));
  }
  // MJPEG: the answer head and first part head, then each picture followed
  // by the separator, gapMs apart, repeated while repeat is set.
  void PushPictures(const std::vector<std::string>& pictures, int gapMs, bool repeat) {
    // Captured by value, because the handler runs after this call has returned and the caller's
    // vector may be gone.
    Stream("/nphMotionJpeg", [pictures, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\nContent-type: multipart/x-mixed-replace;boundary=myboundary\n\n"
                     "--myboundary\nContent-type: image/jpeg\n\n")) {
        return;
      }
      do {
        for (const std::string& p : pictures) {
          // A failed Send or Pause is the way out when repeat is set, since the loop has no other
          // end.
          if (!conn.Send(p + kPictureSeparator) || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      // Holds the connection open after the last picture, so that the client sees a silent camera
      // and not a closed stream.
      conn.Pause(60000);
    });
  }
  // Audio: each part as the camera frames it.
  static std::string AudioPart(const std::string& body, const std::string& length = "auto") {
    // With "auto" the body is counted; other text is announced as it stands, so AudioPart("", "0")
    // makes an empty part.
    return "\r\n--myboundary\r\nContent-type: audio/g726-mixed\r\nContent-Length: " +
           (length == "auto" ? std::to_string(body.size()) : length) + "\r\n\r\n" + body;
  }
  void PushAudio(const std::vector<std::string>& parts, int gapMs, bool repeat) {
    Stream("/nphAudio", [parts, gapMs, repeat](const FakeRequest&, camkittest::CFakeConn& conn) {
      // Only the answer head goes out here. Unlike the pictures, each audio part brings its own
      // boundary line in front.
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n")) {
        return;
      }
      do {
        for (const std::string& p : parts) {
          if (!conn.Send(p) || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  std::vector<std::string> TargetsOf(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  mutable CMutex m_mutex;
  std::map<std::string, std::string> m_pages GUARDED_BY(m_mutex);
};

}  // namespace panasonictest
