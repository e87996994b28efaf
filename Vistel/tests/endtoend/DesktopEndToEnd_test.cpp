// vistel-host on a display of its own (Xvfb) against the real vigil daemon,
// its windows worked through the channel as a user clicks them: a refused
// login is said in a box on screen and on the channel, and asked again
// with its reason; the snapshot window saves through the desktop's file
// dialog, and its copy is pasted by another X client (xclip).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "base/Sanitizers.h"
#include "recorder/RecorderRig.h"
#include "support/ClientTestRoot.h"
#include "clientkit/res/ServerErrorText.h"
#include "support/VirtualDisplay.h"

using e2etest::CLoggedHost;
using e2etest::Joined;
using rectest::CRecorderRig;
using rectest::Transport;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What another program pastes from the clipboard as type, on display.
std::string Paste(const std::string& display, const std::string& type) {
  const std::string command = "DISPLAY=" + display + " xclip -selection clipboard -t " + type + " -o 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

uint32_t Be32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

// The keymap library of the X platform reads a name with strndup past its
// end's terminator-less buffer (within its length): the sanitizer's strict
// string check takes it for an overflow. The rest of the options stand.
std::string XcbAsanOptions() {
  const char* options = getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":strict_string_checks=0";
}

// How a request of this id begins, and its answer.
std::string IdHead(int id) { return R"({"id":)" + std::to_string(id) + ","; }

// A dialog request and its answer.
std::string Dialog(CLoggedHost& host, int id, const std::string& body, std::vector<std::string>& seen) {
  if (!host.Send(IdHead(id) + body + "}")) return std::string();
  return host.ReadUntil(IdHead(id), &seen, 60000);
}

// The modal window on top once it is the one named (class|title); false
// also once stop says so.
bool WaitDialog(CLoggedHost& host, int& id, const std::string& want, std::vector<std::string>& seen,
                const std::function<bool()>& stop = nullptr) {
  for (int i = 0; i < 200 && !(stop && stop()); ++i) {
    const std::string r = Dialog(host, id++, R"("dialog":"show")", seen);
    if (r.find("\"result\":\"" + want) != std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

// Whether a line of seen answers the request of this id.
bool Answered(const std::vector<std::string>& seen, int id) {
  const std::string head = IdHead(id);
  for (const std::string& line : seen) {
    if (line.compare(0, head.size(), head) == 0) return true;
  }
  return false;
}

// The snapshot window, opened by "saveimage" (whose answer waits for the
// window to close), into *asked the request's id. Until the pane has drawn
// its first picture the command opens no window and answers at once: it is
// asked again then.
bool OpenSnapshot(CLoggedHost& host, int& id, int* asked, std::vector<std::string>& seen) {
  for (int tries = 0; tries < 120; ++tries) {
    *asked = id++;
    if (!host.Send(IdHead(*asked) + R"("member":"SendWebCmd","args":["saveimage"]})")) return false;
    if (WaitDialog(host, id, "QDialog|Snapshot", seen, [&] { return Answered(seen, *asked); })) return true;
  }
  return false;
}

// What a command said (standard output and error together) and its exit
// status.
std::string Said(const std::string& command, int* status) {
  std::string out;
  *status = -1;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
  }
  return out;
}

}  // namespace

TEST(DesktopEndToEnd, TheSnapshotIsSavedThroughTheFileDialogAndPastedElsewhere) {
#if VIGIL_TSAN()
  // Under a real X server Qt starts its D-Bus thread, whose hand-overs go
  // through uninstrumented Qt code: ThreadSanitizer reports them.
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip here";
  clienttest::CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  CRecorderRig rig(180);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(
      host.StartLogged({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(rig.daemon.livePort), "--param",
                        "UserName=viewer", "--param", "Password=secret", "--param", "ConnAllFromParam=1"},
                       {"DISPLAY=" + display.Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();

  // The snapshot window is modal: SendWebCmd answers once it is closed.
  int id = 10, asked = 0;
  ASSERT_TRUE(OpenSnapshot(host, id, &asked, seen)) << Joined(seen) << host.Errors();
  EXPECT_NE(Dialog(host, id++, R"("dialog":"click","control":"1054")", seen).find("\"ok\":true"), std::string::npos);
  ASSERT_TRUE(WaitDialog(host, id, "QFileDialog|", seen)) << Joined(seen) << host.Errors();
  const std::string saved = folders.Dir() + "/shot.bmp";
  EXPECT_NE(Dialog(host, id++, R"("dialog":"accept","value":")" + saved + "\"", seen).find("\"ok\":true"),
            std::string::npos);
  ASSERT_TRUE(WaitDialog(host, id, "QDialog|Snapshot", seen)) << Joined(seen);
  const std::string bmp = ReadAll(saved);
  ASSERT_GT(bmp.size(), 54u) << "nothing saved at " << saved;
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  const uint32_t width = Le32(bmp, 18), height = Le32(bmp, 22) & 0x7FFFFFFF;
  // Other programs open it without a word: the header counts the stamp
  // the file holds after its pixels. And the stamp checks.
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  struct Reader {
    const char* name;
    std::string command;  // "" when the reader is not here
    std::string says;     // what it prints of the picture, after any word of its own
  } readers[] = {
      {"ImageMagick", system("command -v identify >/dev/null") == 0 ? "identify -format '%wx%h' '" + saved + "'" : "",
       size},
      {"ffmpeg",
       system("command -v ffprobe >/dev/null") == 0
           ? "ffprobe -v warning -select_streams v -show_entries stream=width,height -of csv=p=0:s=x '" + saved + "'"
           : "",
       size + "\n"},
      {"PIL",
       system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0
           ? "/usr/bin/python3 -W error -c 'import sys; from PIL import Image; i = Image.open(sys.argv[1]); i.load(); "
             "print(\"%dx%d\" % i.size)' '" +
                 saved + "'"
           : "",
       size + "\n"},
      {"vistel-stampcheck", std::string(VISTEL_STAMPCHECK) + " '" + saved + "' >/dev/null", ""},
  };
  for (const Reader& r : readers) {
    if (r.command.empty()) {
      std::printf("snapshot: no %s here to open it with\n", r.name);
      continue;
    }
    int status = -1;
    EXPECT_EQ(Said(r.command, &status), r.says) << r.name << " on " << saved;
    EXPECT_EQ(status, 0) << r.name;
  }

  EXPECT_NE(Dialog(host, id++, R"("dialog":"click","control":"1056")", seen).find("\"ok\":true"), std::string::npos);
  // Pasted by another program while the host still runs: the picture of
  // the saved file's size.
  std::string png;
  for (int i = 0; i < 100 && png.size() < 24; ++i) {
    png = Paste(display.Display(), "image/png");
    if (png.size() < 24) usleep(100000);
  }
  ASSERT_GE(png.size(), 24u) << Paste(display.Display(), "TARGETS");
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(Be32(png, 16), width);
  EXPECT_EQ(Be32(png, 20), height);

  EXPECT_NE(Dialog(host, id++, R"("dialog":"click","control":"1055")", seen).find("\"ok\":true"), std::string::npos);
  // The build put the sound library beside the host, where it looks.
  EXPECT_EQ(host.Errors().find("no sound library"), std::string::npos) << host.Errors();
  EXPECT_EQ(host.ReadUntil(IdHead(asked), &seen), IdHead(asked) + R"("ok":true,"result":null})");
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":2,)", &seen), R"({"id":2,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0) << host.Errors();
}

TEST(DesktopEndToEnd, AWrongPasswordIsSaidInABoxAndAskedAgainWithItsReason) {
#if VIGIL_TSAN()
  // Under a real X server Qt starts its D-Bus thread, whose hand-overs go
  // through uninstrumented Qt code: ThreadSanitizer reports them.
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  clienttest::CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  CRecorderRig rig(120);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(
      host.StartLogged({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(rig.daemon.livePort), "--param",
                        "UserName=viewer", "--param", "Password=wrong", "--param", "ConnAllFromParam=1"},
                       {"DISPLAY=" + display.Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  const std::string reason = clientkit::GetServerErrorText(602);
  int id = 10;
  ASSERT_TRUE(WaitDialog(host, id, "QMessageBox|Error", seen)) << Joined(seen) << host.Errors();
  const std::string text = Dialog(host, id++, R"("dialog":"show","control":"qt_msgbox_label")", seen);
  EXPECT_NE(text.find(reason), std::string::npos) << text;
  EXPECT_NE(Dialog(host, id++, R"("dialog":"click","control":"1")", seen).find("\"ok\":true"), std::string::npos);
  EXPECT_FALSE(
      host.ReadUntil(R"({"event":"MessageBox","dispid":0,"args":["Error",")" + reason + R"(",1]})", &seen, 30000)
          .empty())
      << Joined(seen);

  // The login dialog says why it asks; the right password logs in.
  ASSERT_TRUE(WaitDialog(host, id, "vistel::CLoginDlg|Login", seen)) << Joined(seen) << host.Errors();
  EXPECT_NE(Dialog(host, id++, R"("dialog":"show","control":"1023")", seen).find(reason), std::string::npos);
  EXPECT_NE(Dialog(host, id++, R"("dialog":"set","control":"1016","value":"secret")", seen).find("\"ok\":true"),
            std::string::npos);
  EXPECT_NE(Dialog(host, id++, R"("dialog":"accept")", seen).find("\"ok\":true"), std::string::npos);
  EXPECT_FALSE(
      host.ReadUntil(R"({"event":"LoginUserAccount","dispid":10,"args":["viewer","secret"]})", &seen, 60000).empty())
      << Joined(seen) << host.Errors();
  EXPECT_EQ(host.Errors().find("wrong"), std::string::npos) << "no password in the log";
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":2,)", &seen), R"({"id":2,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0) << host.Errors();
}
