// The Arecont personality of the kit's fake camera, on a loopback address of
// its own: HTTP pages ("/get<sensor>?<key>" answers the stored
// "<path>?<query>" text, "/set...", "/setreg" answer "OK", "/mjpeg<sensor>"
// and "/h264stream" push parts, "/h264f" answers one access unit) and the
// camera's TFTP server on UDP port 69 of the same address: "getreg" answers
// a register's two bytes, "setreg" stores the value, "image" and "h264"
// answer the next picture with its last packet. Every transfer answers the
// block-size option (or, with plain blocks, ignores it) and sends its last
// block once more after the ACK, as the cameras do. The HTTP side is
// strict: only the cameras' own request texts are served.
//
// Thread-safe as CFakeCamera; the TFTP server answers on threads of its own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/TftpPeer.h"
#include "support/camkit/FakeCamera.h"

namespace arecontest {

using camkittest::FakeRequest;
using vigiltest::TftpBytes;

// One picture as the camera sends it over TFTP: the data, then the last
// packet that describes it.
struct ArecontPicture {
  TftpBytes data;
  TftpBytes last;
};

// A last packet of the model group: single-sensor models (window at 82,
// quality 81, motion 16..79, I-frame 92), panoramic ones (sensor bits and
// full-resolution bit at 12, quality 13, window at 14, motion 24..87,
// I-frame 88) and the day/night 3135 (window at 12, night flag 20, motion
// 21..84, I-frame 97).
inline TftpBytes LastPacket(int model, int sensor, bool iframe, uint8_t motion, int right, int bottom, int night = 0) {
  TftpBytes p(100, 0);
  auto word = [&](int at, int v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
  };
  const bool panoramic = model == 8180 || model == 8185 || model == 8360 || model == 8365;
  if (model == 3135 || model == 3130) {
    word(16, right);
    word(18, bottom);
    p[20] = static_cast<uint8_t>(night);
    for (int i = 21; i < 85; ++i) p[i] = motion;
    p[97] = iframe ? 1 : 0;
  } else if (panoramic) {
    p[12] = static_cast<uint8_t>((sensor & 3) | 4);
    p[13] = 10;
    word(18, right);
    word(20, bottom);
    for (int i = 24; i < 88; ++i) p[i] = motion;
    p[88] = iframe ? 1 : 0;
  } else {
    p[80] = 4;
    p[81] = 10;
    word(86, right);
    word(88, bottom);
    for (int i = 16; i < 80; ++i) p[i] = motion;
    p[92] = iframe ? 1 : 0;
  }
  return p;
}

class CArecontFakeCamera : public camkittest::CFakeCamera {
 public:
  typedef std::function<ArecontPicture(const std::string& request)> PictureFn;

  explicit CArecontFakeCamera(const std::string& address)
      : camkittest::CFakeCamera(address, 8080), m_tftp(address.c_str(), nullptr, 69) {
    for (const char* sensor : {"", "1", "2", "3", "4"}) {
      Answer(std::string("/get") + sensor, [this](const FakeRequest& r) {
        std::string key = r.path + "?" + r.query;
        if (r.query == "mdresult") {
          std::lock_guard<std::mutex> g(m_lock);
          if (!m_motion.empty()) {
            const std::string next = m_motion.front();
            m_motion.erase(m_motion.begin());
            if (next == "fail") return camkittest::HttpAnswer(500, "Error", "");
            return camkittest::HttpAnswer(200, "OK", "mdresult=" + next + "\r\n");
          }
        }
        if (!Has(key)) return camkittest::HttpAnswer(404, "Not Found", "");
        return camkittest::HttpAnswer(200, "OK", Get(key) + "\r\n");
      });
      Answer(std::string("/set") + sensor, camkittest::HttpAnswer(200, "OK", "OK"));
    }
    Answer("/setreg", camkittest::HttpAnswer(200, "OK", "OK"));
    Strict();
    Expect("GET /get?auxout");
    Expect("GET /get?auxin");
    Expect("GET /mjpeg?res=half&x0=#&y0=#&x1=#&y1=#&fps=#&doublescan=0&quality=#&ssn=#");
    Expect("GET /mjpeg?res=*&x0=#&y0=#&x1=#&y1=#&quality=#&doublescan=0&fps=#&ssn=#");
    Expect("GET /mjpeg{1|2|3|4}?res=half&x0=#&y0=#&x1=#&y1=#&fps=#&doublescan=0&quality=#&ssn=#");
    Expect("GET /mjpeg{1|2|3|4}?res=*&x0=#&y0=#&x1=#&y1=#&quality=#&doublescan=0&fps=#&ssn=#");
    Expect("GET /h264stream?res=*&x0=#&y0=#&x1=#&y1=#&qp=#&doublescan=0&ssn=#&fps=#");
    Expect("GET /h264f{|1|2|3|4}?res=*&x0=0&y0=0&x1=#&y1=#&qp=#&doublescan=0&ssn=#&iframe={0|1}");
    Expect("GET /set?auxout=on");
    Expect("GET /set?auxout=off");
    Expect("GET /set{|1|2|3|4}?motiondetect=on");
    Expect("GET /get?model=releasename");
    Expect("GET /get?model");
    Expect("GET /get{|1|2|3|4}?mdresult");
    Expect("GET /get{|1|2|3|4}?imgwidth");
    Expect("GET /get{|1|2|3|4}?imgtop");
    Expect("GET /get{|1|2|3|4}?imgleft");
    Expect("GET /get{|1|2|3|4}?imgheight");
    Expect("GET /setreg?page=#&reg=#&val=#");
    m_tftp.Respond([this](const std::string& request) { return Transfer(request); });
  }
  ~CArecontFakeCamera() override { Stop(); }

  // A camera on a loopback address of its own with HTTP on 8080 and TFTP on
  // port 69; null when none could be had.
  static std::unique_ptr<CArecontFakeCamera> Make() {
    return camkittest::OnOwnLoopback<CArecontFakeCamera>(
        [](const std::string& a) { return std::make_unique<CArecontFakeCamera>(a); },
        [](const CArecontFakeCamera& c) { return c.Listening() && c.m_tftp.Port() == 69; });
  }

  void SetRegister(int page, int reg, unsigned value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_regs[page * 1000 + reg] = value;
  }
  unsigned Register(int page, int reg) {
    std::lock_guard<std::mutex> g(m_lock);
    return m_regs[page * 1000 + reg];
  }
  // The TFTP commands received, in order.
  std::vector<std::string> Commands() { return m_tftp.Requests(); }
  std::vector<std::string> CommandsStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : Commands())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // Answers of picture requests; the fake counts them (Pictures()).
  void OnPicture(PictureFn fn) {
    std::lock_guard<std::mutex> g(m_lock);
    m_picture = std::move(fn);
  }
  int Pictures() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pictures;
  }
  // Block-size answers: an OACK (the default) or plain 512-byte blocks.
  void PlainBlocks(bool plain) {
    std::lock_guard<std::mutex> g(m_lock);
    m_plain = plain;
  }
  // The next "mdresult" answers: a value, or "fail" for a 500.
  void QueueMotion(std::vector<std::string> results) {
    std::lock_guard<std::mutex> g(m_lock);
    m_motion.insert(m_motion.end(), results.begin(), results.end());
  }
  // Pushes pictures as multipart parts whose heads are all the same.
  void PushMjpeg(const std::string& path, std::vector<std::string> pictures, int gapMs) {
    Stream(path, [pictures, gapMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=fbdr\r\n\r\n")) return;
      for (const std::string& p : pictures) {
        if (!conn.Send("--fbdr\r\nContent-Type: image/jpeg\r\n\r\n" + p + "\r\n") || !conn.Pause(gapMs)) return;
      }
      conn.Pause(60000);
    });
  }

 private:
  std::vector<vigiltest::TftpStep> Transfer(const std::string& request) {
    TftpBytes file, last;
    bool plain;
    {
      std::lock_guard<std::mutex> g(m_lock);
      plain = m_plain;
      unsigned page = 0, reg = 0, val = 0;
      if (camkittest::RequestMatches("getreg?page=#;reg=#;", request) &&
          sscanf(request.c_str(), "getreg?page=%u;reg=%u;", &page, &reg) == 2) {
        const unsigned v = m_regs[page * 1000 + reg];
        last = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
      } else if (camkittest::RequestMatches("setreg?page=#;reg=#;val=#;", request) &&
                 sscanf(request.c_str(), "setreg?page=%u;reg=%u;val=%u;", &page, &reg, &val) == 3) {
        m_regs[page * 1000 + reg] = val;
      } else if ((request.rfind("image?", 0) == 0 || request.rfind("h264?", 0) == 0) && m_picture) {
        ++m_pictures;
        ArecontPicture pic = m_picture(request);
        file = pic.data;
        last = pic.last;
      } else {
        NoteUnexpected("TFTP " + request);
        return {{vigiltest::TftpError(1, "no such command"), false}};
      }
    }
    const size_t block = plain ? 512 : 1450;
    // The picture fills whole blocks; the last packet is the short last one.
    if (!file.empty()) file.resize((file.size() + block - 1) / block * block, 0);
    std::vector<vigiltest::TftpStep> steps;
    if (!plain) steps.push_back({vigiltest::TftpOack("blksize", "1450")});
    uint16_t n = 1;
    for (size_t at = 0; at < file.size(); at += block, ++n)
      steps.push_back({vigiltest::TftpData(n, TftpBytes(file.begin() + at, file.begin() + at + block))});
    steps.push_back({vigiltest::TftpData(n, last)});
    steps.push_back({vigiltest::TftpData(n, last)});
    return steps;
  }

  std::mutex m_lock;
  std::map<int, unsigned> m_regs;
  PictureFn m_picture;
  int m_pictures = 0;
  bool m_plain = false;
  std::vector<std::string> m_motion;
  vigiltest::TftpPeer m_tftp;  // last: its threads use the members above
};

}  // namespace arecontest
