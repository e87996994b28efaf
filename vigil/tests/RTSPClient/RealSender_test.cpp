// Streams made and sent by real senders (ffmpeg, GStreamer) on loopback,
// compared frame by frame with what the same tools read from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JpegCodec.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "RtspTestUtil.h"
#include "support/TestRoot.h"

using rtsptest::Bytes;
using rtsptest::Receiver;
using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace {

// Runs a shell command on its own thread while the test's loop runs.
class Background {
 public:
  // The thread starts inside the constructor, so the command may already be running when it
  // returns. timeout ends the command after 60 seconds and kills it 5 seconds later if it ignores
  // that, which bounds how long Join() can block.
  explicit Background(const std::string& cmd)
      : m_thread([this, cmd] {
          // A sender that hangs is ended, so the test cannot hang with it.
          m_status = vigiltest::RunCommand("timeout -k 5 60 " + cmd + " 2>&1", &m_output);
          // Set last, so whoever sees Done() return true also sees the final status and output,
          // although those two are plain members.
          m_done = true;
        }) {}
  // Joining here covers a test that returns early on a fatal assertion: destroying a std::thread
  // that is still joinable ends the whole process.
  ~Background() { Join(); }
  bool Done() const { return m_done; }
  // May be called more than once; after the first join the thread is no longer joinable and the
  // call does nothing.
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  // Read this and Output() only after Join() or once Done() is true, as the thread writes both
  // without a lock. It is -1 until the command has ended.
  int Status() const { return m_status; }
  const std::string& Output() const { return m_output; }

 private:
  // These members stand before m_thread because members are initialised in declaration order: the
  // thread writes to them and must not start before they exist.
  std::atomic<bool> m_done{false};
  int m_status = -1;
  std::string m_output;
  std::thread m_thread;
};

// gtest builds a new fixture object for each test, so root, loop and rx are not shared between
// tests. The usual path is to make a file with Sh(), get an SDP, let ReceiveFrom() run the sender,
// and compare Frames() with the file.
class RealSender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vigiltest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing (scripts/deps/test-rtsp.txt)";
  }
  std::string Path(const std::string& name) { return root.Dir() + "/" + name; }
  // Returns void because gtest's fatal assertions work only in void functions. A failure leaves
  // this helper, not the test that called it.
  void Sh(const std::string& cmd) {
    std::string out;
    ASSERT_EQ(vigiltest::RunCommand(cmd + " 2>&1", &out), 0) << cmd << "\n" << out;
  }
  // The SDP ffmpeg would announce for sending file with extra input options.
  std::string FfmpegSdp(const std::string& inputOptions) {
    UdpPeer dummy;  // takes the few packets of the trial run
    std::string sdp = Path("out.sdp");
    std::string out;
    // The exit status is not looked at here; ReceiveFrom() rejects an empty SDP instead. -y lets a
    // test that calls this several times overwrite out.sdp. The port written into the SDP is the
    // dummy's, so senders are given the receiver's real port separately.
    vigiltest::RunCommand("ffmpeg -v error -y " + inputOptions + " -c copy -t 0.1 -f rtp -sdp_file " + sdp +
                              " rtp://127.0.0.1:" + std::to_string(dummy.Port()) + " 2>&1",
                          &out);
    return vigiltest::ReadFile(sdp);
  }
  // Receives what command sends to the receiver's port (its "%PORT%").
  void ReceiveFrom(const std::string& sdp, const std::string& command, size_t sinkSize = 262144) {
    ASSERT_FALSE(sdp.empty());
    // The receiver is opened before the sender starts: its port is known only then, and packets
    // sent earlier would have no socket to arrive at.
    ASSERT_TRUE(rx.Open(loop.env(), sdp, 0, sinkSize)) << loop.env().getResultMsg();
    std::string cmd = command;
    // The command must contain %PORT%, since replace() throws when find() returns npos. Only the
    // first occurrence is filled in.
    cmd.replace(cmd.find("%PORT%"), 6, std::to_string(rx.sub->clientPortNum()));
    Background sender(cmd);
    // The loop has to run while the command sends, or nothing would read the socket. The wait ends
    // early as soon as the sender is done.
    loop.RunUntil([&] { return sender.Done(); }, 20000);
    sender.Join();
    ASSERT_EQ(sender.Status(), 0) << cmd << "\n" << sender.Output();
    loop.RunFor(300);  // the last packets, and any gap's wait
  }
  std::vector<Bytes> Frames() {
    std::vector<Bytes> out;
    for (auto& f : rx.sink->frames) out.push_back(f.data);
    return out;
  }
  // Sizes and MD5 sums of the packets ffmpeg reads from a file.
  std::vector<std::pair<size_t, std::string>> FrameSums(const std::string& inputOptions) {
    std::string out;
    // With -c copy the sums cover the coded packets, not decoded pictures. Error output is
    // discarded here and not merged, because the text is parsed below.
    vigiltest::RunCommand("ffmpeg -v error " + inputOptions + " -c copy -f framemd5 - 2>/dev/null", &out);
    std::vector<std::pair<size_t, std::string>> sums;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields;
      std::istringstream f(line);
      std::string field;
      while (std::getline(f, field, ',')) fields.push_back(field.substr(field.find_first_not_of(' ')));
      // A line reads stream, dts, pts, duration, size, hash: "0, 0, 0, 1, 1234, ab12" gives the
      // pair 1234 and "ab12". Shorter lines are passed over.
      if (fields.size() >= 6) sums.emplace_back(std::stoul(fields[4]), fields[5]);
    }
    return sums;
  }

  // Members are destroyed in reverse order, so rx goes before the loop whose environment it was
  // opened with.
  vigiltest::CTestRoot root;
  TestLoop loop;
  Receiver rx;
};

// The small -pkt_size makes ffmpeg split larger NAL units over several packets, so the receiver
// has to join fragments to match the file.
TEST_F(RealSender, H264FromFfmpegMatchesTheFileUnitByUnit) {
  std::string file = Path("in.h264");
  Sh("ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=25 -t 2 -c:v libx264 -preset ultrafast -g 12 -bf 0 "
     "-pix_fmt yuv420p -f h264 " +
     file);
  ReceiveFrom(FfmpegSdp("-i " + file),
              "ffmpeg -v error -re -i " + file + " -c copy -f rtp -pkt_size 600 rtp://127.0.0.1:%PORT%");
  std::vector<Bytes> expect = rtsptest::SplitAnnexB(rtsptest::ReadBytes(file));
  // 50 frames give at least one unit each, plus the parameter sets. The check also keeps two empty
  // lists from passing as equal.
  ASSERT_GT(expect.size(), 50u);
  EXPECT_TRUE(Frames() == expect) << Frames().size() << " of " << expect.size();
}

// mtu=400 forces fragments and aggregate-mode=zero-latency packs small units together, so both
// ways of carrying a unit occur in one stream.
TEST_F(RealSender, H264FromGStreamerAggregatedAndFragmented) {
  if (!vigiltest::HaveTool("gst-launch-1.0")) GTEST_SKIP() << "gst-launch-1.0 is missing";
  std::string file = Path("in.h264");
  Sh("ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=25 -t 2 -c:v libx264 -preset ultrafast -g 12 -bf 0 "
     "-pix_fmt yuv420p -f h264 " +
     file);
  ReceiveFrom(rtsptest::VideoSdp("H264/90000", 0, "packetization-mode=1"),
              "gst-launch-1.0 -q filesrc location=" + file +
                  " ! h264parse ! rtph264pay pt=96 mtu=400 aggregate-mode=zero-latency config-interval=-1"
                  " ! udpsink host=127.0.0.1 port=%PORT%");
  // GStreamer repeats the parameter sets before every key frame: leave them out.
  auto strip = [](std::vector<Bytes> v) {
    v.erase(std::remove_if(v.begin(), v.end(),
                           [](const Bytes& n) {
                             // The low five bits of the first byte are the NAL unit type: 0x67
                             // gives 7 (sequence parameter set) and is removed, 0x65 gives 5 (key
                             // frame slice) and stays. 8 is a picture parameter set, 9 an access
                             // unit delimiter.
                             unsigned t = n.empty() ? 0 : n[0] & 0x1F;
                             return t == 7 || t == 8 || t == 9;
                           }),
            v.end());
    return v;
  };
  std::vector<Bytes> expect = strip(rtsptest::SplitAnnexB(rtsptest::ReadBytes(file)));
  EXPECT_TRUE(strip(Frames()) == expect) << strip(Frames()).size() << " of " << expect.size();
}

TEST_F(RealSender, Mpeg4VisualFramesMatchFfprobe) {
  std::string file = Path("in.m4v");
  Sh("ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=25 -t 2 -c:v mpeg4 -g 12 -f m4v " + file);
  ReceiveFrom(FfmpegSdp("-i " + file), "ffmpeg -v error -re -i " + file + " -c copy -f rtp rtp://127.0.0.1:%PORT%");
  auto sums = FrameSums("-i " + file);
  ASSERT_GT(sums.size(), 40u);
  std::vector<Bytes> got = Frames();
  // Fatal, because the loop below indexes both lists with the same i.
  ASSERT_EQ(got.size(), sums.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].size(), sums[i].first) << i;
    EXPECT_EQ(rtsptest::Md5Hex(got[i]), sums[i].second) << i;
  }
}

TEST_F(RealSender, AacFramesMatchFfprobe) {
  std::string file = Path("in.m4a");
  Sh("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=16000 -t 2 -c:a aac -b:a 32k -f mp4 " + file);
  ReceiveFrom(FfmpegSdp("-i " + file), "ffmpeg -v error -re -i " + file + " -c copy -f rtp rtp://127.0.0.1:%PORT%");
  auto sums = FrameSums("-i " + file);
  // An AAC frame holds 1024 samples, so two seconds at 16000 Hz make 31.25 frames.
  ASSERT_GT(sums.size(), 30u);
  std::vector<Bytes> got = Frames();
  // ffmpeg gathers five units per packet and does not send a last, partly
  // filled packet: the tail of the file may be missing, nothing else.
  ASSERT_GE(got.size(), 20u);
  // Keeps sums[i] in range in the loop below, besides ruling out extra frames.
  ASSERT_LE(got.size(), sums.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(rtsptest::Md5Hex(got[i]), sums[i].second) << i;
}

TEST_F(RealSender, G711BytesArriveWhole) {
  std::string file = Path("in.ul");
  Sh("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -ac 1 -c:a pcm_mulaw -f mulaw " + file);
  // A raw mu-law file has no header, so format, rate and channel count must be given whenever
  // ffmpeg reads it.
  std::string input = "-f mulaw -ar 8000 -ac 1 -i " + file;
  std::string sdp = FfmpegSdp(input);
  // Payload type 0 is the static number for mu-law at 8000 Hz.
  EXPECT_NE(sdp.find("RTP/AVP 0"), std::string::npos) << sdp;
  ReceiveFrom(sdp, "ffmpeg -v error -re " + input + " -c copy -f rtp rtp://127.0.0.1:%PORT%");
  Bytes all;
  // Packet borders mean nothing in a plain sample stream, so only the joined bytes are compared.
  for (const Bytes& f : Frames()) all.insert(all.end(), f.begin(), f.end());
  EXPECT_TRUE(all == rtsptest::ReadBytes(file)) << all.size();
}

TEST_F(RealSender, JpegFramesDecodeLikeTheOriginals) {
  std::string file = Path("in.mjpeg");
  // RTP carries JPEG without its Huffman tables and the receiver puts the standard ones back, so
  // the file must be coded with those. Headers are rebuilt too, which is why decoded pixels are
  // compared and not file bytes.
  Sh("ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=10 -t 2 -c:v mjpeg -huffman default "
     "-pix_fmt yuvj420p -q:v 5 -f mjpeg " +
     file);
  Sh("ffmpeg -v error -i " + file + " -c copy -f image2 " + Path("orig%03d.jpg"));
  ReceiveFrom(FfmpegSdp("-i " + file), "ffmpeg -v error -re -i " + file + " -c copy -f rtp rtp://127.0.0.1:%PORT%");
  std::vector<Bytes> got = Frames();
  ASSERT_EQ(got.size(), 20u);
  for (size_t i = 0; i < got.size(); ++i) {
    char name[32];
    // ffmpeg numbers the images from 1, so frame 0 is compared with orig001.jpg.
    snprintf(name, sizeof(name), "orig%03zu.jpg", i + 1);
    Bytes expectRgb, gotRgb;
    unsigned ew, eh, gw, gh;
    ASSERT_TRUE(rtsptest::DecodeJpeg(rtsptest::ReadBytes(Path(name)), expectRgb, ew, eh)) << name;
    std::string error;
    ASSERT_TRUE(rtsptest::DecodeJpeg(got[i], gotRgb, gw, gh, &error)) << i << ": " << error;
    EXPECT_EQ(gw, ew);
    EXPECT_EQ(gh, eh);
    EXPECT_TRUE(gotRgb == expectRgb) << i;
  }
}

TEST_F(RealSender, AmrFromGStreamerMatchesTheEncoderOutput) {
  if (!vigiltest::HaveTool("gst-launch-1.0")) GTEST_SKIP() << "gst-launch-1.0 is missing";
  std::string file = Path("enc.amr");
  // The tee feeds one encoder's output to both the network and the file, so the two sides come
  // from the same encoding run. The file exists only after this call.
  ReceiveFrom(rtsptest::VideoSdp("AMR/8000", 0, "octet-align=1"),
              "gst-launch-1.0 -q audiotestsrc num-buffers=50 samplesperbuffer=160 ! audio/x-raw,rate=8000,channels=1 "
              "! amrnbenc ! tee name=t ! queue ! rtpamrpay pt=96 ! udpsink host=127.0.0.1 port=%PORT% "
              "t. ! queue ! filesink location=" +
                  file);
  Bytes expect = rtsptest::ReadBytes(file);
  const std::string magic = "#!AMR\n";
  // The file header is not part of what RTP carries. The size is tested first so that std::equal
  // cannot read past the end of a short file.
  if (expect.size() >= magic.size() && std::equal(magic.begin(), magic.end(), expect.begin())) {
    expect.erase(expect.begin(), expect.begin() + magic.size());
  }
  Bytes all;
  for (const Bytes& f : Frames()) all.insert(all.end(), f.begin(), f.end());
  ASSERT_GT(expect.size(), 1000u);
  EXPECT_TRUE(all == expect) << all.size() << " vs " << expect.size();
}

// Packets of a real stream replayed out of order and with losses: every unit
// handed over is whole and in order; units hit by a loss are left out.
TEST_F(RealSender, ReorderedAndLostPacketsOfARealStream) {
  std::string file = Path("in.h264");
  Sh("ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=25 -t 2 -c:v libx264 -preset ultrafast -g 12 -bf 0 "
     "-pix_fmt yuv420p -f h264 " +
     file);
  std::string sdp = FfmpegSdp("-i " + file);
  UdpPeer capture;
  std::vector<Bytes> packets;
  {
    Background sender("ffmpeg -v error -i " + file +
                      " -c copy -f rtp -pkt_size 500 rtp://127.0.0.1:" + std::to_string(capture.Port()));
    while (!sender.Done() || true) {
      // Silence means the end only once the sender is done; before that an empty result just leads
      // to another try. After the end a shorter wait is enough to collect what is still queued.
      Bytes p = capture.Receive(sender.Done() ? 200 : 1000);
      if (p.empty()) {
        if (sender.Done()) break;
        continue;
      }
      packets.push_back(p);
    }
    ASSERT_EQ(sender.Status(), 0) << sender.Output();
  }
  std::vector<Bytes> units = rtsptest::SplitAnnexB(rtsptest::ReadBytes(file));
  // More packets than units proves that some units were fragmented, so shuffling and losses hit
  // fragments as well.
  ASSERT_GT(packets.size(), units.size());

  struct Plan {
    const char* name;
    unsigned dropEvery;  // 0: none
    size_t shuffleFrom;  // the first packet shuffled
    bool expectAll;
  } plans[] = {{"shuffled only", 0, 4, true}, {"shuffled with losses", 17, 4, false}};
  for (const Plan& plan : plans) {
    TestLoop loop2;
    Receiver r;
    ASSERT_TRUE(r.Open(loop2.env(), sdp, 0)) << loop2.env().getResultMsg();
    // In microseconds: a gap is waited for 0.1 seconds before it is given up.
    r.sub->rtpSource()->setPacketReorderingThresholdTime(100000);
    std::vector<Bytes> order = packets;
    std::mt19937 rng(7);
    // Shuffling in groups of four moves a packet by at most three places. With 10 packets, 4 to 7
    // are shuffled while 0 to 3 and the incomplete group 8 to 9 keep their order.
    for (size_t i = plan.shuffleFrom; i + 4 <= order.size(); i += 4)
      std::shuffle(order.begin() + i, order.begin() + i + 4, rng);
    UdpPeer camera;
    size_t dropped = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      // With 17 this drops positions 5, 22, 39 and so on, counted after the shuffle. dropEvery is
      // tested first because a modulo by zero is undefined.
      if (plan.dropEvery && i % plan.dropEvery == 5) {
        ++dropped;
        continue;
      }
      camera.Send(r.sub->clientPortNum(), order[i]);
      // Sender and receiver share this thread, so the loop must get a turn now and then, or the
      // socket buffer could overflow and add losses that dropped does not count.
      if (i % 32 == 31) loop2.RunFor(1);
    }
    loop2.RunFor(400);
    std::vector<Bytes> got;
    for (auto& f : r.sink->frames) got.push_back(f.data);
    if (plan.expectAll) {
      EXPECT_TRUE(got == units) << plan.name << ": " << got.size() << " of " << units.size();
      continue;
    }
    // Each unit handed over is one of the file's, whole, in file order.
    size_t next = 0;
    for (const Bytes& g : got) {
      // The search starts behind the last match, so a repeated or late unit is not found again.
      // For units A B C, receiving A then C moves next from 1 to 3, and a B after that fails.
      auto it = std::find(units.begin() + next, units.end(), g);
      ASSERT_NE(it, units.end()) << plan.name << ": a unit not in the file (cut or joined wrongly)";
      next = static_cast<size_t>(it - units.begin()) + 1;
    }
    // Some unit must be missing, or the drops would have had no effect.
    EXPECT_LT(got.size(), units.size());
    EXPECT_GE(got.size() + dropped, units.size()) << dropped;  // a lost packet costs at most its unit
  }
}

// The other formats ffmpeg can send: the frames, joined, give back the
// stream that was sent.
TEST_F(RealSender, OtherFormatsGiveBackTheStream) {
  const std::string ffmpegSend =
      "ffmpeg -v error -re -i %FILE% -c copy -f_strict experimental -f rtp rtp://127.0.0.1:%PORT%";
  struct Case {
    const char* name;
    std::string file;
    std::string make;  // ffmpeg options that write the file
    std::string send;  // the sender's command line
    std::string sdp;   // empty: what ffmpeg announces
  } cases[] = {
      {"MPEG-1 video", "o.m1v", "-f lavfi -i testsrc=size=176x144:rate=25 -t 1 -c:v mpeg1video", ffmpegSend, ""},
      {"MPEG audio", "o.mp2", "-f lavfi -i sine=sample_rate=44100 -t 1 -c:a mp2", ffmpegSend, ""},
      {"H.263+", "o.h263", "-f lavfi -i testsrc=size=176x144:rate=25 -t 1 -c:v h263p", ffmpegSend, ""},
      {"H.261", "o.h261", "-f lavfi -i testsrc=size=176x144:rate=25 -t 1 -c:v h261", ffmpegSend, ""},
      {"MPEG-2 transport stream", "o.ts", "-f lavfi -i testsrc=size=176x144:rate=25 -t 1 -c:v mpeg2video",
       "gst-launch-1.0 -q filesrc location=%FILE% ! video/mpegts,systemstream=true,packetsize=188 ! rtpmp2tpay pt=33 ! "
       "udpsink host=127.0.0.1 port=%PORT%",
       "v=0\r\ns=ts\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video 0 RTP/AVP 33\r\n"},
  };
  for (const Case& c : cases) {
    std::string file = Path(c.file);
    Sh("ffmpeg -v error -y " + c.make + " " + file);
    // ffmpeg's extra option follows -i and so applies to the output. Payload type 33 in the
    // hand-written SDP is the static number for a transport stream and needs no rtpmap line.
    std::string sdp = c.sdp.empty() ? FfmpegSdp("-i " + file + " -f_strict experimental") : c.sdp;
    std::string send = c.send;
    // %FILE% is filled in here; %PORT% stays in the text for ReceiveFrom().
    send.replace(send.find("%FILE%"), 6, file);
    // rx serves all cases in turn, so the previous session is closed before the next one opens.
    rx.Close();
    ReceiveFrom(sdp, send);
    // A fatal failure in ReceiveFrom() returns only from that function, so a missing sink is
    // checked here before it is used, and the next format still gets its turn.
    if (rx.sink == nullptr) continue;
    Bytes all;
    for (const Bytes& f : Frames()) all.insert(all.end(), f.begin(), f.end());
    Bytes expect = rtsptest::ReadBytes(file);
    EXPECT_GT(rx.sink->frames.size(), 1u) << c.name;
    // Senders that gather several frames per packet leave out a last, partly
    // filled one: the tail of the file may be missing, nothing else.
    EXPECT_GE(all.size() * 10, expect.size() * 9) << c.name << ": " << all.size() << " bytes of " << expect.size();
    // The received bytes must be a prefix of the file. The size comparison comes first, as
    // std::equal would otherwise read beyond the end of expect.
    EXPECT_TRUE(all.size() <= expect.size() && std::equal(all.begin(), all.end(), expect.begin()))
        << c.name << ": " << all.size() << " bytes of " << expect.size() << "\n"
        << sdp;
  }
}

}  // namespace
