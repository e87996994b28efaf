// The camera maker's stream kind through the synchroniser library.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "clientkit/codec/VivoDecoder.h"
#include "codec/CodecFixtures.h"

using namespace clientkit;
using namespace codectest;

namespace {

Bytes VivoPacket(uint16_t type, uint32_t ms, const Bytes& payload, uint32_t offset = 0, uint32_t rate = 0,
                 uint8_t channels = 0) {
  VivoPacketHeader h{};
  h.tag = 0x01FF;
  h.packet_type = type;
  h.time_stamp = ms;
  h.bitstream_size = static_cast<DWORD>(payload.size());
  h.offset = offset;
  h.dwAudioSamplingFreq = rate;
  h.byAudioChannelNum = channels;
  Bytes out(sizeof h);
  memcpy(out.data(), &h, sizeof h);
  out.resize(out.size() + offset, 0xEE);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::unique_ptr<CVivoDecoder> Started(Collector& col) {
  auto d = std::make_unique<CVivoDecoder>(nullptr);
  const Bytes header = StreamHeader("VIVO", 320, 240);
  EXPECT_TRUE(d->Open(header.data(), 64));
  EXPECT_FALSE(d->Open(header.data(), 64)) << "open already";
  d->SetCallBack(&Collector::Callback, &col);
  EXPECT_TRUE(d->Start());
  return d;
}

TEST(VivoDecoderTest, PicturesAndAudioByPayload) {
  const std::vector<ClipPacket> pkts = Packets(MakeClip("h264", 320, 240, 6));
  ASSERT_EQ(pkts.size(), 6u);
  Collector col;
  auto d = Started(col);
  EXPECT_EQ(d->GetHeaderSize(), 64);
  const Bytes mulaw(160, 0xFF);
  for (size_t i = 0; i < pkts.size(); ++i) {
    // The bitstream sits behind an offset; an audio packet follows in the same frame.
    Bytes frame = Cat({VivoPacket(pkts[i].key ? 1 : 2, 40, pkts[i].bytes, 4), VivoPacket(8, 0, mulaw, 0, 8000, 1)});
    d->InputData(frame.data(), static_cast<int>(frame.size()), 1, {static_cast<DWORD>(100 * i)});
  }
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  const std::vector<Delivery> got = col.Items();
  ASSERT_EQ(got.size(), 12u);
  for (size_t i = 0; i < 6; ++i) {
    const Delivery& v = got[2 * i];
    const Delivery& a = got[2 * i + 1];
    EXPECT_TRUE(v.video);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.time, 100 * i);
    EXPECT_EQ(v.rate, 25000u);
    EXPECT_EQ(v.bytes.size(), 320u * 240 * 3 / 2);
    EXPECT_FALSE(a.video);
    EXPECT_EQ(a.bytes.size(), 320u);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.sampleRate, 8000);
  }
  d->Stop();
  d->Close();
}

TEST(VivoDecoderTest, FailedAudioEndsTheWorkerAndDamagedFramesDrop) {
  const std::vector<ClipPacket> pkts = Packets(MakeClip("h264", 320, 240, 6));
  Collector col;
  auto d = Started(col);
  Bytes past = VivoPacket(1, 40, pkts[0].bytes);
  const DWORD lie = static_cast<DWORD>(pkts[0].bytes.size() + 1);
  memcpy(past.data() + 8, &lie, 4);
  d->InputData(past.data(), static_cast<int>(past.size()), 1, {});
  const Bytes good = VivoPacket(1, 40, pkts[0].bytes);
  d->InputData(good.data(), static_cast<int>(good.size()), 1, {});
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  EXPECT_EQ(col.Items().size(), 1u);
  EXPECT_EQ(d->DroppedFrames(), 1);

  // ADTS-looking garbage: the audio decode fails and the worker ends.
  Bytes bad = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
  bad.resize(64, 0x5A);
  const Bytes audio = VivoPacket(8, 0, bad, 0, 16000, 2);
  d->InputData(audio.data(), static_cast<int>(audio.size()), 1, {});
  d->InputData(good.data(), static_cast<int>(good.size()), 1, {});
  for (int i = 0; i < 2000 && d->GetQueueSize() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(d->GetQueueSize(), 1) << "nothing is decoded after the failed audio";
  EXPECT_EQ(col.Items().size(), 1u);
  EXPECT_EQ(d->CallWorker(kDecoderRequestStop), static_cast<DWORD>(E_FAIL)) << "the worker has ended by itself";
  EXPECT_TRUE(d->Stop());
  EXPECT_TRUE(d->Close());
}

TEST(VivoDecoderTest, CallersBufferTakesThePictures) {
  const std::vector<ClipPacket> pkts = Packets(MakeClip("h264", 320, 240, 6));
  Collector col;
  auto d = Started(col);
  Bytes mine(320 * 240 * 3 / 2 + 16, 0);
  d->SetOutputBuffer(mine.data(), static_cast<int>(mine.size()));
  const Bytes f = VivoPacket(1, 40, pkts[0].bytes);
  d->InputData(f.data(), static_cast<int>(f.size()), 1, {});
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  const std::vector<Delivery> got = col.Items();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::equal(got[0].bytes.begin(), got[0].bytes.end(), mine.begin()));
  // Too small a buffer: the picture does not fit and is not written.
  Bytes tiny(1000, 0x33);
  d->SetOutputBuffer(tiny.data(), static_cast<int>(tiny.size()));
  d->InputData(f.data(), static_cast<int>(f.size()), 1, {});
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  EXPECT_EQ(col.Items().size(), 1u);
  EXPECT_EQ(tiny, Bytes(1000, 0x33));
  d->Stop();
  d->Close();
}

}  // namespace
