// The Sercomm driver against the fake camera: the MJPEG receiver and the
// I/O poller, what the connect reads and starts, packet typing, and the
// PTZ, preset and output commands of both command dialects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Sercomm/SercommFake.h"
#include "IPCamNAS/Sercomm/SercommIPCam.h"
#include "IPCamNAS/Sercomm/SercommReceivers.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

using camkittest::CCallbackRecorder;
using camkittest::FakeRequest;
using camkittest::WaitUntil;
using Strings = std::vector<std::string>;

const char kAuth[] = "YWUkaM59x0YpbvG0";  // admin:secret

// Content-Length counts the body alone, so Part("first") announces 5 while the closing line break
// lies outside the picture. The delimiter has to match the boundary=myboundary that the tests put
// in the answer header, because the receiver takes it from there.
std::string Part(const std::string& body) {
  return "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body + "\r\n";
}

// The callback context must be the CCallbackRecorder. The bytes are copied by length, not as a
// terminated string, so a picture of any content compares whole, and the prefix shows whether it
// was reported as video or audio.
void Picture(BYTE* buf, int len, BOOL isAudio, void* ctx) {
  static_cast<CCallbackRecorder*>(ctx)->Add((isAudio ? "audio:" : "frame:") +
                                            std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(len)));
}

// Each test creates its receiver or poller as a local, so it is gone before the camera and the
// recorder it calls into are destroyed.
class SercommReceiversTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  sercommtest::CSercommFakeCamera m_cam;
  CCallbackRecorder m_rec;
};

TEST_F(SercommReceiversTest, MjpegPartsByTheAnswersBoundary) {
  // Larger than the 65536 bytes the receive buffer has when no big part arrives, so this part
  // forces it to grow.
  const std::string big(100000, 'b');
  m_cam.Stream("/img/video.mjpeg", [&big](const FakeRequest&, camkittest::CFakeConn& conn) {
    conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n");
    // All three parts go out in one send, so the receiver has to split them by length and boundary
    // rather than by read. The stray line before the third part belongs to no part and must be
    // skipped without losing the picture after it.
    conn.Send(Part("first") + Part(big) + "noise before the next part\r\n" + Part("third"));
    // Holds the handler open while the parts are being read, so the answer does not end right
    // behind the last one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  CSercommMjpgReceiver receiver;
  receiver.RegisterVideoDataCallBack(Picture, &m_rec);
  receiver.SetAddress("127.0.0.1");
  receiver.SetPort(static_cast<DWORD>(m_cam.Port()));
  receiver.SetBase64Auth(kAuth);
  ASSERT_TRUE(receiver.Connect(1));
  EXPECT_FALSE(receiver.Connect(1));  // already running
  // Pictures arrive after Connect has returned, so the test waits for all three before it indexes
  // the events.
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 3; }, 5000));
  const Strings events = m_rec.Events();
  EXPECT_EQ("frame:first", events[0]);
  EXPECT_EQ("frame:" + big, events[1]);
  EXPECT_EQ("frame:third", events[2]);
  // One doubling of 65536 is enough to hold the part of 100000 bytes.
  EXPECT_EQ(131072, receiver.BufferSize());
  const FakeRequest r = m_cam.LogOf("/img/video.mjpeg").at(0);
  EXPECT_EQ("GET", r.method);
  EXPECT_EQ("HTTP/1.1", r.version);
  EXPECT_EQ("127.0.0.1", r.Header("Host"));
  EXPECT_EQ("Mozilla/5.0", r.Header("User-Agent"));
  EXPECT_EQ(std::string("Basic ") + kAuth, r.Header("Authorization"));
  EXPECT_TRUE(receiver.Disconnect());
}

TEST_F(SercommReceiversTest, MjpegStreamEndsOnWhatItCannotRead) {
  // The frames are those that must come out before the stream ends. In the second case "one" is
  // delivered, the part without a length stops the reading, and the well-formed "never" behind it
  // must not appear.
  struct Case {
    const char* what;
    std::string answer;
    Strings frames;
  } const cases[] = {
      {"refusal without a boundary", "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n", {}},
      {"part without a length",
       "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n" + Part("one") +
           "--myboundary\r\nContent-Type: image/jpeg\r\n\r\nxyz\r\n" + Part("never"),
       {"frame:one"}},
      {"part over the cap is passed over",
       "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n"
       "--myboundary\r\nContent-Length: 8192000\r\n\r\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_rec.Clear();
    m_cam.ClearLog();
    // The handler captures its own copy, so it does not depend on the loop variable when the
    // camera runs it.
    const std::string answer = c.answer;
    m_cam.Stream("/img/video.mjpeg", [answer](const FakeRequest&, camkittest::CFakeConn& conn) {
      conn.Send(answer);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    CSercommMjpgReceiver receiver;
    receiver.RegisterVideoDataCallBack(Picture, &m_rec);
    receiver.SetAddress("127.0.0.1");
    receiver.SetPort(static_cast<DWORD>(m_cam.Port()));
    // Connect succeeds even for the 401 answer: its result tells that the receiver started, not
    // what the camera replied.
    ASSERT_TRUE(receiver.Connect(1));
    ASSERT_TRUE(m_cam.WaitCount("/img/video.mjpeg", 1, 5000));
    // Outlasts the 200 ms the handler holds the connection, which leaves about 100 ms in which an
    // unwanted reconnect would show up in the count below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(c.frames, m_rec.Events());
    EXPECT_EQ(1u, m_cam.CountOf("/img/video.mjpeg"));  // no reconnect of its own
    // The announced length of 8192000 must not enlarge the buffer either: a refused part costs no
    // memory.
    EXPECT_EQ(65536, receiver.BufferSize());
    // The stream has already ended by now, so this checks that stopping a finished receiver
    // returns promptly instead of waiting for more data.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(receiver.Disconnect());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  }
}

TEST_F(SercommReceiversTest, IoPollerReadsBothWords) {
  // The event reads inputs/outputs, each a bit mask with number 1 in bit 0 and number 2 in bit 1.
  // In the first reply input_1 gives 1 and output_2 gives 2, hence 1/2. In the second both inputs
  // give 1+2=3, and the absent output_2 counts as 0.
  struct Case {
    const char* reply;
    const char* event;
  } const cases[] = {
      {"input_1=1\r\ninput_2=0\r\noutput_1=0\r\noutput_2=1\r\n", "dio:1/2"},
      {"<p>input_1=\"1\" input_2=\"1\"</p><p>output_1=\"1\"</p>", "dio:3/1"},
      {"input_1=2\r\ninput_2=yes\r\noutput_2=1\r\n", "dio:0/2"},  // odd values read as 0
      {"nothing here", "dio:0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    m_rec.Clear();
    m_cam.Answer("/io/query_io.cgi", camkittest::HttpAnswer(200, "OK", c.reply));
    CSercommIOHandler poller;
    poller.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_rec);
    poller.SetAddress("127.0.0.1");
    poller.SetPort(static_cast<DWORD>(m_cam.Port()));
    poller.SetBase64Auth(kAuth);
    ASSERT_TRUE(poller.Create(2, 2));
    ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 1; }, 5000));
    // Polling goes on until Release, so more events may follow; only the first is compared.
    EXPECT_EQ(c.event, m_rec.Events().at(0));
    poller.Release();
  }
  // The log is not cleared between the cases, so entry 0 is the very first poll. Every poller
  // above was given the same credentials.
  EXPECT_EQ(std::string("Basic ") + kAuth, m_cam.LogOf("/io/query_io.cgi").at(0).Header("Authorization"));

  // No inputs: no thread, whatever the outputs.
  m_cam.ClearLog();
  CSercommIOHandler none;
  EXPECT_FALSE(none.Create(0, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0u, m_cam.CountOf("/io/query_io.cgi"));
}

TEST_F(SercommReceiversTest, IoPollerBacksOffAfterAFailedPoll) {
  CamTimings t = camkittest::ShortTimings();
  t.ioPollMs = 40;
  t.ioBackoffMs = 1500;
  // Replaces the fixture's timings for this test. It is declared before the poller so that it is
  // still in force while the poller is torn down.
  CCamTimingOverride timing(t);
  m_cam.Answer("/io/query_io.cgi", camkittest::HttpAnswer(500, "Error", ""));
  CSercommIOHandler poller;
  poller.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_rec);
  poller.SetAddress("127.0.0.1");
  poller.SetPort(static_cast<DWORD>(m_cam.Port()));
  ASSERT_TRUE(poller.Create(2, 2));
  ASSERT_TRUE(m_cam.WaitCount("/io/query_io.cgi", 1, 5000));
  // At the normal pace of 40 ms about 15 polls would fit into this wait; with the back-off of 1500
  // ms there is room for just the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(1u, m_cam.CountOf("/io/query_io.cgi"));  // waiting out the back-off
  EXPECT_EQ(0u, m_rec.Count());                      // a failed poll reports nothing
  m_cam.Answer("/io/query_io.cgi", camkittest::HttpAnswer(200, "OK", "input_1=1\r\n"));
  // The count includes the failed poll, so four more are needed. If each still waited 1500 ms, the
  // fifth would come about 6000 ms after the first, later than this wait allows, so passing proves
  // that the pace went back to 40 ms.
  ASSERT_TRUE(m_cam.WaitCount("/io/query_io.cgi", 5, 5000));  // then the short pace again
  EXPECT_TRUE(m_rec.Has("dio:1/0"));
  poller.Release();
}

// ---- the driver ---------------------------------------------------------------

std::string Config(const std::string& audio, bool ptz = true) {
  std::string config = sercommtest::kConfig;
  if (!audio.empty()) {
    // Everything from [AUDIO] to the end of the base text is cut off and replaced, so any section
    // put behind it there would be lost too. An empty argument keeps the base audio section, which
    // the RTSP test uses as its case with sound.
    const size_t at = config.find("[AUDIO]");
    config = config.substr(0, at) + audio;
  }
  return ptz ? config + sercommtest::kPtz : config;
}

// With the sound off, an MJPEG connect needs no RTSP session, so most driver tests can run against
// the HTTP fake alone. PacketTyping searches this text for in_audio_type=0 and swaps the digit, so
// that entry has to keep its spelling.
const char kAudioOff[] =
    "[AUDIO]\r\naudio_in=0\r\nin_volume=5\r\nin_audio_type=0\r\naudio_out=0\r\nout_volume=5\r\nout_audio_type=0\r\n"
    "audio_mode=0\r\noperation_mode=3\r\n";

// The connected driver's stream choice, as the family's tests see it.
class CTypedSercomm : public CSercommIPCam {
 public:
  using CIPCamBaseLite::m_CompressType;
};

// The members stand at the bottom but are built before the constructor body runs, so the body can
// already use the camera and write the settings file. It leaves a state in which a connect can
// read and decode everything it asks for.
class SercommDriverTest : public ::testing::Test {
 protected:
  SercommDriverTest() {
    m_cam.Answer("/util/query.cgi", camkittest::HttpAnswer(200, "OK", "resolutions=160*120,320*240,640*480\r\n"));
    Serve(Config(kAudioOff));
    SetKeys(sercommtest::kKeys);
  }
  void Serve(const std::string& config) {
    // The camera serves the configuration in coded form. The driver can read it only while the
    // KeyStr stored by SetKeys matches the symbols that Encode used.
    m_cam.Answer("/adm/admcfg.cfg", camkittest::HttpAnswer(200, "OK", sercommtest::Encode(config)));
  }
  // Stores the symbols the driver decodes with; ConnectFailures swaps them to make decoding fail
  // and then puts them back. A failed ASSERT leaves only this helper: the failure is recorded, but
  // the caller runs on.
  void SetKeys(const char* keys) {
    char* path = GetIniLocation("SercommSettings.ini", INI_PERM_RW);
    ASSERT_NE(nullptr, path);
    CIniFile ini(path, INI_MODE_RW);
    free(path);
    ASSERT_TRUE(ini.IsOpened());
    ASSERT_TRUE(ini.SetValue("KeyStr", keys, "Coding"));
    ASSERT_TRUE(ini.FlushToFile());
  }
  // Also makes the camera offer picture sizes of the model's kind.
  LITE_CONNECT_PARAM Record(const char* model, long id = 0) {
    m_cam.Answer("/util/query.cgi",
                 camkittest::HttpAnswer(200, "OK",
                                        SercommIsCivs2500(model) ? "resolutions=720*480,352*240\r\n"
                                                                 : "resolutions=160*120,320*240,640*480\r\n"));
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SERCOMM);
    p.Brand = LITE_BRAND_LINKSYS;
    // Stored formats are kept apart by this ID. Tests that connect several cameras give each its
    // own, so that a format saved for one case does not reach the next.
    p.ID = id;
    return p;
  }
  // Has to run before OnConnect, which picks the stream by the stored format. Without a stored one
  // the driver takes MPEG-4 and needs RTSP.
  void SaveFormat(LITE_CONNECT_PARAM p, eCompressType format) {
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{};
    // The other flags stay zero, so the format is the one value marked for storing and the unset
    // fields of video do not matter.
    flags.VideoFormatInIni = TRUE;
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
  }
  // Requests of the PTZ, name and output paths, in the order they were sent.
  Strings Commands() {
    // The log is fetched path by path, so a preset command and the name request that follows it
    // come from different lists. Stream and I/O poll requests are left out, as they arrive at
    // their own pace.
    std::vector<FakeRequest> log;
    for (const char* path : {"/pt/ptctrl.cgi", "/adm/set_group.cgi", "/io/ioctrl.cgi"}) {
      for (const FakeRequest& r : m_cam.LogOf(path)) log.push_back(r);
    }
    // Sorting by connection number restores the sending order across the paths; the stable sort
    // keeps the logged order for requests that share a connection.
    std::stable_sort(log.begin(), log.end(),
                     [](const FakeRequest& a, const FakeRequest& b) { return a.connection < b.connection; });
    Strings out;
    for (const FakeRequest& r : log) out.push_back(r.target);
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  sercommtest::CSercommFakeCamera m_cam;
};

TEST_F(SercommDriverTest, FamilyQueriesAndHelpers) {
  EXPECT_EQ(2, CSercommIPCam::GetBrandCount());
  // Brands count from 1, so with two of them GetBrand(2) is the last and 3 is out of range. Models
  // count from 0: of eleven, 10 is the last and 11 gives null.
  EXPECT_EQ(LITE_BRAND_CISCO, CSercommIPCam::GetBrand(2));
  EXPECT_EQ(LITE_BRAND_NONE, CSercommIPCam::GetBrand(3));
  EXPECT_EQ(11, CSercommIPCam::GetModelCount());
  EXPECT_STREQ("CIVS-IPC-2500W", CSercommIPCam::GetModelName(10));
  EXPECT_EQ(nullptr, CSercommIPCam::GetModelName(11));
  EXPECT_EQ(LITE_BRAND_LEVELONE, CSercommIPCam::GetModelBrand(5));
  EXPECT_EQ(8, CSercommIPCam::GetModelIndex("WVC210"));
  // A prefix of WVC210 is no match; names must be equal in full.
  EXPECT_EQ(-1, CSercommIPCam::GetModelIndex("WVC21"));

  // The size includes the terminator, and an escape is never split. "a b" becomes a%20b, which
  // needs 6 bytes; with 4 the escape no longer fits after the "a", so the output stops there.
  // Truncation still returns true.
  struct Convert {
    const char* src;
    int size;
    const char* out;
  } const converts[] = {{"a b", 4, "a"}, {"a b", 6, "a%20b"}, {"front door", 64, "front%20door"}, {"abc", 3, "ab"}};
  for (const Convert& c : converts) {
    char out[64];
    EXPECT_TRUE(ConvertHTTPString(c.src, out, c.size)) << c.src;
    EXPECT_STREQ(c.out, out) << c.src;
  }

  // A value may be quoted or follow blanks and line breaks, and it ends at markup such as <br>. A
  // missing key returns false and the output stays empty.
  struct Value {
    const char* text;
    const char* key;
    bool found;
    const char* value;
  } const values[] = {
      {"input_1=1\r\n", "input_1=", true, "1"},
      {"input_1=\"1\"", "input_1=", true, "1"},
      {"input_1= \r\n 0<br>", "input_1=", true, "0"},
      {"output_1=1", "input_1=", false, ""},
  };
  for (const Value& v : values) {
    char out[32] = "";
    EXPECT_EQ(v.found, SercommGetParameterAsString2(v.text, v.key, out, sizeof(out)) != FALSE) << v.text;
    EXPECT_STREQ(v.value, out) << v.text;
  }

  SERCOMM_GENERAL_PARAM d;
  // Filling the structure with a nonzero pattern exposes any checked field the defaults forget to
  // set; without it a leftover zero could pass for the empty ninth preset name.
  memset(&d, 0x5A, sizeof(d));
  SetSercommParamDefaultValue(&d);
  EXPECT_EQ(8, d.supportedResolutionCount);
  EXPECT_EQ(1280, d.width[5]);
  EXPECT_EQ(96, d.height[7]);
  EXPECT_STREQ("unknown", d.SYSTEM.host_name);
  EXPECT_EQ(60, d.VIDEO.power_line);
  EXPECT_EQ(30, d.MPEG4.frame_rate);
  EXPECT_EQ(1, d.AUDIO.audio_mode);
  EXPECT_EQ(0, d.PTZ.PresetName[8][0]);
  EXPECT_EQ(COMPRESS_MJPEG, d.CUSTOM.m_eVideoCompressType);

  CSercommIPCam driver;
  EXPECT_EQ(0, driver.GetDINum());
  EXPECT_EQ(0x50000u, driver.EstimateVideoBufferSize());  // no model yet
}

TEST_F(SercommDriverTest, MjpegConnectWithoutAudio) {
  struct Case {
    const char* model;
    DWORD buffer;
    bool poller;
  } const cases[] = {
      {"WVC2300", 76800, true}, {"CIVS-IPC-2500", 103680, true}, {"FCS-0010", 76800, false},  // no inputs, no outputs
  };
  long id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    m_cam.ClearLog();
    m_cam.Answer("/io/query_io.cgi", camkittest::HttpAnswer(200, "OK", "input_1=0\r\n"));
    LITE_CONNECT_PARAM p = Record(c.model, id++);
    SaveFormat(p, COMPRESS_MJPEG);
    CTypedSercomm driver;
    // Nothing listens for RTSP here: a connect that tried it would fail.
    ASSERT_TRUE(driver.OnConnect(&p));
    // A successful OnConnect leaves the driver in the connecting state. Tests of commands that
    // need a connected camera therefore set the status themselves.
    EXPECT_EQ(qvCamConnecting, driver.GetChStatus());
    EXPECT_EQ(COMPRESS_MJPEG, driver.m_CompressType);
    EXPECT_EQ(c.buffer, driver.EstimateVideoBufferSize());
    EXPECT_STREQ("gate", driver.CurrentParam().PTZ.PresetName[8]);
    ASSERT_TRUE(m_cam.WaitCount("/img/video.mjpeg", 1, 5000));
    EXPECT_EQ(c.poller, driver.HasIOPoller());
    if (c.poller) {
      EXPECT_TRUE(m_cam.WaitCount("/io/query_io.cgi", 1, 5000));
    }
    // Connecting already: nothing is asked again.
    const size_t asked = m_cam.Log().size();
    EXPECT_TRUE(driver.OnConnect(&p));
    EXPECT_EQ(asked, m_cam.Log().size());
    EXPECT_TRUE(driver.OnDisconnect());
    EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
    EXPECT_EQ(nullptr, driver.MjpgReceiver());
    EXPECT_FALSE(driver.HasIOPoller());
  }
}

TEST_F(SercommDriverTest, ConnectFailures) {
  // An unknown model asks nothing.
  LITE_CONNECT_PARAM unknown = Record("WVC21");
  CSercommIPCam first;
  EXPECT_FALSE(first.OnConnect(&unknown));
  EXPECT_TRUE(m_cam.Log().empty());

  // A configuration coded with other symbols: three tries, then disconnected.
  SetKeys("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
  LITE_CONNECT_PARAM p = Record("WVC2300");
  SaveFormat(p, COMPRESS_MJPEG);
  CTypedSercomm second;
  EXPECT_FALSE(second.OnConnect(&p));
  EXPECT_EQ(qvCamDisconnect, second.GetChStatus());
  // MJPEG was stored for this camera, yet the type still reads MPEG-4, because the connect failed
  // before the stored choice took effect.
  EXPECT_EQ(COMPRESS_MPEG4, second.m_CompressType);
  // Each of the three tries starts over with the query request, so its count equals the number of
  // tries.
  EXPECT_EQ(3u, m_cam.CountOf("/util/query.cgi"));
  EXPECT_EQ(0u, m_cam.CountOf("/img/video.mjpeg"));

  // MPEG-4 (nothing stored) with RTSP unreachable: the start fails.
  SetKeys(sercommtest::kKeys);
  // The new ID matters: the MJPEG choice saved above belongs to ID 0, so this camera has none.
  LITE_CONNECT_PARAM none = Record("WVC210", 1);
  CTypedSercomm third;
  EXPECT_FALSE(third.OnConnect(&none));
  EXPECT_EQ(qvCamDisconnect, third.GetChStatus());
  EXPECT_EQ(COMPRESS_MPEG4, third.m_CompressType);
}

TEST_F(SercommDriverTest, PacketTyping) {
  CTypedSercomm driver;
  PacketType type = kPACKET_TYPE_NONE;
  driver.m_CompressType = COMPRESS_MJPEG;
  EXPECT_TRUE(driver.GetVideoPacketType(&type, 0x12345678));
  EXPECT_EQ(kPACKET_TYPE_I, type);
  driver.m_CompressType = COMPRESS_MPEG4;
  // The word holds the first four bytes in little-endian order, so 0xB0010000 is 00 00 01 B0 in
  // the stream: an MPEG-4 start code with its type byte last. That byte decides: B0 and 00 give I,
  // B6 and B3 give P.
  struct Case {
    DWORD start;
    PacketType type;
  } const cases[] = {{0xB0010000, kPACKET_TYPE_I},
                     {0x00010000, kPACKET_TYPE_I},
                     {0xB6010000, kPACKET_TYPE_P},
                     {0xB3010000, kPACKET_TYPE_P}};
  for (const Case& c : cases) {
    EXPECT_TRUE(driver.GetVideoPacketType(&type, c.start));
    EXPECT_EQ(c.type, type) << std::hex << c.start;
  }
  driver.m_CompressType = COMPRESS_H264;
  EXPECT_FALSE(driver.GetVideoPacketType(&type, 0));
  // The variable still held P from the loop above, so this shows that a refusal resets the output
  // as well.
  EXPECT_EQ(kPACKET_TYPE_NONE, type);

  // Audio by the camera's input type; G.726 at 16 kbit/s unless the
  // session said 32.
  struct Audio {
    const char* type;
    bool ok;
    PacketType packet;
  } const audio[] = {{"0", true, kPACKET_TYPE_AG711_ALAW},
                     {"1", true, kPACKET_TYPE_AG711_MULAW},
                     {"2", true, kPACKET_TYPE_AG726_16},
                     {"3", false, kPACKET_TYPE_NONE}};
  long id = 0;
  for (const Audio& a : audio) {
    SCOPED_TRACE(a.type);
    std::string off = kAudioOff;
    // audio_in stays 0, so the connect still needs no RTSP, while the packet type is taken from
    // the configured input type all the same.
    off.replace(off.find("in_audio_type=0"), strlen("in_audio_type=0"), std::string("in_audio_type=") + a.type);
    Serve(Config(off));
    LITE_CONNECT_PARAM p = Record("FCS-0010", id++);
    SaveFormat(p, COMPRESS_MJPEG);
    CSercommIPCam connected;
    ASSERT_TRUE(connected.OnConnect(&p));
    EXPECT_EQ(16, connected.G726Rate());
    EXPECT_EQ(a.ok, connected.GetAudioPacketType(&type) != FALSE);
    EXPECT_EQ(a.packet, type);
    connected.OnDisconnect();
  }
}

TEST_F(SercommDriverTest, RtspStreamByFormatAndAudio) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  // The aliases map the camera's stream paths to the server's own mounts, so the driver can ask
  // for the names a real camera uses.
  rtspgst::GstServer server(
      "none", 60, "/av,/mpeg4,/audio", "user", "secret",
      {"--alias", "img/media.sav=/av", "--alias", "img/video.sav=/mpeg4", "--alias", "img/audio.sav=/audio"});
  ASSERT_TRUE(server.WaitReady());
  const int relay = server.Port();
  // The driver goes to port 554 while the server listens on a port of its own. The site takes 554
  // on a loopback address, passes the traffic on to the relay port and keeps the request lines for
  // the checks below.
  std::unique_ptr<sercommtest::CRtspCameraSite> site = sercommtest::CRtspCameraSite::Make(relay);
  ASSERT_TRUE(site) << "no loopback address with port 554 free";
  camkittest::CFakeCamera& cam = site->Cam();
  cam.Answer("/util/query.cgi", camkittest::HttpAnswer(200, "OK", "resolutions=160*120,320*240,640*480\r\n"));
  // With MPEG-4 one RTSP path carries either picture and sound or the picture alone. With MJPEG
  // the pictures come over HTTP and RTSP is used for the sound only, which is why just that case
  // expects an MJPEG receiver.
  struct Case {
    const char* model;
    int stored;  // -1: no stored choice
    bool audio;
    LITE_PROTOCOL protocol;
    const char* file;
    bool mjpeg;
  } const cases[] = {
      {"WVC2300", COMPRESS_MPEG4, true, LITE_PROTOCOL_TCP, "/img/media.sav", false},
      {"WVC2300", COMPRESS_MPEG4, false, LITE_PROTOCOL_TCP, "/img/video.sav", false},
      {"WVC2300", COMPRESS_MJPEG, true, LITE_PROTOCOL_TCP, "/img/audio.sav", true},
      {"WVC210", -1, false, LITE_PROTOCOL_TCP, "/img/video.sav", false},
      // HTTP on these two models streams over TCP, not through the web port.
      {"PVC2300", COMPRESS_MPEG4, false, LITE_PROTOCOL_HTTP, "/img/video.sav", false},
  };
  long id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.file);
    cam.Answer("/adm/admcfg.cfg",
               camkittest::HttpAnswer(200, "OK", sercommtest::Encode(Config(c.audio ? "" : kAudioOff))));
    cam.ClearLog();
    site->ClearLines();
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(c.model, cam.Port(), LITE_MANUFACTORER_SERCOMM, c.protocol);
    // Port 554 was claimed on the site's address, so the host must be that one and not the default
    // loopback address from the record.
    snprintf(p.HostIP, sizeof(p.HostIP), "%s", cam.Address().c_str());
    p.ID = id++;
    if (c.stored >= 0) SaveFormat(p, static_cast<eCompressType>(c.stored));
    CSercommIPCam driver;
    ASSERT_TRUE(driver.OnConnect(&p));
    const Strings lines = site->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines[0].find(cam.Address() + c.file)) << lines[0];
    // An RTSP request on port 554, not a tunnel through the web port.
    EXPECT_TRUE(lines[0].rfind("OPTIONS ", 0) == 0 || lines[0].rfind("DESCRIBE ", 0) == 0) << lines[0];
    for (const FakeRequest& r : cam.Log()) EXPECT_EQ(std::string::npos, r.Header("Accept").find("x-rtsp-tunnelled"));
    EXPECT_EQ(c.mjpeg, driver.MjpgReceiver() != nullptr);
    if (c.mjpeg) {
      EXPECT_TRUE(cam.WaitCount("/img/video.mjpeg", 1, 5000));
    }
    EXPECT_EQ(16, driver.G726Rate());
    EXPECT_TRUE(driver.OnDisconnect());
  }
}

// The requests must match in number and order; an empty list means the command must send nothing.
// With connected false the driver stays in the connecting state that OnConnect leaves.
struct PtzCase {
  const char* model;
  bool connected;
  std::function<void(CSercommIPCam&)> act;
  Strings requests;
};

TEST_F(SercommDriverTest, PtzPresetAndOutputCommands) {
  m_cam.Answer("/pt/ptctrl.cgi", camkittest::HttpAnswer(200, "OK", "PT1=Gate\r\nPT3=Yard\r\n"));
  m_cam.Answer("/adm/set_group.cgi", camkittest::HttpAnswer(200, "OK", ""));
  m_cam.Answer("/io/ioctrl.cgi", camkittest::HttpAnswer(200, "OK", ""));
  // PVC2300 and the CIVS models speak the cmd= dialect, WCS-0020 the mv=, preset= and position=
  // one. A diagonal is two requests in the first and a single UL in the second. Preset and output
  // indexes count from 0 but are sent from 1, so SetPreset(4) becomes set,5 and Preset5Name.
  // Setting or clearing a preset sends a second request that stores its name.
  const PtzCase cases[] = {
      {"PVC2300",
       false,
       [](CSercommIPCam& d) { d.UpLeft(); },
       {"/pt/ptctrl.cgi?cmd=U,5,5", "/pt/ptctrl.cgi?cmd=L,5,5"}},
      {"WCS-0020", false, [](CSercommIPCam& d) { d.UpLeft(); }, {"/pt/ptctrl.cgi?mv=UL,5,5"}},
      {"WCS-0020", false, [](CSercommIPCam& d) { d.PanRight(); }, {"/pt/ptctrl.cgi?mv=R,5,5"}},
      {"CIVS-IPC-2500", true, [](CSercommIPCam& d) { d.Home(); }, {"/pt/ptctrl.cgi?cmd=goto_home"}},
      {"WCS-0020", true, [](CSercommIPCam& d) { d.Home(); }, {"/pt/ptctrl.cgi?mv=H"}},
      {"WCS-0020", true, [](CSercommIPCam& d) { d.Move(12, 34); }, {"/pt/ptctrl.cgi?position=12,34,10"}},
      {"PVC2300", true, [](CSercommIPCam& d) { d.ZoomTele(); }, {}},
      {"CIVS-IPC-2500W", false, [](CSercommIPCam& d) { d.ZoomTele(); }, {}},
      {"CIVS-IPC-2500W", true, [](CSercommIPCam& d) { d.ZoomWide(); }, {"/pt/ptctrl.cgi?cmd=zoom_wide&ts=31"}},
      {"CIVS-IPC-2500",
       true,
       [](CSercommIPCam& d) {
         // This dialect addresses a preset by name, so the list has to be read first: index 2 is
         // PT3, which the camera calls Yard. The other dialect sends the number 3 and needs no
         // list.
         EXPECT_TRUE(d.SyncPresetPoint());
         d.GoToPreset(2);
       },
       {"/pt/ptctrl.cgi?cmd=get_preset_list", "/pt/ptctrl.cgi?cmd=goto_preset,Yard"}},
      {"WCS-0020", true, [](CSercommIPCam& d) { d.GoToPreset(2); }, {"/pt/ptctrl.cgi?preset=move,3"}},
      {"WCS-0020", false, [](CSercommIPCam& d) { d.GoToPreset(2); }, {}},
      {"PVC2300",
       true,
       [](CSercommIPCam& d) { d.SetPreset(0, "Front door"); },
       {"/pt/ptctrl.cgi?cmd=set_preset,Front%20door", "/adm/set_group.cgi?group=PTZ&Preset1Name=Front%20door"}},
      // What could end the value or the line stays inside it.
      {"WCS-0020",
       true,
       [](CSercommIPCam& d) { d.SetPreset(4, "a&b\r\nX"); },
       {"/pt/ptctrl.cgi?preset=set,5", "/adm/set_group.cgi?group=PTZ&Preset5Name=a%26b%0d%0aX"}},
      {"WCS-0020",
       true,
       [](CSercommIPCam& d) { d.ClearPreset(8); },
       {"/pt/ptctrl.cgi?preset=del,9", "/adm/set_group.cgi?group=PTZ&Preset9Name="}},
      {"WVC2300", false, [](CSercommIPCam& d) { d.SetDOLevel(0, true); }, {"/io/ioctrl.cgi?output_1=1"}},
      {"WVC2300", false, [](CSercommIPCam& d) { d.SetDOLevel(1, false); }, {"/io/ioctrl.cgi?output_2=0"}},
      {"WCS-0020", true, [](CSercommIPCam& d) { d.SetDOLevel(0, true); }, {}},
  };
  long id = 0;
  for (const PtzCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " case " + std::to_string(id));
    LITE_CONNECT_PARAM p = Record(c.model, id++);
    SaveFormat(p, COMPRESS_MJPEG);
    CSercommIPCam driver;
    ASSERT_TRUE(driver.OnConnect(&p));
    if (c.connected) driver.SetChStatus(qvCamConnected);
    // Drops what the connect itself asked, so that only the requests of the command under test are
    // compared.
    m_cam.ClearLog();
    c.act(driver);
    EXPECT_EQ(c.requests, Commands());
    for (const FakeRequest& r : m_cam.LogOf("/adm/set_group.cgi")) {
      EXPECT_EQ(std::string("Basic ") + kAuth, r.Header("Authorization"));
    }
    driver.OnDisconnect();
  }
}

TEST_F(SercommDriverTest, PresetNamesAndAbilities) {
  LITE_CONNECT_PARAM p = Record("WCS-0020");
  SaveFormat(p, COMPRESS_MJPEG);
  CSercommIPCam driver;
  EXPECT_EQ(0u, driver.GetPTZCapabilty());
  ASSERT_TRUE(driver.OnConnect(&p));
  EXPECT_EQ(333u, driver.GetPTZCapabilty());
  EXPECT_FALSE(driver.SupportHome());  // still connecting
  driver.SetChStatus(qvCamConnected);
  EXPECT_TRUE(driver.SupportHome());
  EXPECT_TRUE(driver.SupportMove());
  int count = 0;
  BOOL hasIndex = FALSE;
  // Both arguments are outputs. The call for the model without presets further down reuses them
  // and must overwrite the 9 left here.
  driver.GetPresetParam(count, hasIndex);
  EXPECT_EQ(9, count);
  EXPECT_TRUE(hasIndex);
  EXPECT_STREQ("door", driver.GetPresetName(0));  // from the configuration
  EXPECT_STREQ("", driver.GetPresetName(9));

  // The list replaces every name; a name of 128 characters is not taken.
  const std::string tooLong(128, 'n');
  // PT2 and PT4 are absent and PT5 is too long, so all three end up empty, although the
  // configuration had filled names before the list was read.
  m_cam.Answer("/pt/ptctrl.cgi", camkittest::HttpAnswer(200, "OK", "PT1=Gate\r\nPT3=Yard\r\nPT5=" + tooLong + "\r\n"));
  ASSERT_TRUE(driver.SyncPresetPoint());
  EXPECT_EQ("/pt/ptctrl.cgi?preset=all", m_cam.LogOf("/pt/ptctrl.cgi").back().target);
  const char* const expected[] = {"Gate", "", "Yard", "", "", "", "", "", ""};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(expected[i], driver.GetPresetName(i)) << i;

  // Clearing empties the cached name.
  m_cam.Answer("/adm/set_group.cgi", camkittest::HttpAnswer(200, "OK", ""));
  driver.ClearPreset(2);
  EXPECT_STREQ("", driver.GetPresetName(2));
  EXPECT_STREQ("Gate", driver.GetPresetName(0));

  // A reply that does not fit: the names stay cleared.
  m_cam.Answer("/pt/ptctrl.cgi", camkittest::HttpAnswer(200, "OK", "PT1=Gate\r\n" + std::string(3000, 'x')));
  // PT1=Gate stands complete at the front of the reply, but an oversized list is rejected as a
  // whole, so not even that name is taken.
  EXPECT_FALSE(driver.SyncPresetPoint());
  EXPECT_STREQ("", driver.GetPresetName(0));

  // A model without presets.
  LITE_CONNECT_PARAM fixed = Record("FCS-0010", 1);
  SaveFormat(fixed, COMPRESS_MJPEG);
  CSercommIPCam plain;
  ASSERT_TRUE(plain.OnConnect(&fixed));
  // Connected on purpose: the refusals below then come from the model and not from the connecting
  // state.
  plain.SetChStatus(qvCamConnected);
  plain.GetPresetParam(count, hasIndex);
  EXPECT_EQ(0, count);
  EXPECT_STREQ("", plain.GetPresetName(0));
  EXPECT_FALSE(plain.SyncPresetPoint());
  EXPECT_FALSE(plain.SupportHome());
  plain.OnDisconnect();
  driver.OnDisconnect();
}

}  // namespace
