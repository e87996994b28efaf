// The Vivotek encoder questions against fake camera stores: the three codec
// dialects with their fallbacks, the stale-buffer rule, resolution lists,
// current values, rate control and audio per series.
#include <gtest/gtest.h>

#include <atomic>

#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

// The fake camera files a request under its path alone, so this string selects getparam calls in
// LogOf, Answer and SetFault while the keys asked for arrive in the request's query.
const char* kGetParam = "/cgi-bin/admin/getparam.cgi";

// gtest builds a new fixture for each test, so values, faults and log entries put into m_cam by
// one test cannot reach another.
class VivoEncoderTest : public ::testing::Test {
 protected:
  // Fills the member record instead of a local one, so the pointer given to vivoAddressOf stays
  // valid after the return. A second call overwrites the same record with the same values.
  VivoCameraAddress Addr() {
    m_rec = CamRecord("IP8161", m_cam.Port());
    return vivoAddressOf(&m_rec);
  }
  std::vector<std::string> Queries() {
    std::vector<std::string> out;
    for (const auto& r : m_cam.LogOf(kGetParam)) out.push_back(r.query);
    return out;
  }

  // Declared ahead of m_cam, so the short timings are in force before the fake camera is built and
  // are lifted after it is gone.
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam;
  LITE_CONNECT_PARAM m_rec;
};

// Checks the result, both outputs and the exact list of asks for each row. In the 8000 rows a
// missing frequency leads to the second ask, while a missing codec does not: "8000 no codec" fails
// after one request. A frequency that neither ask finds is no failure and yields modulation 0.
TEST_F(VivoEncoderTest, CodecDialectsAndFallbacks) {
  struct Case {
    const char* name;
    int dialect;  // 8000, 7002 (7000-V2), 6000
    int stream;
    std::vector<std::pair<std::string, std::string>> store;
    BOOL ok;
    // Also checked when ok is FALSE. An unrecognised codec such as "mxpeg" fails but still turns
    // COMPRESS_NONE into COMPRESS_MPEG4, whereas a missing one leaves COMPRESS_NONE.
    eCompressType codec;
    // 1 goes with a stored 50 Hz, "pal" or a 6000 modulation of "1"; 0 goes with the other rows,
    // including those where no frequency was found.
    int modulation;
    // Compared in full and in order, so an extra ask, a skipped ask or two keys swapped within one
    // query fails the row.
    std::vector<std::string> queries;
  } cases[] = {
      {"8000 with c0 freq",
       8000,
       0,
       {{"videoin_c0_s0_codectype", "h264"}, {"videoin_c0_cmosfreq", "50"}},
       TRUE,
       COMPRESS_H264,
       1,
       {"videoin_c0_s0_codectype&videoin_c0_cmosfreq"}},
      {"8000 plain freq",
       8000,
       2,
       {{"videoin_c0_s2_codectype", "mjpeg"}, {"videoin_cmosfreq", "50"}},
       TRUE,
       COMPRESS_MJPEG,
       1,
       {"videoin_c0_s2_codectype&videoin_c0_cmosfreq", "videoin_c0_s2_codectype&videoin_cmosfreq"}},
      {"8000 no freq",
       8000,
       0,
       {{"videoin_c0_s0_codectype", "mpeg4"}},
       TRUE,
       COMPRESS_MPEG4,
       0,
       {"videoin_c0_s0_codectype&videoin_c0_cmosfreq", "videoin_c0_s0_codectype&videoin_cmosfreq"}},
      {"8000 odd codec",
       8000,
       0,
       {{"videoin_c0_s0_codectype", "mxpeg"}, {"videoin_c0_cmosfreq", "60"}},
       FALSE,
       COMPRESS_MPEG4,
       0,
       {"videoin_c0_s0_codectype&videoin_c0_cmosfreq"}},
      {"8000 no codec",
       8000,
       0,
       {{"videoin_c0_cmosfreq", "60"}},
       FALSE,
       COMPRESS_NONE,
       0,
       {"videoin_c0_s0_codectype&videoin_c0_cmosfreq"}},
      {"7000-V2 pal",
       7002,
       0,
       {{"videoin_c0_s0_codectype", "mpeg4"}, {"status_videomode_c0", "pal"}},
       TRUE,
       COMPRESS_MPEG4,
       1,
       {"videoin_c0_s0_codectype&status_videomode_c0"}},
      {"7000-V2 three asks",
       7002,
       1,
       {{"videoin_c0_s1_codectype", "h264"}, {"videoin_cmosfreq", "50"}},
       FALSE,
       COMPRESS_NONE,
       1,
       {"videoin_c0_s1_codectype&status_videomode_c0", "videoin_c0_s1_codectype&videoin_c0_cmosfreq",
        "videoin_c0_s0_codectype&videoin_cmosfreq"}},
      {"7000-V2 three asks s0",
       7002,
       0,
       {{"videoin_c0_s0_codectype", "h264"}},
       TRUE,
       COMPRESS_H264,
       0,
       {"videoin_c0_s0_codectype&status_videomode_c0", "videoin_c0_s0_codectype&videoin_c0_cmosfreq",
        "videoin_c0_s0_codectype&videoin_cmosfreq"}},
      {"6000 mjpeg 50 Hz",
       6000,
       0,
       {{"video_codectype", "1"}, {"video_actualmodulation", "1"}},
       TRUE,
       COMPRESS_MJPEG,
       1,
       {"video_codectype&video_actualmodulation&video_modulation"}},
      {"6000 mpeg4",
       6000,
       0,
       {{"video_codectype", "0"}, {"video_modulation", "0"}},
       TRUE,
       COMPRESS_MPEG4,
       0,
       {"video_codectype&video_actualmodulation&video_modulation"}},
      {"6000 odd",
       6000,
       0,
       {{"video_codectype", "2"}},
       FALSE,
       COMPRESS_MPEG4,
       0,
       {"video_codectype&video_actualmodulation&video_modulation"}},
  };
  for (const Case& c : cases) {
    // A camera per row keeps the log down to that row's asks and stops a key stored for one row
    // from answering a later one.
    CVivoFakeCamera cam;
    for (const auto& kv : c.store) cam.Set(kv.first, kv.second);
    LITE_CONNECT_PARAM rec = CamRecord("IP8161", cam.Port());
    eCompressType codec = COMPRESS_NONE;
    // No row expects 7, so a match proves that the call wrote the modulation, in the failing rows
    // too.
    int modulation = 7;
    // The 6000 call takes neither channel nor stream, so c.stream has no effect in those rows.
    BOOL ok = c.dialect == 8000   ? vivoGetCodecType8000(codec, modulation, vivoAddressOf(&rec), 1, c.stream)
              : c.dialect == 7002 ? vivoGetCodecType7000V2(codec, modulation, vivoAddressOf(&rec), 1, c.stream)
                                  : vivoGetCodecType6000(codec, modulation, vivoAddressOf(&rec));
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(codec, c.codec) << c.name;
    EXPECT_EQ(modulation, c.modulation) << c.name;
    std::vector<std::string> queries;
    for (const auto& r : cam.LogOf(kGetParam)) queries.push_back(r.query);
    EXPECT_EQ(queries, c.queries) << c.name;
  }
  eCompressType codec = COMPRESS_NONE;
  int modulation = 0;
  // The loop talked to its own cameras and never to m_cam, so the empty log below shows that
  // channel 0 is refused before a request goes out.
  EXPECT_FALSE(vivoGetCodecType8000(codec, modulation, Addr(), 0, 0));  // channel below 1
  EXPECT_TRUE(m_cam.Log().empty());
}

// The first answer carries the codec but no frequency, which forces a second ask, and that one
// gets a 404. The codec from the first answer must survive, the call must still succeed, and
// modulation must move from 5 to 0.
TEST_F(VivoEncoderTest, AFailedAskLeavesThePreviousAnswer) {
  // Atomic because the fake camera answers on its own threads while the test body reads the count.
  std::atomic<int> calls{0};
  m_cam.Answer(kGetParam, [&](const FakeRequest&) {
    return ++calls == 1 ? HttpAnswer(200, "OK", "videoin_c0_s0_codectype='mjpeg'\r\n")
                        : HttpAnswer(404, "Not Found", "");
  });
  eCompressType codec = COMPRESS_NONE;
  int modulation = 5;
  EXPECT_TRUE(vivoGetCodecType8000(codec, modulation, Addr(), 1, 0));
  EXPECT_EQ(codec, COMPRESS_MJPEG);
  EXPECT_EQ(modulation, 0);
  // Two calls prove that the failing ask really happened; with one, the checks above would say
  // nothing about a failed ask.
  EXPECT_EQ(calls.load(), 2);
}

// Parsing of the comma-separated capability value. The space before 640x480 is dropped, 20 pieces
// are cut to the first 16, and an overlong piece is skipped without leaving a gap, so 640x480
// moves up to list[1] and the count is 2.
TEST_F(VivoEncoderTest, ResolutionLists) {
  struct Case {
    std::string value;
    BOOL ok;
    int count;
    std::string first, last;
  } cases[] = {
      {"176x144,320x240, 640x480", TRUE, 3, "176x144", "640x480"},
      {"a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,a13,a14,a15,a16,a17,a18,a19,a20", TRUE, 16, "a1", "a16"},
      {"176x144,this-piece-is-too-long,640x480", TRUE, 2, "176x144", "640x480"},
      {"", FALSE, 0, "", ""},
  };
  for (const Case& c : cases) {
    m_cam.Set("capability_videoin_resolution", c.value);
    VivoResolution list[kVivoResolutionSlots];
    memset(list, 0, sizeof(list));
    // Starts at -1 so that the empty value has to write its count of 0 as well as return FALSE.
    int count = -1;
    EXPECT_EQ(vivoGetResolutionList7000V2(count, list, Addr()), c.ok) << c.value;
    EXPECT_EQ(count, c.count) << c.value;
    // The empty row has no entries, and c.count - 1 would index before the array.
    if (c.count > 0) {
      EXPECT_EQ(list[0], c.first);
      EXPECT_EQ(list[c.count - 1], c.last);
    }
  }
}

// Each row stores camera values under its series' own key names and expects them in the common
// form. Rows that leave out quality or frame rate still succeed and expect the 0 those variables
// start with.
TEST_F(VivoEncoderTest, CurrentValuesPerSeries) {
  struct Case {
    const char* model;
    std::vector<std::pair<std::string, std::string>> store;
    // How the number arises differs by series. IP8161 gives the 1-based place in the list below,
    // so 640x480 is 2. IP7137 turns 320x240 into 3 although it is first in that list, and VS2401
    // turns a stored "7" into 3.
    int resolution;
    // The calls pass "vbr", so this is the quantiser or quality value and not the bitrate: IP6114
    // stores both 3 and 512000, and 3 is expected.
    unsigned long quality;
    int framerate;
  } cases[] = {
      {"VS2401", {{"<default size>", "7"}, {"<video quality>", "4"}, {"<frame rate>", "15"}}, 3, 4, 15},
      {"VS2401", {{"<default size>", "0"}}, 5, 0, 0},
      {"IP3135", {{"<video size>", "4"}, {"<video quality>", "2"}, {"<frame rate>", "30"}}, 4, 2, 30},
      {"IP6114",
       {{"Video_size", "2"}, {"Video_quant", "3"}, {"Video_bitrate", "512000"}, {"Video_maxframe", "25"}},
       2,
       3,
       25},
      {"IP7137", {{"Video_resolution", "320x240"}, {"Video_quant", "5"}, {"Video_maxframe", "10"}}, 3, 5, 10},
      {"IP7137", {{"Video_resolution", "1x1"}}, 1, 0, 0},
      {"VS2403", {{"Video_size_0", "0"}, {"Video_quality_0", "2"}, {"Video_maxframe_0", "6"}}, 3, 2, 6},
      {"VS2403", {{"Video_size_0", "4"}}, 2, 0, 0},
      {"IP8161",
       {{"videoin_c0_s0_resolution", "640x480"},
        {"videoin_c0_s0_h264_quant", "4"},
        {"videoin_c0_s0_h264_maxframe", "30"}},
       2,
       4,
       30},
  };
  // The 3 passed to the call is the number of entries filled here; the remaining slots are empty.
  VivoResolution list[kVivoResolutionSlots] = {"320x240", "640x480", "1280x1024"};
  for (const Case& c : cases) {
    CVivoFakeCamera cam;
    for (const auto& kv : c.store) cam.Set(kv.first, kv.second);
    LITE_CONNECT_PARAM rec = CamRecord(c.model, cam.Port());
    int index = vivoGetModelIndex(c.model);
    int resolution = -9, framerate = 0;
    unsigned long quality = 0;
    EXPECT_TRUE(vivoGetVideoEncodeParam(index, vivoSeriesOf(index), resolution, "vbr", quality, framerate,
                                        COMPRESS_H264, 3, list, vivoAddressOf(&rec), 1))
        << c.model;
    EXPECT_EQ(resolution, c.resolution) << c.model;
    EXPECT_EQ(quality, c.quality) << c.model;
    EXPECT_EQ(framerate, c.framerate) << c.model;
  }
  int r = 0, f = 0;
  unsigned long q = 0;
  EXPECT_FALSE(vivoGetVideoEncodeParam(0, Series_Unknown, r, "vbr", q, f, COMPRESS_H264, 0, list, Addr(), 1));
  // From here on getparam answers with status 500, so the last call fails on the transport and
  // not, like the one before it, on an unknown series.
  m_cam.SetFault(kGetParam, [] {
    FakeFault f;
    f.statusLine = "HTTP/1.0 500 Oops";
    return f;
  }());
  EXPECT_FALSE(vivoGetVideoEncodeParam(85, Series_8000, r, "vbr", q, f, COMPRESS_H264, 3, list, Addr(), 1));
}

// The camera reports 1920x1080, which the list lacks. The call must then set 640x400, wait, and
// ask again, and the result is 8 because 640x400 is the eighth entry.
TEST_F(VivoEncoderTest, MissingResolutionIsSetThenReadAgain) {
  m_cam.Set("videoin_c0_s0_resolution", "1920x1080");
  // With "cbr" the quality output carries the bitrate, read from the key of the codec passed in,
  // here mjpeg.
  m_cam.Set("videoin_c0_s0_mjpeg_bitrate", "4000000");
  VivoResolution list[kVivoResolutionSlots] = {"176x144", "320x176", "320x200", "320x240",
                                               "352x240", "352x288", "640x360", "640x400"};
  int index = vivoGetModelIndex("FD8134");
  int resolution = 0, framerate = 0;
  unsigned long quality = 0;
  EXPECT_TRUE(vivoGetVideoEncodeParam(index, Series_8000, resolution, "cbr", quality, framerate, COMPRESS_MJPEG, 8,
                                      list, Addr(), 1));
  EXPECT_EQ(resolution, 8);
  EXPECT_EQ(quality, 4000000u);
  auto log = m_cam.Log();
  // Fatal on purpose: the checks below index log[1] and log[2].
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].target, "/cgi-bin/admin/setparam.cgi?&videoin_c0_s0_resolution=640x400&roi_c0_s0_size=1280x800");
  EXPECT_EQ(log[2].target, "/cgi-bin/admin/getparam.cgi?videoin_c0_s0_resolution");
  // The second read must wait for the settle time after the set; the 5 ms taken off allow for
  // clock granularity.
  EXPECT_GE(log[2].atMs - log[1].atMs, CamTiming().resolutionSettleMs - 5);
}

TEST_F(VivoEncoderTest, RateControl) {
  char mode[16] = "vbr";
  m_cam.Set("videoin_c0_s0_h264_ratecontrolmode", "cbr");
  EXPECT_TRUE(vivoGetRateControlMode7000V2(mode, 0, COMPRESS_H264, Addr(), 0));
  EXPECT_STREQ(mode, "cbr");
  // An unknown mode fails, yet its first three characters still land in the buffer, so a caller
  // cannot count on the old text after FALSE.
  m_cam.Set("videoin_c0_s0_h264_ratecontrolmode", "abcd");
  EXPECT_FALSE(vivoGetRateControlMode7000V2(mode, 0, COMPRESS_H264, Addr(), 0));
  EXPECT_STREQ(mode, "abc");
  // Empties the log so that the check below covers just the two refused calls: a get without a
  // codec and a set for MJPEG.
  m_cam.ClearLog();
  EXPECT_FALSE(vivoGetRateControlMode7000V2(mode, 0, COMPRESS_NONE, Addr(), 0));
  EXPECT_FALSE(vivoSetRateControlMode7000V2("vbr", 0, COMPRESS_MJPEG, Addr(), 0));
  EXPECT_TRUE(m_cam.Log().empty());
  // The last argument is the stream and the codec names the middle of the key, so stream 2 with
  // MPEG4 becomes videoin_c0_s2_mpeg4_ratecontrolmode.
  EXPECT_TRUE(vivoSetRateControlMode7000V2("vbr", 0, COMPRESS_MPEG4, Addr(), 2));
  EXPECT_EQ(m_cam.Log().back().target, "/cgi-bin/admin/setparam.cgi?videoin_c0_s2_mpeg4_ratecontrolmode=vbr");

  struct Case {
    const char* value;  // null: missing
    BOOL ok;
    const char* mode;
  } cases[] = {{"0", TRUE, "cbr"}, {"1", TRUE, "vbr"}, {"2", TRUE, "keep"}, {nullptr, FALSE, "vbr"}};
  for (const Case& c : cases) {
    if (c.value) m_cam.Set("Video_quality", c.value);
    else m_cam.Erase("Video_quality");
    // Reset for each row, which tells an untouched buffer from a written one: "2" succeeds and
    // leaves "keep", while a missing value fails and still writes "vbr".
    strcpy(mode, "keep");
    EXPECT_EQ(vivoGetRateControlMode6000(mode, Addr()), c.ok);
    EXPECT_STREQ(mode, c.mode);
  }
}

// Pins capability, on/off state and number of requests per model. For the 3000 series the
// transport matters: HTTP gives no audio without asking, while TCP and UDP cost one request, and
// audio is on if the [AUDIO] section exists and mute is "NO".
TEST_F(VivoEncoderTest, AudioPerSeries) {
  struct Case {
    const char* model;
    LITE_PROTOCOL protocol;
    std::vector<std::pair<std::string, std::string>> store;
    // The two outputs are independent: IP3135 over TCP expects has FALSE together with on TRUE.
    BOOL ok, has, on;
    size_t requests;
  } cases[] = {
      {"VS2401", LITE_PROTOCOL_HTTP, {}, TRUE, FALSE, FALSE, 0},
      {"IP3135", LITE_PROTOCOL_HTTP, {}, TRUE, FALSE, FALSE, 0},
      {"IP3135", LITE_PROTOCOL_TCP, {{"[AUDIO]", ""}, {"<mute>", "NO"}}, TRUE, FALSE, TRUE, 1},
      {"IP3135", LITE_PROTOCOL_UDP, {{"[AUDIO]", ""}, {"<mute>", "YES"}}, TRUE, FALSE, FALSE, 1},
      {"IP3135", LITE_PROTOCOL_TCP, {{"<mute>", "NO"}}, TRUE, FALSE, FALSE, 1},
      {"IP6114", LITE_PROTOCOL_HTTP, {{"Audio_transfermode", "3"}}, TRUE, TRUE, TRUE, 1},
      {"IP6114", LITE_PROTOCOL_HTTP, {{"Audio_transfermode", "4"}}, TRUE, TRUE, FALSE, 1},
      {"IP7137", LITE_PROTOCOL_TCP, {{"Audio_transfermode", "0"}}, TRUE, TRUE, FALSE, 1},
      {"IP7137", LITE_PROTOCOL_TCP, {{"Audio_transfermode", "3"}}, TRUE, TRUE, TRUE, 1},
      {"FD7130", LITE_PROTOCOL_TCP, {}, TRUE, FALSE, FALSE, 0},
      {"IP8161", LITE_PROTOCOL_TCP, {{"audioin_c0_mute", "0"}}, TRUE, TRUE, TRUE, 1},
      {"IP8161", LITE_PROTOCOL_TCP, {{"audioin_c0_mute", "1"}}, TRUE, TRUE, FALSE, 1},
  };
  for (const Case& c : cases) {
    CVivoFakeCamera cam;
    for (const auto& kv : c.store) cam.Set(kv.first, kv.second);
    LITE_CONNECT_PARAM rec = CamRecord(c.model, cam.Port());
    int index = vivoGetModelIndex(c.model);
    // 9 is neither TRUE nor FALSE, so rows that send no request must still write both outputs.
    BOOL has = 9, on = 9;
    EXPECT_EQ(vivoGetAudioCapability(index, vivoSeriesOf(index), has, on, vivoAddressOf(&rec), 1, c.protocol), c.ok)
        << c.model;
    EXPECT_EQ(has, c.has) << c.model;
    EXPECT_EQ(on, c.on) << c.model << " " << c.protocol;
    EXPECT_EQ(cam.Log().size(), c.requests) << c.model;
  }
  // A failed request: the 3000 series keeps what its transport says, the
  // newer series fail.
  m_cam.SetFault("/cgi-bin/admin/configfile.cgi", [] {
    FakeFault f;
    f.statusLine = "HTTP/1.0 404 No";
    return f;
  }());
  // The two series ask different pages, so each page needs its own fault.
  m_cam.SetFault(kGetParam, [] {
    FakeFault f;
    f.statusLine = "HTTP/1.0 404 No";
    return f;
  }());
  // Starting from 0 shows that the TRUE checked below was set by the call, despite the 404.
  BOOL has = 0, on = 0;
  EXPECT_TRUE(vivoGetAudioCapability(vivoGetModelIndex("IP3135"), Series_3000, has, on, Addr(), 1, LITE_PROTOCOL_TCP));
  EXPECT_TRUE(on);
  EXPECT_FALSE(vivoGetAudioCapability(vivoGetModelIndex("IP8161"), Series_8000, has, on, Addr(), 1, LITE_PROTOCOL_TCP));
}

// A user name without a terminator must be turned down before any connection is made, in the 6000
// as well as the 3000 calls.
TEST_F(VivoEncoderTest, UnterminatedAddressSendsNothing) {
  LITE_CONNECT_PARAM rec = CamRecord("IP8161", m_cam.Port());
  // Fills the whole array, leaving no room for the closing zero byte.
  memset(rec.UserName, 'u', sizeof(rec.UserName));
  VivoCameraAddress a = vivoAddressOf(&rec);
  eCompressType codec = COMPRESS_NONE;
  int modulation = 0;
  char flip[16], mirror[16];
  EXPECT_FALSE(vivoGetCodecType6000(codec, modulation, a));
  EXPECT_FALSE(vivoGet3000FlipMirrorValue(flip, sizeof(flip), mirror, sizeof(mirror), a));
  EXPECT_TRUE(m_cam.Log().empty());
}

// Values come back in lower case whatever the camera's spelling, so "Yes" reads as "yes". The 2000
// series has its own key for the flip and no mirror output.
TEST_F(VivoEncoderTest, FlipAndMirror) {
  m_cam.Set("<flip>", "NO");
  m_cam.Set("<mirror>", "Yes");
  m_cam.Set("<vertical flip>", "ON");
  char flip[16], mirror[16];
  EXPECT_TRUE(vivoGet3000FlipMirrorValue(flip, sizeof(flip), mirror, sizeof(mirror), Addr()));
  EXPECT_STREQ(flip, "no");
  EXPECT_STREQ(mirror, "yes");
  EXPECT_TRUE(vivoGet2000FlipValue(flip, sizeof(flip), Addr()));
  EXPECT_STREQ(flip, "on");
  // The flip value is still stored, but one missing value of the pair fails the whole call.
  m_cam.Erase("<mirror>");
  EXPECT_FALSE(vivoGet3000FlipMirrorValue(flip, sizeof(flip), mirror, sizeof(mirror), Addr()));
}

}  // namespace
