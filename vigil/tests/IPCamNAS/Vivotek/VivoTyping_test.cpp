// Packet typing, the stream header tag, the 3000-series packet header and
// the frame gate into the core's DataCallback.
#include <gtest/gtest.h>

#include <cstring>

#include "IPCamNAS/Vivotek/Vivo3000PacketHeader.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"
#include "core/IPCamStatus.h"
#include "support/TestRoot.h"
#include "support/camkit/MediaBuilders.h"

using namespace camkittest;

namespace {

// Drives the camera class's packet typing without a connection: a subclass writes series, codec
// and id straight into the members, and table-driven tests compare the returned flag with the type
// written. The fixture keeps one camera object, so a case sets what it depends on before it calls.
// The header test works on raw bytes and needs no camera. The last test sends whole frames through
// the static data callback into the core's global state, which it sets up first and takes down at
// the end.
class CTypedCam : public CVivoIPCam {
 public:
  // The id serves as an index in the core's statistics: the gate test passes 3 and then reads
  // element 3 of the global arrays.
  void Set(VIVO_SERIES series, eCompressType codec, long id = 1) {
    m_ModelSeries = series;
    m_CompressType = codec;
    m_ID.store(id);
  }
  VIVO_PARAM& Param() { return m_currParam; }
  VIVO_AUDIO_INFO& Audio() { return m_AudioInfo; }
  // Takes exactly four bytes, so the tag needs no terminating zero and whatever follows it in the
  // header cannot join the comparison.
  std::string Tag() const { return std::string(m_ZyloFileHeaderExt.tag, 4); }
};

// Gives the first four bytes as they lie in memory, the input of the typing form that sees just a
// start code. The frame must hold at least four bytes. On a little-endian machine 00 00 01 B6
// becomes 0xB6010000.
DWORD FirstWord(const Bytes& b) {
  DWORD w = 0;
  memcpy(&w, b.data(), 4);
  return w;
}

// The buffer holds two digits, a space and the terminating zero. The space stays after the last
// byte too, so expected texts must end in one.
std::string Hex(const BYTE* p, size_t n) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof(buf), "%02X ", p[i]);
    out += buf;
  }
  return out;
}

class VivoTypingTest : public ::testing::Test {
 protected:
  // Two equal values taken around a call mean that the call added nothing to the assertion log.
  size_t AssertLines() { return vigiltest::ReadFile(QvAssertLogPath()).size(); }
  // Declared before the camera, so the test root is built first and destroyed last.
  vigiltest::CTestRoot m_root;
  CTypedCam m_cam;
};

// A row goes to the form that gets one word and, unless content is -2, also to the form that gets
// the whole frame. The H.264 rows and the MPEG-4 rows of the 8000 series show the difference: the
// word alone is refused, while the frame is typed.
TEST_F(VivoTypingTest, VideoTypes) {
  struct Case {
    const char* name;
    VIVO_SERIES series;
    eCompressType codec;
    Bytes frame;
    int startCode;  // -1: FALSE and untouched, else the type written
    int content;    // the content form's type (-2: not asked)
  } cases[] = {
      {"MJPEG on 2000", Series_2000, COMPRESS_MJPEG, MakeJpeg(16, 16), kPACKET_TYPE_I, -2},
      {"MJPEG on 8000", Series_8000, COMPRESS_MJPEG, MakeJpeg(16, 16), kPACKET_TYPE_I, -2},
      {"MPEG-4 B0 on 7000", Series_7000, COMPRESS_MPEG4, Mpeg4Header(), kPACKET_TYPE_I, -2},
      {"MPEG-4 B6 on 7000", Series_7000, COMPRESS_MPEG4, Mpeg4Vop(0), kPACKET_TYPE_P, -2},
      {"MPEG-4 B3 on 7000", Series_7000, COMPRESS_MPEG4, Bytes{0, 0, 1, 0xB3, 0, 0}, kPACKET_TYPE_NONE,
       kPACKET_TYPE_NONE},
      {"MPEG-4 I-plane on 8000", Series_8000, COMPRESS_MPEG4, Mpeg4Vop(0), -1, kPACKET_TYPE_I},
      {"MPEG-4 P-plane on 8000-VS", Series_8000_VS, COMPRESS_MPEG4, Mpeg4Vop(1), -1, kPACKET_TYPE_P},
      {"H.264 IDR on 8000-VS", Series_8000_VS, COMPRESS_H264, Cat({H264Sps(), H264Pps(), H264Idr()}), -1,
       kPACKET_TYPE_I},
      {"H.264 P on 8000", Series_8000, COMPRESS_H264, H264Slice(0x9A), -1, kPACKET_TYPE_P},
      {"H.264 IDR on 7000-V2", Series_7000_V2, COMPRESS_H264, H264Idr(), -1, kPACKET_TYPE_I},
  };
  for (const Case& c : cases) {
    m_cam.Set(c.series, c.codec);
    // A recognisable start value: a refused call must leave 77 in place, which is not the same as
    // writing kPACKET_TYPE_NONE.
    PacketType t = static_cast<PacketType>(77);
    BOOL ok = m_cam.GetVideoPacketType(&t, FirstWord(c.frame));
    if (c.startCode == -1) {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(t, 77) << c.name;
    } else {
      EXPECT_EQ(t, c.startCode) << c.name;
      // The B3 row is the case in between: the type is written as none and the call still returns
      // FALSE.
      EXPECT_EQ(ok, c.startCode != kPACKET_TYPE_NONE) << c.name;
    }
    if (c.content != -2) {
      // Taken after the start code call, so that whatever that call logged does not count against
      // the content form.
      size_t before = AssertLines();
      EXPECT_EQ(m_cam.GetVideoPacketType(&t, c.frame.data(), static_cast<int>(c.frame.size())),
                c.content != kPACKET_TYPE_NONE)
          << c.name;
      EXPECT_EQ(t, c.content) << c.name;
      // The B3 row is the one that gets here on Series_7000; its log is not compared.
      if (c.series != Series_7000) {
        EXPECT_EQ(AssertLines(), before) << c.name;  // typed without complaint
      }
    }
  }
  // 3000-series frames are typed by their packet header.
  m_cam.Set(Series_3000, COMPRESS_MPEG4);
  // The header is passed as the frame with no payload behind it, so the type can come from nothing
  // but its own bytes.
  VIVO_PACKET_HEADER_PLUS_OFFSET h;
  PacketType t = kPACKET_TYPE_NONE;
  h.BuildIFrame(1, 2, 3);
  EXPECT_TRUE(m_cam.GetVideoPacketType(&t, reinterpret_cast<BYTE*>(&h), sizeof(h)));
  EXPECT_EQ(t, kPACKET_TYPE_I);
  h.BuildPFrame(1, 2, 3);
  EXPECT_TRUE(m_cam.GetVideoPacketType(&t, reinterpret_cast<BYTE*>(&h), sizeof(h)));
  EXPECT_EQ(t, kPACKET_TYPE_P);
  // An audio header is not a video frame: the call returns FALSE although the header is complete.
  h.BuildAFrame(1, 2, 3, 4);
  EXPECT_FALSE(m_cam.GetVideoPacketType(&t, reinterpret_cast<BYTE*>(&h), sizeof(h)));
  EXPECT_FALSE(m_cam.GetVideoPacketType(&t, reinterpret_cast<BYTE*>(&h), 10));
}

// There are three outcomes: TRUE with a type, FALSE with kPACKET_TYPE_NONE written, and FALSE with
// the output left alone. On 8000, AAC at 44100 gives the second; "alaw" on 7000-V2 gives the
// third, where "pcma" on 8000-VS is accepted.
TEST_F(VivoTypingTest, AudioTypes) {
  struct Case {
    const char* name;
    VIVO_SERIES series;
    DWORD codec;
    const char* text;
    // The aac column also carries the Series_6000 bit rate: 24000 there leads to
    // kPACKET_TYPE_G7221_24K.
    int aac, amr;
    const char* g711;
    int ok;  // -1: FALSE, untouched
    int type;
  } cases[] = {
      {"7000-V2 AAC 64k", Series_7000_V2, qvACodecAAC, "aac4", 64000, 0, "", 1, kPACKET_TYPE_AAAC_4K},
      {"8000 AMR 12.2k", Series_8000, qvACodecGAMR, "gamr", 0, 12200, "", 1, kPACKET_TYPE_GAMR_12200},
      {"8000 AAC 16k", Series_8000, qvACodecAAC, "aac4", 16000, 0, "", 1, kPACKET_TYPE_AAAC_1K},
      {"8000 AAC 44.1k", Series_8000, qvACodecAAC, "aac4", 44100, 0, "", 0, kPACKET_TYPE_NONE},
      {"8000-VS pcma", Series_8000_VS, qvACodecG711, "g711", 0, 0, "pcma", 1, kPACKET_TYPE_AG711_ALAW},
      {"8000 pcmu", Series_8000, qvACodecG711, "g711", 0, 0, "pcmu", 1, kPACKET_TYPE_AG711_MULAW},
      {"7000-V2 alaw", Series_7000_V2, qvACodecG711, "g711", 0, 0, "alaw", -1, 0},
      {"8000 no codec", Series_8000, qvACodecNone, "", 0, 0, "", 0, kPACKET_TYPE_NONE},
      {"7000 AMR 7.95k", Series_7000, qvACodecGAMR, "", 0, 7950, "", 1, kPACKET_TYPE_GAMR_7950},
      {"7000 AAC 44.1k", Series_7000, qvACodecAAC, "", 44100, 0, "", 0, kPACKET_TYPE_NONE},
      {"6000 G.722.1 24k", Series_6000, qvACodecG7221, "", 24000, 0, "", 1, kPACKET_TYPE_G7221_24K},
      {"6000 G.722.1 32k", Series_6000, qvACodecG7221, "", 32000, 0, "", 1, kPACKET_TYPE_G7221_32K},
      {"6000 G.729A", Series_6000, qvACodecG729A, "", 0, 0, "", 0, kPACKET_TYPE_NONE},
      {"3000", Series_3000, qvACodecG7221, "", 0, 0, "", 1, kPACKET_TYPE_AUDIO},
      {"2000", Series_2000, qvACodecNone, "", 0, 0, "", 0, kPACKET_TYPE_NONE},
  };
  for (const Case& c : cases) {
    m_cam.Set(c.series, COMPRESS_H264);
    m_cam.Param().m_AudioCodec = static_cast<IPCamAudioCodec>(c.codec);
    // Cleared for each row, so that bit rates and mode texts of the row before cannot decide this
    // one.
    memset(&m_cam.Audio(), 0, sizeof(VIVO_AUDIO_INFO));
    if (c.series == Series_7000) {
      m_cam.Audio().audio_7000.m_Audio_aacbitrate = c.aac;
      m_cam.Audio().audio_7000.m_Audio_amrbitrate = c.amr;
    } else if (c.series == Series_6000) {
      m_cam.Audio().audio_6000.m_bitrate = c.aac;
    } else {
      // The 8000 and 8000-VS rows are filled through the same record as 7000-V2. The 3000 and 2000
      // rows land here too, with empty texts and zero rates.
      auto& a = m_cam.Audio().audio_7000_v2;
      strcpy(a.m_AudioInCodecType_s0, c.text);
      a.m_AudioInAAC4Bitrate_s0 = c.aac;
      a.m_AudioInGARMBitrate_s0 = c.amr;
      strcpy(a.m_AudioInG711Mode_s0, c.g711);
    }
    PacketType t = static_cast<PacketType>(77);
    BOOL ok = m_cam.GetAudioPacketType(&t);
    EXPECT_EQ(ok, c.ok == 1) << c.name;
    EXPECT_EQ(t, c.ok == -1 ? 77 : c.type) << c.name;
  }
}

// The order of the rows matters because they share one camera: the COMPRESS_MXPEG row expects the
// "H264" that the row before it left in the tag.
TEST_F(VivoTypingTest, TagsAndOffsets) {
  struct Case {
    VIVO_SERIES series;
    eCompressType codec;
    const char* tag;
    int offset;
  } cases[] = {
      {Series_3000, COMPRESS_MJPEG, "VIVO", -52}, {Series_2000, COMPRESS_MJPEG, "QVMJ", 0},
      {Series_7000, COMPRESS_MPEG4, "QVM4", 0},   {Series_8000, COMPRESS_H264, "H264", 0},
      {Series_8000, COMPRESS_MXPEG, "H264", 0},  // another codec leaves the tag
  };
  for (const Case& c : cases) {
    m_cam.Set(c.series, c.codec);
    m_cam.SetZyloFileHeader();
    EXPECT_EQ(m_cam.Tag(), c.tag) << c.series;
    // The -52 of the 3000 series has the size of the packet header whose bytes 0 to 51 are
    // compared in the header test; the other series listed have no offset.
    EXPECT_EQ(m_cam.GetPacketOffset(), c.offset) << c.series;
  }
  EXPECT_EQ(m_cam.EstimateAudioBufferSize(), 0u);
}

// Pins the layout byte by byte. The numbers passed in have distinct bytes, so their order shows:
// 0x01020304 must appear as 04 03 02 01 from byte 12, and 0x0506 as 06 05 from byte 16.
TEST(Vivo3000Header, BytesAsWritten) {
  VIVO_PACKET_HEADER_PLUS_OFFSET i, p, a;
  i.BuildIFrame(0x01020304, 0x0506, 9);
  p.BuildPFrame(0x01020304, 0x0506, 9);
  a.BuildAFrame(0x01020304, 0x0506, 0, 4);
  // The value given to Final comes back at byte 28 with 20 added, most significant byte first,
  // unlike the fields before it: 1000 gives 1020, or 0x3FC, and 240 gives 260, or 0x104. Twenty is
  // also the number of header bytes behind that field, 32 to 51.
  i.Final(1000);
  p.Final(1000);
  a.Final(240);
  const BYTE* bi = reinterpret_cast<const BYTE*>(&i);
  const BYTE* bp = reinterpret_cast<const BYTE*>(&p);
  EXPECT_EQ(Hex(bi + 28, 4), "00 00 03 FC ");
  for (int k = 0; k < 52; ++k) {
    if (k != 36) {
      EXPECT_EQ(bi[k], bp[k]) << k;
    }
  }
  EXPECT_EQ(bi[36], 0x00);
  EXPECT_EQ(bp[36], 0x10);
  EXPECT_EQ(Hex(bi, 28), "18 00 00 00 02 00 00 00 01 00 00 00 04 03 02 01 06 05 00 00 00 00 00 00 00 00 00 00 ");
  EXPECT_EQ(Hex(bi + 32, 20), "68 32 36 33 00 09 20 00 00 01 02 03 04 05 06 01 00 00 00 00 ");
  const BYTE* ba = reinterpret_cast<const BYTE*>(&a);
  EXPECT_EQ(Hex(ba, 28), "18 00 00 00 00 01 00 00 04 00 00 00 04 03 02 01 06 05 00 00 80 3E 00 00 01 00 00 00 ");
  EXPECT_EQ(Hex(ba + 28, 24), "00 00 01 04 37 32 32 31 00 00 20 00 00 01 02 03 04 05 06 01 80 04 00 3C ");
  EXPECT_TRUE(i.IsIFrame());
  EXPECT_FALSE(i.IsPFrame());
  EXPECT_TRUE(p.IsPFrame());
  EXPECT_FALSE(a.IsIFrame());
  EXPECT_FALSE(a.IsPFrame());
}

// The frame gate: frames whose status cannot be read never reach the core;
// the others are typed and counted there.
TEST_F(VivoTypingTest, FrameGateIntoTheCore) {
  // Created before DataCallbackInitial and deleted after DataCallbackClose, so that it exists for
  // as long as the core is open.
  g_systemInfo = new NVRStatusInfo;
  DataCallbackInitial();
  m_cam.Set(Series_8000, COMPRESS_MJPEG, 3);
  // The counts below are absolute, so slot 3 has to start from zero whatever ran earlier in the
  // process.
  g_statInfo.ClearCallbackStatistics(3);
  Bytes noStatus = MakeJpeg(16, 16);
  // The same picture with one more segment: two leading bytes, the second giving the length 24,
  // then 24 value bytes. The two frames differ in nothing else, so the segment alone decides
  // whether the gate opens.
  Bytes withStatus = InsertJpegSegment(MakeJpeg(16, 16), JpegSegment(0xE2, [] {
                                         Bytes e = {1, 24};
                                         Bytes value(24, 0);
                                         value[8] = 0x01;
                                         value[19] = 1;
                                         e.insert(e.end(), value.begin(), value.end());
                                         return e;
                                       }()));
  // The callback is static and gets its camera through the last argument; the third tells audio
  // from video.
  CVivoIPCam::FnWrap_DataCallback(noStatus.data(), static_cast<int>(noStatus.size()), FALSE, &m_cam);
  {
    // The flag is read under the camera's data lock, and the block releases the lock before the
    // next callback runs.
    CQvAutoLock lock(m_cam.GetCsData());
    EXPECT_FALSE(m_cam.IsFirstI());
  }
  EXPECT_EQ(g_statInfo.g_dwCallbackRecvFrameCount[3], 0u);
  CVivoIPCam::FnWrap_DataCallback(withStatus.data(), static_cast<int>(withStatus.size()), FALSE, &m_cam);
  {
    CQvAutoLock lock(m_cam.GetCsData());
    EXPECT_TRUE(m_cam.IsFirstI());
  }
  EXPECT_EQ(m_cam.GetChStatus(), qvCamConnected);
  EXPECT_EQ(g_statInfo.g_dwCallbackRecvFrameCount[3], 1u);
  EXPECT_EQ(g_statInfo.g_dwDIAlert[3], 0x1u);
  // Audio passes without any decoding, even on the oldest series.
  m_cam.Set(Series_2000, COMPRESS_MJPEG, 3);
  Bytes audio(100, 0x55);
  CVivoIPCam::FnWrap_DataCallback(audio.data(), static_cast<int>(audio.size()), TRUE, &m_cam);
  DataCallbackClose();
  delete g_systemInfo;
  g_systemInfo = nullptr;
}

}  // namespace
