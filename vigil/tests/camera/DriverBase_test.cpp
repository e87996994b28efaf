// The driver base class on its own: packet intervals, frame types from
// bytes, lens bits, stream header tags and the sub-stream entries.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/support/CameraTestEnv.h"
#include "core/CoreTestUtil.h"

namespace cameratest {
namespace {

// Exposes the packet-time pair of the base class.
class CTimedCam : public CReplayIPCam {
 public:
  // Both times are set anew on each call, so a current time that the evaluation corrected in one
  // case does not leak into the next.
  DWORD Diff(DWORD prev, DWORD curr) {
    SetPrevPacketTime(prev);
    SetCurrPacketTime(curr);
    return EvaluatePacketTimeDiff();
  }
  DWORD Osd() const { return m_ZyloFileHeaderExt.osd_flag; }
  // Sets the codec without a connect; the tag in the stream header changes only once
  // SetZyloFileHeader runs.
  void SetCodec(eCompressType c) { m_CompressType = c; }
};

TEST(DriverBaseTest, PacketIntervals) {
  vigiltest::CTestRoot root;
  CTimedCam cam;
  // A previous time of 0 means there is no earlier packet yet, so the interval is 0 and not 1234.
  EXPECT_EQ(0u, cam.Diff(0, 1234));
  EXPECT_EQ(40u, cam.Diff(1000, 1040));
  int before = coretest::AssertLines();
  EXPECT_EQ(0u, cam.Diff(2000, 1990));
  EXPECT_EQ(before + 1, coretest::AssertLines());
  // The log must show the time as it came in, 1990, although the stored current time is 2000
  // afterwards: the line has to be written before the correction.
  EXPECT_NE(std::string::npos, vigiltest::ReadFile(QvAssertLogPath())
                                   .find("EvaluatePacketTimeDiff: m_timePrevPacket(2000) m_timeCurrPacket(1990)"));
  EXPECT_EQ(2000u, cam.GetCurrPacketTime());    // held back to the previous time
  // 296 ms up to the wrap at 4294967296 plus 500 after it make 796. The interval is right, yet a
  // wrap still adds an assert line, as the next check shows.
  EXPECT_EQ(796u, cam.Diff(4294967000u, 500));  // the clock wrapped
  EXPECT_EQ(before + 2, coretest::AssertLines());
}

struct BytesCase {
  const char* name;
  std::vector<BYTE> bytes;
  DWORD h264;
};

// The slice type follows first_mb_in_slice in Exp-Golomb code. 0x88 is 1 0001000: mb 0, type 7
// (I). 0xB8 starts 1 011: type 2 (I). 0x9A starts 1 00110: type 5 (P). Parameter sets with no
// slice give NONE, while data without a leading four-byte start code falls back to P, even when an
// IDR follows a three-byte one.
TEST(DriverBaseTest, H264FrameTypeFromBytes) {
  vigiltest::CTestRoot root;
  const BytesCase cases[] = {
      {"IDR", {0, 0, 0, 1, 0x65, 0x88}, kPACKET_TYPE_I},
      {"P slice", {0, 0, 0, 1, 0x41, 0x9A}, kPACKET_TYPE_P},
      {"I slice type 7", {0, 0, 0, 1, 0x41, 0x88, 0x00}, kPACKET_TYPE_I},
      {"I slice type 2", {0, 0, 0, 1, 0x41, 0xB8, 0x00}, kPACKET_TYPE_I},
      {"SPS and PPS only", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0x3C}, kPACKET_TYPE_NONE},
      {"SPS then IDR", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x65, 0x88, 0x80}, kPACKET_TYPE_I},
      {"no start code", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, kPACKET_TYPE_P},
      {"three-byte start code", {0, 0, 1, 0x65, 0x88, 0x80}, kPACKET_TYPE_P},
      {"too short", {0, 0, 0, 1}, kPACKET_TYPE_P},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.h264, CIPCamBaseLite::H264FrameType(c.bytes.data(), static_cast<int>(c.bytes.size())));
  }
  EXPECT_EQ(kPACKET_TYPE_P, CIPCamBaseLite::H264SliceType(nullptr, 0));
}

// The top two bits after 00 00 01 B6 decide: 00 is I, 01 is P, and 10 and 11 give NONE. The 0xAA
// in front makes sure the start code is searched for and not expected at offset 0.
TEST(DriverBaseTest, Mpeg4FrameTypeFromBytes) {
  const struct {
    BYTE next;
    DWORD type;
  } cases[] = {{0x10, kPACKET_TYPE_I}, {0x50, kPACKET_TYPE_P}, {0x90, kPACKET_TYPE_NONE}, {0xD0, kPACKET_TYPE_NONE}};
  for (const auto& c : cases) {
    const BYTE frame[] = {0xAA, 0, 0, 1, 0xB6, c.next, 0x00};
    EXPECT_EQ(c.type, CIPCamBaseLite::GetMpeg4FrameType(frame, sizeof(frame))) << int(c.next);
  }
  // The frame ends right after the start code, so there is no type byte to read; the answer is
  // NONE, unlike the P fallback for H.264.
  const BYTE shortFrame[] = {0, 0, 1, 0xB6};
  EXPECT_EQ(kPACKET_TYPE_NONE, CIPCamBaseLite::GetMpeg4FrameType(shortFrame, 4));
}

TEST(DriverBaseTest, LensPositionAndInterlaceBits) {
  vigiltest::CTestRoot root;
  CTimedCam cam;
  cam.SetImmerVisionCameraPosition("Ground");
  EXPECT_EQ(0x3000u, cam.Osd());
  // Going from 0x3000 to 0x1000 proves that a new position replaces the old lens bits; or-ing them
  // in would leave 0x3000.
  cam.SetImmerVisionCameraPosition("Wall");
  EXPECT_EQ(0x1000u, cam.Osd());
  cam.SetVideoInterlace(TRUE);
  EXPECT_EQ(0x1800u, cam.Osd());
  const int before = coretest::AssertLines();
  // An unknown position clears the lens bits and logs one line, but the interlace bit 0x800 shares
  // the word and must survive.
  cam.SetImmerVisionCameraPosition("Sideways");
  EXPECT_EQ(0x800u, cam.Osd());
  EXPECT_EQ(before + 1, coretest::AssertLines());
  cam.SetImmerVisionCameraPosition("Disable");
  cam.SetVideoInterlace(FALSE);
  EXPECT_EQ(0u, cam.Osd());
}

TEST(DriverBaseTest, StreamHeaderTags) {
  vigiltest::CTestRoot root;
  CTimedCam cam;
  const struct {
    eCompressType codec;
    const char* tag;
  } cases[] = {{COMPRESS_MPEG4, "QVM4"}, {COMPRESS_H264, "H264"}, {COMPRESS_MXPEG, "MXPG"}, {COMPRESS_MJPEG, "QVMJ"}};
  for (const auto& c : cases) {
    cam.SetCodec(c.codec);
    cam.SetZyloFileHeader();
    EXPECT_EQ(0, memcmp(c.tag, cam.GetZyloFileHeader(), 4)) << c.tag;
  }
  const int before = coretest::AssertLines();
  // A codec without a tag of its own ends up with the MJPEG tag plus one assert line.
  cam.SetCodec(COMPRESS_NONE);
  cam.SetZyloFileHeader();
  EXPECT_EQ(0, memcmp("QVMJ", cam.GetZyloFileHeader(), 4));
  EXPECT_EQ(before + 1, coretest::AssertLines());
}

TEST(DriverBaseTest, ConnectEntriesAndSubStreams) {
  vigiltest::CTestRoot root;
  CTimedCam cam;
  // With an empty host the connect is refused early: no operation time is stamped and no connect
  // is traced.
  LITE_CONNECT_PARAM record = ReplayRecord(0, "", kReplayFamily);
  EXPECT_FALSE(cam.OnConnectBase(&record));
  EXPECT_EQ(0u, cam.GetLastOperationTime());
  EXPECT_EQ(0, CountTrace(-1, "connect"));

  int before = coretest::AssertLines();
  // Neither 4CIF for a connect nor NONE for a disconnect is accepted here; the two calls together
  // log two lines.
  EXPECT_FALSE(cam.OnDualStreamingConnectBase(kDUAL_STREAM_4CIF));
  EXPECT_FALSE(cam.OnDualStreamingDisconnectBase(kDUAL_STREAM_NONE));
  EXPECT_EQ(before + 2, coretest::AssertLines());
  EXPECT_TRUE(cam.OnDualStreamingDisconnectBase(kDUAL_STREAM_CIF));  // already down
  EXPECT_EQ(0, CountTrace(-1, "disconnect CIF"));
  EXPECT_EQ(qvCamDisconnect, cam.GetDualStreamingConnectStatus(kDUAL_STREAM_4CIF));
  // 4CIF has no status that can be set: it reads as disconnected, and the setter refuses it.
  EXPECT_FALSE(cam.SetDualStreamingConnectStatus(kDUAL_STREAM_4CIF, qvCamConnected));
}

}  // namespace
}  // namespace cameratest
