// The viewer settings file: where it lies, every section saved and loaded
// back equal, the load rules for older and damaged files, and the stored
// password.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "Vistel/control/LiveViewerSettings.h"
#include "Vistel/live/ViewMgr.h"
#include "Vistel/model/RemoteServer.h"
#include "clientkit/platform/SecretStore.h"
#include "clientkit/platform/UserFolders.h"

using namespace vistel;

namespace {

// Saves viewer settings through CLiveViewerSettings, then checks them both as raw text and through
// a second settings object that loads them again. Fixture holds the model objects to save, and
// Loaded takes the ones a load hands back. The tests for damaged files take the saved text once,
// change one piece, write it back and open it anew, so no change carries over to the next. Tests
// with a host each use a port of their own, which gives each its own file, and they remove that
// file at the end.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The file is truncated first, so a shorter text leaves no tail of the longer one. The stream
// closes on return, so settings opened next read the whole text.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Changes only the first match. A missing match fails the test, since a row would otherwise run
// against the unchanged file and prove nothing.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const std::string kHost = "192.168.0.3";

// One recorder with one camera shown in pane 2 of the 4-pane layout, and
// everything else away from its default.
struct Fixture {
  CViewMgr viewMgr;
  CRemoteServer server{"192.168.0.3"};
  TreeItemInfo item;
  Fixture() {
    server.m_nServerId = 4;
    server.m_strName = "front desk";
    server.m_nPort = 5150;
    server.m_strUserName = "viewer";
    server.m_strPassword = "s3cret";
    server.m_bSavePassword = 1;
    server.m_bAutoLogin = 1;
    auto* cam = new CRemoteCamera;
    cam->m_nCameraId = 5;
    cam->m_nState = 1;
    // The camera points at the server inside this very fixture, so a Fixture must not be copied or
    // moved.
    cam->m_pServer = &server;
    IMVViewPosition p;
    p.nHeader0 = 1;
    p.nHeader1 = 3;
    p.fPan[2] = 12.5f;
    p.fZoom[3] = 45.0f;
    cam->SetIMVPosition(p);
    server.m_Cameras.push_back(cam);
    auto* g = new GridInfo;
    // Keys 5 and 4 repeat the ids of the camera and the server above, which ties this view to
    // them.
    g->CameraKey = 5;
    g->ServerKey = 4;
    // The load test relies on this value: the next free container id must come out as 4.
    g->ContainerID = 3;
    g->ZoomX = 10;
    g->ZoomY = 20;
    g->DigitalPTZLock = 1;
    viewMgr.SetVirtualCameras({g});
    // The pane takes the object that the manager holds, so SetVirtualCameras has to run first.
    viewMgr.SetPaneObject(1, 2, viewMgr.GetVirtualCameraAt(0));
    item.nServerId = 4;
    item.nCameraId = 5;
    item.nItemId = 77;
    // The three display values are not all equal, so a load that mixes up their order can show.
    item.nDisplay1 = 0;
    item.nDisplay2 = 1;
    item.nDisplay3 = 0;
    item.nStream = 1;
  }
  // Writes the sections in a fixed order and stops at the first that fails, so false can mean a
  // file with only the earlier sections in it.
  bool SaveAll(CLiveViewerSettings& s) {
    // One manager in the list gives the MonitorCount of 1 that a row in LoadRules looks for.
    std::vector<CViewMgr*> mgrs{&viewMgr};
    OsdSettings osd;
    osd.fontName = "Courier";
    osd.fontColor = 0x00FF00;
    osd.dateFormat = 2;
    PosOverlaySettings pos;
    pos.enable = 1;
    pos.transparency = 70;
    NotificationSettings n;
    n.showCameraEvent = 1;
    n.popupEMapEvent = 0;
    SoundSettings sound{1, 2, "/tmp/ding.wav"};
    JoystickGuid guid;
    ParseInstanceGuid("{6f1d2b61-d5a0-11cf-bfc7-444553540000}", guid);
    // These go into the manager before the chain below, because SaveMonitorDisplay reads them from
    // it. 128 differs from the 64 that a new manager reports, so a load that did nothing is
    // noticed.
    viewMgr.SetNxNType(128);
    viewMgr.SetEnableAutoScan(2);
    viewMgr.SetPrimaryGroupContainerID(3);
    viewMgr.SetServerAddress("192.168.0.3", 5150);
    viewMgr.SetPrimaryDeviceID(5);
    return s.SaveGeneral(1, 0) && s.SaveOSD(osd) && s.SavePOS(pos) && s.SaveNotification(n) && s.SaveSound(sound) &&
           s.SaveMonitorDisplay(mgrs) && s.SaveRemoteServers(9, {&server}, {&item}, mgrs) &&
           s.SaveJoystick(guid, {{1, 2}, {3, -1}});
  }
};

// Owns what LoadRemoteServers hands back as raw pointers. The destructor frees it even when an
// ASSERT leaves the test early.
struct Loaded {
  std::vector<CRemoteServer*> servers;
  std::vector<TreeItemInfo*> items;
  ~Loaded() {
    for (auto* s : servers) delete s;
    for (auto* t : items) delete t;
  }
};

}  // namespace

TEST(ViewerSettings, PathsUnderTheDataFolder) {
  const std::string base = clientkit::XdgDataHome() + "/Vigil/";
  EXPECT_EQ(CLiveViewerSettings::BuildSettingsPath("", 5150), base + "LiveViewer/LiveViewerSettings_Vigil.xml");
  EXPECT_EQ(CLiveViewerSettings::BuildSettingsPath(kHost, 5150), base + "Vistel/192.168.0.3_5150/VistelSettings.xml");
  // A host that is no plain name gets the host-less file.
  for (const char* host : {"../x", "a/b", "a\x01", ".."})
    EXPECT_EQ(CLiveViewerSettings::BuildSettingsPath(host, 1), base + "LiveViewer/LiveViewerSettings_Vigil.xml")
        << host;
  CLiveViewerSettings s("2.8.0", kHost, 5150);
  // Holds only while no file exists for this host and port, which is why the test removes the file
  // at its end.
  EXPECT_TRUE(s.IsNewDocument());
  EXPECT_TRUE(s.SaveGeneral(1, 1));
  EXPECT_NE(ReadAll(s.Path()).find("<LiveViewVersion>2.8.0</LiveViewVersion>"), std::string::npos);
  // A second object on the same path finds the file that SaveGeneral wrote, whatever version it is
  // given.
  CLiveViewerSettings again("2.9.9", kHost, 5150);
  EXPECT_FALSE(again.IsNewDocument());
  std::remove(s.Path().c_str());
}

TEST(ViewerSettings, EverySectionLoadsAsSaved) {
  Fixture f;
  CLiveViewerSettings s("2.8.0", kHost, 5151);
  ASSERT_TRUE(f.SaveAll(s));
  const std::string file = ReadAll(s.Path());
  // The ratio is stored as the bits of a float written as a decimal integer: 1.0f is 0x3F800000,
  // which is 1065353216.
  EXPECT_NE(file.find("<ZoomRatio>1065353216</ZoomRatio>"), std::string::npos);
  EXPECT_EQ(file.find("s3cret"), std::string::npos) << "the password is stored protected";
  // SaveAll passed "bfc7" in lower case and the file holds "bfC7", so the text is formatted from
  // the parsed GUID and not copied from the input.
  EXPECT_NE(file.find("<GUID>{6f1d2b61-d5a0-11cf-bfC7-444553540000}"), std::string::npos) << "mixed case as written";

  // A fresh object has to read the file from disk, so nothing can pass merely because the saving
  // object still remembers it.
  CLiveViewerSettings r("2.8.0", kHost, 5151);
  // -1 is neither of the saved values, so an output left untouched shows.
  int audio = -1, sync = -1;
  ASSERT_TRUE(r.LoadGeneral(audio, sync));
  EXPECT_EQ(audio, 1);
  EXPECT_EQ(sync, 0);
  OsdSettings osd;
  ASSERT_TRUE(r.LoadOSD(osd));
  EXPECT_EQ(osd.fontName, "Courier");
  EXPECT_EQ(osd.fontColor, 0x00FF00u);
  EXPECT_EQ(osd.dateFormat, 2);
  PosOverlaySettings pos;
  ASSERT_TRUE(r.LoadPOS(pos));
  EXPECT_EQ(pos.enable, 1);
  EXPECT_EQ(pos.transparency, 70);
  NotificationSettings n;
  ASSERT_TRUE(r.LoadNotification(n));
  EXPECT_EQ(n.showCameraEvent, 1);
  EXPECT_EQ(n.popupEMapEvent, 0);
  SoundSettings sound;
  ASSERT_TRUE(r.LoadSound(sound));
  EXPECT_EQ(sound.fileType, 2);
  EXPECT_EQ(sound.fileName, "/tmp/ding.wav");
  CViewMgr monitor;
  ASSERT_TRUE(r.LoadMonitorDisplay({&monitor}));
  EXPECT_EQ(monitor.GetAutoScanSettings().NxNType, 128);
  EXPECT_EQ(monitor.GetAutoScanSettings().EnableAutoScan, 2);
  EXPECT_EQ(monitor.GetAutoScanSettings().PrimaryGroupContainerID, 3);
  EXPECT_EQ(monitor.GetAutoScanSettings().Primary.DeviceID, 5);
  EXPECT_EQ(monitor.GetAutoScanSettings().Primary.ServerAddress, "192.168.0.3");
  JoystickGuid guid, want;
  // Parsed without braces here and with braces in SaveAll: both forms must give the same GUID.
  ParseInstanceGuid("6f1d2b61-d5a0-11cf-bfc7-444553540000", want);
  std::vector<std::pair<int, int>> buttons;
  ASSERT_TRUE(r.LoadJoystick(guid, buttons));
  EXPECT_TRUE(guid == want);
  EXPECT_EQ(buttons, (std::vector<std::pair<int, int>>{{1, 2}, {3, -1}}));

  Loaded l;
  CViewMgr views;
  // The two counters work differently. The server one is stored and comes back as the 9 given to
  // SaveRemoteServers; the container one starts from the caller's value and is raised past the ids
  // found, here from 0 to 3 + 1 = 4.
  int nextServer = 0, nextContainer = 0;
  ASSERT_TRUE(r.LoadRemoteServers(nextServer, nextContainer, l.servers, l.items, {&views}));
  EXPECT_EQ(nextServer, 9);
  EXPECT_EQ(nextContainer, 4) << "past the stored container id 3";
  ASSERT_EQ(l.servers.size(), 1u);
  const CRemoteServer& s2 = *l.servers[0];
  EXPECT_EQ(s2.m_nServerId, 4);
  EXPECT_EQ(s2.m_strName, "front desk");
  EXPECT_EQ(s2.m_strAddress, "192.168.0.3");
  // The URL carries the address but not the port, although 5150 was saved.
  EXPECT_EQ(s2.m_strUrl, "qvsp://192.168.0.3/");
  EXPECT_EQ(s2.m_strPassword, "s3cret");
  EXPECT_EQ(s2.m_bAutoLogin, 1);
  ASSERT_EQ(s2.m_Cameras.size(), 1u);
  EXPECT_EQ(s2.m_Cameras[0]->m_nCameraId, 5);
  EXPECT_EQ(s2.m_Cameras[0]->m_nState, 1);
  IMVViewPosition p;
  s2.m_Cameras[0]->GetIMVPosition(p);
  EXPECT_EQ(p.nHeader1, 3);
  EXPECT_FLOAT_EQ(p.fPan[2], 12.5f);
  EXPECT_FLOAT_EQ(p.fZoom[3], 45.0f);
  ASSERT_EQ(l.items.size(), 1u);
  EXPECT_EQ(l.items[0]->nDisplay2, 1);
  EXPECT_EQ(l.items[0]->nStream, 1);
  GridInfo g;
  ASSERT_TRUE(views.GetVirtualCamera(0, &g));
  EXPECT_EQ(g.CameraKey, 5);
  EXPECT_EQ(g.ServerKey, 4);
  EXPECT_EQ(g.ContainerID, 3);
  EXPECT_EQ(g.ZoomX, 10);
  EXPECT_EQ(g.ZoomY, 20);
  EXPECT_FLOAT_EQ(g.ZoomRatio, 1.0f);
  EXPECT_EQ(g.DigitalPTZLock, 1);
  // Compares pointers: the pane must hold the very object in the manager's list, not an equal
  // copy.
  EXPECT_EQ(views.GetPaneObject(1, 2), views.GetVirtualCameraAt(0)) << "its grid position";
  EXPECT_EQ(views.GetPaneObject(1, 0), nullptr);
  std::remove(s.Path().c_str());
}

TEST(ViewerSettings, SavingASectionAgainReplacesIt) {
  // With an empty host this test works on the host-less file, whatever the port.
  CLiveViewerSettings s("2.8.0", "", 0);
  ASSERT_TRUE(s.SaveSound({0, 0, "a.wav"}));
  ASSERT_TRUE(s.SaveGeneral(1, 0));
  ASSERT_TRUE(s.SaveSound({0, 0, "b.wav"}));
  ASSERT_TRUE(s.SaveGeneral(0, 1));
  const std::string file = ReadAll(s.Path());
  EXPECT_EQ(file.find("<General>"), file.rfind("<General>")) << "one General section";
  EXPECT_GT(file.find("<General>"), file.find("<Sound>")) << "the last child of the root";
  EXPECT_EQ(file.find("a.wav"), std::string::npos);
  std::remove(s.Path().c_str());
}

// Older files and hand-made ones: each row changes the saved file, then
// loads the section it touched.
TEST(ViewerSettings, LoadRules) {
  Fixture f;
  std::string path;
  std::string saved;
  {
    // The settings object lives only in this block, so it is gone before the rows start to rewrite
    // its file.
    CLiveViewerSettings s("2.8.0", kHost, 5152);
    ASSERT_TRUE(f.SaveAll(s));
    path = s.Path();
    saved = ReadAll(path);
  }
  // 10 is the length of "<Password>". The protected text is not known beforehand, so it is cut out
  // of the saved file for the last row to replace.
  const size_t pw = saved.find("<Password>") + 10;
  const std::string storedPw = saved.substr(pw, saved.find("</Password>") - pw);
  struct Row {
    const char* what;
    std::string from, to;
    // Gets settings freshly opened on the changed file and makes the row's own checks.
    std::function<void(CLiveViewerSettings&)> check;
  };
  // Loads the recorder section with the container counter at nextIn and expects nextOut
  // afterwards. With ok false only the refusal is checked and the other numbers are ignored. An
  // ASSERT in here leaves just the lambda, not the test.
  auto loadViews = [](CLiveViewerSettings& s, bool ok, int nextIn, int nextOut, int container, float zoom) {
    Loaded l;
    CViewMgr views;
    int nextServer = 0, next = nextIn;
    ASSERT_EQ(s.LoadRemoteServers(nextServer, next, l.servers, l.items, {&views}), ok);
    if (!ok) return;
    EXPECT_EQ(next, nextOut);
    GridInfo g;
    ASSERT_TRUE(views.GetVirtualCamera(0, &g));
    EXPECT_EQ(g.ContainerID, container);
    EXPECT_FLOAT_EQ(g.ZoomRatio, zoom);
  };
  // ZoomIndex 2 must load as 1.21, which is 1.1 times 1.1, and the out-of-range 30 as 1.0. For
  // container ids, a view without one takes the counter: 7 goes to the view and the counter moves
  // to 8. A stored 12 is kept and pushes the counter from 7 to 13. The ServerCount of
  // 4,000,000,000 would fit an unsigned 32-bit number, so the load has to refuse it as a count.
  const Row rows[] = {
      {"no PopupEMapEvent: on", "<PopupEMapEvent>0</PopupEMapEvent>", "",
       [](CLiveViewerSettings& s) {
         NotificationSettings n;
         // Cleared first, so the 1 can only come from the load.
         n.popupEMapEvent = 0;
         ASSERT_TRUE(s.LoadNotification(n));
         EXPECT_EQ(n.popupEMapEvent, 1);
       }},
      {"ZoomIndex 2 in place of ZoomRatio", "<ZoomRatio>1065353216</ZoomRatio>", "<ZoomIndex>2</ZoomIndex>",
       [&](CLiveViewerSettings& s) { loadViews(s, true, 0, 4, 3, 1.21f); }},
      {"ZoomIndex 30 counts as 0", "<ZoomRatio>1065353216</ZoomRatio>", "<ZoomIndex>30</ZoomIndex>",
       [&](CLiveViewerSettings& s) { loadViews(s, true, 0, 4, 3, 1.0f); }},
      {"no ContainerID: the next one", "<ContainerID>3</ContainerID>", "",
       [&](CLiveViewerSettings& s) { loadViews(s, true, 7, 8, 7, 1.0f); }},
      {"ContainerID 12 moves the next one", "<ContainerID>3</ContainerID>", "<ContainerID>12</ContainerID>",
       [&](CLiveViewerSettings& s) { loadViews(s, true, 7, 13, 12, 1.0f); }},
      {"MonitorCount 2 for one view manager", "<MonitorCount>1</MonitorCount>", "<MonitorCount>2</MonitorCount>",
       [](CLiveViewerSettings& s) {
         CViewMgr v;
         // The count is compared before anything is taken over: the manager keeps its 64 and not
         // the 128 in the file.
         EXPECT_FALSE(s.LoadMonitorDisplay({&v}));
         EXPECT_EQ(v.GetAutoScanSettings().NxNType, 64) << "nothing read";
       }},
      {"the older group element", "<PrimaryGroupContainerID>3</PrimaryGroupContainerID>",
       "<PrimaryChannelGroupIndex>3</PrimaryChannelGroupIndex>",
       [](CLiveViewerSettings& s) {
         CViewMgr v;
         ASSERT_TRUE(s.LoadMonitorDisplay({&v}));
         EXPECT_EQ(v.GetAutoScanSettings().PrimaryGroupContainerID, 3);
       }},
      {"a non-number", "<Port>5150</Port>", "<Port>51x0</Port>",
       [&](CLiveViewerSettings& s) { loadViews(s, false, 0, 0, 0, 0); }},
      {"a number past 32 bits", "<FontSize>10</FontSize>", "<FontSize>4294967296</FontSize>",
       [](CLiveViewerSettings& s) {
         // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number holds. Cut
         // to 32 bits it would read as 0, so the load has to fail instead.
         OsdSettings o;
         EXPECT_FALSE(s.LoadOSD(o));
       }},
      {"ServerCount 4,000,000,000", "<ServerCount>1</ServerCount>", "<ServerCount>4000000000</ServerCount>",
       [&](CLiveViewerSettings& s) { loadViews(s, false, 0, 0, 0, 0); }},
      {"a bad GUID", "<GUID>{6f1d2b61", "<GUID>{6f1d2b6z",
       [](CLiveViewerSettings& s) {
         JoystickGuid g;
         std::vector<std::pair<int, int>> b;
         EXPECT_FALSE(s.LoadJoystick(g, b));
         EXPECT_TRUE(b.empty());
       }},
      {"a missing button", "<ButtonCount>2</ButtonCount>", "<ButtonCount>3</ButtonCount>",
       [](CLiveViewerSettings& s) {
         JoystickGuid g;
         std::vector<std::pair<int, int>> b;
         // The file announces three buttons and holds two. The two good ones must not reach the
         // caller either.
         EXPECT_FALSE(s.LoadJoystick(g, b));
         EXPECT_TRUE(b.empty()) << "nothing half-loaded";
       }},
      {"a plain password still reads", "<Password>" + storedPw + "</Password>", "<Password>plain-pw</Password>",
       [](CLiveViewerSettings& s) {
         Loaded l;
         CViewMgr v;
         int a = 0, b = 0;
         ASSERT_TRUE(s.LoadRemoteServers(a, b, l.servers, l.items, {&v}));
         // Text that is not in the protected form is taken as the password itself.
         EXPECT_EQ(l.servers[0]->m_strPassword, "plain-pw");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Written before the settings object is made, which opens the file. Each row starts from the
    // untouched saved text.
    WriteAll(path, Replace(saved, row.from, row.to));
    CLiveViewerSettings s("2.8.0", kHost, 5152);
    ASSERT_FALSE(s.IsNewDocument());
    // A failed ASSERT inside a check ends that check only, so the remaining rows still run.
    row.check(s);
  }
  std::remove(path.c_str());
}

TEST(ViewerSettings, DuplicateCameraElementsLoadOnce) {
  Fixture f;
  // A second camera with the id 5 that the fixture's camera already has. Both are in the server
  // when it is saved, and the load must give back one.
  auto* twin = new CRemoteCamera;
  twin->m_nCameraId = 5;
  twin->m_pServer = &f.server;
  f.server.m_Cameras.push_back(twin);
  CLiveViewerSettings s("2.8.0", kHost, 5153);
  ASSERT_TRUE(f.SaveAll(s));
  Loaded l;
  CViewMgr v;
  int a = 0, b = 0;
  ASSERT_TRUE(s.LoadRemoteServers(a, b, l.servers, l.items, {&v}));
  ASSERT_EQ(l.servers.size(), 1u);
  EXPECT_EQ(l.servers[0]->m_Cameras.size(), 1u);
  std::remove(s.Path().c_str());
}

// Every element of the recorder section taken out in turn: the load either
// reads the section whole or leaves nothing behind.
TEST(ViewerSettings, RemoteServerWithAnyElementMissing) {
  Fixture f;
  std::string path, saved;
  {
    CLiveViewerSettings s("2.8.0", kHost, 5154);
    ASSERT_TRUE(f.SaveAll(s));
    path = s.Path();
    saved = ReadAll(path);
  }
  // The load must succeed without these. ContainerID is replaced by the caller's counter, as
  // LoadRules shows.
  const std::set<std::string> optional = {"ActiveProfile", "AutoProfile", "ImmerVision", "ContainerID"};
  const size_t sectionStart = saved.find("<RemoteServer>");
  const size_t sectionEnd = saved.find("</RemoteServer>");
  ASSERT_NE(sectionStart, std::string::npos);
  int cut = 0;
  // Visits each opening tag inside the section. Moving on by one character rather than past the
  // element means that children are also cut in their own turn. The offsets stay valid because
  // they refer to saved, which is never changed.
  for (size_t at = saved.find('<', sectionStart + 1); at < sectionEnd; at = saved.find('<', at + 1)) {
    if (saved[at + 1] == '/') continue;
    const size_t nameEnd = saved.find_first_of(">/ ", at);
    const std::string name = saved.substr(at + 1, nameEnd - at - 1);
    // The element's end, counting nested elements of the same name.
    size_t end;
    // An empty element such as <Name/> has no closing tag, so it ends at its own bracket.
    if (saved[nameEnd] == '/') {
      end = saved.find('>', nameEnd) + 1;
    } else {
      // For <A><A></A></A> cut at the outer A, the inner opening tag raises depth to 1, the first
      // closing tag brings it back to 0, and the second finds 0 and ends the element.
      int depth = 0;
      size_t pos = at;
      for (;;) {
        const size_t open = saved.find("<" + name + ">", pos + 1);
        const size_t close = saved.find("</" + name + ">", pos + 1);
        // When no further opening tag exists, open is npos, the largest value, so the closing tag
        // wins.
        if (open < close) {
          ++depth;
          pos = open;
        } else if (depth-- == 0) {
          // The 3 stands for the characters "</" and ">" around the name: "</Port>" is 4 + 3 = 7
          // long.
          end = close + name.size() + 3;
          break;
        } else {
          pos = close;
        }
      }
    }
    WriteAll(path, saved.substr(0, at) + saved.substr(end));
    CLiveViewerSettings s("2.8.0", kHost, 5154);
    Loaded l;
    CViewMgr v;
    int a = 0, b = 0;
    const bool ok = s.LoadRemoteServers(a, b, l.servers, l.items, {&v});
    ++cut;
    if (optional.count(name)) {
      EXPECT_TRUE(ok) << name;
    } else {
      // A refused load must also leave the lists and the view manager empty, so that a caller
      // never sees half a section.
      EXPECT_FALSE(ok) << name;
      EXPECT_TRUE(l.servers.empty()) << name;
      EXPECT_TRUE(l.items.empty()) << name;
      EXPECT_EQ(v.GetVirtualCameraCount(), 0) << name;
    }
  }
  // Guards the walk itself: if it found few tags, the test would otherwise pass with little
  // tested.
  EXPECT_GT(cut, 60);
  std::remove(path.c_str());
}

TEST(ViewerSettings, PasswordStoredProtected) {
  Fixture f;
  CLiveViewerSettings s("2.8.0", kHost, 5155);
  // Saves the recorder section alone, so the first Password element is the fixture server's.
  ASSERT_TRUE(s.SaveRemoteServers(1, {&f.server}, {}, {&f.viewMgr}));
  const std::string file = ReadAll(s.Path());
  const size_t at = file.find("<Password>");
  ASSERT_NE(at, std::string::npos);
  const std::string stored = file.substr(at + 10, file.find("</Password>") - at - 10);
  EXPECT_TRUE(clientkit::IsProtectedSecret(stored)) << stored;
  std::string plain;
  // The stored form must be reversible, since the viewer needs the plain password back.
  ASSERT_TRUE(clientkit::UnprotectSecret(stored, plain));
  EXPECT_EQ(plain, "s3cret");
  std::remove(s.Path().c_str());
}
