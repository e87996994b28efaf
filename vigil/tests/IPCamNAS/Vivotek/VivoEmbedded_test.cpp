// Status carried in Vivotek streams: the JPEG segment search, formats A to
// E as tables of built carriers, the motion hold on a moved clock, and the
// dispatch into the core's real sinks.
#include <gtest/gtest.h>

#include <cstring>

#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "base/Globals.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/IPCamStatus.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "support/TestRoot.h"
#include "support/camkit/MediaBuilders.h"

using namespace camkittest;

namespace {

// A driver whose series, codec and camera id a test sets.
class CTestVivoCam : public CVivoIPCam {
 public:
  // The codec defaults to MJPEG and the id to 2. The id also picks the slot of the g_statInfo
  // tables that a dispatched status lands in, so tests that read those tables pass their own.
  void Set(VIVO_SERIES series, eCompressType codec = COMPRESS_MJPEG, long id = 2) {
    m_ModelSeries = series;
    m_CompressType = codec;
    m_ID.store(id);
  }
  BOOL LastMotion() const { return m_bLastMotionStatus; }
  const VIVO_PARAM& Param() const { return m_currParam; }
  int MaxSpeed() const { return m_i7000V2SupportJoystickMaxSpeed; }
  // Packs the three speeds into decimal digits, zoom then pan then tilt, so one comparison checks
  // them all: 111 means each is 1. The digits stay apart while pan and tilt are below 10.
  int Speeds() const {
    return m_i7000V2SupportJoystickZoomSpeed * 100 + m_i7000V2SupportJoystickPanSpeed * 10 +
           m_i7000V2SupportJoystickTiltSpeed;
  }
  int StreamNum() const { return m_iStreamNum; }
  BOOL AudioReady() const { return m_bAudioPacketReady; }
};

// Format A: the 8-byte block of the oldest series.
Bytes BlockA(int year, int month, int day, int hour, int minute, int second, int tr, int b6low, int b7) {
  // Fields straddle bytes. 2008-06-15 13:45:30 with tr 1000 packs as 7D 86 7B 6D 7B E8: year 0x7D8
  // splits into 0x7D and the high nibble of 0x86, and hour 13 into 3 (low bits of byte 2) and 1
  // (top bits of byte 3). Nothing is range-checked, so month 13 (4 bits) and minute 60 (6 bits)
  // reach the decoder as given.
  Bytes b(8);
  b[0] = static_cast<uint8_t>(year >> 4);
  b[1] = static_cast<uint8_t>((year & 0xF) << 4 | month);
  b[2] = static_cast<uint8_t>(day << 3 | hour >> 2);
  b[3] = static_cast<uint8_t>((hour & 3) << 6 | minute);
  b[4] = static_cast<uint8_t>(second << 2 | tr >> 8);
  b[5] = static_cast<uint8_t>(tr & 0xFF);
  b[6] = static_cast<uint8_t>(0x30 | b6low);  // channel 3
  b[7] = static_cast<uint8_t>(b7);
  return b;
}

Bytes WithApp(uint8_t marker, const Bytes& payload, int skip = 0) {
  return InsertJpegSegment(MakeJpeg(32, 16, 1), JpegSegment(marker, payload), skip);
}

// Format C user data: three windows (present, alert), an unused bit, then
// trailer bytes; padded to whole 4-byte words.
Bytes UserData(std::initializer_list<std::pair<bool, bool>> windows, const Bytes& trailer = {}, size_t pad = 0) {
  // A present window takes 1 + 1 + 7 + 4 * 10 = 49 bits and an absent one a single 0 bit. Present,
  // absent, present plus the unused bit make 100 bits, hence 13 bytes, padded to 16. A single
  // absent window takes 2 bits, so a trailer after it starts at byte 1.
  std::vector<int> bits;
  auto put = [&](unsigned v, int n) {
    // Most significant bit first, matching the packing below, where bit 0 of the list becomes the
    // top bit of byte 0.
    for (int i = n - 1; i >= 0; --i) bits.push_back(static_cast<int>(v >> i & 1));
  };
  for (auto w : windows) {
    put(w.first, 1);
    if (!w.first) continue;
    put(w.second, 1);
    put(50, 7);
    for (int i = 0; i < 4; ++i) put(100 + i, 10);
  }
  put(0, 1);
  Bytes out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) out[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
  out.insert(out.end(), trailer.begin(), trailer.end());
  out.insert(out.end(), pad, 0);
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

// A status element (type 1) with its fixed 20 bytes and user data.
Bytes StatusElement(uint8_t b8, uint8_t b10, uint8_t b11, const Bytes& user, int lengthFix = 0) {
  Bytes value(20, 0);
  value[8] = b8;
  value[10] = b10;
  value[11] = b11;
  // The user data length is counted in 4-byte words, which is why UserData pads its result: 16
  // bytes are stored as 4.
  value[19] = static_cast<uint8_t>(user.size() / 4);
  value.reserve(value.size() + user.size());
  value.insert(value.end(), user.begin(), user.end());
  // lengthFix alters the declared length alone, not the bytes. With 8 bytes of user data the value
  // is 28 bytes long; -1 declares 27, one less than the word count in byte 19 needs.
  Bytes e = {1, static_cast<uint8_t>(value.size() + lengthFix)};
  e.reserve(e.size() + value.size());
  e.insert(e.end(), value.begin(), value.end());
  return e;
}

// An RTP header extension: profile, word count, zero bytes, then body.
Bytes Extension(unsigned profile, const Bytes& body, int wordFix = 0, size_t zeros = 2) {
  // Filler goes in front of the body, so the body ends exactly on a word boundary. A 30-byte
  // element with the default two zeros gives 32 bytes, or 8 words, and needs no more; a 35-byte
  // body gets three further zeros.
  Bytes data(zeros, 0);
  data.reserve(data.size() + body.size() + 3);
  data.insert(data.end(), body.begin(), body.end());
  while (data.size() % 4 != 0) data.insert(data.begin(), 0);
  // wordFix changes the declared count while the data keeps its size: with 1, 8 real words are
  // announced as 9. The count is written high byte first, after the profile.
  int words = static_cast<int>(data.size() / 4) + wordFix;
  Bytes ext = {static_cast<uint8_t>(profile >> 8), static_cast<uint8_t>(profile), static_cast<uint8_t>(words >> 8),
               static_cast<uint8_t>(words)};
  ext.reserve(ext.size() + data.size());
  ext.insert(ext.end(), data.begin(), data.end());
  return ext;
}

// Runs the decoder and its dispatch against the real global status tables and a real monitor, with
// time moved by hand. The globals are set up afresh for each test and the monitor is taken out
// again afterwards.
class VivoEmbeddedTest : public ::testing::Test {
 protected:
  // m_over keeps a pointer to m_clock, so m_clock must stay declared before it: it is then built
  // first and destroyed last. The manual clock starts at the current monotonic time and moves when
  // a test advances it.
  VivoEmbeddedTest() : m_clock(QvClock().MonotonicMs()), m_over(&m_clock) { GetMsCount(); }
  void SetUp() override {
    g_systemInfo = new NVRStatusInfo;
    m_monitor = new CIPCamMonitor;
    // The global must be set before ConnectCameraMonitor runs; TearDown repeats the same two steps
    // with null before it deletes the monitor, so the global never names a deleted object.
    g_pIPCamMonitor = m_monitor;
    ConnectCameraMonitor();
    // g_statInfo outlives a test, and some tests leave marker values in it, so both tables are
    // cleared here. The loop variable has to be a reference for the zeros to reach the table.
    for (auto& bits : g_statInfo.g_dwDIAlert) bits = 0;
    for (auto& bits : g_statInfo.g_dwDOStatus) bits = 0;
  }
  void TearDown() override {
    g_pIPCamMonitor = nullptr;
    ConnectCameraMonitor();
    delete m_monitor;
    delete g_systemInfo;
    g_systemInfo = nullptr;
  }
  BOOL Decode(const Bytes& frame, VIVO_EMBEDDED_INFO* info) {
    return m_cam.ExtractEmbeddedInfo(frame.data(), static_cast<int>(frame.size()), info);
  }

  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_over;
  // Owned by the fixture: created in SetUp, deleted in TearDown, with g_pIPCamMonitor as a second,
  // non-owning pointer to it.
  CIPCamMonitor* m_monitor = nullptr;
  CTestVivoCam m_cam;
};

// Pins the constructor's defaults and the static model table. The table has 139 models, so 138 is
// the last valid index, and 139 and -1 must give null or LITE_BRAND_NONE; likewise brand index 3
// is the first one past the three brands.
TEST_F(VivoEmbeddedTest, DriverAfterConstruction) {
  CTestVivoCam cam;
  EXPECT_EQ(cam.GetModelSeries(), Series_Unknown);
  EXPECT_EQ(cam.Param().m_camid, -1);
  EXPECT_EQ(cam.MaxSpeed(), 5);
  EXPECT_EQ(cam.Speeds(), 111);
  EXPECT_EQ(cam.StreamNum(), 2);
  EXPECT_TRUE(cam.AudioReady());
  EXPECT_EQ(cam.m_iAudio_Package_Count, 5);
  EXPECT_EQ(cam.GetID(), -1);
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(CVivoIPCam::GetModelIndex("IP7137"), 61);
  EXPECT_EQ(CVivoIPCam::GetModelIndex("IP8133"), -1);
  for (const char* model : {"VS8801", "FD8134", "IP7137", "nothing"}) {
    LITE_CONNECT_PARAM p;
    memset(&p, 0, sizeof(p));
    strcpy(p.ModelName, model);
    SUB_STREAM_PARAM a, b;
    // Both results are zeroed first because memcmp below compares whole structures, including
    // padding and members that neither call writes.
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    EXPECT_EQ(cam.GetSubStreamParam(&p, &a), VivoGetSubStreamParam(&p, &b)) << model;
    EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0) << model;
  }
  // The caller owns what Create returns; the cast proves that the object behind the base pointer
  // is this driver.
  std::unique_ptr<CIPCamBaseLite> made(CVivoIPCam::Create());
  EXPECT_NE(dynamic_cast<CVivoIPCam*>(made.get()), nullptr);
  EXPECT_EQ(CVivoIPCam::GetModelCount(), 139);
  EXPECT_STREQ(CVivoIPCam::GetModelName(138), "PVC-300");
  EXPECT_EQ(CVivoIPCam::GetModelBrand(99), LITE_BRAND_TOSHIBA);
  EXPECT_EQ(CVivoIPCam::GetBrandCount(), 3);
  EXPECT_EQ(CVivoIPCam::GetBrand(1), LITE_BRAND_TOLMO);
  EXPECT_EQ(CVivoIPCam::GetBrand(3), LITE_BRAND_NONE);
  EXPECT_EQ(CVivoIPCam::GetModelName(139), nullptr);
  EXPECT_EQ(CVivoIPCam::GetModelName(-1), nullptr);
  EXPECT_EQ(CVivoIPCam::GetModelBrand(139), LITE_BRAND_NONE);
}

TEST_F(VivoEmbeddedTest, SegmentSearch) {
  Bytes jpeg = MakeJpeg(64, 48, 7);
  // Entropy data of a real picture holds stuffed FF 00 pairs.
  bool stuffed = false;
  // Stopping at i + 1 < size keeps the read of the second byte inside the picture.
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) stuffed |= jpeg[i] == 0xFF && jpeg[i + 1] == 0x00;
  // Without a stuffed pair the search below would pass without showing that it can get over FF
  // bytes inside entropy data.
  ASSERT_TRUE(stuffed);
  // A segment after the scan is found through the entropy data.
  Bytes late(jpeg.begin(), jpeg.end() - 2);
  // The builder takes the low marker byte, 0xE2, while the search takes the full marker, 0xFFE2.
  // The reported length counts the payload without marker and length field: 3 for these three
  // bytes.
  Bytes seg = JpegSegment(0xE2, {1, 2, 3});
  late.insert(late.end(), seg.begin(), seg.end());
  // The last two bytes of the picture were dropped to make room for the segment, so the
  // end-of-image marker is put back behind it.
  late.push_back(0xFF);
  late.push_back(0xD9);
  unsigned char out[16];
  int length = -1;
  EXPECT_TRUE(
      vivoExtractAppHeaderFromJPEG(late.data(), static_cast<int>(late.size()), 0xFFE2, out, sizeof(out), length));
  EXPECT_EQ(length, 3);
  EXPECT_EQ(out[2], 3);
  // An end of image before the segment ends the search.
  Bytes early = jpeg;
  early.insert(early.end(), seg.begin(), seg.end());
  EXPECT_FALSE(
      vivoExtractAppHeaderFromJPEG(early.data(), static_cast<int>(early.size()), 0xFFE2, out, sizeof(out), length));
  // Not a JPEG; a segment longer than the output; cut pictures (ASan).
  Bytes notJpeg = {0x00, 0x01, 0x02};
  EXPECT_FALSE(vivoExtractAppHeaderFromJPEG(notJpeg.data(), 3, 0xFFE2, out, sizeof(out), length));
  // A payload of 40 bytes does not fit the 16-byte output and must be refused, not shortened.
  Bytes big = WithApp(0xE2, Bytes(40, 9));
  EXPECT_FALSE(
      vivoExtractAppHeaderFromJPEG(big.data(), static_cast<int>(big.size()), 0xFFE2, out, sizeof(out), length));
  // Each cut is shorter than the 40-byte payload alone, so the segment can never be complete. The
  // output here holds 64 bytes, so a refusal comes from the cut and not from a small output, and
  // each part has its own exactly sized allocation so that a read past it shows.
  for (size_t cut = 0; cut < 40; ++cut) {
    std::unique_ptr<unsigned char[]> part(new unsigned char[cut]);
    memcpy(part.get(), big.data(), cut);
    unsigned char wide[64];
    EXPECT_FALSE(vivoExtractAppHeaderFromJPEG(part.get(), static_cast<int>(cut), 0xFFE2, wide, sizeof(wide), length))
        << cut;
  }
}

TEST_F(VivoEmbeddedTest, FormatA) {
  struct Case {
    const char* name;
    Bytes frame;
    BOOL ok;
    // Output bits are inverted in the block: the top two bits of byte 7 at 0 give outputs 0x3, and
    // 0xC0 gives 0. That is why the 6-byte block, whose missing bytes count as 0, expects both
    // outputs active.
    DWORD in, out;
    // The expected percentages fit (low nibble of byte 7 + 1) * 6: level 0 gives 6 and level 15
    // gives 96.
    int motion, percentage;
  } cases[] = {
      {"inputs 0 and 2, output 1 active",
       WithApp(0xE0, BlockA(2008, 6, 15, 13, 45, 30, 1000, 0x04 | 0x02, 0x10 | 0x40)), TRUE, 0x5, 0x2, 0, 6},
      {"motion, level 15", WithApp(0xE0, BlockA(1999, 1, 1, 0, 0, 0, 0, 0x01 | 0x08, 0xC0 | 0x20 | 0x0F)), TRUE, 0xA,
       0x0, 1, 96},
      {"year 1998", WithApp(0xE0, BlockA(1998, 1, 1, 0, 0, 0, 0, 0, 0)), FALSE, 0, 0, 0, 0},
      {"month 13", WithApp(0xE0, BlockA(2008, 13, 1, 0, 0, 0, 0, 0, 0)), FALSE, 0, 0, 0, 0},
      {"minute 60", WithApp(0xE0, BlockA(2008, 1, 1, 0, 60, 0, 0, 0, 0)), FALSE, 0, 0, 0, 0},
      {"6-byte block",
       WithApp(0xE0,
               [] {
                 // Byte 7 is built as 0xFF and then cut off. Had it been used, the outputs would
                 // be 0 and the percentage 96, instead of the 0x3 and 6 expected.
                 Bytes b = BlockA(2008, 6, 1, 1, 1, 1, 1, 0, 0xFF);
                 b.resize(6);  // bytes 6 and 7 read as 0
                 return b;
               }()),
       TRUE, 0x0, 0x3, 0, 6},
      {"JFIF first", MakeJpeg(32, 16, 2), FALSE, 0, 0, 0, 0},
      {"15 bytes", Bytes(15, 0xFF), FALSE, 0, 0, 0, 0},
  };
  m_cam.Set(Series_2000);
  for (const Case& c : cases) {
    VIVO_EMBEDDED_INFO info;
    EXPECT_EQ(Decode(c.frame, &info), c.ok) << c.name;
    // A refused block makes no promise here about the contents of info, so the fields are compared
    // for accepted frames alone.
    if (!c.ok) continue;
    EXPECT_EQ(info.info_2000.dwDIAlert, c.in) << c.name;
    EXPECT_EQ(info.info_2000.dwDOStatus, c.out) << c.name;
    EXPECT_EQ(info.info_2000.bMotionDetected, c.motion) << c.name;
    EXPECT_EQ(info.info_2000.bMotionDetectedPercentage, c.percentage) << c.name;
  }
  VIVO_EMBEDDED_INFO info;
  // Decodes the first case again for the fields that cross byte borders: 1000 is rebuilt from 3 <<
  // 8 | 0xE8, and channel 3 comes from the high nibble of byte 6.
  ASSERT_TRUE(Decode(cases[0].frame, &info));
  EXPECT_EQ(info.info_2000.wYear, 2008);
  EXPECT_EQ(info.info_2000.bHour, 13);
  EXPECT_EQ(info.info_2000.wTR, 1000);
  EXPECT_EQ(info.info_2000.bChid, 3);
}

TEST_F(VivoEmbeddedTest, FormatBInApp2) {
  const Bytes motion = UserData({{true, false}, {false, false}, {true, true}});
  Bytes prefixed = {'f', 'i', 'e', 'l', 'd', ' ', 'm', 'o', 'd', 'e', 'F', 'E', '_', 'P', 'G', 1, 2, 3, 4, 5};
  // Byte 8 carries inputs 0 to 3 directly. Output bits in byte 10 are scattered: 0x40 is output 0,
  // 0x80 output 1, 0x04 output 2 and 0x08 output 3, so 0x40 | 0x08 is expected as 0x9.
  Bytes element = StatusElement(0x05, 0x40 | 0x08, 0, motion);
  prefixed.insert(prefixed.end(), element.begin(), element.end());
  // Type 2, length 3 and three bytes of data: the decoder has to step over five bytes to reach the
  // status element. The same layout with type 3 is expected to be refused.
  Bytes typed2 = {2, 3, 9, 9, 9};
  typed2.insert(typed2.end(), element.begin(), element.end());
  Bytes typed3 = {3, 3, 9, 9, 9};
  typed3.insert(typed3.end(), element.begin(), element.end());
  struct Case {
    const char* name;
    VIVO_SERIES series;
    Bytes app2;
    BOOL ok;
    DWORD in, out;
    BOOL motion;
  } cases[] = {
      {"plain", Series_7000_V2, element, TRUE, 0x5, 0x9, TRUE},
      {"field mode and FE_PG prefixes", Series_8000, prefixed, TRUE, 0x5, 0x9, TRUE},
      {"one type-2 element first", Series_2403, typed2, TRUE, 0x5, 0x9, TRUE},
      {"type-3 element first", Series_8000, typed3, FALSE, 0, 0, FALSE},
      {"status of 19 bytes", Series_8000, Bytes{1, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, FALSE,
       0, 0, FALSE},
      {"server inputs 4 to 7", Series_8000_VS, StatusElement(0x00, 0x01, 0xE0, UserData({{false, false}})), TRUE, 0xF0,
       0x0, FALSE},
      {"server trailer", Series_8000_VS,
       StatusElement(0x00, 0x40, 0x00, UserData({{false, false}}, {0x12, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00})), TRUE,
       0x0, 0x5, FALSE},
      {"user data longer than the segment", Series_8000,
       [] {
         Bytes e = StatusElement(0, 0, 0, Bytes(8, 0));
         // Index 2 + 19 passes the type and length bytes to reach the word count. It now claims 9
         // words, 36 bytes, where 8 bytes follow.
         e[2 + 19] = 9;
         return e;
       }(),
       FALSE, 0, 0, FALSE},
  };
  for (const Case& c : cases) {
    m_cam.Set(c.series);
    VIVO_EMBEDDED_INFO info;
    EXPECT_EQ(Decode(WithApp(0xE2, c.app2), &info), c.ok) << c.name;
    // Unlike in FormatA, the fields are checked after a refusal too: a frame that is turned down
    // must still leave inputs, outputs and motion at 0.
    EXPECT_EQ(info.info_7000_V2.dwDIAlert, c.in) << c.name;
    EXPECT_EQ(info.info_7000_V2.dwDOStatus, c.out) << c.name;
    EXPECT_EQ(info.info_7000_V2.bMotionDetected, c.motion) << c.name;
  }
  // Streams other than MJPEG carry their status in RTP extensions.
  m_cam.Set(Series_8000, COMPRESS_H264);
  VIVO_EMBEDDED_INFO info;
  EXPECT_TRUE(Decode(Bytes{0, 0, 0, 1, 0x65}, &info));
  // The codec falls back to MJPEG here, yet bytes that are no JPEG are accepted: for this series
  // the result does not depend on finding a segment. An unknown series gets FALSE for the same
  // bytes.
  m_cam.Set(Series_6000);
  EXPECT_TRUE(Decode(Bytes{0, 0, 1, 0xB6}, &info));
  m_cam.Set(Series_Unknown);
  EXPECT_FALSE(Decode(Bytes{0, 0, 1, 0xB6}, &info));
}

TEST_F(VivoEmbeddedTest, FormatCUserData) {
  // Starts at a value that is neither 0 nor 1, so a call that left motion untouched would be
  // noticed.
  int motion = 7;
  Bytes d = UserData({{true, false}, {false, false}, {true, true}});
  vivoAnalysisUserData(d.data(), static_cast<int>(d.size()), motion);
  EXPECT_EQ(motion, 1);
  // Two windows are present but none alerts, so motion must fall back from the 1 of the previous
  // call to 0.
  d = UserData({{true, false}, {true, false}, {false, false}});
  vivoAnalysisUserData(d.data(), static_cast<int>(d.size()), motion);
  EXPECT_EQ(motion, 0);
  // All ones would read as windows that are present and alerting, so the 0 expected afterwards
  // shows that a block of 62 bytes raises no motion.
  Bytes big(62, 0xFF);
  vivoAnalysisUserData(big.data(), 62, motion);
  EXPECT_EQ(motion, 0);
  // The outputs go in and come out: the trailer's 0x04 is added to the 0x1 already there, giving
  // 0x5. In the next case the trailer's second byte is 0 instead of 1, and 0x1 must stay as it
  // was.
  unsigned long outputs = 0x1;
  d = UserData({{false, false}}, {0x12, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00});
  vivoAnalysisUserData_8KVS(d.data(), static_cast<int>(d.size()), motion, outputs);
  EXPECT_EQ(outputs, 0x5u);
  outputs = 0x1;
  d = UserData({{false, false}}, {0x12, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00});
  vivoAnalysisUserData_8KVS(d.data(), static_cast<int>(d.size()), motion, outputs);
  EXPECT_EQ(outputs, 0x1u);
  // A trailer cut off at the end reads zeros, never past the bytes.
  Bytes cut = {0x00, 0x12, 0x01, 0x01};
  outputs = 0;
  vivoAnalysisUserData_8KVS(cut.data(), static_cast<int>(cut.size()), motion, outputs);
  EXPECT_EQ(outputs, 0u);
}

TEST_F(VivoEmbeddedTest, FormatDExtensionsIntoTheCore) {
  const Bytes user = UserData({{true, true}});
  struct Case {
    const char* name;
    VIVO_SERIES series;
    Bytes ext;
    // When false, the callback must leave both tables alone, and the in and out columns are not
    // used.
    bool reported;
    DWORD in, out;
  } cases[] = {
      {"profile 5282", Series_7000_V2, Extension(0x5282, StatusElement(0x03, 0x80, 0, user)), true, 0x3, 0x2},
      {"profile 3897", Series_8000, Extension(0x3897, StatusElement(0x01, 0, 0, user)), true, 0x1, 0x0},
      {"profile 7070", Series_7000, Extension(0x7070, StatusElement(0x02, 0x04, 0, user)), true, 0x2, 0x4},
      {"RFC 5285 one-byte form", Series_8000, Extension(0xBEDE, StatusElement(0x01, 0, 0, user)), false, 0, 0},
      {"word count one too many", Series_8000, Extension(0x5282, StatusElement(0x01, 0, 0, user), 1), false, 0, 0},
      {"long-form element skipped", Series_8000,
       Extension(0x5282,
                 [&] {
                   // Type 5 with a long-form length: 0x82 says that two length bytes follow, 00
                   // 04, then come four data bytes. The walk has to pass all eight bytes to find
                   // the status element.
                   Bytes b = {5, 0x82, 0x00, 0x04, 9, 9, 9, 9};
                   Bytes e = StatusElement(0x08, 0, 0, user);
                   b.insert(b.end(), e.begin(), e.end());
                   return b;
                 }()),
       true, 0x8, 0x0},
      {"length form 0x83 ends the walk", Series_8000,
       Extension(0x5282,
                 [&] {
                   // 0x83 announces three length bytes. The walk gives up there, so the complete
                   // status element behind it must not be reported.
                   Bytes b = {5, 0x83, 0x00, 0x00, 0x04};
                   Bytes e = StatusElement(0x08, 0, 0, user);
                   b.insert(b.end(), e.begin(), e.end());
                   return b;
                 }()),
       false, 0, 0},
      {"camera with further-input bits", Series_7000_V2, Extension(0x5282, StatusElement(0x0F, 0x03, 0x20, user)), true,
       0xF, 0x0},
      {"server inputs", Series_8000_VS,
       Extension(0x5282,
                 StatusElement(0x01, 0x01, 0x20, UserData({{false, false}}, {0x12, 0x01, 0x01, 0x02, 0, 0, 0}))),
       true, 0x91, 0x2},
      {"status element shorter than its data", Series_8000, Extension(0x5282, StatusElement(0x01, 0, 0, user, -1)),
       false, 0, 0},
  };
  for (const Case& c : cases) {
    m_cam.Set(c.series, COMPRESS_H264, 4);
    // Markers that no case expects as a result, so an untouched slot can be told from one that was
    // written with 0.
    g_statInfo.g_dwDIAlert[4] = 0xDEAD;
    g_statInfo.g_dwDOStatus[4] = 0xBEEF;
    Bytes ext = c.ext;
    // The driver is handed over as the callback's context pointer; its series, codec and id decide
    // how the extension is read and where the result goes.
    VivoRTPExtCallback(ext.data(), static_cast<int>(ext.size()), &m_cam);
    EXPECT_EQ(g_statInfo.g_dwDIAlert[4], c.reported ? c.in : 0xDEADu) << c.name;
    EXPECT_EQ(g_statInfo.g_dwDOStatus[4], c.reported ? c.out : 0xBEEFu) << c.name;
  }
  // Camera ids outside the tables are ignored, below 0 as well.
  Bytes ext = Extension(0x5282, StatusElement(0x01, 0, 0, user));
  // Nothing is compared here: the calls pass by returning without touching memory outside the
  // tables.
  for (long id : {-1L, 9L, 100L}) {
    m_cam.Set(Series_8000, COMPRESS_H264, id);
    VivoRTPExtCallback(ext.data(), static_cast<int>(ext.size()), &m_cam);
  }
  // Null data, fewer bytes than the 4-byte extension header, and a null driver must each be turned
  // away before anything is read through them.
  VivoRTPExtCallback(nullptr, 5, &m_cam);
  VivoRTPExtCallback(ext.data(), 3, &m_cam);
  VivoRTPExtCallback(ext.data(), static_cast<int>(ext.size()), nullptr);
}

TEST_F(VivoEmbeddedTest, FormatE) {
  m_cam.Set(Series_3000, COMPRESS_MPEG4);
  Bytes frame(64, 0);
  frame[52] = 0x00;
  frame[53] = 0x00;
  frame[54] = 0x80;  // 22-bit picture start code 32
  // Inputs, outputs and motion all come from bytes 60 and 61, the rest of the frame being 0 apart
  // from the start code. A frame therefore needs at least 62 bytes, the size of the exact copy
  // below.
  frame[60] = 0x01;
  frame[61] = 0x10 | 0x40;
  VIVO_EMBEDDED_INFO info;
  ASSERT_TRUE(Decode(frame, &info));
  EXPECT_EQ(info.info_3000.dwDOStatus, 1u);
  EXPECT_EQ(info.info_3000.dwDIAlert, 1u);
  EXPECT_TRUE(info.info_3000.bMotionDetected);
  // Frames that end before byte 61 carry no status (each copy is exactly sized).
  for (size_t size : {60u, 61u}) {
    Bytes cut(frame.begin(), frame.begin() + static_cast<long>(size));
    EXPECT_FALSE(Decode(cut, &info)) << size;
  }
  Bytes exact(frame.begin(), frame.begin() + 62);
  EXPECT_TRUE(Decode(exact, &info));
  // The start code is the top 22 bits of bytes 52 to 54: 0x000080 >> 2 is 32, while 0x000084 >> 2
  // is 33 and must be refused.
  frame[54] = 0x84;
  EXPECT_FALSE(Decode(frame, &info));
}

TEST_F(VivoEmbeddedTest, MotionHoldAndDispatch) {
  m_cam.Set(Series_8000, COMPRESS_MJPEG, 5);
  // One window is present in every frame and alerts when motion is set. Byte 10 stays at 0x40, so
  // output 0 is active throughout.
  auto frame = [](bool motion, uint8_t inputs) {
    return WithApp(0xE2, StatusElement(inputs, 0x40, 0, UserData({{true, motion}})));
  };
  auto push = [&](const Bytes& f) {
    VIVO_EMBEDDED_INFO info;
    // A failed ASSERT leaves this lambda, not the test, so the frame is not dispatched but the
    // lines after the push still run.
    ASSERT_TRUE(Decode(f, &info));
    m_cam.DispatchEmbeddedInfo(info);
  };
  push(frame(true, 0x1));
  EXPECT_TRUE(m_monitor->GetMotionValue(5));
  EXPECT_EQ(g_statInfo.g_dwDIAlert[5], 0x1u);
  EXPECT_EQ(g_statInfo.g_dwDOStatus[5], 0x1u);
  m_clock.Advance(300);
  // 300 ms after the motion the hold still stands, but inputs are not held: they drop to 0 with
  // this very frame.
  push(frame(false, 0x0));
  EXPECT_TRUE(m_cam.LastMotion());
  EXPECT_EQ(g_statInfo.g_dwDIAlert[5], 0x0u);
  // 300 + 201 = 501 ms since the frame with motion. The quiet frame at 300 ms must not restart the
  // hold, or just 201 ms would have passed and motion would still be set.
  m_clock.Advance(201);  // t + 501
  push(frame(false, 0x0));
  EXPECT_FALSE(m_cam.LastMotion());
  EXPECT_FALSE(m_monitor->GetMotionValue(5));

  // The oldest series reports its I/O first, then motion.
  m_cam.Set(Series_2000, COMPRESS_MJPEG, 5);
  // Motion was cleared just above, so the TRUE below can come from this block alone. Its 0x01 sets
  // motion and its 0x04 sets input 0.
  push(WithApp(0xE0, BlockA(2010, 1, 2, 3, 4, 5, 6, 0x01 | 0x04, 0xC0)));
  EXPECT_TRUE(m_monitor->GetMotionValue(5));
  EXPECT_EQ(g_statInfo.g_dwDIAlert[5], 0x1u);
  // The 6000 series reports nothing from frames.
  m_cam.Set(Series_6000, COMPRESS_MPEG4, 5);
  // A marker again: Decode accepts the frame, but dispatching it must leave this value in place.
  g_statInfo.g_dwDIAlert[5] = 0x77;
  push(Bytes{0, 0, 1, 0xB6, 0});
  EXPECT_EQ(g_statInfo.g_dwDIAlert[5], 0x77u);
}

}  // namespace
