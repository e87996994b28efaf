// The server manager: its records and copies, logins on the servers'
// workers (one racing the removal of every server), the auto-login rule,
// and the PTZ preset menus and commands of the three camera kinds.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "ModelTestSupport.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/platform/PlatformSettings.h"
#include "support/RecordingUiServices.h"
#include "support/ScriptedQvspPeer.h"

using namespace modeltest;
using namespace vistel;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

namespace {

// Adds a camera with an address made from its identifier, so lookups by address can tell cameras
// apart and PTZ requests have a target. The server's list takes the raw pointer.
CRemoteCamera* AddCamera(CRemoteServer& s, int id) {
  auto* c = new CRemoteCamera;
  c->m_nCameraId = id;
  c->m_pServer = &s;
  c->m_strUri = "qvsp://127.0.0.1/live#" + std::to_string(id);
  s.m_Cameras.push_back(c);
  return c;
}

// Stands in for the dialog's list and keeps what was put into it. selected starts at -2, which is
// neither a row nor the usual -1 for no selection, so a missing SetCurSel would show.
struct Combo : IServerCombo {
  void ResetContent() override { items.clear(); }
  int AddString(const std::string& text) override {
    items.push_back(text);
    // The index of the new row, as a combo box returns it.
    return static_cast<int>(items.size()) - 1;
  }
  void SetItemData(int, intptr_t d) override { data.push_back(d); }
  void SetCurSel(int i) override { selected = i; }
  std::vector<std::string> items;
  std::vector<intptr_t> data;
  int selected = -2;
};

}  // namespace

TEST(ServerMgr, RecordsCopiesAndLookups) {
  EnsureTranslator();
  CRemoteServerMgr mgr;
  // Set before the servers are added; copies handed out later carry this number.
  mgr.SetInstance(2);
  {
    CRemoteServer a("10.0.0.1"), b("10.0.0.2");
    a.m_nServerId = 1;
    a.m_strName = "Shop";
    // One channel is allowed, so the limit is reached as soon as one camera has a channel.
    a.m_nAllowChannels = 1;
    a.m_nEMap = 1;
    a.m_bLoggedIn = 1;  // as a record the viewer hands over
    AddCamera(a, 10)->m_strName = std::string(70, 'n');
    AddCamera(a, 11)->m_strName = "Door";
    b.m_nServerId = 2;
    b.m_bLoggedIn = 1;
    mgr.AddServer(a);
    mgr.AddServer(b);
    // The manager has copies by now. Cleared so that the two records do not log out when this
    // block ends.
    a.m_bLoggedIn = b.m_bLoggedIn = 0;
  }
  EXPECT_TRUE(mgr.SetServers({})) << "an empty list keeps the servers";
  EXPECT_EQ(mgr.GetServerCount(), 2);
  EXPECT_TRUE(mgr.IsChannelLimitReached(99)) << "unknown server";
  // No camera has a channel yet. Giving camera 11 channel 4 below uses up the single one allowed.
  EXPECT_FALSE(mgr.IsChannelLimitReached(1));
  mgr.SetCameraChannel(1, 11, 4);
  EXPECT_TRUE(mgr.IsChannelLimitReached(1));
  int server = -1, camera = -1;
  mgr.FindCameraByChannel(4, server, camera);
  EXPECT_EQ(server, 1);
  EXPECT_EQ(camera, 11);
  std::string name;
  EXPECT_TRUE(mgr.GetCameraNameUtf8(1, 10, name));
  // A name that is too long still counts as found: the call returns true and gives no text rather
  // than a cut one.
  EXPECT_EQ(name, "") << "70 characters do not fit";
  EXPECT_TRUE(mgr.GetCameraNameUtf8(1, 11, name));
  EXPECT_EQ(name, "Door");
  bool loggedIn = false;
  std::string serverName, cameraName;
  ASSERT_TRUE(mgr.FindCameraByUri("qvsp://127.0.0.1/live#11", server, serverName, loggedIn, camera, cameraName));
  EXPECT_EQ(serverName, "Shop");
  EXPECT_EQ(cameraName, "Door");

  Combo combo;
  // Row 0 is "N/A", so the wanted server 1 is row 1.
  mgr.FillEMapServerCombo(combo, 1);
  EXPECT_EQ(combo.items, (std::vector<std::string>{"N/A", "Shop (10.0.0.1)"})) << "server 2 has no e-map right";
  EXPECT_EQ(combo.selected, 1);
  // Server 7 is not in the list, so the selection falls back to "N/A". The fill empties the list
  // first, and a server without a name is shown by its address.
  mgr.FillServerCombo(combo, 7);
  EXPECT_EQ(combo.items, (std::vector<std::string>{"N/A", "Shop", "10.0.0.2"}));
  EXPECT_EQ(combo.selected, 0);

  CRemoteServer copy;
  ASSERT_TRUE(mgr.GetServer(1, copy));
  // A copy handed out must not log out the manager's session when it ends.
  EXPECT_EQ(copy.m_bOwnsLogin, 0);
  EXPECT_EQ(copy.m_nInstance, 2) << "the manager's instance";
  copy.m_bLoggedIn = 0;
  copy.m_strName = "Renamed";
  // The way to edit a server: get a copy, change it, hand it back. The manager finds its record by
  // the identifier in the copy.
  ASSERT_TRUE(mgr.UpdateServer(copy));
  mgr.GetServerName(1, name);
  EXPECT_EQ(name, "Renamed");
  mgr.SetServerCamerasUpdateMark(1, 2);
  mgr.SetCameraIsIMV(1, 11, true);
  EXPECT_TRUE(mgr.IsCameraIMV(1, 11));
  // Mark 2 means stale, and both cameras got it above, so none is left.
  ASSERT_TRUE(mgr.RemoveMarkedCameras(1));
  std::vector<int> ids;
  mgr.GetCameraIds(1, ids);
  EXPECT_TRUE(ids.empty());

  // Records read from the settings take the manager's instance.
  CRemoteServer fromSettings("10.0.0.3");
  fromSettings.m_nServerId = 3;
  // A list that is not empty replaces what was there, so server 1 is gone afterwards. The manager
  // takes a copy and fromSettings stays the test's.
  ASSERT_TRUE(mgr.SetServers({&fromSettings}));
  ASSERT_TRUE(mgr.GetServer(3, copy));
  EXPECT_EQ(copy.m_nInstance, 2);
  EXPECT_FALSE(mgr.IsServerExist(1));
}

TEST(ServerMgr, AutoLoginNeedsASavedPasswordAndALoginRacingRemovalFails) {
  EnsureTranslator();
  CScriptedQvspPeer peer;
  CRemoteServerMgr mgr;
  for (int id : {1, 2}) {
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = id;
    r.m_nPort = peer.Port();
    r.m_bAutoLogin = 1;
    // True for server 2 and false for server 1; all else but the name and the identifier is the
    // same for both.
    r.m_bSavePassword = id == 2;
    r.m_strUserName = "admin";
    r.m_strPassword = "pw";
    r.m_strName = "R" + std::to_string(id);
    mgr.AddServer(r);
  }
  peer.Push(QvspReplyHead("QVSP/1.0 601 Unknown User\r\nCSeq: 0", {}));
  std::vector<int> failed;
  // Static because the callback below captures nothing and reaches it without a capture. Cleared
  // at once, in case the test runs again in the same process.
  static std::vector<std::string> progress;
  progress.clear();
  mgr.LoginAutoLoginServers(
      nullptr, failed,
      [](intptr_t v, int code, void*) {
        // With code 0 the number is really a pointer to a text the callback now owns and frees
        // with delete[]. With another code it is a plain number.
        if (code == 0) {
          char* text = reinterpret_cast<char*>(v);
          progress.push_back(text);
          delete[] text;
        } else {
          progress.push_back(std::to_string(v) + ":" + std::to_string(code));
        }
      },
      nullptr);
  EXPECT_EQ(progress, (std::vector<std::string>{"Login Server R2 (127.0.0.1)"})) << "server 1 saved no password";
  // The refused server is reported through this list and not through the callback.
  EXPECT_EQ(failed, std::vector<int>{2});
  EXPECT_EQ(peer.Wait(1).size(), 1u);

  // The reply comes late: meanwhile every server is removed.
  peer.Push(clienttest::ScriptedReply{"", true, 1500});
  int result = -1;
  // LoginServer blocks until the login ends, so it needs a thread of its own while the test
  // removes the servers.
  std::thread login([&] { EXPECT_FALSE(mgr.LoginServer(2, "admin", "pw", result)); });
  // Counted from the peer's start: the refused automatic login was the first request and this
  // login is the second.
  peer.Wait(2, 300);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mgr.RemoveAllServers();
  // result is written through a reference by that thread, so it is read after the join.
  login.join();
  // The login had no outcome, so the -1 set before the call is still there.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(mgr.GetServerCount(), 0);
}

// A login that does not wait: the caller goes on while the recorder holds
// its reply, and hears its end once, from the server's worker; a server
// removed meanwhile says it is gone, for the login under way and for one
// still queued behind it.
TEST(ServerMgr, ALoginWithoutWaitingEndsOnTheServersWorker) {
  EnsureTranslator();
  CScriptedQvspPeer peer;
  CRemoteServerMgr mgr;
  {
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = 1;
    r.m_nPort = peer.Port();
    mgr.AddServer(r);
  }
  struct End {
    bool found;
    int result;
    std::thread::id thread;
  };
  // Guards ends: the callback fills it on the server's worker while the test reads it.
  std::mutex mu;
  std::vector<End> ends;
  // Holds references to mu and ends, which are destroyed before mgr. The test therefore removes
  // every server before it returns, so that no worker can still call it.
  auto done = [&](bool found, int result) {
    std::lock_guard<std::mutex> lock(mu);
    ends.push_back({found, result, std::this_thread::get_id()});
  };
  // Waits until at least n logins have ended, taking the lock for each look so that the callback
  // can get in between.
  auto ended = [&](size_t n) {
    return WaitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mu);
          return ends.size() >= n;
        },
        10000);
  };
  // Refused at once and without calling done: the count of ends below does not include it.
  EXPECT_FALSE(mgr.LoginServerThen(9, "admin", "pw", done)) << "no such server";

  std::promise<void> asked, go;
  std::shared_future<void> goNow = go.get_future().share();
  clienttest::ScriptedReply refusal{QvspReplyHead("QVSP/1.0 602 Wrong Password\r\nCSeq: 0", {})};
  refusal.beforeReply = [&asked, goNow] {
    asked.set_value();
    // Bounded, so the peer does not wait forever if an assertion ends the test before go is set.
    goNow.wait_for(std::chrono::seconds(10));
  };
  peer.Push(refusal);
  ASSERT_TRUE(mgr.LoginServerThen(1, "admin", "wrong", done));
  ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  {
    std::lock_guard<std::mutex> lock(mu);
    // LoginServerThen has returned although the peer has the request and has not answered, so the
    // caller was not held up.
    EXPECT_TRUE(ends.empty()) << "the reply is still held";
  }
  go.set_value();
  ASSERT_TRUE(ended(1));
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_TRUE(ends[0].found);
    EXPECT_EQ(ends[0].result, 602);
    // The callback runs on a thread other than the caller's, so code passed in here has to lock
    // what it shares.
    EXPECT_NE(ends[0].thread, std::this_thread::get_id());
  }
  EXPECT_FALSE(mgr.IsServerLogin(1));

  // The recorder stalls the next login; a second waits behind it when every
  // server is removed.
  std::promise<void> stalled;
  clienttest::ScriptedReply stall{"", true, 1500};
  // Tells the test when the first of the next two logins has reached the peer.
  stall.beforeReply = [&stalled] { stalled.set_value(); };
  peer.Push(stall);
  ASSERT_TRUE(mgr.LoginServerThen(1, "admin", "pw", done));
  ASSERT_TRUE(mgr.LoginServerThen(1, "admin", "pw", done));
  // From here one login is under way and the other is queued behind it, which are the two states
  // the removal has to end.
  ASSERT_EQ(stalled.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  mgr.RemoveAllServers();  // returns once the server's worker has ended
  // Taken after the removal and not before: the removal waits for the worker, and the worker needs
  // this lock to report the last two ends.
  std::lock_guard<std::mutex> lock(mu);
  // The refused login, the stalled one and the queued one.
  ASSERT_EQ(ends.size(), 3u) << "each login ends once";
  EXPECT_FALSE(ends[1].found);
  EXPECT_FALSE(ends[2].found);
  EXPECT_EQ(peer.Wait(3, 300).size(), 2u) << "the queued one never reached the recorder";
}

// ------------------------------------------------------------------ PTZ

namespace {

// Writes an item as its command number, a blank and its text, and a separator as "-", so that a
// whole menu can be compared as a list.
struct Menu : IPtzMenu {
  void AppendItem(UINT id, const std::string& text) override { items.push_back(std::to_string(id) + " " + text); }
  void AppendSeparator() override { items.push_back("-"); }
  std::vector<std::string> items;
};

// Plays all three dialogs at once. The Show overloads differ in their parameters, and the first
// word of the recorded call tells which one was opened.
struct Dialogs : ILiLinPresetDlg, IPresetNameDlg, ILiLinGroupDlg {
  void Show(int s, int c, int slot, BYTE dwell, BYTE speed, const std::string& title) override {
    calls.push_back("lilin " + std::to_string(s) + "/" + std::to_string(c) + " slot " + std::to_string(slot) + " " +
                    std::to_string(dwell) + "/" + std::to_string(speed) + " " + title);
  }
  void Show(int s, int c, int slot) override {
    calls.push_back("name " + std::to_string(s) + "/" + std::to_string(c) + " slot " + std::to_string(slot));
  }
  void Show(int s, int c, BYTE groups) override {
    calls.push_back("groups " + std::to_string(s) + "/" + std::to_string(c) + " " + std::to_string(groups));
  }
  std::vector<std::string> calls;
};

// A manager with one 2.8 recorder (id 1) whose camera 7 the test shapes; the
// scripted peer answers every PTZ request and records its "Control:" text.
class Ptz : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTranslator();
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = 1;
    r.m_nPort = peer.Port();
    // These tests do not log in, so the client's port is set by hand.
    r.m_Client.SetPort(peer.Port());
    r.m_ServerInfo.SetServerInfo("Sentrio", "2.8");
    AddCamera(r, 7);
    mgr.AddServer(r);
  }
  // Stores `shaped` (and ext) into the manager's camera.
  void Store() {
    // The manager's camera is changed through a copy that is handed back. Camera 7 is the one
    // camera of this server, so it is at index 0.
    CRemoteServer copy;
    mgr.GetServer(1, copy);
    copy.m_Cameras[0]->m_PTZSettings = shaped;
    copy.m_Cameras[0]->m_PTZSettingsExt = ext;
    // The copy goes back as not logged in, so no session is involved.
    copy.m_bLoggedIn = 0;
    mgr.UpdateServer(copy);
  }
  // Reads from a fresh copy, so a test sees what the manager stored and not its own shaped.
  clientkit::CPTZSettings Stored() {
    CRemoteServer copy;
    mgr.GetServer(1, copy);
    return copy.m_Cameras[0]->m_PTZSettings;
  }
  // The "Control:" texts the recorder received since the last call.
  std::vector<std::string> Sent(size_t expect) {
    // With nothing expected it still waits 200 ms, so a request that should not have been sent is
    // seen. seen marks where the last call stopped, since the peer keeps all requests.
    const auto all = peer.Wait(seen + expect, expect ? 5000 : 200);
    std::vector<std::string> out = ControlTexts(all, seen);
    seen = all.size();
    return out;
  }
  // Must come before the commands, which wait for their replies.
  void Answer(int n) {
    for (int i = 0; i < n; ++i) peer.Push(QvspReplyHead("QVSP/2.0 200 OK", {}));
  }

  CScriptedQvspPeer peer;
  // Declared after the peer and so destroyed first, while the peer is still there.
  CRemoteServerMgr mgr;
  clientkit::CPTZSettings shaped;
  clientkit::CPTZSettingsExt ext;
  Dialogs dialogs;
  size_t seen = 0;
};

}  // namespace

TEST_F(Ptz, IPCameraMenusAndTheFirstFreeSlot) {
  shaped.m_eCameraType = clientkit::CPTZSettings::ECameraIPCamera;
  shaped.m_nMaxPresetNum = 8;
  shaped.m_bSetPresetByIndex = 0;
  for (auto& f : shaped.m_bPresetSet) f = 0;
  // Slots 0 and 3 are in use with a gap between them. The name list has a text for slot 3 alone.
  shaped.m_bPresetSet[0] = shaped.m_bPresetSet[3] = 1;
  for (auto& n : shaped.m_PresetName) n = "";
  shaped.m_PresetName[3] = "Gate";
  Store();
  std::string names[32];
  Menu set, go;
  ASSERT_TRUE(mgr.BuildPresetGoMenu(1, 7, names, set, go));
  // The command number is 62000 plus the slot. The menu runs up to the last slot in use, 3, with
  // the unused 1 and 2 in it. A slot without a name is shown as its number plus one, so slot 0 is
  // "Preset 01".
  EXPECT_EQ(go.items,
            (std::vector<std::string>{"62000 Preset 01", "62001 Preset 02", "62002 Preset 03", "62003 Gate"}));
  // The entry for adding follows the last listed slot, hence 61000 + 4.
  EXPECT_EQ(set.items.back(), "61004 Add Preset Point");
  Menu setOnly;
  mgr.BuildPresetSetMenu(1, 7, setOnly);
  // This kind of camera has no extra entries such as auto pan.
  EXPECT_TRUE(setOnly.items.empty());
  ASSERT_TRUE(mgr.OnPresetSetCommand(1, 7, 61004, dialogs, dialogs, dialogs, 0));
  EXPECT_EQ(dialogs.calls, std::vector<std::string>{"name 1/7 slot 1"}) << "the first free slot, not 4";
  Answer(1);
  mgr.OnPresetGoCommand(1, 7, 62020);
  // 62020 - 62000 = 20, which is past the 8 presets set above and is sent all the same.
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetGo 20"}) << "IP cameras go to slots up to 31";
  EXPECT_FALSE(mgr.OnPresetGoCommand(1, 8, 62000)) << "unknown camera";
}

TEST_F(Ptz, OtherKindsSkipOutOfOrderSlotsAndClearOneByOne) {
  shaped.m_eCameraType = 1;
  shaped.m_bIsLiLinPTZ = 0;
  shaped.m_nMaxPresetNum = 16;
  shaped.m_bSetPresetByIndex = 0;
  for (auto& f : shaped.m_bPresetSet) f = 0;
  // With slots 1, 5 and 7 in use, slot 2 is free but has used slots after it.
  shaped.m_bPresetSet[1] = shaped.m_bPresetSet[5] = shaped.m_bPresetSet[7] = 1;
  // The first user preset has a name and the number 40. The second has an empty name, which makes
  // it invalid.
  std::strcpy(shaped.m_aUserPreset[0].sPresetName, "Home");
  shaped.m_aUserPreset[0].iPresetNumber = 40;
  shaped.m_aUserPreset[1].sPresetName[0] = '\0';
  Store();
  // The command counts as handled and returns true, although no dialog opens.
  ASSERT_TRUE(mgr.OnPresetSetCommand(1, 7, 61002, dialogs, dialogs, dialogs, 0));
  EXPECT_TRUE(dialogs.calls.empty()) << "slot 5 after the free slot 2 is in use";
  std::string names[32];
  Menu set, go;
  mgr.BuildPresetGoMenu(1, 7, names, set, go);
  // Sixteen presets, a separator and the one valid user preset.
  EXPECT_EQ(go.items.size(), 18u);
  EXPECT_EQ(go.items[16], "-");
  EXPECT_EQ(go.items[17], "62016 Home");
  Menu extra;
  mgr.BuildPresetSetMenu(1, 7, extra);
  EXPECT_EQ(extra.items, (std::vector<std::string>{"-", "61032 AutoPan Start Point", "61033 AutoPan End Point"}));
  Answer(6);
  // 62016 is the first number after the 16 presets and means user preset 0. What is sent is that
  // preset's own number, 40, not its place in the list.
  mgr.OnPresetGoCommand(1, 7, 62016);
  mgr.OnPresetGoCommand(1, 7, 62017);  // not a valid user preset: nothing
  mgr.OnPresetSetCommand(1, 7, 61032, dialogs, dialogs, dialogs, 0);
  // Clears all presets. This kind gets one PresetClear for each slot in use, and unused slots are
  // passed over.
  mgr.OnPresetSetCommand(1, 7, 61034, dialogs, dialogs, dialogs, 0);
  EXPECT_EQ(Sent(5), (std::vector<std::string>{"UserDefinePresetGo 40", "SetAutoPanStart", "PresetClear 1",
                                               "PresetClear 5", "PresetClear 7"}));
  EXPECT_FALSE(Stored().m_bPresetSet[5]);
}

TEST_F(Ptz, LiLinPresetsGroupsAndClearAll) {
  shaped.m_eCameraType = clientkit::CPTZSettings::ECameraLiLin;
  // Values for slot 2 that the dialog has to be opened with.
  shaped.m_PresetDwells[2] = 9;
  shaped.m_PresetSpeeds[2] = 4;
  shaped.m_LiLinGroups = 5;
  for (auto& f : shaped.m_bPresetSet) f = 1;
  Store();
  Answer(5);
  // Opens the dialog and also sends "PresetGo 2", so the camera moves to the preset being edited.
  mgr.OnPresetSetCommand(1, 7, 61002, dialogs, dialogs, dialogs, 0);
  // For this kind 61032 opens the group dialog; for the other kind above the same number sets the
  // auto pan start.
  mgr.OnPresetSetCommand(1, 7, 61032, dialogs, dialogs, dialogs, 0);
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"lilin 1/7 slot 2 9/4 Preset 3", "groups 1/7 5"}));
  // One PresetAllClear covers all slots here, unlike the one by one clearing of the other kind.
  mgr.OnPresetSetCommand(1, 7, 61034, dialogs, dialogs, dialogs, 0);
  // Comes after the clearing on purpose: slot 3 has to be in use again at the end while slot 0
  // stays cleared.
  mgr.SaveLiLinPreset(1, 7, 3, 10, 2);
  mgr.SaveLiLinGroups(1, 7, 0x81);
  // The groups go out as a decimal number: 0x81 is 129.
  EXPECT_EQ(Sent(4),
            (std::vector<std::string>{"PresetGo 2", "PresetAllClear", "PresetSave 3 10 2", "SetAutoPanGroup 129"}));
  const clientkit::CPTZSettings s = Stored();
  EXPECT_EQ(s.m_bPresetSet[0], 0) << "all cleared";
  EXPECT_EQ(s.m_bPresetSet[3], 1);
  EXPECT_EQ(s.m_PresetDwells[3], 10);
  EXPECT_EQ(s.m_LiLinGroups, 0x81);
}

TEST_F(Ptz, SavedNamesFollowTheNameRules) {
  clienttest::CRecordingUiServices ui;
  // Starts from the current settings and changes the code page alone. They hold for the whole
  // process, so the test resets them at its end.
  clientkit::PlatformSettings ps = clientkit::GetPlatformSettings();
  ps.ansiCodePage = 932;  // names arrive in the Japanese ANSI code page
  clientkit::SetPlatformSettings(ps);
  const std::string invalid = "The preset name can only contain Katakana";
  struct Case {
    const char* name;
    // In these cases 0 sets no demand on the letters, 1 asks for Katakana and 2 refuses a name
    // already in use.
    uint32_t rule;
    int utf8;
    int slot;
    std::string text;
    // Tells the refusals apart: a duplicate name gives false, a name that breaks the letter rules
    // gives true although nothing is sent.
    bool result;
    std::string sent;  // "" when nothing is sent
    std::string box;   // the start of the message shown, "" for none
  };
  // The UTF-8 form sends each byte as % and two hex digits, so "A" becomes %41; the other form
  // sends the bytes as they are. In the last case 0x83 is the first half of a two-byte character
  // with the second half missing.
  const Case cases[] = {
      {"utf-8 form", 0, 1, 2, "A", true, "PresetSet 2 %41", ""},
      {"plain", 0, 0, 2, "Front door", true, "PresetSet 2 Front door", ""},
      {"katakana letter", 1, 0, 2, "\x83\x41", true, "PresetSet 2 \x83\x41", ""},  // U+30A2
      {"small katakana", 1, 0, 2, "\x83\x40", true, "", invalid},                  // U+30A1
      {"small letters", 1, 0, 2, "abc", true, "", invalid},
      {"duplicate of its own name", 2, 0, 4, "Gate", false, "", "Preset Name is already existed"},
      {"32 characters", 0, 0, 2, std::string(32, 'A'), true, "", invalid},
      {"not text of the code page", 0, 0, 2, "\x83", true, "", invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Slot 4 holds the name the duplicate case meets. That case saves into slot 4 itself, so a
    // slot's own name counts as taken too.
    shaped.m_bPresetSet[4] = 1;
    shaped.m_PresetName[4] = "Gate";
    ext.m_dwPresetNameRule = c.rule;
    ext.m_bUsingUTF8PresetName = c.utf8;
    Store();
    // A reply is queued just for the cases that send, so none is left over for the next case.
    if (!c.sent.empty()) Answer(1);
    // The recorder of messages keeps those of all cases, so the count from before marks where this
    // case begins.
    const size_t before = ui.Calls().size();
    EXPECT_EQ(mgr.SavePreset(1, 7, c.slot, true, c.text), c.result);
    EXPECT_EQ(Sent(c.sent.empty() ? 0 : 1),
              c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    std::vector<std::string> calls = ui.Calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    if (c.box.empty()) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_NE(calls[0].find(c.box), std::string::npos) << calls[0];
    }
    EXPECT_TRUE(Stored().m_bPresetSet[c.slot]) << "the flag is set first";
  }
  Answer(1);
  // With false the slot is cleared and the name is not used.
  EXPECT_TRUE(mgr.SavePreset(1, 7, 4, false, ""));
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetClear 4"});
  std::string name;
  mgr.GetPresetName(1, 7, 4, name);
  // The stored "Gate" is gone with the preset, so the default name for slot 4 is given, counted
  // from one.
  EXPECT_EQ(name, "Preset 05");
  clientkit::ResetPlatformSettings();
}

TEST_F(Ptz, PatrolStateMenusAndSettings) {
  shaped.m_Patrol = {};
  // The active group is 1, so the points have to be in that group.
  shaped.m_Patrol.ActiveGroupIndex = 1;
  shaped.m_Patrol.Group[1].PointCount = 3;
  shaped.m_Patrol.bEnable = 1;
  ext.m_bAllowContinuePatrol = 1;
  Store();
  bool canStart = true, running = false;
  ASSERT_TRUE(mgr.GetPatrolState(1, 7, canStart, running));
  // A patrol that is running cannot be started again, so start is disabled and stop enabled.
  EXPECT_FALSE(canStart);
  EXPECT_TRUE(running);
  struct Cmd : ICmdUI {
    explicit Cmd(UINT i) : id(i) {}
    UINT Id() const override { return id; }
    void Enable(bool on) override { enabled = on ? 1 : 0; }
    UINT id;
    // -1 means Enable was not called, which is what a command that is not about patrols must show.
    int enabled = -1;
  };
  Cmd start(ID_PATROL_START), stop(ID_PATROL_STOP), other(123);
  mgr.UpdatePatrolCmdUI(1, 7, start);
  mgr.UpdatePatrolCmdUI(1, 7, stop);
  mgr.UpdatePatrolCmdUI(1, 7, other);
  EXPECT_EQ(start.enabled, 0);
  EXPECT_EQ(stop.enabled, 1);
  EXPECT_EQ(other.enabled, -1);

  clientkit::CPTZSettings::PatrolOpt patrol = shaped.m_Patrol;
  // Everything but this flag stays as stored; the request below still carries group 1.
  patrol.bEnable = 0;
  Answer(1);
  EXPECT_TRUE(mgr.SetPatrolSetting(1, 7, patrol));
  const auto all = peer.Wait(1);
  ASSERT_EQ(all.size(), 1u);
  // This request goes to the recorder's own address and names the camera in a header, where a PTZ
  // command has it in the address.
  EXPECT_EQ(all[0].bytes.rfind("SETPATROLSETTING qvsp://127.0.0.1/ QVSP/2.0", 0), 0u) << all[0].bytes;
  EXPECT_NE(all[0].bytes.find("Camera-ID: 7\r\n"), std::string::npos);
  EXPECT_NE(all[0].bytes.find("bEnable: 0\r\nActiveGroupIndex: 1\r\n"), std::string::npos);
}

TEST(ServerMgr, AutoLoginReportsUnreachableRecordersAndStops) {
  EnsureTranslator();
  CScriptedQvspPeer peer;
  CRemoteServerMgr mgr;
  for (int id : {1, 2}) {
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = id;
    r.m_nPort = peer.Port();
    r.m_bAutoLogin = r.m_bSavePassword = 1;
    r.m_Client.SetSettings(clienttest::FastQvspSettings());
    mgr.AddServer(r);
  }
  // The servers are tried in order, so this goes to server 1 and the next reply to server 2.
  peer.Push(QvspReplyHead("HTTP/1.0 200 OK", {}));  // no QVSP status line: 606
  peer.Push(QvspReplyHead("QVSP/1.0 601 Unknown User", {}));
  static std::vector<std::string> progress;
  progress.clear();
  auto record = [](intptr_t v, int code, void*) {
    // The text belongs to the callback and is freed here unread; this test looks at the reports
    // with another code.
    if (code == 0) delete[] reinterpret_cast<char*>(v);
    else progress.push_back(std::to_string(v) + ":" + std::to_string(code));
  };
  std::vector<int> failed;
  mgr.LoginAutoLoginServers(nullptr, failed, record, nullptr);
  // The recorder without a proper answer is reported through the callback and is not in failed.
  // The refused one is in failed and makes no such report.
  EXPECT_EQ(progress, std::vector<std::string>{"1:4"});
  EXPECT_EQ(failed, std::vector<int>{2});

  CQvEvent stop(TRUE);
  // Set before the call, so the check ahead of the first server already sees it.
  stop.Set();
  mgr.LoginAutoLoginServers(&stop, failed, record, nullptr);
  // The list still held server 2 from the run before, so the call empties it even when it tries
  // nobody.
  EXPECT_TRUE(failed.empty()) << "stopped before the first";
  EXPECT_EQ(peer.Wait(3, 300).size(), 2u) << "nothing more was sent";
}

// ------------------------------------------------------- logout threads

namespace {

// A server of the manager logged in with a running text session on text,
// whose control requests go to qvsp.
void AddLoggedIn(CRemoteServerMgr& mgr, CScriptedQvspPeer& qvsp, CScriptedTextPeer& text) {
  CRemoteServer r("127.0.0.1");
  r.m_nServerId = 1;
  r.m_nPort = qvsp.Port();
  r.m_bLoggedIn = 1;
  r.m_dwSessionNo = 77;
  r.m_bOwnsLogin = 0;  // the manager's copy owns it
  // Handed over to the manager's copy, which owns the login. r gives up that role above, so its
  // end does not close the session.
  auto* session = new CTextSessionClient;
  session->Assign(text.ClientEnd());
  session->SetHasTextSession(1);
  ASSERT_TRUE(session->Create());
  // Waits until the session is reading, so that a push sent right after this is taken.
  ASSERT_TRUE(WaitUntil([&] { return session->IsRunning(); }));
  r.m_pTextSession = session;
  mgr.AddServer(r);
}

// A logout reply the recorder holds until go is set.
ScriptedReply HeldLogout(std::promise<void>& asked, std::shared_future<void> go) {
  // Holds the reply to a logout: asked is set when the request arrives, and the answer goes out
  // once go is set or after 20 seconds. asked must outlive the exchange, as it is captured by
  // reference.
  ScriptedReply reply{QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 3", {})};
  reply.beforeReply = [&asked, go] {
    asked.set_value();
    go.wait_for(std::chrono::seconds(20));
  };
  return reply;
}

}  // namespace

TEST(ServerMgr, APushDuringAHeldLogoutReachesNoRemovedServer) {
  EnsureTranslator();
  const std::string profiles = Push("PROFILEINFO", "", "Device-Count: 0\r\n");
  const std::string sentinel = Push("NOPE", "");
  // Both ways by which the logged in record disappears while its logout is still waiting.
  for (const bool reload : {true, false}) {
    SCOPED_TRACE(reload ? "the list reloaded" : "every server removed");
    CScriptedQvspPeer qvsp;
    CScriptedTextPeer text;
    CRemoteServerMgr mgr;
    AddLoggedIn(mgr, qvsp, text);
    std::promise<void> asked, go;
    // Queued before the logout starts, so the peer already has the held reply when the request
    // comes.
    qvsp.Push(HeldLogout(asked, go.get_future().share()));
    std::promise<bool> told;
    ASSERT_TRUE(mgr.LogoutServerThen(1, [&told](bool sent) { told.set_value(sent); }));
    // The logout is now inside its exchange. Removing the server earlier could find it not yet
    // begun.
    ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    if (reload) {
      CRemoteServer fresh("127.0.0.1");
      fresh.m_nServerId = 1;
      // The new record has the same identifier but no login. The push still comes from the old
      // session and must not find its way to a server that is gone.
      mgr.SetServers({&fresh});
    } else {
      mgr.RemoveAllServers();
    }
    // The session still reads while its logout waits; the push is handled
    // once the answer to what follows it comes.
    text.Send(profiles + sentinel);
    EXPECT_NE(text.ReadUntil(Ack(false, "WRONGMETHOD")).find("WRONGMETHOD"), std::string::npos);
    go.set_value();
    std::future<bool> end = told.get_future();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The caller still hears that the logout was sent, although its server was removed in between.
    EXPECT_TRUE(end.get());
  }
}

TEST(ServerMgr, RemovingALoggedInServerWaitsForNoRecorder) {
  EnsureTranslator();
  CScriptedQvspPeer qvsp;
  CScriptedTextPeer text;
  // On the heap so that the test can choose the moment the manager ends.
  auto mgr = std::make_unique<CRemoteServerMgr>();
  AddLoggedIn(*mgr, qvsp, text);
  std::promise<void> asked, go;
  std::shared_future<void> goNow = go.get_future().share();
  qvsp.Push(HeldLogout(asked, goNow));
  // On its own thread, so that a removal which does wait can be noticed by the time limit below.
  std::future<void> removed = std::async(std::launch::async, [&] { mgr->RemoveAllServers(); });
  // Ten seconds is less than the twenty the peer would hold the reply, so a removal that waits for
  // the answer is caught here.
  const bool returned = removed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Released before the wait for the removal, so the test comes to its end even when the check is
  // going to fail.
  go.set_value();
  removed.wait();
  EXPECT_TRUE(returned) << "the removal waited for the recorder's answer";
  EXPECT_EQ(mgr->GetServerCount(), 0);
  ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the recorder was still told";
  mgr.reset();  // waits for the logout's own thread
  const std::vector<clienttest::RecordedRequest> all = qvsp.Wait(1);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].bytes.rfind("USERLOGOUT qvsp://127.0.0.1/ QVSP/1.0", 0), 0u) << all[0].bytes;
  // The text session is told as well, with a logout of its own form beside the control request.
  EXPECT_NE(text.ReadFor(2000).find("USERLOGOUT QVTEXTSESSION/1.0"), std::string::npos);
}
