// The Sony receivers against the fake camera: MPEG-4 and H.264 framing
// across read boundaries, the MJPEG part forms of the generations and the
// sub-stream feeding, snapshot pacing, motion records, audio blocks, the
// self-reconnect spacing and the I/O poller's keys and back-off.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Sony/SonyEvents.h"
#include "IPCamNAS/Sony/SonyFake.h"
#include "IPCamNAS/Sony/SonyReceivers.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/RecorderClock.h"
#include "support/camkit/ShortTimings.h"

namespace sonytest {
namespace {

using camkittest::AsString;
using camkittest::Bytes;
using camkittest::Cat;
using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// Model rows of each generation.
constexpr int kGen1 = 0;   // SNC-CS3
constexpr int kGen2 = 8;   // SNC-P5
// Row 18 sits between generations 3 and 4 but is mapped to 0 on its own, so generation numbers do
// not rise steadily with the row index.
constexpr int kGen0 = 18;  // SNT-V704
constexpr int kGen5 = 40;  // SNC-CH140

// There is no Content-Length, so the body lasts until the connection closes, as a live stream's
// does.
const char kHttpOk[] = "HTTP/1.0 200 OK\r\n\r\n";

// Holds the fake camera and the event recorder. The tests keep their receivers as locals, so these
// are destroyed before the camera and the recorder they use.
class SonyReceiverTest : public ::testing::Test {
 protected:
  // Some callbacks, such as Motion, are registered without a context pointer and need s_current to
  // find the recorder. It is cleared again before m_events is destroyed.
  SonyReceiverTest() { CCallbackRecorder::s_current = &m_events; }
  ~SonyReceiverTest() override { CCallbackRecorder::s_current = nullptr; }
  // Returns the payloads of the main stream's events in order of arrival; 6 is the length of
  // "frame:". Audio, motion and sub-stream events are left out.
  std::vector<std::string> Frames() {
    std::vector<std::string> frames;
    for (const std::string& e : m_events.Events()) {
      if (e.rfind("frame:", 0) == 0) frames.push_back(e.substr(6));
    }
    return frames;
  }
  // Counts the lines of the assertion log. Tests take the count before they start and compare the
  // difference, because earlier steps may already have written lines.
  size_t AssertLines() {
    size_t n = 0;
    for (char c : vigiltest::ReadFile(QvAssertLogPath())) n += c == '\n';
    return n;
  }
  // Cuts text into pieces of size bytes.
  static std::vector<std::string> Chop(const std::string& text, size_t size) {
    std::vector<std::string> out;
    // The last piece may be shorter, since substr stops at the end of the text.
    for (size_t i = 0; i < text.size(); i += size) out.push_back(text.substr(i, size));
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSonyFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST(SonyGenerationTest, RowsToDialects) {
  // Both sides of each range are tried: 0 to 2 give 1, 3 to 9 give 2, 10 to 17 give 3, 18 gives 0,
  // 19 to 24 give 4 and 25 onwards give 5. A row of -1, no model found, is treated as generation
  // 1.
  const std::pair<int, int> cases[] = {{-1, 1}, {0, 1},  {2, 1},  {3, 2},  {9, 2},  {10, 3},
                                       {17, 3}, {18, 0}, {19, 4}, {24, 4}, {25, 5}, {60, 5}};
  for (const auto& c : cases) EXPECT_EQ(SonyGeneration(c.first), c.second) << c.first;
}

// A frame is complete only when the next counted start code arrives. The six units sent therefore
// make four frames: the second header is joined to i2, and p2 stays undelivered because nothing
// follows it.
TEST_F(SonyReceiverTest, Mpeg4FramesRunFromOneCountedCodeToTheNext) {
  const Bytes header = camkittest::Mpeg4Header();
  const Bytes i1 = camkittest::Mpeg4Vop(0, 40, 1);
  const Bytes p1 = camkittest::Mpeg4Vop(1, 30, 2);
  const Bytes i2 = camkittest::Mpeg4Vop(0, 50, 3);
  const Bytes p2 = camkittest::Mpeg4Vop(1, 20, 4);
  const std::string stream = AsString(Cat({header, i1, p1, header, i2, p2}));
  // The third picture's start code is split between two reads.
  const size_t cut = header.size() + i1.size() + 2;
  // The first piece ends two bytes into p1, so the search for a start code has to carry over from
  // one read to the next. The 60 ms gap keeps the two pieces from arriving as one read.
  m_cam.Pieces("/mpeg4", kHttpOk, {stream.substr(0, cut), stream.substr(cut)}, 60);
  CSonyMpeg4Receiver r;
  ASSERT_TRUE(
      r.Connect(kGen2, "127.0.0.1", "", m_cam.Port(), 1, FALSE, 1024, CCallbackRecorder::Data, &m_events, FALSE));
  ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 4; }));
  EXPECT_TRUE(r.GetConnectedStatus());
  // Disconnecting before the comparison settles the list, and shows that the unfinished p2 is not
  // flushed on the way out.
  r.Disconnect();
  // Headers alone first; a sequence start keeps the picture after it.
  EXPECT_EQ(Frames(),
            (std::vector<std::string>{AsString(header), AsString(i1), AsString(p1), AsString(Cat({header, i2}))}));
  // With empty credentials the MPEG-4 request has no Authorization line.
  EXPECT_EQ(m_cam.LogOf("/mpeg4").at(0).raw, "GET /mpeg4 HTTP/1.0\r\n\r\n");
}

TEST_F(SonyReceiverTest, StreamRequestsOfTheGenerations) {
  // The credentials are handed over already encoded and appear in the request as they are. The
  // channel, 3 in each case, shows up only in the request of generation 0.
  struct Case {
    int model;
    bool h264;
    const char* auth;
    const char* path;
    const char* raw;
  };
  const Case cases[] = {
      {kGen2, false, "dTpw", "/mpeg4",
       "GET /mpeg4 HTTP/1.0\r\nWWW-Authenticate: Basic realm=\"Sony Network Camera SNC-P5\"\r\n"
       "Authorization: Basic dTpw\r\n\r\n"},
      // The H.264 request carries the line even without credentials.
      {kGen5, true, "", "/h264", "GET /h264 HTTP/1.0\r\nAuthorization: Basic \r\n\r\n"},
      {kGen0, false, "dTpw", "/command/image.cgi",
       "GET /command/image.cgi?ChannelNO=3 HTTP/1.0\r\nAuthorization: Basic dTpw\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // No pieces: the camera sends its head and holds the connection, as only the request is of
    // interest.
    m_cam.Pieces(c.path, kHttpOk, {}, 10);
    CSonyMpeg4Receiver r;
    ASSERT_TRUE(r.Connect(c.model, "127.0.0.1", c.auth, m_cam.Port(), 3, FALSE, 1024, CCallbackRecorder::Data,
                          &m_events, c.h264 ? TRUE : FALSE));
    ASSERT_TRUE(m_cam.WaitCount(c.path, 1, 5000));
    r.Disconnect();
    // The raw text is compared, so the order of the header lines, their spacing and the HTTP
    // version all count.
    EXPECT_EQ(m_cam.LogOf(c.path).at(0).raw, c.raw);
  }
  CSonyMpeg4Receiver r;
  // A host name of 128 characters is refused by Connect itself.
  EXPECT_FALSE(r.Connect(kGen2, std::string(128, 'h').c_str(), "", m_cam.Port(), 1, FALSE, 1024,
                         CCallbackRecorder::Data, &m_events, FALSE));
  // This receiver needs a data callback, whereas the MJPEG receiver accepts null there and then
  // serves the sub-streams alone.
  EXPECT_FALSE(r.Connect(kGen2, "127.0.0.1", "", m_cam.Port(), 1, FALSE, 1024, nullptr, &m_events, FALSE));
}

// SPS, PPS and the IDR picture travel as one unit, the SEI is cut out, and each following slice is
// a unit of its own. The closing SPS is there to complete p2, which would otherwise wait for the
// next start code.
TEST_F(SonyReceiverTest, H264AccessUnitsWithoutSei) {
  const Bytes sps = camkittest::H264Sps();
  const Bytes pps = camkittest::H264Pps();
  const Bytes sei = camkittest::H264Nal(0x06, {0x05, 0x10, 0x22});
  const Bytes idr = camkittest::H264Idr(40);
  Bytes p1 = camkittest::H264Slice(0x9A, 30);
  const Bytes p2 = camkittest::H264Slice(0x9B, 20);
  const Bytes bad = camkittest::H264Nal(0x01, {0x33, 0x44});
  const Bytes zero = {0x00};
  // P1 comes with a three-byte start code; the zero bytes before each start
  // code are not the unit's.
  const Bytes p1Short(p1.begin() + 1, p1.end());
  const std::string stream = AsString(Cat({sps, pps, sei, idr, zero, zero, bad, p1Short, p2, sps}));
  // Each expected unit ends in exactly one zero byte, whatever stood in the stream: two extra
  // zeros follow the IDR picture and none follow p1Short. The slice sent with a three-byte start
  // code is expected with the four-byte one.
  const std::vector<std::string> expected = {AsString(Cat({sps, pps, idr, zero})), AsString(Cat({p1, zero})),
                                             AsString(Cat({p2, zero}))};
  // Once a unit per read, once in three-byte pieces that split start codes
  // everywhere.
  const std::vector<std::vector<std::string>> deliveries = {
      {AsString(sps), AsString(pps), AsString(sei), AsString(Cat({idr, zero, zero})), AsString(bad), AsString(p1Short),
       AsString(p2), AsString(sps)},
      Chop(stream, 3)};
  // Both deliveries must give identical frames, so the result cannot depend on how the network
  // cuts the stream.
  for (const auto& pieces : deliveries) {
    SCOPED_TRACE(pieces.size());
    m_events.Clear();
    const size_t asserts = AssertLines();
    // The first delivery has 8 pieces and can afford 30 ms between them, which keeps them separate
    // reads. The chopped one has many more, so it uses 2 ms to stay short.
    m_cam.Pieces("/h264", kHttpOk, pieces, pieces.size() > 20 ? 2 : 30);
    CSonyMpeg4Receiver r;
    ASSERT_TRUE(
        r.Connect(kGen5, "127.0.0.1", "", m_cam.Port(), 1, FALSE, 64, CCallbackRecorder::Data, &m_events, TRUE));
    ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 3; }));
    r.Disconnect();
    EXPECT_EQ(Frames(), expected);
    // The unit whose header byte is 0x01 is left out with an assertion line.
    EXPECT_EQ(AssertLines(), asserts + 1);
  }
}

// These parts carry no length, so a picture ends at the next boundary line. The first body ends in
// "\r\n--my", the start of a boundary that does not continue, and those bytes must be delivered as
// part of the picture.
TEST_F(SonyReceiverTest, MjpegBoundaryPartsOfTheOlderGenerations) {
  struct Case {
    int model;
    bool mjpegOnly;
    bool server;
    const char* path;
    const char* target;
    // Holds the JPEG bodies only; the loop adds "note" between them for the generations that
    // deliver parts of other types too.
    std::vector<std::string> delivered;
  };
  const Case cases[] = {
      {kGen2, false, false, "/mjpeg", "/mjpeg", {"pic-1\r\n--my", "pic-2"}},
      {kGen1, true, false, "/image", "/image?speed=15", {"pic-1\r\n--my", "pic-2"}},
      // The video server's stream: parts of another type are passed over.
      {kGen0, false, true, "/command/image.cgi", "/command/image.cgi?ChannelNO=2", {"pic-1\r\n--my", "pic-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    m_events.Clear();
    // The push repeats because the last part is complete only once another boundary follows it.
    m_cam.Push(c.path,
               {CSonyFakeCamera::Part("image/jpeg", "pic-1\r\n--my"), CSonyFakeCamera::Part("text/plain", "note"),
                CSonyFakeCamera::Part("image/jpeg", "pic-2")},
               5, true);
    CSonyMjpegReceiver r;
    // Both members are set before Connect because the request depends on them: the MJPEG-only
    // camera is asked for "/image?speed=15", 15 being the frame rate.
    r.m_bMjpegOnly = c.mjpegOnly ? TRUE : FALSE;
    r.m_iFrameRate = 15;
    ASSERT_TRUE(r.Connect(c.model, "127.0.0.1", "", m_cam.Port(), 2, c.server ? TRUE : FALSE, 16,
                          CCallbackRecorder::Data, &m_events));
    ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 4; }));
    r.Disconnect();
    std::vector<std::string> frames = Frames();
    // Only the first round of the repeating push is compared: two frames where the text part is
    // skipped, three where it is delivered. The wait for four frames above makes sure that round
    // is complete.
    frames.resize(c.model == kGen0 ? 2 : 3);
    std::vector<std::string> expected = {c.delivered[0]};
    if (c.model != kGen0) expected.push_back("note");
    expected.push_back(c.delivered[1]);
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(m_cam.LogOf(c.path).at(0).target, c.target);
    EXPECT_FALSE(r.GetConnectedStatus());
  }
}

// With counted parts the length decides where a picture ends, so the type can be checked and the
// "x" part skipped by its size. A part without a length leaves no way to find the next one.
TEST_F(SonyReceiverTest, MjpegCountedPartsAndSecondStream) {
  // Main stream: "DataLen:" parts; one without a length ends the stream.
  m_cam.Push(
      "/mjpeg",
      {CSonyFakeCamera::Part("image/jpeg", "one", "DataLen:"), CSonyFakeCamera::Part("text/plain", "x", "DataLen:"),
       CSonyFakeCamera::Part("image/jpeg", "two", "DataLen:"), CSonyFakeCamera::Part("image/jpeg", "bad"),
       CSonyFakeCamera::Part("image/jpeg", "never", "DataLen:")},
      5, false);
  const size_t asserts = AssertLines();
  {
    CSonyMjpegReceiver r;
    ASSERT_TRUE(r.Connect(kGen5, "127.0.0.1", "", m_cam.Port(), 1, FALSE, 16, CCallbackRecorder::Data, &m_events));
    // The assertion line is the sign that the part without a length was reached; no frame would
    // announce it.
    ASSERT_TRUE(WaitUntil([&] { return AssertLines() == asserts + 1; }));
    // Giving up on the stream does not by itself clear the connected status at this point.
    EXPECT_TRUE(r.GetConnectedStatus());
    r.Disconnect();
  }
  // "never" was sent with a valid length, so its absence shows that reading stopped at the bad
  // part.
  EXPECT_EQ(Frames(), (std::vector<std::string>{"one", "two"}));

  // No main sink: the second stream feeds CIF every picture, QCIF every third.
  m_events.Clear();
  std::vector<std::string> parts;
  // Picture i is i bytes long, so the size in each recorded event tells which picture it was.
  for (int i = 1; i <= 7; ++i) parts.push_back(CSonyFakeCamera::Part("image/jpeg", std::string(i, 'p'), "DataLen:"));
  m_cam.Push("/image2", parts, 5, false);
  CSonyMjpegReceiver r;
  // The sub-stream callbacks are registered before Connect, which gets no main sink. That
  // combination makes the receiver ask for "/image2" and not "/mjpeg".
  r.RegisterSubStreamDataCallBack(CCallbackRecorder::Cif);
  r.RegisterSubStreamMinDataCallBack(CCallbackRecorder::Qcif);
  ASSERT_TRUE(r.Connect(kGen5, "127.0.0.1", "", m_cam.Port(), 1, FALSE, 16, nullptr, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("cif:7"); }));
  r.Disconnect();
  // QCIF gets pictures 1, 4 and 7, starting with the first, and within one picture CIF is served
  // before QCIF.
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"cif:1", "qcif:1", "cif:2", "cif:3", "cif:4", "qcif:4",
                                                         "cif:5", "cif:6", "cif:7", "qcif:7"}));
  EXPECT_FALSE(r.GetConnectedStatus());
}

TEST_F(SonyReceiverTest, BadPartsNeverOverrunTheBuffer) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    std::vector<std::string> frames;
    size_t asserts;
  };
  const std::string bigHead(2100, 'h');
  // An explicit length replaces the one Part would count, so a part can claim what it does not
  // carry: "-5" for a body of three bytes. The huge part is honest, with 9,000,000 bytes appended
  // after its head.
  const Case cases[] = {
      // Past the cap: read and dropped, the stream goes on.
      {"huge",
       {CSonyFakeCamera::Part("image/jpeg", "", "DataLen:", "9000000") + std::string(9000000, 'z'),
        CSonyFakeCamera::Part("image/jpeg", "after", "DataLen:")},
       {"after"},
       0},
      // A negative length ends the stream with an assertion line.
      {"negative",
       {CSonyFakeCamera::Part("image/jpeg", "neg", "DataLen:", "-5"),
        CSonyFakeCamera::Part("image/jpeg", "never", "DataLen:")},
       {},
       1},
      // A part head of 2,048 bytes or more ends the stream.
      {"long head", {"X-Pad: " + bigHead + "\r\n" + CSonyFakeCamera::Part("image/jpeg", "never", "DataLen:")}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_events.Clear();
    m_cam.ClearLog();
    const size_t asserts = AssertLines();
    std::vector<std::string> parts = c.parts;
    // A valid last part is added to each case. Its arrival shows that the stream went on, and its
    // absence that the stream ended.
    parts.push_back(CSonyFakeCamera::Part("image/jpeg", "end", "DataLen:"));
    m_cam.Push("/mjpeg", parts, 5, false);
    CSonyMjpegReceiver r;
    ASSERT_TRUE(r.Connect(kGen5, "127.0.0.1", "", m_cam.Port(), 1, FALSE, 16, CCallbackRecorder::Data, &m_events));
    std::vector<std::string> expected = c.frames;
    // Only the huge case meets both conditions. The long head writes no assertion line either, but
    // it ends the stream, so "end" is not expected there.
    if (c.asserts == 0 && !c.frames.empty()) expected.push_back("end");
    if (!expected.empty()) {
      // Ten seconds are allowed because nine million bytes have to be read and dropped first.
      EXPECT_TRUE(WaitUntil([&] { return Frames().size() >= expected.size(); }, 10000));
    } else {
      // No event marks a stream that ended early, so a fixed pause gives a wrong frame time to
      // show up.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    r.Disconnect();
    EXPECT_EQ(Frames(), expected);
    EXPECT_EQ(AssertLines(), asserts + c.asserts);
  }
}

TEST_F(SonyReceiverTest, SnapshotsPacedByPictureSize) {
  const std::string picture(25000, 'j');
  m_cam.Answer("/CH2/oneshotimage.jpg", camkittest::HttpAnswer(200, "OK", picture, "Content-Length: 25000\r\n"));
  // The callbacks below only note when they are called, and the spacing is checked from these
  // times afterwards.
  struct Times {
    std::mutex mutex;
    std::vector<uint64_t> cif, qcif;
  } times;
  // The lambda captures nothing and reaches its state through the context pointer, the last
  // argument of Connect.
  auto cif = [](BYTE*, int, BOOL, DWORD, LPVOID c) {
    Times* t = static_cast<Times*>(c);
    std::lock_guard<std::mutex> lock(t->mutex);
    t->cif.push_back(camkittest::NowMs());
  };
  auto qcif = [](BYTE*, int, BOOL, DWORD, LPVOID c) {
    Times* t = static_cast<Times*>(c);
    std::lock_guard<std::mutex> lock(t->mutex);
    t->qcif.push_back(camkittest::NowMs());
  };
  const uint64_t start = camkittest::NowMs();
  CSonySubStreamReceiver r;
  // The channel and the video server flag together select the path "/CH2/oneshotimage.jpg".
  ASSERT_TRUE(r.Connect(kGen0, "127.0.0.1", "dTpw", m_cam.Port(), 2, TRUE, 1024, cif, qcif, &times));
  // Within 2,600 ms CIF can come at about 1,000, 1,666 and 2,333 ms. A second QCIF picture, 2 s
  // after a first one that waited a second, would fall at 3,000 ms or later.
  std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  r.Disconnect();
  EXPECT_EQ(m_cam.LogOf("/CH2/oneshotimage.jpg").at(0).Header("Authorization"), "Basic dTpw");
  std::lock_guard<std::mutex> lock(times.mutex);
  // At least two CIF pictures are needed to have a gap to measure. The bound of 600 ms is set
  // below the computed 666 ms to allow for timer inaccuracy.
  ASSERT_GE(times.cif.size(), 2u);
  ASSERT_GE(times.qcif.size(), 1u);
  EXPECT_GE(times.cif[0] - start, 1000u);  // none in the first second
  // 37,500 bytes a second: a 25,000-byte picture each 666 ms; 12,500 for
  // QCIF: one each 2 s.
  for (size_t i = 1; i < times.cif.size(); ++i) EXPECT_GE(times.cif[i] - times.cif[i - 1], 600u) << i;
  EXPECT_EQ(times.qcif.size(), 1u);
}

TEST_F(SonyReceiverTest, MotionOnAtOnceOffHalfASecondAfterTheLastMotion) {
  const std::string motion = "Window1=0&Window2=1&Window3=0&Window4=0\r\n\r\n";
  const std::string still = "Window1=0&Window2=0&Window3=0&Window4=0\r\n\r\n";
  // The records arrive at about 350, 700, 1,050 and 1,400 ms. The first still record is only 350
  // ms after the last motion and must not switch it off; the second, 700 ms after it, does.
  m_cam.Pieces("/command/mddata.cgi", "HTTP/1.1 200 OK\r\n\r\n", {motion, motion, still, still}, 350);
  CSonyMDReceiver r;
  ASSERT_TRUE(r.Connect(3, "127.0.0.1", "", m_cam.Port(), 1, CCallbackRecorder::Motion, 4, "SNC-CS50"));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }));
  // Leaves time for a surplus event to arrive before the list is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  r.Disconnect();
  // Motion kept up raises no second call; off comes once.
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));
  EXPECT_EQ(m_cam.LogOf("/command/mddata.cgi").at(0).raw, "GET /command/mddata.cgi HTTP/1.1\r\n\r\n");
  // A model name of 32 characters is too long and is refused before anything is asked.
  EXPECT_FALSE(
      r.Connect(3, "127.0.0.1", "", m_cam.Port(), 1, CCallbackRecorder::Motion, 4, std::string(32, 'n').c_str()));
}

TEST_F(SonyReceiverTest, AlarmDataModelIsSwitchedOnAndReadByItsKeys) {
  // The camera reports its alarm data as off, which is what makes the receiver send the switching
  // command before it opens the stream.
  m_cam.Page("inq=system", "ModelName=SNT-EP154&AlarmData=off");
  // The value for the second window is 3, not 1: a window counts as moving when its value is not
  // zero.
  m_cam.Pieces("/command/alarmdata.cgi", kHttpOk, {"MdWin1=0&MdWin2=3\r\n\r\n"}, 20);
  CSonyMDReceiver r;
  ASSERT_TRUE(r.Connect(5, "127.0.0.1", "dTpw", m_cam.Port(), 1, CCallbackRecorder::Motion, 4, "SNT-EP154"));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("motion:1"); }));
  r.Disconnect();
  // Commands leaves out the inquiry and the alarm data stream, so the switching command must be
  // the only entry.
  EXPECT_EQ(m_cam.Commands(), (std::vector<std::string>{"/command/system.cgi?AlarmData=on"}));
  EXPECT_EQ(m_cam.LogOf("/command/alarmdata.cgi").at(0).raw,
            "GET /command/alarmdata.cgi?interval=1 HTTP/1.0\r\nAuthorization: Basic dTpw\r\n\r\n");
  // The other newest models ask for the motion data with their host.
  EXPECT_EQ(std::string(CSonyMDReceiver::MotionRequest(5, "SNC-CH140", "10.1.2.3", "").c_str()),
            "GET /command/mddata.cgi HTTP/1.1\r\nHost: 10.1.2.3\r\n\r\n");
  // Generations 1 and 0 have no motion stream to ask for, which an empty request expresses.
  EXPECT_TRUE(CSonyMDReceiver::MotionRequest(1, "SNC-CS3", "h", "").empty());
  EXPECT_TRUE(CSonyMDReceiver::MotionRequest(0, "SNT-V704", "h", "").empty());
}

// Covers two ways to lose a stream, a refused connection and one the camera closes after some
// data. Both must wait out the same spacing before the next attempt.
TEST_F(SonyReceiverTest, RefusedMotionAndAudioAreRetriedAfterTheSpacing) {
  CamTimings t = camkittest::ShortTimings();
  t.reconnectSpacingMs = 600;
  // Replaces the fixture's timings for this test. It is declared ahead of the receivers, so it
  // outlives them.
  CCamTimingOverride timing(t);
  camkittest::FakeFault refuse;
  refuse.refuse = true;
  m_cam.SetFault("/command/mddata.cgi", refuse);
  // Audio: each connection carries 1,000 bytes and closes: two blocks.
  m_cam.Stream("/audio", [](const FakeRequest&, camkittest::CFakeConn& conn) {
    // The handler returns without a pause, which closes the connection right after the data.
    conn.Send("HTTP/1.0 200 OK\r\nContent-Type: audio/basic\r\n\r\n" + std::string(1000, 'a'));
  });
  CSonyMDReceiver motion;
  CSonyAudioReceiver audio;
  ASSERT_TRUE(motion.Connect(4, "127.0.0.1", "", m_cam.Port(), 1, CCallbackRecorder::Motion, 1, "SNC-CM120"));
  ASSERT_TRUE(audio.Connect(20, "127.0.0.1", "", m_cam.Port(), 1, 640, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(m_cam.WaitCount("/command/mddata.cgi", 2, 5000));
  ASSERT_TRUE(m_cam.WaitCount("/audio", 2, 5000));
  motion.Disconnect();
  audio.Disconnect();
  // Both logs hold at least two requests by now. The check asks for 400 ms where 600 are set,
  // leaving room for delays in logging the requests.
  for (const char* path : {"/command/mddata.cgi", "/audio"}) {
    const std::vector<FakeRequest> log = m_cam.LogOf(path);
    // The first attempt at once, the next after the spacing (not the 5 ms
    // retry pause).
    EXPECT_GE(log[1].atMs - log[0].atMs, 400u) << path;
  }
  // Audio is delivered in blocks of kBlock bytes however the data arrives.
  EXPECT_TRUE(m_events.Has("audio:" + std::string(CSonyAudioReceiver::kBlock, 'a')));
  // What follows the first block must not be passed on as a single piece of 1,000 minus kBlock
  // bytes.
  EXPECT_FALSE(m_events.Has("audio:" + std::string(1000 - CSonyAudioReceiver::kBlock, 'a')));
}

// Sensor n sets bit n-1 of the input word and output n does the same in the output word, so
// "Sensor1=0&Sensor2=1" gives 2. The report is "io:" with inputs alone, or "dio:" with both words
// when outputs are enabled.
TEST_F(SonyReceiverTest, IoPollerKeysAndReports) {
  struct Case {
    int inputs, outputs, generation;
    bool mjpegOnly, outputEnable;
    // In the one-input cases the page carries both "Sensor" and "Sensor1" with opposite values, so
    // reading the wrong key gives a wrong report.
    const char* sensor;
    const char* alarm;
    const char* report;
  };
  const Case cases[] = {
      // One-input cameras of the older dialects name the sensor plainly.
      {1, 1, 2, false, false, "Sensor=1&Sensor1=0", "", "io:1"},
      {1, 1, 1, true, false, "Sensor=0&Sensor1=1", "", "io:1"},
      {1, 2, 3, false, true, "Sensor=0&Sensor1=1", "Ao1Status=0&Ao2Status=1", "dio:1/2"},
      {2, 2, 5, false, true, "Sensor1=0&Sensor2=1", "Ao1Status=1&Ao2Status=0", "dio:2/1"},
      // Output-enabled without outputs: both words, outputs 0.
      {2, 0, 5, false, true, "Sensor1=1&Sensor2=1", "", "dio:3/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    m_events.Clear();
    m_cam.ClearLog();
    m_cam.Page("inq=sensor", c.sensor);
    m_cam.Page("inq=alarmoutstatus", c.alarm);
    CSonyIOHandler io;
    // Flags, callback, address and port all have to be set before Create, because polling starts
    // there.
    io.m_bMjpegOnly = c.mjpegOnly ? TRUE : FALSE;
    io.m_bOutputEnable = c.outputEnable ? TRUE : FALSE;
    io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
    io.SetAddress("127.0.0.1");
    io.SetPort(static_cast<DWORD>(m_cam.Port()));
    ASSERT_TRUE(io.Create(c.inputs, c.outputs, c.generation));
    ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 1; }));
    io.Release();
    // Only the first report is compared, as further polls may add the same one again before
    // Release.
    EXPECT_EQ(m_events.Events()[0], c.report);
    // Without outputs enabled the alarm-output page must not be asked for at all.
    if (!c.outputEnable) {
      for (const FakeRequest& r : m_cam.LogOf("/command/inquiry.cgi")) EXPECT_EQ(r.query, "inq=sensor");
    }
  }
  CSonyIOHandler none;
  // Without inputs the poller refuses to start, even when there are outputs.
  EXPECT_FALSE(none.Create(0, 2, 5));
}

// A poll succeeds only if both pages answer. One missing page suppresses the whole report and
// stretches the wait from 2,000 to 30,000 ms, until a poll succeeds again.
TEST_F(SonyReceiverTest, FailedOutputInquiryBacksOff) {
  // On a moved clock: the count starts past the first interval, so the first
  // poll comes at once.
  CQvManualClock clock(camkittest::MonotonicForMsCount(10000));
  CQvClockOverride useClock(&clock);
  CamTimings t = camkittest::ShortTimings();
  t.ioPollMs = 2000;
  t.ioBackoffMs = 30000;
  CCamTimingOverride timing(t);
  m_cam.Page("inq=sensor", "Sensor1=1");
  // A camera slow to answer, as under load: the page must not come back
  // before the first inquiry of it has had its answer.
  camkittest::FakeFault slow;
  slow.delayMs = 30;
  m_cam.SetFault("/command/inquiry.cgi", slow);
  // The alarm-output page is missing at first: no report, the next poll
  // after the back-off; once it answers, the interval is back.
  m_cam.ErasePage("inq=alarmoutstatus");
  // Counts inquiries as soon as they are logged, which may be before they are answered; Answered
  // counts them once their page has been looked up.
  auto asked = [this](const std::string& query) {
    size_t n = 0;
    for (const FakeRequest& r : m_cam.LogOf("/command/inquiry.cgi")) n += r.query == query;
    return n;
  };
  CSonyIOHandler io;
  io.m_bOutputEnable = TRUE;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  ASSERT_TRUE(io.Create(1, 1, 5));
  // Waits for the answer and not just the request. Otherwise the page set below could still reach
  // the first inquiry and turn the failure into a success.
  ASSERT_TRUE(WaitUntil([&] { return m_cam.Answered("inq=alarmoutstatus") == 1; }));
  EXPECT_EQ(1u, asked("inq=alarmoutstatus"));
  m_cam.Page("inq=alarmoutstatus", "Ao1Status=1");
  // One millisecond past the normal interval would bring a poll if the failure had not changed the
  // wait.
  clock.Advance(t.ioPollMs + 1);
  // A pause in real time, not on the moved clock, so that the poller's thread has a chance to ask
  // if it is going to.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(1u, asked("inq=sensor")) << "not at the interval after a failure";
  EXPECT_EQ(0u, m_events.Count()) << "a failed poll reports nothing";
  // Together with the first step this makes 2,001 + 28,000 = 30,001 ms, just past the back-off.
  clock.Advance(t.ioBackoffMs - t.ioPollMs);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 1; }));
  EXPECT_EQ(2u, asked("inq=sensor"));
  // The success has reset the wait, so the short interval is enough for the third poll.
  clock.Advance(t.ioPollMs + 1);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; })) << "back to the interval";
  io.Release();
  EXPECT_EQ(3u, asked("inq=sensor"));
  // Three polls give two reports, because the first one failed.
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:1/1", "dio:1/1"}));
}

TEST_F(SonyReceiverTest, ReleaseEndsAPollInProgress) {
  camkittest::FakeFault silent;
  silent.silenceMs = 5000;
  m_cam.SetFault("/command/inquiry.cgi", silent);
  CSonyIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  ASSERT_TRUE(io.Create(1, 0, 5));
  // The request must be with the camera before Release is called, so that the poller is caught
  // waiting for an answer.
  ASSERT_TRUE(m_cam.WaitCount("/command/inquiry.cgi", 1, 5000));
  const uint64_t start = camkittest::NowMs();
  // Release has to break off the waiting exchange and return, and the abandoned poll must not
  // produce a report.
  io.Release();
  // Not the 5 s the camera stays silent, nor the exchange bound.
  EXPECT_LT(camkittest::NowMs() - start, 1000u);
  EXPECT_EQ(m_events.Count(), 0u);
}

// Compares two integer readers. SonyGetOptionsAsInt1 allows blanks and line breaks between key and
// equals sign, and SonyGetOptionsAsInt2 does not: "Sensor1 \r\n=5;x" gives 5 in the first and
// fails in the second.
TEST(SonyParserTest, ValuesAndOverLongText) {
  // A value of 128 digits is refused by both readers rather than cut short.
  const std::string longValue(128, '7');
  struct Case {
    std::string text;
    const char* key;
    bool ok2;
    int value2;
    bool ok1;
    int value1;
  };
  const Case cases[] = {
      {"a=1&Sensor1=12&b=2", "Sensor1", true, 12, true, 12}, {"Sensor1 \r\n=5;x", "Sensor1", false, -1, true, 5},
      {"Sensor1=-3", "Sensor1", true, -3, true, -3},         {"Sensor2=1", "Sensor1", false, -1, false, -1},
      {"Sensor1=x", "Sensor1", false, -1, false, -1},        {"Sensor1=" + longValue, "Sensor1", false, -1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int v = -1;
    EXPECT_EQ(SonyGetOptionsAsInt2(c.text.c_str(), c.key, v) != FALSE, c.ok2);
    EXPECT_EQ(v, c.value2);
    // Reset so that the second reader cannot pass on a value left by the first.
    v = -1;
    EXPECT_EQ(SonyGetOptionsAsInt1(c.text.c_str(), c.key, v) != FALSE, c.ok1);
    EXPECT_EQ(v, c.value1);
  }
  // Eight bytes hold "on" but not the 15 characters tried below, and the refused value must leave
  // the earlier text in place.
  char out[8] = "keep";
  EXPECT_TRUE(SonyMDGetOptionsAsString("A \r\n=on;B=1", "A", out, sizeof(out)));
  EXPECT_STREQ(out, "on");
  EXPECT_FALSE(SonyMDGetOptionsAsString("A=too long for it", "A", out, sizeof(out)));
  EXPECT_STREQ(out, "on");
}

}  // namespace
}  // namespace sonytest
