// Interleaved media and keep-alives from another thread: a stream thread
// runs its loop on an interleaved session while a driver's thread sends
// OPTIONS and GET_PARAMETER on the same connection; every packet still
// reaches the sink, in order, and every request gets its own reply. And a
// camera that sends with Nagle's wait on gets each picture through whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "RTSPClient/NullSink.h"

#include "RTSPClientTestFixture.h"
#include "RtspTestUtil.h"

namespace rtspfake {
namespace {

constexpr int kPackets = 300;

std::string RtpPacket(int seq) {
  rtsptest::RtpSpec spec;
  spec.pt = 0;
  spec.seq = static_cast<uint16_t>(seq);
  spec.ts = static_cast<uint32_t>(seq * 160);
  spec.marker = true;
  rtsptest::Bytes payload(160, static_cast<unsigned char>(0x7F));
  payload[0] = static_cast<unsigned char>(seq >> 8);
  payload[1] = static_cast<unsigned char>(seq & 0xFF);
  rtsptest::Bytes packet = rtsptest::BuildRtp(spec, payload);
  return std::string(packet.begin(), packet.end());
}

// Describes url and sets up the session's first track over the RTSP
// connection; the track, or nullptr (the loop's message says why). session
// is the described session, or nullptr.
MediaSubsession* SetUpFirstTrack(rtsptest::TestLoop& loop, RTSPClient* client, const std::string& url,
                                 MediaSession*& session) {
  client->setWaitMs(1000);
  char* sdp = client->describeURL(url.c_str());
  session = sdp ? MediaSession::createNew(loop.env(), sdp) : nullptr;
  delete[] sdp;
  MediaSubsession* sub = session ? MediaSubsessionIterator(*session).next() : nullptr;
  if (sub == nullptr || !sub->initiate() || !client->setupMediaSubsession(*sub, False, True)) return nullptr;
  return sub;
}

// The camera: interleaved PCMU on channel 0 from a sender thread, requests
// answered on the script's thread, each reply right after a media packet.
void ServeInterleaved(Server& s, std::atomic<int>& requestsAnswered) {
  Conn c = s.Accept();
  std::mutex sendLock;
  std::string r = c.ReadRequest();
  c.Send(Reply(r, "200 OK", "Content-Base: " + s.Url() + "/\r\n", Sdp({"audio"})));
  r = c.ReadRequest();
  c.Send(Reply(r, "200 OK", "Session: 31;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
  r = c.ReadRequest();
  c.Send(Reply(r));
  std::atomic<int> next{0};
  std::thread sender([&] {
    for (;;) {
      {
        std::lock_guard<std::mutex> g(sendLock);
        if (next >= kPackets) return;
        c.SendPacket(0, RtpPacket(next++));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (;;) {
    r = c.ReadRequest(10000);
    if (r.empty() || r.compare(0, 9, "TEARDOWN ") == 0) break;
    std::lock_guard<std::mutex> g(sendLock);
    if (next < kPackets) c.SendPacket(0, RtpPacket(next++));
    c.Send(Reply(r, "200 OK", r.compare(0, 8, "OPTIONS ") == 0 ? "Public: OPTIONS\r\n" : ""));
    ++requestsAnswered;
  }
  sender.join();
}

TEST(RTSPClientInterleaved, KeepAlivesFromAnotherThreadLoseNoMedia) {
  vigiltest::CTestRoot root;
  Server server;
  std::atomic<int> answered{0};
  server.Run([&](Server& s) { ServeInterleaved(s, answered); });

  std::atomic<RTSPClient*> shared{nullptr};
  std::atomic<MediaSession*> sharedSession{nullptr};
  std::atomic<bool> keepAlivesDone{false};
  std::atomic<bool> ready{false};  // set-up over, well or badly
  std::vector<int> order;
  std::string failure;
  std::shared_ptr<RTSPHandOver> handOver;
  std::thread stream([&] {
    rtsptest::TestLoop loop;
    RTSPClient* client = RTSPClient::createNew(loop.env(), 0, "TestApp", 0);
    MediaSession* session = nullptr;
    MediaSubsession* sub = SetUpFirstTrack(loop, client, server.Url(), session);
    rtsptest::CollectSink* sink = nullptr;
    if (sub == nullptr) {
      failure = std::string("set-up: ") + loop.env().getResultMsg();
    } else {
      sink = rtsptest::CollectSink::createNew(loop.env(), 2000);
      sink->startPlaying(*sub->readSource(), nullptr, nullptr);
      if (!client->playMediaSession(*session)) failure = std::string("PLAY: ") + loop.env().getResultMsg();
    }
    if (failure.empty()) {
      handOver = client->handOver();
      sharedSession = session;
      shared = client;
      ready = true;
      // Stop once every packet is in and the other thread is done.
      int64_t end = NowMs() + 8000;
      while (!(sink->frames.size() >= static_cast<size_t>(kPackets) && keepAlivesDone) && NowMs() < end) {
        loop.sched().SingleStep(10000);
      }
      for (const rtsptest::Frame& f : sink->frames)
        order.push_back(f.data.size() >= 2 ? f.data[0] << 8 | f.data[1] : -1);
      if (!client->teardownMediaSession(*session)) failure = std::string("TEARDOWN: ") + loop.env().getResultMsg();
    }
    ready = true;
    shared = nullptr;
    Medium::close(sink);
    Medium::close(session);
    Medium::close(client);
  });

  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int okOptions = 0, okParameters = 0;
  RTSPClient* client = shared;
  MediaSession* session = sharedSession;
  for (int i = 0; client != nullptr && i < 10; ++i) {
    char* result = client->sendOptionsCmd(server.Url().c_str());
    if (result != nullptr && std::string(result) == "OPTIONS") ++okOptions;
    delete[] result;
    char* value = nullptr;
    if (client->getMediaSessionParameter(*session, "", value)) ++okParameters;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  keepAlivesDone = true;
  stream.join();
  server.Join();

  ASSERT_EQ(failure, "");
  EXPECT_EQ(okOptions, 10);
  EXPECT_EQ(okParameters, 10);
  EXPECT_EQ(answered, 20);
  ASSERT_EQ(order.size(), static_cast<size_t>(kPackets));
  for (int i = 0; i < kPackets; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i) << "packet " << i;
  // The client is gone: its hand-over refuses at once.
  ASSERT_NE(handOver, nullptr);
  int64_t start = NowMs();
  EXPECT_FALSE(handOver->run([] {}, 5000));
  EXPECT_LT(NowMs() - start, 100);
}

// A camera that leaves Nagle's wait on sends a picture's later slices only
// once its first is acknowledged. A client that has just sent something
// (a keep-alive, a report) delays its ACK (40 ms and more), and the picture
// waits that long, the next one arriving with it.
TEST(RTSPClientInterleaved, ACameraWithNaglesWaitGetsEachPictureThroughWhole) {
  constexpr int kPictures = 90, kSlices = 4;
  vigiltest::CTestRoot root;
  Server server;
  std::vector<std::chrono::steady_clock::time_point> firstSent(kPictures);
  server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "Content-Base: " + s.Url() + "/\r\n", Sdp({"audio"})));
    r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "Session: 31;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    r = c.ReadRequest();
    c.Send(Reply(r));
    std::mutex sendLock;
    std::thread sender([&] {
      // Each slice its own send as the encoder has it, 2 ms apart.
      for (int p = 0; p < kPictures; ++p) {
        for (int i = 0; i < kSlices; ++i) {
          {
            std::lock_guard<std::mutex> g(sendLock);
            if (i == 0) firstSent[static_cast<size_t>(p)] = std::chrono::steady_clock::now();
            c.SendPacket(0, RtpPacket(p * kSlices + i));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    });
    for (;;) {
      r = c.ReadRequest(10000);
      if (r.empty() || r.compare(0, 9, "TEARDOWN ") == 0) break;
      std::lock_guard<std::mutex> g(sendLock);
      c.Send(Reply(r, "200 OK", "Public: OPTIONS\r\n"));
    }
    sender.join();
  });

  std::vector<std::chrono::steady_clock::time_point> arrivals;
  std::atomic<RTSPClient*> shared{nullptr};
  std::atomic<bool> ready{false}, done{false};
  std::string failure;
  std::thread stream([&] {
    rtsptest::TestLoop loop;
    RTSPClient* client = RTSPClient::createNew(loop.env(), 0, "TestApp", 0);
    MediaSession* session = nullptr;
    MediaSubsession* sub = SetUpFirstTrack(loop, client, server.Url(), session);
    NullSink* sink = nullptr;
    if (sub == nullptr) {
      failure = std::string("set-up: ") + loop.env().getResultMsg();
    } else {
      sink = NullSink::createNew(loop.env(), 2000, true);
      sink->SetCallbackFunction(
          [](BYTE*, int, BOOL, DWORD, LPVOID user) {
            static_cast<std::vector<std::chrono::steady_clock::time_point>*>(user)->push_back(
                std::chrono::steady_clock::now());
          },
          &arrivals);
      sink->startPlaying(*sub->readSource(), nullptr, nullptr);
      if (!client->playMediaSession(*session)) failure = std::string("PLAY: ") + loop.env().getResultMsg();
    }
    if (failure.empty()) {
      shared = client;
      ready = true;
      const int64_t end = NowMs() + 10000;
      while (!(arrivals.size() >= static_cast<size_t>(kPictures * kSlices) && done) && NowMs() < end)
        loop.sched().SingleStep(10000);
      shared = nullptr;
      client->teardownMediaSession(*session);
    }
    ready = true;
    Medium::close(sink);
    Medium::close(session);
    Medium::close(client);
  });
  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Keep-alives as a driver sends them, here every third picture.
  for (int i = 0; i < 28; ++i) {
    if (RTSPClient* client = shared) delete[] client->sendOptionsCmd(server.Url().c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  done = true;
  stream.join();
  server.Join();

  ASSERT_EQ(failure, "");
  ASSERT_EQ(arrivals.size(), static_cast<size_t>(kPictures * kSlices));
  // A held picture's slices spread over a delayed ACK (40 ms and more), a
  // sent one's over its 6 ms. Judged only where the client read the first
  // slice at once: one read late (a loaded machine) acknowledged it late.
  const auto ms = [](std::chrono::steady_clock::duration d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  std::string spreads;
  int held = 0;
  for (int p = 0; p < kPictures; ++p) {
    const auto first = arrivals[static_cast<size_t>(p * kSlices)];
    const auto last = arrivals[static_cast<size_t>(p * kSlices + kSlices - 1)];
    const bool readAtOnce = ms(first - firstSent[static_cast<size_t>(p)]) <= 5;
    held += readAtOnce && ms(last - first) >= 35;
    spreads += std::to_string(ms(last - first)) + (readAtOnce ? " " : "(late) ");
  }
  EXPECT_LE(held, 1) << "each picture's slices spread over (ms): " << spreads;
}

}  // namespace
}  // namespace rtspfake
