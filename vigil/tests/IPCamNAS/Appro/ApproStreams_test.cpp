// The Appro stream receivers against the fake camera's multipart streams
// and picture page.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Appro/ApproFake.h"
#include "IPCamNAS/Appro/ApproHTTPReceiver.h"
#include "IPCamNAS/Appro/ApproSubStreamReceiver.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace approtest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::CFakeConn;
using camkittest::WaitUntil;

// Drives the receivers against scripted multipart streams and a picture page, and checks the
// order, content and timing of what their callbacks deliver. A test builds parts as text, installs
// them on a path with Script and then connects; the path must be there first, because connecting
// starts the requests. Deliveries arrive beside the test's own thread and are gathered in
// CCallbackRecorder or CTimed, so tests wait for a condition before they compare. Receivers are
// disconnected before the objects their callbacks write to go away.
const char kHead[] =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=--myboundary\r\n\r\n"
    "--myboundary\r\n";

// One part of the camera's stream, with its delimiter.
std::string Part(const std::string& type, const std::string& data, int alarm = -1) {
  // kHead ends with the first delimiter, so each part closes with the one that opens the next.
  // Content-Length counts the data without the line ends behind it, and a negative alarm leaves
  // the header out.
  return "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(data.size()) + "\r\n" +
         (alarm >= 0 ? "X-Alarm: " + std::to_string(alarm) + "\r\n" : std::string()) + "\r\n" + data +
         "\r\n\r\n--myboundary\r\n";
}

struct Scripted {
  std::string text;
  int pauseMs;  // before it
};

// A stream path that sends the head and the scripted parts, then holds.
void Script(CApproFakeCamera& cam, const std::string& path, std::vector<Scripted> parts, bool hold = true) {
  // The parts are captured by value, because the path is served after Script has returned and
  // again for each new request.
  cam.Stream(path, [parts, hold](const FakeRequest&, CFakeConn& conn) {
    if (!conn.Send(kHead)) return;
    for (const Scripted& p : parts) {
      if (!conn.Pause(p.pauseMs) || !conn.Send(p.text)) return;
    }
    // Holding the connection open keeps the end of the script from looking like a broken stream,
    // which the receiver answers by asking again.
    if (hold) conn.Pause(60000);
  });
}

// Sub-stream deliveries with the times they carried.
struct CTimed {
  // Guards both lists, which the callbacks fill while the test reads them.
  std::mutex mutex;
  std::vector<DWORD> cif, qcif;
  static void Cif(BYTE*, int, BOOL, DWORD at, LPVOID ctx) {
    CTimed* t = static_cast<CTimed*>(ctx);
    std::lock_guard<std::mutex> lock(t->mutex);
    t->cif.push_back(at);
  }
  static void Qcif(BYTE*, int, BOOL, DWORD at, LPVOID ctx) {
    CTimed* t = static_cast<CTimed*>(ctx);
    std::lock_guard<std::mutex> lock(t->mutex);
    t->qcif.push_back(at);
  }
  std::vector<DWORD> Cifs() {
    // Returns a copy made under the lock, so the test can walk it while deliveries go on.
    std::lock_guard<std::mutex> lock(mutex);
    return cif;
  }
  std::vector<DWORD> Qcifs() {
    std::lock_guard<std::mutex> lock(mutex);
    return qcif;
  }
};

class ApproStreamTest : public ::testing::Test {
 protected:
  ApproStreamTest() { CCallbackRecorder::s_current = &m_events; }
  ~ApproStreamTest() override {
    // Disconnects first, since a late callback would still use the recorder. A test that ends
    // early on a failed assertion is covered this way too.
    m_rx.Disconnect();
    CCallbackRecorder::s_current = nullptr;
  }
  BOOL Connect(eCompressType type, long buffer = 65536) {
    // Both status callbacks are registered before connecting, so the alarm header of the very
    // first part is not missed.
    m_rx.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
    m_rx.RegisterMDStatusCallBack(CCallbackRecorder::Motion, 4);
    return m_rx.Connect("127.0.0.1", m_cam.Port(), 1, buffer, type, CCallbackRecorder::Data, &m_events);
  }

  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CApproFakeCamera m_cam;
  CCallbackRecorder m_events;
  CApproHTTPReceiver m_rx;
};

TEST_F(ApproStreamTest, AlarmHeadersReportInputAndMotion) {
  // Going from 6 to 4 ends motion but keeps the input, so 2 is the motion bit and 4 the input bit.
  // The part p4 comes about 640 ms after p1, still within the hold; p5 comes at about 1240 ms and
  // brings the motion end.
  Script(m_cam, "/ipcam/sjpeg.cgi",
         {{Part("image/jpeg", "p1", 6), 0},
          {Part("image/jpeg", "p2", 4), 20},
          {Part("image/jpeg", "p3", 4), 20},
          {Part("image/jpeg", "p4"), 600},
          {Part("image/jpeg", "p5", 4), 600}});
  ASSERT_TRUE(Connect(COMPRESS_MJPEG));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("frame:p5"); }));
  // Input once; the motion end within 999 ms held, then reported.
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:1/0", "motion:2", "frame:p1", "frame:p2", "frame:p3",
                                                         "frame:p4", "motion:0", "frame:p5"}));
  EXPECT_EQ(m_cam.LogOf("/ipcam/sjpeg.cgi")[0].raw,
            "GET /ipcam/sjpeg.cgi?audiostream=1 HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
}

TEST_F(ApproStreamTest, AudioParts) {
  // Sound is passed on even before the first picture. The two long parts test the size limit: 8000
  // bytes are delivered, 8001 are dropped.
  Script(m_cam, "/ipcam/mpeg4.cgi",
         {{Part("audio/basic", "early"), 0},
          {Part("image/mpeg4", "v1"), 0},
          {Part("audio/basic", std::string(8000, 'a')), 0},
          {Part("audio/basic", std::string(8001, 'b')), 0},
          {Part("image/mpeg4", "v2"), 0},
          {Part("audio/basic", "late"), 1500}});
  ASSERT_TRUE(Connect(COMPRESS_MPEG4));
  // Audio long after the last picture: the stream is asked for again.
  ASSERT_TRUE(m_cam.WaitCount("/ipcam/mpeg4.cgi", 2, 5000));
  const std::vector<std::string> events = m_events.Events();
  // The second request plays the script from the start again, so more than four events may have
  // been recorded and just the first four are compared.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], "audio:early");
  EXPECT_EQ(events[1], "frame:v1");
  EXPECT_EQ(events[2], "audio:" + std::string(8000, 'a'));
  EXPECT_EQ(events[3], "frame:v2");
  EXPECT_FALSE(m_events.Has("audio:late"));
}

std::string Be32(uint32_t v) {
  // Most significant byte first: 0x01020304 becomes 01 02 03 04. Each cast keeps the low eight
  // bits.
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// A QBox of H.264 units, each behind its 4-byte length.
std::string QBox(const std::vector<std::string>& units) {
  std::string payload;
  for (const std::string& u : units) payload += Be32(static_cast<uint32_t>(u.size())) + u;
  // The size covers the 24-byte head (4 + 4 + 4 + 2 + 10) and the payload. One unit of 4 bytes
  // makes a payload of 8 and a size of 32.
  std::string head = Be32(static_cast<uint32_t>(24 + payload.size())) + "qbox" + std::string(4, '\0') +
                     std::string{'\0', 2} + std::string(10, '\0');
  return head + payload;
}

TEST_F(ApproStreamTest, QBoxFramesAreConverted) {
  // Lengths are given because a zero byte would end the text early. The sei literal is split so
  // that its digits are not read as part of the hex escape.
  const std::string aud("\x09", 1), sps("\x67\x42\x00\x1e", 4),
      sei("\x06"
          "123456789012",
          13),
      idr("\x65\x88\x84", 3);
  const std::string start("\0\0\0\1", 4);
  Script(m_cam, "/avc.cgi",
         {{Part("image/h264", QBox({aud, sps, sei, idr})), 0},
          {Part("image/h264", QBox({sps, idr})), 0},
          {Part("image/h264", start + idr), 0}});
  ASSERT_TRUE(Connect(COMPRESS_H264));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 4; }));
  // Three parts give four frames: the first box loses its aud unit and has its sps delivered
  // alone, the second stays one frame, and the third, which already has a start code, passes
  // unchanged.
  EXPECT_EQ(m_events.Events(),
            (std::vector<std::string>{"frame:" + start + sps, "frame:" + start + sei + start + idr,
                                      "frame:" + start + sps + start + idr, "frame:" + start + idr}));
  // Converted in place of the source's size; a destination too small is refused.
  const std::string box = QBox({sps});
  BYTE out[64];
  // The box takes 32 bytes and its converted unit 8, yet room for 10 is refused, so size the
  // destination by the source.
  int size = 10;
  EXPECT_FALSE(CApproHTTPReceiver::ExtractQBox(reinterpret_cast<const BYTE*>(box.data()), out,
                                               static_cast<int>(box.size()), size, nullptr));
  EXPECT_EQ(CApproHTTPReceiver::ReadNumberBigEndian(reinterpret_cast<const BYTE*>("\x01\x02\x03\x04"), 0, 4),
            0x01020304u);
  EXPECT_EQ(CApproHTTPReceiver::ReadNumberBigEndian(reinterpret_cast<const BYTE*>("\x01\x02"), 0, 2), 0x010200u);
  EXPECT_EQ(CApproHTTPReceiver::ReadNumber(reinterpret_cast<const BYTE*>("\x01\x02"), 0, 2), 0x0201u);
}

TEST_F(ApproStreamTest, MjpegSubStreamsFollowThePictureSize) {
  std::vector<Scripted> parts;
  // Ninety pictures 20 ms apart last about 1.8 s, enough for three deliveries more than 266 ms
  // apart. That gap matches 37,500 bytes a second: 3.75 pictures of 10,000 bytes.
  for (int i = 0; i < 90; ++i) parts.push_back({Part("image/jpeg", std::string(10000, 'j')), 20});
  Script(m_cam, "/ipcam/sjpeg.cgi", parts);
  CTimed timed;
  m_rx.RegisterSubStreamDataCallBack(CTimed::Cif);
  m_rx.RegisterSubStreamMinDataCallBack(CTimed::Qcif);
  m_rx.UseOriginalMainStream();
  ASSERT_TRUE(m_rx.Connect("127.0.0.1", m_cam.Port(), 1, 65536, COMPRESS_MJPEG, nullptr, &timed));
  ASSERT_TRUE(WaitUntil([&] { return timed.Cifs().size() >= 3; }));
  m_rx.Disconnect();
  const std::vector<DWORD> cif = timed.Cifs();
  for (size_t i = 1; i < cif.size(); ++i) EXPECT_GT(cif[i] - cif[i - 1], 266u);
  // The QCIF stream passes every third picture that is due, the first of them.
  EXPECT_EQ(timed.Qcifs().size(), 1u);
}

TEST_F(ApproStreamTest, SixthBrokenStreamStops) {
  // The connection ends inside the response head, so no attempt gets as far as a part.
  m_cam.Stream("/ipcam/sjpeg.cgi", [](const FakeRequest&, CFakeConn& conn) { conn.Send("HTTP/1.1 200 OK\r\n"); });
  ASSERT_TRUE(Connect(COMPRESS_MJPEG));
  ASSERT_TRUE(m_cam.WaitCount("/ipcam/sjpeg.cgi", 6, 5000));
  // Leaves time for a seventh request to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.CountOf("/ipcam/sjpeg.cgi"), 6u);
  m_rx.Disconnect();
  // A type without a stream asks for nothing.
  m_cam.ClearLog();
  // Connecting still succeeds and the receiver can be used again after a disconnect; just the
  // request is missing.
  ASSERT_TRUE(Connect(COMPRESS_MXPEG));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(ApproStreamTest, SubStreamPicturesArePaced) {
  m_cam.Answer("/dms.jpg", camkittest::HttpAnswer(200, "OK", std::string(15000, 'p'),
                                                  "Content-Type: image/jpeg\r\nContent-Length: 15000\r\n"));
  CTimed timed;
  CApproSubStreamReceiver sub;
  ASSERT_TRUE(sub.Connect(2, "127.0.0.1", m_cam.Port(), 3, 65536, CTimed::Cif, CTimed::Qcif, &timed));
  ASSERT_TRUE(WaitUntil([&] { return timed.Cifs().size() >= 3; }));
  sub.Disconnect();
  const std::vector<DWORD> cif = timed.Cifs(), qcif = timed.Qcifs();
  // Pictures of 15,000 bytes at 37,500 bytes a second make 2.5 a second, or 400 ms each. The
  // smaller stream takes one in three, hence 1200 ms below.
  for (size_t i = 1; i < cif.size(); ++i) EXPECT_GT(cif[i] - cif[i - 1], 400u);
  ASSERT_GE(qcif.size(), 1u);
  // Three pictures guarantee one QCIF delivery but not a second, so the gap is checked only if
  // there is one.
  if (qcif.size() > 1) {
    EXPECT_GT(qcif[1] - qcif[0], 1200u);
  }
  EXPECT_EQ(m_cam.LogOf("/dms.jpg")[0].raw, "GET /dms.jpg?ch=3 HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
  // Channel 1 is asked for without "ch", unlike channel 3 above.
  EXPECT_EQ(CApproSubStreamReceiver::PictureRequest(1), "GET /dms.jpg HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
}

}  // namespace
}  // namespace approtest
