// replon-host end to end, against the real recorder: the daemon records
// four fake cameras, then serves what it wrote; the host, a child process
// with folders of its own, is driven over its channel as a page and its
// user would: a range chosen in the date and time search plays from the
// recorder as it was recorded, the recordings play in the 2x2 grid, a
// stamped export and a snapshot pass the stamp checker and open in
// ffprobe, a backup of the range passes the store checker and its files
// play like the originals; bad lines, a lost recorder, an expired session
// and a killed host end in messages or an unfinished folder, not hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/Sanitizers.h"
#include "Replon/backup/BackupCommand.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/endtoend/HostSession.h"
#include "Replon/tests/export/ExportMedia.h"
#include "Replon/tests/recorder/HardDiskBackup.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/recorder/SlowRelay.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/tests/support/LoopbackRelay.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "formats/PacketType.h"
#include "recorder/RecorderRig.h"
#include "servers/QvppTestSupport.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"

namespace {

using endtoend::CHostSession;
using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

constexpr int kCameras = 4;

CDateTime TimeOf(const RecordTime& t) { return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second); }

std::string Ok(int id) { return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"result\":null}"; }

// Longer than a recording of the suite takes, however loaded the machine:
// the connect, six seconds, and the pictures' wait.
constexpr long long kRecordingBound = 120;

// Seconds from t to just past the next midnight (local or UTC, whichever
// comes first), when that is within bound seconds; else 0.
long long ToNextDay(std::time_t t, long long bound) {
  long long wait = 0;
  for (const bool utc : {false, true}) {
    std::tm day{};
    if (utc) gmtime_r(&t, &day);
    else localtime_r(&t, &day);
    const long long left = 24 * 3600 - (day.tm_hour * 3600 + day.tm_min * 60 + day.tm_sec);
    if (left <= bound) wait = std::max(wait, left + 1);
  }
  return wait;
}

// The recorder of the suite: four cameras recorded for a few seconds, then
// served again without them so the store holds still.
class Recorded {
 public:
  // keepCameras: the cameras go on streaming (and recording) while it serves.
  // slices: a camera's pictures in that many slices each. clockOffsetS: the
  // daemon's clock that many seconds off the machine's.
  explicit Recorded(const std::string& playbackSettings = std::string(), bool keepCameras = false, int slices = 1,
                    long long clockOffsetS = 0)
      : rig(40, slices) {
    if (!rig.Ready()) return;
    const int server = rig.AddServer();
    for (int c = 1; c <= kCameras; ++c) rig.AddCamera(c, Transport::kTcp, server);
    rig.WriteConfig();
    // The recording lies in one day, as the tests' searches and ranges
    // take it: near the daemon's midnight it waits for the new day.
    const std::vector<std::string> clock = {"VIGIL_TEST_CLOCK_OFFSET_S=" + std::to_string(clockOffsetS)};
    std::this_thread::sleep_for(std::chrono::seconds(ToNextDay(std::time(nullptr) + clockOffsetS, kRecordingBound)));
    if (!rig.daemon.StartServing(clock) || !rectest::WaitConnected(rig.daemon, {0, 1, 2, 3})) return;
    // Six seconds, and at least 65 pictures of the first camera: a loaded
    // machine may bring the pictures slower than the clock goes.
    rectest::CLiveViewer viewer(rig.daemon.livePort, rectest::LiveLogin(rig.daemon.livePort), 0);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    if (!viewer.Opened() || !viewer.WaitVideo(65, 60000)) return;
    viewer.Stop();
    rig.daemon.Signal(SIGINT);
    if (rig.daemon.WaitExit() != 0) return;
    for (int c = 0; c < kCameras; ++c) {
      files[c] = rectest::ChannelFiles(rig.Store(), c, false);
      if (files[c].empty()) return;
    }
    if (!keepCameras) rig.StopServer(server);
    rig.daemon.playbackSettings = playbackSettings;
    rig.daemon.WriteServerSettings();
    rig.daemon.SetOutputAside();
    ready = rig.daemon.StartServing(clock);
  }
  std::string Port() const { return std::to_string(rig.daemon.playbackPort); }
  std::vector<std::string> Pictures(int camera) const {
    std::vector<std::string> all;
    for (const RecordedFile& f : files[camera]) {
      for (std::string& p : f.Pictures()) all.push_back(std::move(p));
    }
    return all;
  }

  CRecorderRig rig;
  std::vector<RecordedFile> files[kCameras];
  bool ready = false;
};

// The host on a page whose parameters log it in at the playback port (the
// recorder's or a relay's); returns once it reports the account.
void StartLoggedIn(CHostSession& host, int port) {
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(port), "--param",
                          "UserName=viewer", "--param", "Password=secret"}));
  ASSERT_NE("", host.WaitFor(R"({"event":"LoginUserAccount")", 120000)) << host.Stderr();
}

// The page left: the host answers and ends with 0 within ms.
void LeaveAndWait(CHostSession& host, int& id, int ms = 60000) {
  const int leave = id++;
  EXPECT_EQ(Ok(leave), host.Call(leave, R"("member":"LeavePage")", ms));
  int code = -1;
  EXPECT_TRUE(host.WaitExit(ms, &code));
  EXPECT_EQ(0, code) << host.Stderr();
}

// "open file" as the page's button: each dialog answered with a path once
// it is up and active (its name field has the focus, as when a person
// turns to it), then the last one cancelled.
void OpenFiles(CHostSession& host, int& id, const std::vector<std::string>& paths) {
  const int open = id++;
  ASSERT_TRUE(host.Send("{\"id\":" + std::to_string(open) + ",\"verb\":\"BUTTON_OPENFILE\"}"));
  for (const std::string& p : paths) {
    const int up = id++;
    EXPECT_NE(std::string::npos, host.Call(up, R"("dialog":"show")").find("QFileDialog"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int answer = id++;
    EXPECT_EQ(Ok(answer), host.Call(answer, R"("dialog":"accept","value":")" + p + "\"")) << p;
  }
  const int cancel = id++;
  EXPECT_EQ(Ok(cancel), host.Call(cancel, R"("dialog":"reject")"));
  EXPECT_EQ(Ok(open), host.Reply(open));
}

// The bytes of every video packet of an export, end to end.
std::string ExportedBytes(const std::string& path) {
  std::string all;
  for (const exporttest::Bytes& b : exporttest::VideoPackets(path)) all.append(b.begin(), b.end());
  return all;
}

// How many of pictures, from the first on, lie in order in bytes.
size_t PicturesInOrder(const std::string& bytes, const std::vector<std::string>& pictures) {
  size_t at = 0, n = 0;
  for (const std::string& p : pictures) {
    const size_t found = bytes.find(p, at);
    if (found == std::string::npos) break;
    at = found + p.size();
    ++n;
  }
  return n;
}

// The selected channel's cue range from the start through a few seconds of
// play, exported as recorded ("AVI (Original)", the format list's last
// entry) into path; the confirmation lands on standard error.
void ExportOriginal(CHostSession& host, int& id, const std::string& path) {
  EXPECT_EQ(Ok(id), host.Command(id, "cuein"));
  ++id;
  EXPECT_EQ(Ok(id), host.Command(id, "play"));
  ++id;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(Ok(id), host.Command(id, "pause"));
  ++id;
  EXPECT_EQ(Ok(id), host.Command(id, "cueout"));
  ++id;
  const int save = id++;
  ASSERT_TRUE(host.Send("{\"id\":" + std::to_string(save) + R"(,"member":"SendWebCmd","args":["saveavi"]})"));
  const int show = id++;
  const std::string dialog = host.Call(show, R"("dialog":"show")");
  ASSERT_NE(std::string::npos, dialog.find("CVideoExportDlg")) << dialog << host.Stderr();
  int entry = id++;
  EXPECT_EQ(Ok(entry), host.Call(entry, R"("dialog":"set","control":"1041","value":2)"));
  entry = id++;
  EXPECT_EQ(Ok(entry), host.Call(entry, R"("dialog":"set","control":"1196","value":")" + path + "\""));
  entry = id++;
  EXPECT_EQ(Ok(entry), host.Call(entry, R"("dialog":"accept")"));
  EXPECT_EQ(Ok(save), host.Reply(save));
}

bool WaitFile(const std::string& path, const std::string& stderrText, CHostSession& host, int ms = 60000) {
  return host.WaitStderr(stderrText, ms) && std::filesystem::exists(path);
}

std::string StampCheck(const std::string& path, int* code) {
  std::string out;
  *code = vigiltest::RunCommand(std::string("'") + VISTEL_STAMPCHECK + "' '" + path + "'", &out);
  return out;
}

// A string or number member of a reply's result object ("" when none).
std::string Member(const std::string& reply, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = reply.find(key);
  if (at == std::string::npos) return std::string();
  size_t from = at + key.size();
  if (reply.compare(from, 1, "\"") == 0) return reply.substr(from + 1, reply.find('"', from + 1) - from - 1);
  return reply.substr(from, reply.find_first_of(",}", from) - from);
}
int Number(const std::string& reply, const std::string& name) { return std::atoi(Member(reply, name).c_str()); }

std::string Iso(const CDateTime& t, bool date) {
  char text[32];
  if (date) std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.GetYear(), t.GetMonth(), t.GetDay());
  else std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
  return text;
}
std::string Iso(const RecordTime& t, bool date) { return Iso(TimeOf(t), date); }

// The camera's video packets as recorded, header included.
std::vector<std::string> VideoPackets(const std::vector<RecordedFile>& files) {
  std::vector<std::string> out;
  for (const RecordedFile& f : files) {
    for (size_t i = 0; i < f.packets.size(); ++i) {
      if (IsVideoPacketType(f.scan.packets[i].type)) out.push_back(f.packets[i]);
    }
  }
  return out;
}

// How many of packets, from the first on, one connection through the relay
// received whole and in order (the best connection's count).
size_t ReceivedInOrder(clienttest::CRelay& relay, const std::vector<std::string>& packets) {
  size_t best = 0;
  for (const clienttest::Conversation& c : relay.Conversations()) {
    size_t at = 0, n = 0;
    for (const std::string& p : packets) {
      const size_t found = c.received.find(p, at);
      if (found == std::string::npos) break;
      at = found + p.size();
      ++n;
    }
    best = std::max(best, n);
  }
  return best;
}

// One dialog request with its reply.
std::string Dialog(CHostSession& host, int& id, const std::string& body) {
  const int n = id++;
  return host.Call(n, "\"dialog\":" + body);
}

// "openrecord": the date and time search opens over the recorder. Returns
// the request's id (answered when the search closes).
int OpenSearch(CHostSession& host, int& id) {
  const int openRecord = id++;
  EXPECT_TRUE(host.Send("{\"id\":" + std::to_string(openRecord) + R"(,"member":"SendWebCmd","args":["openrecord"]})"));
  const std::string title = Dialog(host, id, R"("show")");
  EXPECT_NE(std::string::npos, title.find("DateTime Search Dialog  [127.0.0.1]")) << title << host.Stderr();
  return openRecord;
}

// In the search: the preview off, the timeline zoomed out to the whole day
// by its "-" corner button, a drag from the day's start on the first
// camera's row to its end on row rows. Returns the range the dialog then
// shows ("<start> <end>", ISO).
std::string DragOverCameras(CHostSession& host, int& id, int rows) {
  EXPECT_EQ("null", Member(Dialog(host, id, R"("click","control":"1101")"), "result"));
  const std::string diagram = Dialog(host, id, R"("show","control":"RecordDiagram")");
  const int w = Number(diagram, "width"), h = Number(diagram, "height");
  const int bar = Number(Dialog(host, id, R"("show","control":"184")"), "width");
  EXPECT_GT(w, 300) << diagram;
  const auto point = [](int x, int y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
  const auto pointer = [&](const char* action, int x, int y) {
    const std::string reply =
        Dialog(host, id, "\"" + std::string(action) + R"(","control":"RecordDiagram","value":)" + point(x, y));
    EXPECT_NE(std::string::npos, reply.find("\"ok\":true")) << reply;
  };
  for (int click = 0; click < 9; ++click) {
    pointer("press", 9, h - bar / 2);
    pointer("release", 9, h - bar / 2);
  }
  // Rows of 20 below the 22-pixel ruler; the plot starts 6 past the
  // 100-pixel names. The press is on its first pixel, the day's midnight:
  // one pixel in lies a minute or more later, past the few seconds
  // recorded by a run that started just after midnight.
  pointer("move", 106, 32);
  pointer("press", 106, 32);
  pointer("move", w / 2, 32 + 10 * (rows - 1));
  pointer("release", w - bar - 8, 32 + 20 * (rows - 1));
  std::string range;
  for (const char* c : {"1019", "1021", "1020", "1022"})
    range += Member(Dialog(host, id, R"("show","control":")" + std::string(c) + "\""), "value") + " ";
  return range;
}

// A click on camera row's name in the search's timeline.
void ClickName(CHostSession& host, int& id, int row) {
  const std::string at = "[50," + std::to_string(32 + 20 * row) + "]";
  for (const char* action : {"press", "release"}) {
    const std::string reply =
        Dialog(host, id, "\"" + std::string(action) + R"(","control":"RecordDiagram","value":)" + at);
    EXPECT_NE(std::string::npos, reply.find("\"ok\":true")) << reply;
  }
}

// The first camera's recorded span typed into the search, to the second
// (the end's second included); OK.
void TypeRangeAndAccept(CHostSession& host, int& id, const Recorded& rec, int openRecord) {
  const CDateTime from = TimeOf(rec.files[0].front().entry.start);
  const CDateTime to = TimeOf(rec.files[0].back().entry.end) + CDateTimeSpan(0, 0, 0, 1);
  for (const auto& [control, value] : {std::pair<const char*, std::string>{"1019", Iso(from, true)},
                                       {"1021", Iso(from, false)},
                                       {"1020", Iso(to, true)},
                                       {"1022", Iso(to, false)}}) {
    EXPECT_EQ("null",
              Member(Dialog(host, id, R"("set","control":")" + std::string(control) + R"(","value":")" + value + "\""),
                     "result"))
        << control;
  }
  host.Forget();
  EXPECT_EQ("null", Member(Dialog(host, id, R"("accept")"), "result"));
  EXPECT_EQ(Ok(openRecord), host.Reply(openRecord)) << host.Stderr();
}

const char kOneByOne[] = R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_VIEW1x1",3]})";

// The first camera's recorded range chosen in the search and opened in
// the grid.
void OpenRecordedRange(CHostSession& host, int& id, const Recorded& rec) {
  const int openRecord = OpenSearch(host, id);
  DragOverCameras(host, id, 1);
  TypeRangeAndAccept(host, id, rec, openRecord);
  EXPECT_NE("", host.WaitFor(kOneByOne, 60000)) << host.Stderr();
}

// The host logged in at the recorder, the first camera's range playing
// for a second.
void PlayingFromTheRecorder(CHostSession& host, int& id, const Recorded& rec) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(host, rec.rig.daemon.playbackPort));
  ASSERT_NO_FATAL_FAILURE(OpenRecordedRange(host, id, rec));
  EXPECT_EQ(Ok(id), host.Command(id, "play"));
  ++id;
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The loss as told, whether the host logs in again by itself or asks the
// user to.
const char kLost[] = "The connection is terminated or timeout.";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The date and time search over the recorder lists today; a drag over the
// four cameras' rows gets the first and the limit's message (the recorder's
// login grants one playback channel), the recorded range is typed in, and
// the range plays in the viewer's grid from the recorder: every video frame
// the camera recorded reaches the host whole and in order. The grid goes
// 2x2 on the page's command.
TEST(ReplonEndToEnd, TheSearchListsTodayAndItsRangePlaysInTheGrid) {
  Recorded rec;
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  const RecordTime first = rec.files[0].front().entry.start, last = rec.files[0].back().entry.end;
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  if (first.day != last.day || today.tm_mday != last.day) GTEST_SKIP() << "recorded across midnight";
  clienttest::CRelay relay(rec.rig.daemon.playbackPort);
  clienttest::CTempFolder work("e2e-search");
  CHostSession host(REPLON_HOST, work.Path() + "/host");
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(host, relay.Port()));
  int id = 1;
  const int openRecord = OpenSearch(host, id);
  // Today is the recorded day: in the day list and selected in the calendar.
  const std::string day = Iso(last, true);
  std::string slashed = day;
  std::replace(slashed.begin(), slashed.end(), '-', '/');
  const std::string days = Dialog(host, id, R"("show","control":"1023")");
  EXPECT_NE(std::string::npos, days.find("\"items\":[\"Record Date\",\"" + slashed + "\"]")) << days;
  EXPECT_EQ(day, Member(Dialog(host, id, R"("show","control":"1181")"), "value"));

  // Requests no user could make get their errors and change nothing.
  const struct {
    std::string body, error;
  } bad[] = {
      {R"("press","control":"RecordDiagram","value":[1])", R"(\"value\" is a point [x, y])"},
      {R"("press","control":"RecordDiagram","value":[1.5,2])", R"(\"value\" is a point [x, y])"},
      {R"("release","control":"RecordDiagram","value":"9,9")", R"(\"value\" is a point [x, y])"},
      {R"("move","control":"RecordDiagram")", R"(\"value\" is a point [x, y])"},
      {R"("show","control":"no such")", R"(no control \"no such\")"},
      {R"("set","control":"1021","value":"25:61:00")", "not a date or time"},
      {R"("set","control":"1019","value":"yesterday")", "not a date or time"},
  };
  for (const auto& b : bad) {
    const std::string reply = Dialog(host, id, b.body);
    EXPECT_NE(std::string::npos, reply.find("\"ok\":false,\"error\":\"" + b.error + "\"")) << b.body << " -> " << reply;
  }
  // The drag over four rows: the first camera marked, the others refused
  // with one message; the range snaps to what it recorded.
  const std::string dragged = DragOverCameras(host, id, 4);
  EXPECT_EQ(0u, dragged.find(day + " ")) << dragged;
  EXPECT_NE(Iso(first, true) + " 00:00:00 ", dragged.substr(0, 20)) << "the range did not snap to the recording";
  const std::string limit = "[Error] Exceed the playback maximum channels.";
  EXPECT_TRUE(host.WaitStderr(limit, 10000)) << host.Stderr();
  const std::string err = host.Stderr();
  EXPECT_EQ(1u, Count(err, limit));
  // Another camera's name switches to it, the first camera's back to that
  // one: no box either time.
  ClickName(host, id, 1);
  ClickName(host, id, 0);
  TypeRangeAndAccept(host, id, rec, openRecord);

  // One channel open: the viewer lays it out 1x1 and tells the page.
  EXPECT_NE("", host.WaitFor(kOneByOne, 60000)) << host.Stderr();
  EXPECT_EQ(Ok(id), host.Command(id, "play"));
  ++id;
  const std::vector<std::string> packets = VideoPackets(rec.files[0]);
  for (int waited = 0; waited < 60000 && ReceivedInOrder(relay, packets) < packets.size(); waited += 500)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(packets.size(), 60u);
  EXPECT_EQ(packets.size(), ReceivedInOrder(relay, packets));
  EXPECT_EQ(Ok(id), host.Command(id, "view2x2"));
  ++id;
  EXPECT_NE("", host.WaitFor(R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_VIEW2x2",3]})", 10000));
  EXPECT_EQ(1u, Count(host.Stderr(), "[Error]")) << host.Stderr();
  LeaveAndWait(host, id);
}

TEST(ReplonEndToEnd, RecordedRangePlaysExportsSnapshotsAndBacksUp) {
#if VIGIL_TSAN()
  // "open file" runs Qt's widget file dialog, which lists folders on a
  // thread of its own through uninstrumented Qt code: ThreadSanitizer
  // reports it and ends the host.
  GTEST_SKIP() << "Qt's file dialog thread under ThreadSanitizer";
#endif
  Recorded rec;
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder work("e2e-playback");
  CHostSession host(REPLON_HOST, work.Path() + "/host");
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(host, rec.rig.daemon.playbackPort));
  int id = 1;

  // "openrecord" opens the date and time search over the recorder; the
  // range is chosen through "open file" here (the search's own test picks
  // it on its timeline).
  const int openRecord = id++;
  ASSERT_TRUE(host.Send("{\"id\":" + std::to_string(openRecord) + R"(,"member":"SendWebCmd","args":["openrecord"]})"));
  const int probe = id++;
  const std::string search = host.Call(probe, R"("dialog":"show")");
  EXPECT_NE(std::string::npos, search.find("DateTime Search Dialog")) << search;
  const int close = id++;
  host.Call(close, R"("dialog":"reject")");
  EXPECT_EQ(Ok(openRecord), host.Reply(openRecord));

  // The four cameras' recordings, one channel each: the 2x2 grid.
  std::vector<std::string> paths;
  for (int c = 0; c < kCameras; ++c) paths.push_back(rec.files[c].front().path);
  OpenFiles(host, id, paths);

  // Every frame of the selected channel as recorded, in an export of what
  // played; stamped, and read by ffprobe.
  const std::string original = work.Path() + "/played.avi";
  ExportOriginal(host, id, original);
  ASSERT_TRUE(WaitFile(original, "[Confirmation]", host)) << host.Stderr();
  const std::vector<std::string> pictures = rec.Pictures(0);
  const std::string played = ExportedBytes(original);
  const size_t inOrder = PicturesInOrder(played, pictures);
  EXPECT_GT(inOrder, 20u) << "of " << pictures.size();
  EXPECT_EQ(static_cast<int>(inOrder), exporttest::DecodedFrames(original));
  int code = -1;
  std::string out = StampCheck(original, &code);
  EXPECT_EQ(0, code) << out;

  // A snapshot the user names (CaptureType 1) in the snapshot window,
  // stamped.
  const std::string jpg = work.Path() + "/shot.jpg";
  const int shot = id++;
  ASSERT_TRUE(host.Send("{\"id\":" + std::to_string(shot) + R"(,"member":"SendWebCmd","args":["saveimage"]})"));
  const int save = id++;
  EXPECT_EQ(Ok(save), host.Call(save, R"("dialog":"click","control":"1054")"));
  const int name = id++;
  EXPECT_EQ(Ok(name), host.Call(name, R"("dialog":"accept","value":")" + jpg + "\""));
  const int shut = id++;
  EXPECT_EQ(Ok(shut), host.Call(shut, R"("dialog":"click","control":"1055")"));
  EXPECT_EQ(Ok(shot), host.Reply(shot));
  for (int waited = 0; waited < 10000 && !std::filesystem::exists(jpg); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  out = StampCheck(jpg, &code);
  EXPECT_EQ(0, code) << out << host.Stderr();
  EXPECT_EQ("mjpeg", exporttest::ProbeStream(jpg, "v:0")["codec_name"]);

  // A hard-disk backup of the range: "backup" opens the backup dialog; the
  // procedure behind it runs here as the dialog's OK runs it (its camera
  // and range choices are the backup dialog's own test's).
  const std::string folder = work.Path() + "/backup";
  std::filesystem::create_directories(folder);
  const int backup = id++;
  ASSERT_TRUE(host.Send("{\"id\":" + std::to_string(backup) + R"(,"member":"SendWebCmd","args":["backup"]})"));
  const int backupProbe = id++;
  EXPECT_NE(std::string::npos, host.Call(backupProbe, R"("dialog":"show")").find("Backup"));
  const int backupClose = id++;
  host.Call(backupClose, R"("dialog":"reject")");
  EXPECT_EQ(Ok(backup), host.Reply(backup));
  {
    replon::CQVPPClient login;
    login.SetPort(rec.rig.daemon.playbackPort);
    replon::QvppLoginInfo info;
    ASSERT_EQ(0, login.Login("qvpp://127.0.0.1/", "viewer", "secret", info));
    clienttest::CRecordingUiServices ui;
    replon::ViewerSettings settings;
    replon::BackupCommandEnv env =
        recorderrun::HardDiskBackup(settings, folder, rec.rig.daemon.playbackPort, info.sessionNo, kCameras,
                                    TimeOf(rec.files[0].front().entry.start) - CDateTimeSpan(0, 0, 0, 5),
                                    TimeOf(rec.files[0].back().entry.end) + CDateTimeSpan(0, 0, 0, 5));
    EXPECT_EQ(replon::BackupOutcome::kSucceeded, replon::RunBackup(env));
    EXPECT_TRUE(login.Logout("qvpp://127.0.0.1/", info.sessionNo));
  }
  std::string checked;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + folder + "'", &checked))
      << checked;
  EXPECT_TRUE(std::filesystem::exists(folder + "/backup.log"));
  std::vector<std::string> copies;
  for (int c = 0; c < kCameras; ++c) {
    const std::vector<RecordedFile> copied = rectest::ChannelFiles(folder, c, false);
    ASSERT_EQ(rec.files[c].size(), copied.size()) << "camera " << c;
    EXPECT_TRUE(rectest::AllPackets(rec.files[c]) == rectest::AllPackets(copied)) << "camera " << c;
    copies.push_back(copied.front().path);
  }

  // The copies, opened with "open file", play frame for frame like the
  // originals.
  OpenFiles(host, id, copies);
  const std::string fromCopy = work.Path() + "/copy.avi";
  ExportOriginal(host, id, fromCopy);
  ASSERT_TRUE(host.WaitStderr("copy.avi", 60000)) << host.Stderr();
  EXPECT_GT(PicturesInOrder(ExportedBytes(fromCopy), pictures), 20u);

  LeaveAndWait(host, id);

  // The backup's start and end reach the recorder's system log.
  rec.rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rec.rig.daemon.WaitExit()) << rec.rig.daemon.Output();
  std::string rows;
  for (const auto& e : std::filesystem::recursive_directory_iterator(rec.rig.Store())) {
    if (e.path().filename() != "SystemLog.db") continue;
    std::string part;
    vigiltest::RunCommand("sqlite3 '" + e.path().string() + "' 'select EventNumber, EventString from SysLog'", &part);
    rows += part;
  }
  EXPECT_NE(std::string::npos, rows.find("35|1,viewer(127.0.0.1),")) << rows;
  EXPECT_NE(std::string::npos, rows.find("[" + folder + "]")) << rows;
}

// The recorder's clock four seconds before midnight as the suite records:
// each camera's recording lies whole in the new day, the one the tests'
// searches show and their ranges name.
TEST(ReplonEndToEnd, ARecordingAtMidnightLiesInOneDay) {
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  const long long midnight = vigiltest::LocalTimeOf(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 0, 0);
  Recorded rec(std::string(), false, 1, midnight - 4 - static_cast<long long>(now));
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  const std::string day = Iso(CDateTime(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 0, 0), true);
  for (int c = 0; c < kCameras; ++c) {
    for (const RecordedFile& f : rec.files[c]) {
      EXPECT_EQ(day, Iso(f.entry.start, true)) << f.path;
      EXPECT_EQ(day, Iso(f.entry.end, true)) << f.path;
    }
  }
}

// Lines a page would never send: each gets its error reply, the host goes
// on and still answers.
TEST(ReplonEndToEnd, GarbageLinesGetErrorsAndTheHostGoesOn) {
  clienttest::CTempFolder work("e2e-garbage");
  CHostSession host(REPLON_HOST, work.Path() + "/host");
  ASSERT_TRUE(host.Start({"--param", "LoginFromParam=0"}));
  ASSERT_NE("", host.WaitFor(R"({"event":"CreateComplete")"));
  const struct {
    std::string line, reply;
  } cases[] = {
      {"{", R"("ok":false,"error":"not JSON)"},
      {"[1,2]", R"({"id":null,"ok":false,"error":"a request is an object"})"},
      {R"({"id":1})",
       R"x({"id":1,"ok":false,"error":"a request names a \"member\" (string) or a \"dispid\" (number)"})x"},
      {R"({"id":2,"member":"SendWebCmd","args":[1.5]})",
       R"({"id":2,"ok":false,"error":"arguments are strings, booleans or 32-bit integers"})"},
      {R"({"id":3,"dialog":"accept"})", R"({"id":3,"ok":false,"error":"no dialog open"})"},
      {R"({"id":4,"dialog":7})", R"({"id":4,"ok":false,"error":"\"dialog\" is a string"})"},
      {R"({"id":5,"verb":"BUTTON_NOSUCH"})", R"({"id":5,"ok":false,"error":"BUTTON_NOSUCH: unknown button"})"},
      // A page button the viewer takes and does nothing for is no error.
      {R"({"id":8,"verb":"BUTTON_POWER"})", R"({"id":8,"ok":true)"},
      {std::string("\xff\xfe{\"id\":", 7), R"("ok":false,"error":"not JSON)"},
      {R"({"id":6,"member":"SendWebCmd","args":["no such word"]})",
       R"x({"id":6,"ok":false,"error":"SendWebCmd: unknown command \"no such word\""})x"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(host.Send(c.line));
    std::string line;
    do {
      line = host.WaitFor("\"ok\":", 30000);
    } while (!line.empty() && line.find("\"event\"") != std::string::npos);
    EXPECT_NE(std::string::npos, line.find(c.reply)) << c.line << " -> " << line;
  }
  EXPECT_EQ(R"({"id":7,"ok":true,"result":"2005!"})", host.Call(7, R"("member":"VC2005Check","args":[0])"));
  // A dialog the channel's user leaves open does not keep the page from
  // ending: the end of input closes it.
#if !VIGIL_TSAN()
  // (Qt's file dialog lists folders on a thread of its own through
  // uninstrumented Qt code: ThreadSanitizer reports it and ends the host.)
  ASSERT_TRUE(host.Send(R"({"id":8,"verb":"BUTTON_OPENFILE"})"));
  EXPECT_NE(std::string::npos, host.Call(9, R"("dialog":"show")").find("QFileDialog"));
  EXPECT_EQ(R"({"id":10,"ok":false,"error":"a dialog is open"})",
            host.Call(10, R"("member":"VC2005Check","args":[0])"));
  // An accept the file dialog could not take is no success, and the
  // dialog stays.
  EXPECT_EQ(R"({"id":11,"ok":false,"error":"the file dialog took no file"})",
            host.Call(11, R"("dialog":"accept","value":"")"));
  EXPECT_NE(std::string::npos, host.Call(12, R"("dialog":"show")").find("QFileDialog"));
#endif
  host.CloseInput();
  int code = -1;
  EXPECT_TRUE(host.WaitExit(30000, &code));
  EXPECT_EQ(0, code) << host.Stderr();
}

// A range from the recorder open in the grid when the recorder restarts
// (played) and when the session expires on it (expiry shortened to ten
// seconds; paused, then played): the playback host shows its lost-connection
// message each time, and asked by the page it logs in again and its search
// window opens on the recorder.
TEST(ReplonEndToEnd, LogsInAgainAfterARestartAndAnExpiredSession) {
  Recorded rec("SessionTimeout=10\n");
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder work("e2e-recovery");
  CHostSession host(REPLON_HOST, work.Path() + "/host");
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + rec.Port(), "--param", "LoginFromParam=0"}));
  ASSERT_NE("", host.WaitFor(R"({"event":"CreateComplete")"));
  EXPECT_EQ(Ok(1), host.Call(1, R"("member":"UserLoginServer","args":["viewer","secret"])"));
  ASSERT_NE("", host.WaitFor(R"({"event":"LoginUserAccount")", 120000)) << host.Stderr();
  int id = 2;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "restart" : "expiry");
    const auto loggedIn = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(OpenRecordedRange(host, id, rec));
    if (round == 0) {
      EXPECT_EQ(Ok(id), host.Command(id, "play"));
      ++id;
      std::this_thread::sleep_for(std::chrono::seconds(1));
      rec.rig.daemon.Signal(SIGINT);
      ASSERT_EQ(0, rec.rig.daemon.WaitExit()) << rec.rig.daemon.Output();
      rec.rig.daemon.SetOutputAside();
      ASSERT_TRUE(rec.rig.daemon.StartServing()) << rec.rig.daemon.Output();
    } else {
      std::this_thread::sleep_until(loggedIn + std::chrono::seconds(18));
      // Nothing noticed the expiry while the range stood still.
      EXPECT_EQ(1u, Count(host.Stderr(), kLost));
      EXPECT_EQ(Ok(id), host.Command(id, "play"));
      ++id;
    }
    // Until the message, the stream's end may take its time-out.
    for (int waited = 0; waited < 60000 && Count(host.Stderr(), kLost) <= static_cast<size_t>(round); waited += 100)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(static_cast<size_t>(round) + 1, Count(host.Stderr(), kLost)) << host.Stderr();
    // The restart, not the expiry, ended the first session.
    if (round == 0) {
      EXPECT_LT(std::chrono::steady_clock::now(), loggedIn + std::chrono::seconds(10));
    }
    const int again = id++;
    EXPECT_EQ(Ok(again), host.Call(again, R"("member":"UserLoginServer","args":["viewer","secret"])"));
    EXPECT_NE("", host.WaitFor(R"({"event":"LoginUserAccount")", 60000)) << host.Stderr();
    const int search = id++;
    ASSERT_TRUE(host.Send("{\"id\":" + std::to_string(search) + R"(,"member":"SendWebCmd","args":["openrecord"]})"));
    const int show = id++;
    EXPECT_NE(std::string::npos, host.Call(show, R"("dialog":"show")").find("DateTime Search Dialog"));
    const int close = id++;
    EXPECT_EQ(Ok(close), host.Call(close, R"("dialog":"reject")"));
    EXPECT_EQ(Ok(search), host.Reply(search, 30000));
  }
  LeaveAndWait(host, id);
}

// The recorder killed while a range from it plays: the host shows its
// lost-connection message, still answers and leaves the page; the
// recorder's store passes its checker.
TEST(ReplonEndToEnd, RecorderKilledMidPlayback) {
  Recorded rec;
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder work("e2e-killed-play");
  CHostSession host(REPLON_HOST, work.Path() + "/host");
  int id = 1;
  ASSERT_NO_FATAL_FAILURE(PlayingFromTheRecorder(host, id, rec));
  rec.rig.daemon.Signal(SIGKILL);
  rec.rig.daemon.WaitExit();
  EXPECT_TRUE(host.WaitStderr(kLost, 60000)) << host.Stderr();
  EXPECT_EQ(R"({"id":)" + std::to_string(id) + R"(,"ok":true,"result":"2005!"})",
            host.Call(id, R"("member":"VC2005Check","args":[0])", 10000));
  ++id;
  LeaveAndWait(host, id, 30000);
  std::string checked;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + rec.rig.Store() + "'", &checked))
      << checked;
}

// The playback host killed in the middle of a hard-disk backup it started
// from its backup window (the transfer slowed by a relay): the folder gets
// no "backup.log", and the recorder, stopped afterwards, still holds every
// recorded packet and passes its checker.
TEST(ReplonEndToEnd, HostKilledMidBackup) {
  Recorded rec;
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  rigtest::CSlowRelay relay(rec.rig.daemon.playbackPort, 2048, 5);
  clienttest::CTempFolder work("e2e-killed-host");
  const std::string folder = work.Path() + "/backup";
  std::filesystem::create_directories(folder);
  CHostSession host(REPLON_HOST, work.Path() + "/host");
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(host, relay.Port()));
  int id = 1;
  ASSERT_NO_FATAL_FAILURE(OpenRecordedRange(host, id, rec));
  // The backup window starts on the open range and its camera.
  const int backup = id++;
  ASSERT_TRUE(host.Send("{\"id\":" + std::to_string(backup) + R"(,"member":"SendWebCmd","args":["backup"]})"));
  EXPECT_NE(std::string::npos, Dialog(host, id, R"("show")").find("Backup Dialog"));
  EXPECT_EQ("1", Member(Dialog(host, id, R"("show","control":"camera0")"), "value"));
  EXPECT_EQ("null", Member(Dialog(host, id, R"("click","control":"hardDisk")"), "result"));
  EXPECT_EQ("null", Member(Dialog(host, id, R"("set","control":"folder","value":")" + folder + "\""), "result"));
  EXPECT_EQ("null", Member(Dialog(host, id, R"("click","control":"ok")"), "result"));
  bool caught = false;
  for (int waited = 0; waited < 60000 && !caught; waited += 20) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string p = e.path().string();
      if (p.size() > 5 && p.compare(p.size() - 5, 5, ".part") == 0 && e.file_size() > 0) caught = true;
    }
    if (!caught) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(caught) << "no file was caught in the middle\n" << host.Stderr();
  ::kill(host.Pid(), SIGKILL);
  EXPECT_TRUE(host.WaitExit(30000));
  EXPECT_FALSE(std::filesystem::exists(folder + "/backup.log"));
  EXPECT_EQ(std::string::npos, host.Stderr().find("[Confirmation]")) << host.Stderr();

  rec.rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rec.rig.daemon.WaitExit()) << rec.rig.daemon.Output();
  for (int c = 0; c < kCameras; ++c) {
    EXPECT_TRUE(rectest::AllPackets(rec.files[c]) ==
                rectest::AllPackets(rectest::ChannelFiles(rec.rig.Store(), c, false)))
        << "camera " << c;
  }
  std::string checked;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + rec.rig.Store() + "'", &checked))
      << checked;
}

// The screenshot script against the rig's recorder: every picture it
// writes has something on it.
TEST(ReplonEndToEnd, ScreenshotsAreNotBlank) {
#if VIGIL_TSAN()
  // Under a real X server Qt starts its D-Bus thread, whose hand-overs go
  // through uninstrumented Qt code: ThreadSanitizer reports them.
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  if (vigiltest::RunCommand("command -v Xvfb && command -v import && command -v identify") != 0)
    GTEST_SKIP() << "no Xvfb or ImageMagick here (scripts/deps/test-clients.txt)";
  Recorded rec(std::string(), true);
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder work("e2e-shots");
  const std::string script = std::string(VIGIL_SOURCE_DIR) + "/scripts/screenshots.sh";
  std::string out;
  const int code = vigiltest::RunCommand("VIGIL_LIVE_PORT=" + std::to_string(rec.rig.daemon.livePort) +
                                             " VIGIL_PLAYBACK_PORT=" + rec.Port() + " VIGIL_STORE='" + rec.rig.Store() +
                                             "' VIGIL_VISTEL_HOST='" + VISTEL_HOST + "' VIGIL_REPLON_HOST='" +
                                             REPLON_HOST + "' bash '" + script + "' '" + work.Path() + "' 2>&1",
                                         &out);
  ASSERT_EQ(0, code) << out;
  int pictures = 0;
  for (const auto& e : std::filesystem::directory_iterator(work.Path())) {
    if (e.path().extension() != ".png") continue;
    ++pictures;
    std::string spread;
    vigiltest::RunCommand("identify -format '%[fx:standard_deviation]' '" + e.path().string() + "'", &spread);
    EXPECT_GT(std::atof(spread.c_str()), 0.01) << e.path() << " is blank";
  }
  // The live view, the playback grid and the export dialog at least.
  EXPECT_GE(pictures, 3) << out;
  // The backup's progress window over the grid, not the grid again.
  const std::string progress = vigiltest::ReadFile(work.Path() + "/backup-progress.png");
  EXPECT_FALSE(progress.empty()) << out;
  EXPECT_NE(progress, vigiltest::ReadFile(work.Path() + "/playback-grid.png"));
}

// The recorder killed in the middle of a backup (the transfer slowed by a
// relay): the backup ends reported as failed with its message, no
// "backup.log" marks the folder complete, nothing hangs, and the recorder's
// store still passes its checker.
TEST(ReplonEndToEnd, RecorderKilledMidBackup) {
  Recorded rec;
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  replon::CQVPPClient login;
  login.SetPort(rec.rig.daemon.playbackPort);
  replon::QvppLoginInfo info;
  ASSERT_EQ(0, login.Login("qvpp://127.0.0.1/", "viewer", "secret", info));
  rigtest::CSlowRelay relay(rec.rig.daemon.playbackPort, 2048, 5);
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder folder("e2e-killed");
  replon::ViewerSettings settings;
  replon::BackupCommandEnv env =
      recorderrun::HardDiskBackup(settings, folder.Path(), relay.Port(), info.sessionNo, kCameras,
                                  TimeOf(rec.files[0].front().entry.start) - CDateTimeSpan(0, 0, 0, 5),
                                  TimeOf(rec.files[0].back().entry.end) + CDateTimeSpan(0, 0, 0, 5));
  bool killed = false;
  env.showProgress = [&](replon::CBackupProgressDlg& dlg) {
    return dlg.RunModal([&](replon::CBackupProgressDlg& d) {
      if (killed) {
        // The user closes the window once the copy stopped.
        if (!d.TimerOn(1) && !d.TimerOn(2)) d.OnCancel();
        return;
      }
      for (const auto& e : std::filesystem::recursive_directory_iterator(folder.Path())) {
        const std::string p = e.path().string();
        if (p.size() > 5 && p.compare(p.size() - 5, 5, ".part") == 0 && e.file_size() > 0) {
          rec.rig.daemon.Signal(SIGKILL);
          killed = true;
          return;
        }
      }
    });
  };
  const auto started = std::chrono::steady_clock::now();
  const replon::BackupOutcome outcome = replon::RunBackup(env);
  EXPECT_TRUE(killed) << "no file was caught in the middle";
  EXPECT_NE(replon::BackupOutcome::kSucceeded, outcome);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/backup.log"));
  EXPECT_FALSE(ui.Calls().empty()) << "no message";
  rec.rig.daemon.WaitExit();
  std::string checked;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + rec.rig.Store() + "'", &checked))
      << checked;
}

namespace {

// The whole screen photographed into folder as name.ext; its path. A PPM
// is taken in a tenth of a PNG's time.
std::string Shoot(const std::string& display, const std::string& folder, const std::string& name,
                  const std::string& ext = "png") {
  const std::string path = folder + "/" + name + "." + ext;
  vigiltest::RunCommand("import -display " + display + " -window root '" + path + "'");
  return path;
}

// The host on the display's X server, logging in at the playback port.
bool StartOnDisplay(CHostSession& host, const clienttest::CVirtualDisplay& display, const std::string& port) {
  ::setenv("DISPLAY", display.Display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string asanBefore = asan != nullptr ? asan : "";
  ::setenv("ASAN_OPTIONS", (asanBefore + ":strict_string_checks=0").c_str(), 1);
  const bool started = host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + port, "--param", "UserName=viewer",
                                   "--param", "Password=secret"});
  ::unsetenv("DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  ::setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  return started;
}

// The pane of a 1x1 grid showing no picture: the box of the rows' longest
// black runs (the screen beyond the window, black too, left out).
QRect BlackBox(const QImage& shot) {
  const auto black = [&](int x, int y) {
    const QColor c = shot.pixelColor(x, y);
    return c.red() < 16 && c.green() < 16 && c.blue() < 16;
  };
  QRect box;
  for (int y = 0; y < shot.height(); ++y) {
    int best = 0, bestLeft = 0, run = 0, total = 0;
    for (int x = 0; x < shot.width(); ++x) {
      run = black(x, y) ? run + 1 : 0;
      total += run > 0 ? 1 : 0;
      if (run > best && x + 1 < shot.width()) {
        best = run;
        bestLeft = x - run + 1;
      }
    }
    if (best > 400 && total < shot.width()) box |= QRect(bestLeft, y, best, 1);
  }
  return box;
}

// How much of box is black, 0 to 1.
double BlackShare(const QImage& shot, const QRect& box) {
  long n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() < 16 && c.green() < 16 && c.blue() < 16) ++n;
    }
  }
  return box.isEmpty() ? 0.0 : static_cast<double>(n) / (static_cast<double>(box.width()) * box.height());
}

// Pixels of box the test camera's ball (white) or the notice's letters
// (yellow) light.
int Lit(const QImage& shot, const QRect& box, bool yellow) {
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && (yellow ? c.blue() < 80 : c.blue() > 200)) ++n;
    }
  }
  return n;
}

}  // namespace

// As a user sees it, on a display of its own against the real recorder,
// photographed along the way (PNGs in "onscreen-shots" beside the test
// program): the recorder stopped under a playing range is told in the
// pane (and the strip, in the pictures) while a click on a layout is
// still answered; and a backup cut inside a file of
// a camera of three slices a picture, opened and played, shows its
// pictures within a second of Play.
TEST(ReplonEndToEnd, OnScreenALostRecorderBlocksNothingAndACutBackupPlays) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread and file dialog under ThreadSanitizer";
#endif
  if (vigiltest::RunCommand("command -v import") != 0) GTEST_SKIP() << "no ImageMagick here";
  clienttest::CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  Recorded rec(std::string(), false, 3);
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder work("e2e-onscreen");
  // Kept after the run, beside the test program's output.
  const std::string shots = (std::filesystem::current_path() / "onscreen-shots").string();
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);

  // The backup of two seconds inside the first camera's file.
  replon::CQVPPClient login;
  login.SetPort(rec.rig.daemon.playbackPort);
  replon::QvppLoginInfo info;
  ASSERT_EQ(0, login.Login("qvpp://127.0.0.1/", "viewer", "secret", info));
  const std::string folder = work.Path() + "/backup";
  std::filesystem::create_directories(folder);
  {
    clienttest::CRecordingUiServices ui;
    replon::ViewerSettings settings;
    const CDateTime from = TimeOf(rec.files[0].front().entry.start) + CDateTimeSpan(0, 0, 0, 2);
    replon::BackupCommandEnv env = recorderrun::HardDiskBackup(
        settings, folder, rec.rig.daemon.playbackPort, info.sessionNo, 1, from, from + CDateTimeSpan(0, 0, 0, 2));
    ASSERT_EQ(replon::BackupOutcome::kSucceeded, replon::RunBackup(env));
  }
  const std::vector<RecordedFile> cut = rectest::ChannelFiles(folder, 0, true);
  ASSERT_EQ(1u, cut.size());
  ASSERT_LT(cut.front().packets.size(), rec.files[0].front().packets.size()) << "a cut inside the file";

  CHostSession host(REPLON_HOST, work.Path() + "/host");
  ASSERT_TRUE(StartOnDisplay(host, display, rec.Port()));
  ASSERT_NE("", host.WaitFor(R"({"event":"LoginUserAccount")", 120000)) << host.Stderr();
  int id = 1;
  ASSERT_NO_FATAL_FAILURE(OpenRecordedRange(host, id, rec));
  EXPECT_EQ(Ok(id), host.Command(id, "play"));
  ++id;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shoot(display.Display(), shots, "01-range-playing");

  // Lost: the strip and the pane say it, the layouts still answer.
  host.Forget();
  rec.rig.daemon.Signal(SIGSTOP);
  // Watched as a user would: photographed until the pane says it.
  QRect pane;
  int letters = 0;
  for (int waited = 0; waited < 90000 && letters <= 300; waited += 500) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const QImage lost(QString::fromStdString(Shoot(display.Display(), shots, "02-lost-notice")));
    pane = BlackBox(lost);
    letters = pane.width() > 600 ? Lit(lost, pane, true) : 0;
  }
  EXPECT_GT(letters, 300) << "no notice's letters over a black pane";
  const int layout = id++;
  EXPECT_EQ(Ok(layout), host.Call(layout, R"("verb":"BUTTON_VIEW2x2")", 10000)) << "the window held its input";
  EXPECT_NE("", host.WaitFor(R"("ButtonStatusChanged","dispid":2,"args":["BUTTON_VIEW2x2",3])", 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shoot(display.Display(), shots, "03-lost-2x2-clicked");
  rec.rig.daemon.Signal(SIGCONT);

  // The cut file opened: its pane not black a second after Play.
  EXPECT_EQ(Ok(id), host.Command(id, "stop"));
  ++id;
  const int one = id++;
  EXPECT_EQ(Ok(one), host.Call(one, R"("verb":"BUTTON_VIEW1x1")", 10000));
  ASSERT_NO_FATAL_FAILURE(OpenFiles(host, id, {cut.front().path}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const QImage opened(QString::fromStdString(Shoot(display.Display(), shots, "04-cut-opened")));
  ASSERT_GT(pane.width(), 600) << "the pane was never found";
  // Opened, the pane shows the cut's first picture: nearer to ffmpeg's
  // decode of it than to its last (both stretched to the pane, the OSD
  // lines left out, compared coarse so the scalers' edges do not count).
  const std::string stream = work.Path() + "/cut.h264";
  ASSERT_TRUE(vigiltest::WriteFile(stream, playertest::CameraStream(cut)));
  const std::string w = std::to_string(pane.width()), h = std::to_string(pane.height() - 40);
  ASSERT_EQ(0, vigiltest::RunCommand("ffmpeg -v error -y -f h264 -i '" + stream + "' -vf scale=" + w + ":" +
                                     std::to_string(pane.height()) + ",crop=" + w + ":" + h + ":0:40 '" + work.Path() +
                                     "/ffmpeg-%04d.png'"));
  size_t decoded = 0;
  while (std::filesystem::exists(work.Path() + "/ffmpeg-" + std::string(4 - std::to_string(decoded + 1).size(), '0') +
                                 std::to_string(decoded + 1) + ".png"))
    ++decoded;
  ASSERT_GT(decoded, 10u);
  const std::string panePng = shots + "/04-pane.png";
  vigiltest::RunCommand("convert '" + shots + "/04-cut-opened.png' -crop " + w + "x" + h + "+" +
                        std::to_string(pane.left()) + "+" + std::to_string(pane.top() + 40) + " +repage '" + panePng +
                        "'");
  const auto psnr = [&](size_t picture) {
    char name[32];
    snprintf(name, sizeof name, "/ffmpeg-%04zu.png", picture);
    std::string out;
    const std::string a = work.Path() + "/a.png", b = work.Path() + "/b.png";
    vigiltest::RunCommand("convert '" + panePng + "' -resize 45x28! " + a + " && convert '" + work.Path() + name +
                              "' -resize 45x28! " + b + " && compare -metric PSNR " + a + " " + b + " null: 2>&1",
                          &out);
    return std::atof(out.c_str());
  };
  size_t best = 1;
  std::string figures;
  std::vector<double> db(decoded + 1, 0.0);
  for (size_t p = 1; p <= decoded; ++p) {
    db[p] = psnr(p);
    figures += " " + std::to_string(db[p]).substr(0, 5);
    if (db[p] > db[best]) best = p;
  }
  std::filesystem::copy_file(work.Path() + "/ffmpeg-0001.png", shots + "/04-ffmpeg-first.png");
  printf("pane vs ffmpeg's pictures (dB):%s\n", figures.c_str());
  // The cut begins at the key picture before the range: the pane shows a
  // picture from there to the range's first, well apart from the last.
  const long long cutBase = playertest::StartMs(cut.front());
  const long long rangeMs = playertest::StartMs(rec.files[0].front()) / 1000 * 1000 + 2000;
  size_t atRange = 1;
  for (int32_t t : playertest::PictureTimes(cut, cutBase)) {
    if (cutBase + t < rangeMs) ++atRange;
  }
  EXPECT_GT(db[best], db[decoded] + 2.0) << figures;
  EXPECT_LE(best, atRange + 1) << "the pane is nearest to ffmpeg's picture " << best << " of " << decoded
                               << ", the range begins at " << atRange << ":" << figures;
  EXPECT_EQ(Ok(id), host.Command(id, "play"));
  ++id;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const QImage played(QString::fromStdString(Shoot(display.Display(), shots, "05-cut-played-1s")));
  EXPECT_LT(BlackShare(played, pane), 0.5) << "the pane is black a second after Play";
  EXPECT_GT(Lit(played, pane, false), 200) << "no picture in the pane a second after Play";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shoot(display.Display(), shots, "06-cut-played-2s");
  LeaveAndWait(host, id, 30000);
}

// The recorder gone while its range plays, a local file opened before it
// is back (which ends the attempts to log in again): the next search logs
// in again by itself with the lost session's account. It opens on the
// recorder's day as the one form of the search, no login box comes up
// over it later, and the range chosen there plays.
TEST(ReplonEndToEnd, ASearchAfterALocalFileLogsInAgainByItself) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's file dialog thread under ThreadSanitizer";
#endif
  Recorded rec;
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder work("e2e-after-file");
  CHostSession host(REPLON_HOST, work.Path() + "/host");
  int id = 1;
  ASSERT_NO_FATAL_FAILURE(PlayingFromTheRecorder(host, id, rec));
  rec.rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rec.rig.daemon.WaitExit()) << rec.rig.daemon.Output();
  EXPECT_TRUE(host.WaitStderr(kLost, 60000)) << host.Stderr();
  ASSERT_NO_FATAL_FAILURE(OpenFiles(host, id, {rec.files[0].front().path}));
  rec.rig.daemon.SetOutputAside();
  ASSERT_TRUE(rec.rig.daemon.StartServing()) << rec.rig.daemon.Output();
  // Long enough for a regain still trying to have logged in.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  const int openRecord = OpenSearch(host, id);
  const std::string events = Dialog(host, id, R"("show","control":"1")");
  EXPECT_NE(std::string::npos, events.find("\"visible\":false")) << "the event list of the search's other form";
  // Past the search's own reconnection check: no login box over it.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const std::string still = Dialog(host, id, R"("show")");
  ASSERT_NE(std::string::npos, still.find("QDialog|DateTime Search Dialog  [127.0.0.1]")) << still;
  DragOverCameras(host, id, 1);
  TypeRangeAndAccept(host, id, rec, openRecord);
  EXPECT_NE("", host.WaitFor(kOneByOne, 60000)) << host.Stderr();
  EXPECT_EQ(0u, Count(host.Stderr(), "Login -")) << host.Stderr();
  LeaveAndWait(host, id);
}

// The recorder gone while its range plays, back with the account's
// password changed: the control's quiet login again is refused, and at
// once the host asks the user to log in (a box says so, and the strip),
// where it had said it logs in again by itself.
TEST(ReplonEndToEnd, ARefusedLoginAgainAsksTheUserAtOnce) {
  Recorded rec;
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder work("e2e-refused-again");
  CHostSession host(REPLON_HOST, work.Path() + "/host");
  int id = 1;
  ASSERT_NO_FATAL_FAILURE(PlayingFromTheRecorder(host, id, rec));
  rec.rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rec.rig.daemon.WaitExit()) << rec.rig.daemon.Output();
  const char againByItself[] = "Logging in again as soon as the recorder answers.";
  const char logInYourself[] = "Please login again or change the server";
  ASSERT_TRUE(host.WaitStderr(againByItself, 60000)) << host.Stderr();
  std::string hash;
  ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt changed", &hash));
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  vigiltest::WriteFile(rec.rig.root.Path("/etc/shadow"), "viewer:" + hash + ":19000:0:99999:7:::\n");
  host.Forget();
  rec.rig.daemon.SetOutputAside();
  ASSERT_TRUE(rec.rig.daemon.StartServing()) << rec.rig.daemon.Output();
  // One pause and one refused login past the recorder's start.
  EXPECT_TRUE(host.WaitStderr(logInYourself, 15000)) << host.Stderr();
  EXPECT_NE("", host.WaitFor(logInYourself, 5000)) << "the strip";
  LeaveAndWait(host, id);
}

namespace {

// The one pane of the 1x1 grid, black while nothing is open: where its
// picture shows, the OSD's lines left out (empty when it was not found).
QRect OnePane(CHostSession& host, int& id, const clienttest::CVirtualDisplay& display, const std::string& dir) {
  const int one = id++;
  EXPECT_EQ(Ok(one), host.Call(one, R"("verb":"BUTTON_VIEW1x1")", 10000));
  QRect pane;
  for (int waited = 0; waited < 10000 && pane.width() <= 600; waited += 250) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    pane = BlackBox(QImage(QString::fromStdString(Shoot(display.Display(), dir, "empty"))));
  }
  return pane.width() > 600 ? pane.adjusted(0, 40, 0, 0) : QRect();
}

// What a test does with a host on one display, in OnEachDisplay.
struct OnDisplay {
  CHostSession& host;
  int& id;
  const std::string& display;  // ":N"
  const std::string& work;     // a folder of this display's own
  const std::string& prefix;   // the photographs kept: "<shots>/bare-" or "<shots>/managed-"
  const QRect& picture;        // the pane's picture
  const char* name;            // "bare" or "managed"
};

// As a user sees it, on a display of its own, bare and then under a window
// manager: the host logged in at the recorder, the pane of its 1x1 grid
// found and file opened in it; then body, and the page left.
void OnEachDisplay(const Recorded& rec, const std::string& shots, const std::string& test, const std::string& file,
                   const std::function<void(const OnDisplay&)>& body) {
  for (const auto manager :
       {clienttest::CVirtualDisplay::kNoWindowManager, clienttest::CVirtualDisplay::kWindowManager}) {
    const bool managed = manager == clienttest::CVirtualDisplay::kWindowManager;
    SCOPED_TRACE(managed ? "under a window manager" : "on a bare display");
    const char* name = managed ? "managed" : "bare";
    const auto began = std::chrono::steady_clock::now();
    clienttest::CVirtualDisplay display(manager);
    if (!display.Ready()) {
      ADD_FAILURE() << (managed ? "no openbox here" : "no Xvfb here");
      continue;
    }
    clienttest::CTempFolder work("e2e-" + test + "-" + name);
    const std::string prefix = shots + "/" + name + "-";
    CHostSession host(REPLON_HOST, work.Path() + "/host");
    ASSERT_TRUE(StartOnDisplay(host, display, rec.Port()));
    ASSERT_NE("", host.WaitFor(R"({"event":"LoginUserAccount")", 120000)) << host.Stderr();
    int id = 1;
    const QRect picture = OnePane(host, id, display, work.Path());
    ASSERT_FALSE(picture.isEmpty()) << "the pane was never found";
    ASSERT_NO_FATAL_FAILURE(OpenFiles(host, id, {file}));
    body(OnDisplay{host, id, display.Display(), work.Path(), prefix, picture, name});
    if (::testing::Test::HasFatalFailure()) return;
    LeaveAndWait(host, id, 30000);
    printf("%s: %.1f s on the display\n", name,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
}

// The strip's last report so far (last when none came since): its texts.
std::vector<std::string> LastStrip(CHostSession& host, std::vector<std::string> last) {
  for (;;) {
    const std::string line = host.WaitFor(R"({"event":"StatusWndChanged")", 1);
    if (line.empty()) return last;
    last.clear();
    size_t at = line.find("\"args\":[");
    if (at == std::string::npos) continue;
    at += 8;
    while (at < line.size() && line[at] == '"') {
      const size_t end = line.find('"', at + 1);
      if (end == std::string::npos) break;
      last.push_back(line.substr(at + 1, end - at - 1));
      at = end + 2;
    }
  }
}

// A record file of the camera's pictures as a stall leaves them: two
// seconds as they came, a gap of 15 s (which the clock jumps), the
// backlog of burst pictures stamped all at once (0-1 ms apart), then eight
// seconds as they came; the camera's key-picture groups repeated as long
// as needed.
bool WriteStallFile(const std::vector<RecordedFile>& files, int burst, const std::string& path) {
  std::vector<std::pair<WORD, qvpptest::Bytes>> pictures;
  size_t lastKey = 0;
  for (const RecordedFile& f : files) {
    for (size_t i = 0; i < f.packets.size(); ++i) {
      const WORD type = f.scan.packets[i].type;
      if (!IsVideoPacketType(type) || (pictures.empty() && !IsIFramePacketType(type))) continue;
      if (IsIFramePacketType(type)) lastKey = pictures.size();
      const std::string payload = f.packets[i].substr(f.scan.packets[i].headerSize);
      pictures.emplace_back(type, qvpptest::Bytes(payload.begin(), payload.end()));
    }
  }
  // Whole groups only, so that each repeat begins on a key picture.
  pictures.resize(lastKey);
  if (pictures.empty()) return false;
  qvpptest::FixtureFile file;
  const int before = 20, after = 80;
  for (int n = 0; n < before + burst + after; ++n) {
    const bool inBurst = n > before && n < before + burst;
    const DWORD delta = n == 0 ? 0 : n == before ? 15000 : inBurst ? (n % 4 == 0 ? 1 : 0) : 100;
    const auto& p = pictures[static_cast<size_t>(n) % pictures.size()];
    file.packets.push_back({p.first, delta, p.second});
  }
  return file.Write(path);
}

}  // namespace

// As a user sees it, on a display of its own, bare and under a window
// manager: a record as a stall leaves it (a gap, then the camera's backlog
// stamped all at once) opened and played from its start to its end,
// photographed all along (the pane in "stall-shots"): while the strip
// says PLAY, the pane's picture never stands while its clock runs a
// whole second.
TEST(ReplonEndToEnd, OnScreenAStallsBurstPlaysWithoutAStillPicture) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread and file dialog under ThreadSanitizer";
#endif
  if (vigiltest::RunCommand("command -v import") != 0) GTEST_SKIP() << "no ImageMagick here";
  Recorded rec;
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder files("e2e-stall-file");
  const std::string stall = files.Path() + "/stall.264";
  ASSERT_TRUE(WriteStallFile(rec.files[0], 600, stall));
  const std::string shots = (std::filesystem::current_path() / "stall-shots").string();
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  OnEachDisplay(rec, shots, "stall", stall, [](const OnDisplay& on) {
    CHostSession& host = on.host;
    int& id = on.id;
    EXPECT_EQ(Ok(id), host.Command(id, "play"));
    ++id;
    std::vector<std::string> strip;
    QImage before;
    // A still picture is judged by the host's clock, not by how far apart
    // a loaded machine takes the photographs: the strip read before a
    // photograph says at least, the one after at most, where the clock
    // stood then (whole seconds). Still from a photograph to a later one
    // under a clock that surely ran a whole second is a still picture;
    // one that stands while a backlog is read is not.
    int stillFrom = -1, longest = 0;
    int n = 0, playing = 0;
    std::chrono::steady_clock::time_point firstPlaying{}, lastPlaying{};
    std::string at;
    const auto Seconds = [](const std::vector<std::string>& s) {
      int h = 0, m = 0, sec = 0;
      return s.size() == 7 && sscanf(s[1].c_str(), "%d:%d:%d", &h, &m, &sec) == 3 ? (h * 60 + m) * 60 + sec : -1;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      strip = LastStrip(host, strip);
      const int atLeast = Seconds(strip);
      const std::string path = Shoot(on.display, on.work, "now", "ppm");
      const auto taken = std::chrono::steady_clock::now();
      strip = LastStrip(host, strip);
      const bool play = strip.size() == 7 && strip[6] == "PLAY";
      if (!play && playing > 0) break;
      const QImage now = QImage(QString::fromStdString(path)).copy(on.picture);
      if (!play || before.isNull() || now != before) {
        stillFrom = play ? Seconds(strip) : -1;
      } else if (stillFrom >= 0 && atLeast - stillFrom - 1 > longest) {
        longest = atLeast - stillFrom - 1;
        at = std::to_string(stillFrom) + " s to " + std::to_string(atLeast) + " s";
      }
      if (play) {
        if (playing++ == 0) firstPlaying = taken;
        lastPlaying = taken;
      }
      before = now;
      char name[16];
      snprintf(name, sizeof name, "%03d", n++);
      // The pane only, small: the screen's raw photographs would fill the disk.
      now.save(QString::fromStdString(on.prefix + name + ".jpg"));
    }
    // However slowly a loaded machine photographs, the pictures seen
    // playing span the burst and the minute after it.
    EXPECT_GT(playing, 2) << "photographs while the strip said PLAY";
    EXPECT_GT(std::chrono::duration<double>(lastPlaying - firstPlaying).count(), 10.0)
        << "photographs while the strip said PLAY";
    EXPECT_EQ(longest, 0) << "the picture stood still while the clock ran " << longest << " s and more, from " << at;
    printf("%s: %d photographs, %d while playing; still under a running clock %d s and more\n", on.name, n, playing,
           longest);
  });
}

namespace {

// A record file as the recorder cut one badly: it begins at a key
// picture's second slice (its first slice and the parameter sets left
// out), then the pictures that followed it, for four seconds. In stream
// the same from its first picture that decodes, as the camera sent it,
// for ffmpeg.
bool WriteBadStartFile(const std::vector<RecordedFile>& files, const std::string& path, const std::string& stream) {
  qvpptest::FixtureFile file;
  std::string annexB;
  int firstSlices = 0;
  for (const RecordedFile& f : files) {
    for (size_t i = 0; i < f.packets.size() && firstSlices <= 40; ++i) {
      const RecordPacketInfo& info = f.scan.packets[i];
      if (!IsVideoPacketType(info.type)) continue;
      const std::string payload = f.packets[i].substr(info.headerSize);
      const int later =
          clientkit::lav::LaterSliceAt(reinterpret_cast<const BYTE*>(payload.data()), static_cast<int>(payload.size()));
      const bool keySlice = later >= 0 && (payload[static_cast<size_t>(later) + 3] & 0x1F) == 5;
      if (file.packets.empty() && !keySlice) continue;
      firstSlices += later < 0 ? 1 : 0;
      // The parameter sets in front of a later slice would begin a new
      // picture for ffmpeg.
      const std::string slices = later >= 0 ? payload.substr(static_cast<size_t>(later)) : payload;
      // From the first picture that decodes on, where the parameter sets
      // come: ffmpeg would show a concealed picture of what is before.
      const std::vector<std::string> units = rectest::NalUnits(payload);
      if (!annexB.empty() || std::any_of(units.begin(), units.end(),
                                         [](const std::string& u) { return !u.empty() && (u[0] & 0x1F) == 7; }))
        annexB += slices;
      const std::string& written = file.packets.empty() ? slices : payload;
      file.packets.push_back(
          {info.type, file.packets.empty() ? 0 : info.time_stamp, qvpptest::Bytes(written.begin(), written.end())});
    }
  }
  return firstSlices > 30 && file.Write(path) && vigiltest::WriteFile(stream, annexB);
}

// ffmpeg's decode of stream against box of a photograph, each stretched
// to the box and compared coarse so the scalers' edges do not count: the
// dB of each decoded picture in order.
std::vector<double> AgainstFfmpeg(const std::string& shot, const QRect& box, const std::string& stream,
                                  const std::string& dir) {
  const std::string w = std::to_string(box.width()), h = std::to_string(box.height());
  const std::string a = dir + "/a.png", b = dir + "/b.png";
  vigiltest::RunCommand("rm -f '" + dir + "'/ffmpeg-*.png; ffmpeg -v error -y -f h264 -i '" + stream +
                        "' -vf scale=" + w + ":" + h + " '" + dir + "/ffmpeg-%04d.png'");
  vigiltest::RunCommand("convert '" + shot + "' -crop " + w + "x" + h + "+" + std::to_string(box.left()) + "+" +
                        std::to_string(box.top()) + " +repage -resize 45x28! '" + a + "'");
  std::vector<double> db;
  for (size_t p = 1;; ++p) {
    char name[32];
    snprintf(name, sizeof name, "/ffmpeg-%04zu.png", p);
    if (!std::filesystem::exists(dir + name)) return db;
    std::string out;
    vigiltest::RunCommand("convert '" + dir + name + "' -resize 45x28! '" + b + "' && compare -metric PSNR '" + a +
                              "' '" + b + "' null: 2>&1",
                          &out);
    db.push_back(std::atof(out.c_str()));
  }
}

}  // namespace

// As a user sees it, on a display of its own, bare and under a window
// manager: a record file that begins where nothing decodes (a key
// picture's later slice, its first slice and parameter sets before the
// file) shows at open, paused, the first picture ffmpeg decodes of it, and
// a picture still just after Play (PNGs in "badstart-shots").
TEST(ReplonEndToEnd, OnScreenAFileStartingMidKeyPictureShowsAPictureAtOpen) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread and file dialog under ThreadSanitizer";
#endif
  if (vigiltest::RunCommand("command -v import") != 0) GTEST_SKIP() << "no ImageMagick here";
  Recorded rec(std::string(), false, 3);
  if (!rec.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(rec.ready) << rec.rig.daemon.Output();
  clienttest::CTempFolder files("e2e-badstart-file");
  const std::string cut = files.Path() + "/cut.264", stream = files.Path() + "/cut.h264";
  ASSERT_TRUE(WriteBadStartFile(rec.files[0], cut, stream));
  const std::string shots = (std::filesystem::current_path() / "badstart-shots").string();
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  OnEachDisplay(rec, shots, "badstart", cut, [&stream](const OnDisplay& on) {
    CHostSession& host = on.host;
    int& id = on.id;
    // Open and paused: photographed until the pane shows a picture.
    QImage opened;
    double black = 1.0;
    for (int waited = 0; waited < 3000 && black > 0.5; waited += 250) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      opened = QImage(QString::fromStdString(Shoot(on.display, on.work, "opened", "ppm")));
      black = BlackShare(opened, on.picture);
    }
    const std::string openedPng = on.prefix + "1-opened.png";
    opened.save(QString::fromStdString(openedPng));
    EXPECT_LT(black, 0.5) << "the pane is black at open";
    // The picture shown is ffmpeg's first, well apart from its last.
    const std::vector<double> db = AgainstFfmpeg(openedPng, on.picture, stream, on.work);
    ASSERT_GT(db.size(), 20u) << "ffmpeg decoded too little of the file";
    std::string figures;
    for (double d : db) figures += " " + std::to_string(d).substr(0, 5);
    printf("%s: the pane at open against ffmpeg's pictures (dB):%s\n", on.name, figures.c_str());
    EXPECT_LE(std::max_element(db.begin(), db.end()) - db.begin(), 1) << figures;
    EXPECT_GT(db.front(), db.back() + 2.0) << figures;
    EXPECT_EQ(Ok(id), host.Command(id, "play"));
    ++id;
    // Played: photographed over the next 0.3 s, never black.
    const auto played = std::chrono::steady_clock::now();
    std::vector<QImage> after;
    double blackest = 0.0, at = 0.0;
    // At least two photographs, however slowly a loaded machine takes them.
    for (auto now = played; now - played < std::chrono::milliseconds(300) || after.size() < 2;
         now = std::chrono::steady_clock::now()) {
      after.emplace_back(QString::fromStdString(Shoot(on.display, on.work, "played", "ppm")));
      const double share = BlackShare(after.back(), on.picture);
      if (share >= blackest) {
        blackest = share;
        at = std::chrono::duration<double>(now - played).count();
      }
    }
    for (size_t i = 0; i < after.size(); ++i)
      after[i].save(QString::fromStdString(on.prefix + "2-played-" + std::to_string(i) + ".png"));
    EXPECT_LT(blackest, 0.5) << "the pane is black " << at << " s after Play";
    printf("%s: %zu photographs within 0.3 s of Play\n", on.name, after.size());
  });
}
