// Audio packets through the decoders and the audio codec library: PCM of
// the described format, decoder reuse and replacement, configuration
// entries, and the codec description's copies.
#include <gtest/gtest.h>

#include <string>

#include "clientkit/codec/QvDecoder.h"
#include "codec/CodecFixtures.h"
#include "formats/PacketType.h"

using namespace clientkit;
using namespace codectest;

namespace {

std::unique_ptr<CQvDecoder> AudioDecoder(Collector& col) {
  auto d = std::make_unique<CQvDecoder>(nullptr);
  const Bytes header = StreamHeader("H264", 320, 240);
  EXPECT_TRUE(d->Open(header.data(), 64));
  d->SetCallBack(&Collector::Callback, &col);
  EXPECT_TRUE(d->Start());
  return d;
}

Bytes Tone(const std::vector<std::string>& encode, const std::string& file) {
  std::vector<std::string> args = {
      "ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "1"};
  args.insert(args.end(), encode.begin(), encode.end());
  args.push_back(TempDir() + "/" + file);
  if (!Run(args)) return Bytes();
  return ReadFile(TempDir() + "/" + file);
}

// ADTS frames of an AAC stream.
std::vector<Bytes> AdtsFrames(const Bytes& s) {
  std::vector<Bytes> out;
  size_t pos = 0;
  while (pos + 7 <= s.size() && s[pos] == 0xFF && (s[pos + 1] & 0xF0) == 0xF0) {
    const size_t len = ((s[pos + 3] & 0x03u) << 11) | (static_cast<size_t>(s[pos + 4]) << 3) | (s[pos + 5] >> 5);
    if (len < 7 || pos + len > s.size()) break;
    out.emplace_back(s.begin() + pos, s.begin() + pos + len);
    pos += len;
  }
  return out;
}

TEST(AudioDecodeTest, PacketTypesDecodeToTheirPcmFormat) {
  const Bytes mulaw = Tone({"-f", "mulaw"}, "tone.ul");
  const Bytes g726 = Tone({"-c:a", "g726", "-b:a", "16k", "-f", "g726"}, "tone.g726");
  const Bytes aac = Tone({"-c:a", "aac", "-ar", "16000", "-ac", "2", "-f", "adts"}, "tone.aac");
  ASSERT_FALSE(mulaw.empty());
  ASSERT_FALSE(g726.empty());
  const std::vector<Bytes> aacFrames = AdtsFrames(aac);
  ASSERT_GE(aacFrames.size(), 4u);
  Bytes pcm(640);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7);
  Bytes pcmRev = pcm;
  for (size_t i = 0; i + 1 < pcmRev.size(); i += 2) std::swap(pcmRev[i], pcmRev[i + 1]);

  struct {
    const char* name;
    uint16_t type;
    std::vector<Bytes> packets;
    int channels, rate;
    size_t bytesPerPacket;  // 0: any non-empty even count
  } cases[] = {
      {"8 kHz PCM", kPACKET_TYPE_A8KPCM, {pcm, pcm}, 1, 8000, 640},
      {"byte-reversed PCM", kPACKET_TYPE_A8KPCM_REV, {pcmRev}, 1, 8000, 640},
      {"G.711 mu-law", kPACKET_TYPE_AG711, {Bytes(mulaw.begin(), mulaw.begin() + 320)}, 1, 8000, 640},
      {"G.726 16 kbit/s", kPACKET_TYPE_AG726_16, {Bytes(g726.begin(), g726.begin() + 80)}, 1, 8000, 640},
      {"AAC 16 kHz stereo", kPACKET_TYPE_AAAC, std::vector<Bytes>(aacFrames.begin(), aacFrames.begin() + 4), 2, 16000,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collector col;
    auto d = AudioDecoder(col);
    for (const Bytes& p : c.packets) {
      const Bytes f = Packet(c.type, 0, p);
      d->InputData(f.data(), static_cast<int>(f.size()), 1, {1234});
    }
    EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
    const std::vector<Delivery> got = col.Items();
    ASSERT_EQ(got.size(), c.packets.size());
    size_t total = 0;
    for (const Delivery& g : got) {
      EXPECT_FALSE(g.video);
      EXPECT_EQ(g.channels, c.channels);
      EXPECT_EQ(g.sampleRate, c.rate);
      EXPECT_EQ(g.height, 16);
      EXPECT_EQ(g.time, 1234u);
      if (c.bytesPerPacket != 0) {
        EXPECT_EQ(g.bytes.size(), c.bytesPerPacket);
      }
      EXPECT_EQ(g.bytes.size() % (2 * c.channels), 0u);
      total += g.bytes.size();
    }
    EXPECT_GT(total, 0u);
    if (c.type == kPACKET_TYPE_A8KPCM || c.type == kPACKET_TYPE_A8KPCM_REV) {
      EXPECT_EQ(got[0].bytes, pcm);
    }
    if (c.type == kPACKET_TYPE_AG711) {
      // Against ffmpeg's own mu-law decode of the same bytes.
      const std::string in = TempDir() + "/tone320.ul";
      { std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(c.packets[0].data()), 320); }
      ASSERT_TRUE(codectest::Run({"ffmpeg", "-nostdin", "-y", "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", in, "-f",
                                  "s16le", TempDir() + "/tone320.raw"}));
      EXPECT_EQ(got[0].bytes, ReadFile(TempDir() + "/tone320.raw"));
    }
  }
}

// A recording codec library: what the decoder asks of it, in order.
struct FakeLibrary {
  static std::vector<std::string> calls;
  static int decodeBytes;

  class Decoder : public CAudioDecoderBase {
   public:
    explicit Decoder(int id) : m_id(id) {}
    void Release() override {
      calls.push_back("release " + std::to_string(m_id));
      delete this;
    }
    int Initialize(int ch, int bits, int rate) override {
      calls.push_back("init " + std::to_string(m_id) + " " + std::to_string(ch) + "/" + std::to_string(bits) + "/" +
                      std::to_string(rate));
      return 1;
    }
    int Decode(const BYTE*, int, BYTE*, int* outSize) override {
      calls.push_back("decode " + std::to_string(m_id));
      *outSize = decodeBytes;
      return 1;
    }
    int AddConfig(const BYTE* data, int length) override {
      calls.push_back("config " + std::to_string(m_id) + " " +
                      std::string(reinterpret_cast<const char*>(data), length));
      return 1;
    }

   private:
    int m_id;
  };

  static void GetInfo(int type, AudioCodecInfo* info) {
    info->codec = static_cast<AudioCodecEnum>(type);
    info->channels = 2;
    info->bitsPerSample = 16;
    info->sampleRate = 11025;
    if (type == 4097) {
      info->entryCount = 3;
      info->entries = new BYTE[3 * AudioCodecInfo::kEntrySize]();
      const char* texts[] = {"A", "BB", "CCC"};
      for (int i = 0; i < 3; ++i) {
        BYTE* e = info->entries + i * AudioCodecInfo::kEntrySize;
        const int32_t n = static_cast<int32_t>(strlen(texts[i]));
        memcpy(e, texts[i], n);
        memcpy(e + 256, &n, 4);
      }
    }
  }
  static CAudioDecoderBase* Create(AudioCodecEnum codec) {
    static int next = 0;
    if (codec == 9999) {
      calls.push_back("none");
      return nullptr;
    }
    calls.push_back("create " + std::to_string(codec));
    return new Decoder(++next);
  }
};
std::vector<std::string> FakeLibrary::calls;
int FakeLibrary::decodeBytes = 0;

class AudioLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeLibrary::calls.clear();
    FakeLibrary::decodeBytes = 0;
    SetAudioCodecLibrary(&m_lib);
  }
  void TearDown() override { SetAudioCodecLibrary(nullptr); }
  AudioCodecLibrary m_lib{&FakeLibrary::GetInfo, &FakeLibrary::Create};
};

TEST_F(AudioLibraryTest, DecoderReusedReplacedAndConfiguredInEntryOrder) {
  Collector col;
  auto d = AudioDecoder(col);
  std::vector<uint16_t> types(101, 4097);
  types.push_back(9999);  // no decoder for it: not decoded, tried again next time
  types.push_back(9999);
  types.push_back(16384);
  Bytes frame;
  for (uint16_t t : types) frame = Cat({frame, Packet(t, 0, Bytes(8, 1))});
  d->InputData(frame.data(), static_cast<int>(frame.size()), 1, {});
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  d->Stop();
  d->Close();

  std::vector<std::string> want = {"create 4097", "config 1 A", "config 1 BB", "config 1 CCC", "init 1 2/16/11025"};
  for (int i = 0; i < 101; ++i) want.push_back("decode 1");
  for (const char* s : {"release 1", "none", "none", "create 16384", "init 2 2/16/11025", "decode 2", "release 2"})
    want.push_back(s);
  EXPECT_EQ(FakeLibrary::calls, want);
  // A decode of 0 bytes with success still calls back.
  ASSERT_EQ(col.Items().size(), 102u);
  EXPECT_EQ(col.Items()[0].bytes.size(), 0u);
  EXPECT_EQ(col.Items()[0].sampleRate, 11025);
}

TEST(AudioCodecInfoTest, DefaultsCopiesAndRelease) {
  AudioCodecInfo a;
  EXPECT_EQ(a.codec, 0);
  EXPECT_EQ(a.bitsPerSample, 16);
  EXPECT_EQ(a.sampleRate, 8000);
  EXPECT_EQ(a.fourth, 101);
  EXPECT_EQ(a.channels, 1);
  EXPECT_EQ(a.entryCount, 0);
  EXPECT_EQ(a.entries, nullptr);

  GetAudioCodecInfoByPacketType(kPACKET_TYPE_AAAC_44100_2CH, &a);
  ASSERT_EQ(a.entryCount, 1);
  AudioCodecInfo b;
  b = a;
  AudioCodecInfo c(a);
  // Each record has its own block; freeing one leaves the others whole.
  EXPECT_NE(b.entries, a.entries);
  EXPECT_NE(c.entries, a.entries);
  EXPECT_EQ(memcmp(b.entries, a.entries, AudioCodecInfo::kEntrySize), 0);
  a.FreeEntries();
  EXPECT_EQ(a.entries, nullptr);
  EXPECT_EQ(a.entryCount, 0);
  EXPECT_EQ(b.sampleRate, 44100);
  EXPECT_EQ(b.channels, 2);
  EXPECT_EQ(b.entries[0], 0x12);  // AAC-LC, 44100 Hz
}

}  // namespace
