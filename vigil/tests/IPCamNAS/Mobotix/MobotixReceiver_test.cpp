// The Mobotix main-stream receiver: parts taken apart (picture end, the
// MxPEG audio block, input states from the header tags) and the stream
// read from the kit's fake camera.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Mobotix/MobotixMjpegReceiver.h"
#include "support/TestRoot.h"
#include "IPCamNAS/Mobotix/MobotixFake.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace {

using camkittest::WaitUntil;

const std::string kSoi("\xFF\xD8", 2);
const std::string kSos("\xFF\xDA", 2);
const std::string kEoi("\xFF\xD9", 2);
const std::string kApp13("\xFF\xED", 2);

// A picture: start, a header (with tags), a scan, the end, and what follows.
std::string Part(const std::string& header, const std::string& behind = "") {
  return kSoi + header + kSos + "scan-data" + kEoi + behind;
}

MobotixPart Apart(const std::string& part, int inputs = 2) {
  return MobotixTakePartApart(reinterpret_cast<const BYTE*>(part.data()), static_cast<int>(part.size()), inputs);
}

TEST(MobotixPartTest, PictureAudioAndInputs) {
  // An end-of-image pair inside the header is no end.
  const std::string header = "hdr" + kEoi + "M1IMG INA=0 INB=1 MXM";
  const std::string audio(20, 'a');
  const std::string mxpeg = Part(header, kApp13 + std::string(30, 'x') + audio);
  const MobotixPart p = Apart(mxpeg);
  EXPECT_TRUE(p.scanSeen);
  EXPECT_TRUE(p.endFound);
  EXPECT_EQ(static_cast<int>(Part(header).size()), p.videoLength);
  EXPECT_EQ(20, p.audioLength);
  EXPECT_EQ(audio, mxpeg.substr(static_cast<size_t>(p.audioOffset)));
  EXPECT_TRUE(p.inputsSeen);
  EXPECT_EQ(1u, p.inputs);
  // Without the tag area no inputs; INA outside it is not read.
  const MobotixPart plain = Apart(Part("INA=0"));
  EXPECT_FALSE(plain.inputsSeen);
  EXPECT_EQ(0, plain.audioLength);
  // No scan: no picture, the whole part.
  const MobotixPart noScan = Apart(kSoi + "only a header");
  EXPECT_FALSE(noScan.scanSeen);
  EXPECT_EQ(static_cast<int>((kSoi + "only a header").size()), noScan.videoLength);
  // A part ending right after its marker has no audio.
  EXPECT_EQ(0, Apart(Part("h", kApp13)).audioLength);
}

struct Sink {
  std::mutex mutex;
  std::vector<std::pair<std::string, bool>> frames;
  std::vector<DWORD> inputs;
  static void Frame(BYTE* data, int length, BOOL isAudio, DWORD, LPVOID context) {
    Sink* s = static_cast<Sink*>(context);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->frames.emplace_back(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length)), isAudio != FALSE);
  }
  static void Inputs(DWORD in, DWORD, LPVOID context, UPDATE_IO_STATUS) {
    Sink* s = static_cast<Sink*>(context);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->inputs.push_back(in);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size();
  }
};

class MobotixStreamTest : public ::testing::Test {
 protected:
  void Serve(const std::vector<std::string>& parts) {
    m_cam.Stream("/control/faststream.jpg", [parts](const camkittest::FakeRequest&, camkittest::CFakeConn& conn) {
      conn.Send("HTTP/1.0 200 OK\r\nContent-type: multipart/x-mixed-replace;boundary=--mb\r\n\r\n");
      for (const std::string& p : parts) {
        conn.Send("--mb\r\nContent-type: image/jpeg\r\nContent-length: " + std::to_string(p.size()) + "\r\n\r\n" + p +
                  "\r\n");
      }
      conn.Pause(3000);
    });
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  mobotixtest::CMobotixFakeCamera m_cam;
  Sink m_sink;
};

TEST_F(MobotixStreamTest, MxpegWithAudioAndInputs) {
  const std::string audio(16, 's');
  const std::string part = Part("M1IMG INA=0 INB=1 MXM", kApp13 + std::string(30, 'x') + audio);
  Serve({part, part});
  CMobotixMjpegReceiver receiver;
  receiver.RegisterIOStatusCallBack(Sink::Inputs, &m_sink);
  ASSERT_TRUE(receiver.Connect("127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 1048576, Sink::Frame, &m_sink, TRUE,
                               TRUE, 2, 2));
  ASSERT_TRUE(WaitUntil([&] { return m_sink.Count() >= 4; }));
  receiver.Disconnect();
  std::lock_guard<std::mutex> lock(m_sink.mutex);
  EXPECT_EQ(Part("M1IMG INA=0 INB=1 MXM"), m_sink.frames[0].first);
  EXPECT_FALSE(m_sink.frames[0].second);
  EXPECT_EQ(audio, m_sink.frames[1].first);
  EXPECT_TRUE(m_sink.frames[1].second);
  ASSERT_FALSE(m_sink.inputs.empty());
  EXPECT_EQ(1u, m_sink.inputs[0]);
  const camkittest::FakeRequest request = m_cam.LogOf("/control/faststream.jpg").at(0);
  EXPECT_EQ("/control/faststream.jpg?stream=MxPEG&iframerefresh=3&fps=0&needlength", request.target);
  EXPECT_EQ("Basic YWRtaW46c2VjcmV0", request.Header("Authorization"));
}

TEST_F(MobotixStreamTest, AudioOffOrMjpegKeepsOnlyPictures) {
  const std::string part = Part("h", kApp13 + std::string(30, 'x') + "audio-bytes");
  Serve({part, part});
  for (BOOL mxpeg : {TRUE, FALSE}) {
    Sink sink;
    CMobotixMjpegReceiver receiver;
    ASSERT_TRUE(receiver.Connect("127.0.0.1", "", m_cam.Port(), 1, 1048576, Sink::Frame, &sink, mxpeg,
                                 mxpeg ? FALSE : TRUE, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 2; }));
    receiver.Disconnect();
    for (const auto& f : sink.frames) EXPECT_FALSE(f.second);
  }
  const std::vector<camkittest::FakeRequest> log = m_cam.LogOf("/control/faststream.jpg");
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ("/control/faststream.jpg?stream=MxPEG&iframerefresh=3&fps=0&needlength&noaudio", log[0].target);
  EXPECT_EQ("/control/faststream.jpg?stream=full&fps=0&needlength", log[1].target);
  EXPECT_FALSE(log[1].HasHeader("Authorization"));
}

TEST_F(MobotixStreamTest, RefusedCameraLeavesTheReceiverIdle) {
  const int port = m_cam.Port();
  m_cam.Stop();
  CMobotixMjpegReceiver receiver;
  ASSERT_TRUE(receiver.Connect("127.0.0.1", "", port, 1, 1048576, Sink::Frame, &m_sink, FALSE, FALSE, 0, 0));
  EXPECT_FALSE(receiver.Connect("127.0.0.1", "", port, 1, 1048576, Sink::Frame, &m_sink, FALSE, FALSE, 0, 0));
  const uint64_t start = camkittest::NowMs();
  EXPECT_TRUE(receiver.Disconnect());
  EXPECT_LT(camkittest::NowMs() - start, 2000u);
  EXPECT_EQ(0u, m_sink.Count());
}

}  // namespace
