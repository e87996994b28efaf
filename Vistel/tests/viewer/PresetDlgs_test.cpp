// The preset-name dialog and the two LiLin dialogs against a scripted QVSP
// peer playing the recorder: what each sends through the server manager
// of its control instance, and what Cancel, unknown cameras and odd stored
// values leave.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "../model/ModelTestSupport.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/LiLinDlgs.h"
#include "Vistel/viewer/PTZPresetDlg.h"
#include "support/RecordingUiServices.h"
#include "support/ScriptedQvspPeer.h"

using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;
using namespace vistel;

namespace {

// The number under which SetUp registers the server manager; a dialog given the same number by
// SetControlIndex sends through that manager.
constexpr int kInstance = 43;

// Recorder 1 (2.8) with camera 7 shaped by the test, on a scripted peer
// that answers every PTZ request; the dialogs reach it as instance 43.
class PresetDialogs : public testing::Test {
 protected:
  void SetUp() override {
    modeltest::EnsureTranslator();
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = 1;
    r.m_nPort = peer.Port();
    // The client gets the peer's port as well as the server record.
    r.m_Client.SetPort(peer.Port());
    r.m_ServerInfo.SetServerInfo("Sentrio", "2.8");
    auto* c = new CRemoteCamera;
    c->m_nCameraId = 7;
    c->m_pServer = &r;
    c->m_strUri = "qvsp://127.0.0.1/live#7";
    r.m_Cameras.push_back(c);
    mgr.AddServer(r);
    SetInstanceServerMgr(kInstance, &mgr);
    // The replies are queued ahead, one for each request to come. A test that sends more than 20
    // requests needs more of them.
    for (int i = 0; i < 20; ++i) peer.Push(QvspReplyHead("QVSP/2.0 200 OK", {}));
  }
  // The manager is a member of the fixture and goes away after this, so its pointer must not stay
  // registered.
  void TearDown() override { SetInstanceServerMgr(kInstance, nullptr); }
  // Puts the settings a test has filled into shaped on the camera. The manager hands out a copy,
  // so the change counts only after UpdateServer.
  void Store() {
    CRemoteServer copy;
    mgr.GetServer(1, copy);
    copy.m_Cameras[0]->m_PTZSettings = shaped;
    copy.m_bLoggedIn = 0;
    mgr.UpdateServer(copy);
  }
  // Reads the settings back from the manager, so a test sees what a dialog really saved and not
  // its own shaped.
  clientkit::CPTZSettings Stored() {
    CRemoteServer copy;
    mgr.GetServer(1, copy);
    return copy.m_Cameras[0]->m_PTZSettings;
  }
  // The "Control:" texts the recorder received since the last call; none
  // expected waits a little for strays.
  std::vector<std::string> Sent(size_t expect) {
    // Wait counts from the peer's first request, hence seen + expect. Expecting some allows up to
    // 5 seconds; expecting none still waits 300 ms, so that a request sent by mistake has time to
    // arrive.
    const auto all = peer.Wait(seen + expect, expect ? 5000 : 300);
    std::vector<std::string> out = modeltest::ControlTexts(all, seen);
    // Moves past everything received, strays included, so no request is reported twice.
    seen = all.size();
    return out;
  }
  static void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

  clienttest::CRecordingUiServices ui;
  CScriptedQvspPeer peer;
  // Declared after peer and therefore destroyed before it, so the peer outlives the manager that
  // talks to it.
  CRemoteServerMgr mgr;
  clientkit::CPTZSettings shaped;
  size_t seen = 0;
};

}  // namespace

TEST_F(PresetDialogs, NameDialogSetsAFreeSlotAndDeletesASetOne) {
  shaped.m_eCameraType = clientkit::CPTZSettings::ECameraIPCamera;
  shaped.m_nMaxPresetNum = 8;
  shaped.m_bPresetSet[4] = 1;
  shaped.m_PresetName[4] = std::string(100, 'L');  // as long as the recorder sent it
  shaped.m_bPresetSet[6] = 1;
  shaped.m_PresetName[6] = "\x81\xff";  // not text of the code page
  Store();
  CPTZPresetDlg dlg;
  dlg.SetControlIndex(kInstance);

  dlg.Show(1, 7, 2);
  // Slots count from 0 and are shown from 1 with two digits: slot 2 reads "03", while the command
  // sent below keeps the 2.
  EXPECT_EQ(dlg.windowTitle().toStdString(), "PTZ Preset Point 03");
  EXPECT_EQ(dlg.NameEdit()->text().toStdString(), "Preset 03");
  EXPECT_FALSE(dlg.NameEdit()->isReadOnly());
  // The proposed name is selected, so typing replaces it instead of adding to it.
  EXPECT_EQ(dlg.NameEdit()->selectedText(), dlg.NameEdit()->text());
  EXPECT_FALSE(dlg.DeleteCheck()->isEnabled());
  dlg.NameEdit()->setFocus();
  QTest::keyClicks(dlg.NameEdit(), "Door with a long name");
  EXPECT_EQ(dlg.NameEdit()->text().toStdString(), "Door with a long") << "16 characters";
  Click(dlg.OkButton());
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetSet 2 Door with a long"});

  dlg.Show(1, 7, 4);
  // The limit of 16 characters holds for typing into a free slot; a name already stored is not
  // cut.
  EXPECT_EQ(dlg.NameEdit()->text().size(), 100) << "a stored name shows whole";
  EXPECT_TRUE(dlg.NameEdit()->isReadOnly());
  EXPECT_TRUE(dlg.DeleteCheck()->isEnabled());
  EXPECT_FALSE(dlg.DeleteCheck()->isChecked());
  dlg.DeleteCheck()->click();
  Click(dlg.OkButton());
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetClear 4"});
  // Deleting puts the slot's default name back, "Preset 05" for slot 4.
  EXPECT_EQ(Stored().m_PresetName[4], "Preset 05");

  dlg.Show(1, 7, 6);
  EXPECT_EQ(dlg.NameEdit()->text().size(), 2) << "shown byte for byte";
  Click(dlg.OkButton());
  // The text was not edited, yet OK still goes through the save, which turns the two bytes down
  // with a message before anything reaches the recorder.
  EXPECT_TRUE(Sent(0).empty()) << "and refused by the preset save";
  EXPECT_NE(ui.Calls().back().find("The preset name can only contain"), std::string::npos);

  dlg.Show(1, 7, 4);
  EXPECT_FALSE(dlg.DeleteCheck()->isChecked()) << "cleared at every showing";
  Click(dlg.CancelButton());
  dlg.Show(1, 9, 0);  // a camera the recorder does not have
  Click(dlg.OkButton());
  CPTZPresetDlg unset;  // no server, no camera
  unset.SetControlIndex(kInstance);
  unset.show();
  Click(unset.OkButton());
  // One check covers the three attempts above, since Sent returns whatever has come in since the
  // last call.
  EXPECT_TRUE(Sent(0).empty()) << "Cancel, an unknown camera and no camera send nothing";
}

TEST_F(PresetDialogs, LiLinPresetGoesThereThenSavesDwellAndSpeed) {
  shaped.m_eCameraType = clientkit::CPTZSettings::ECameraLiLin;
  // Ten seconds is slider position 4. Slot 5 gets a dwell that the slider cannot show, for the
  // second half of the test.
  shaped.m_PresetDwells[2] = 10;
  shaped.m_PresetSpeeds[2] = 4;
  shaped.m_PresetDwells[5] = 9;  // no slider position has 9 seconds
  shaped.m_PresetSpeeds[5] = 1;
  Store();
  CLiLinPresetDlg lilin;
  CPTZPresetDlg name;
  CLiLinGroupDlg groups;
  lilin.SetControlIndex(kInstance);
  EXPECT_EQ(lilin.TitleLabel()->text().toStdString(), "Preset ??");
  // Values of a dialog that has not been given a preset yet: 5 seconds and speed 3.
  EXPECT_EQ(lilin.DwellTime(), 5);
  EXPECT_EQ(lilin.Speed(), 3);

  // The command id carries the slot as its distance from ID_PRESET_SET_FIRST. All three dialogs
  // are passed in, and for a LiLin camera it is this one that opens, after the camera was sent to
  // the preset.
  ASSERT_TRUE(mgr.OnPresetSetCommand(1, 7, ID_PRESET_SET_FIRST + 2, lilin, name, groups, 0));
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetGo 2"});
  EXPECT_TRUE(lilin.isVisible());
  EXPECT_FALSE(name.isVisible());
  EXPECT_EQ(lilin.TitleLabel()->text().toStdString(), "Preset 3");
  EXPECT_EQ(lilin.DwellSlider()->value(), 4);
  EXPECT_EQ(lilin.DwellLabel()->text().toStdString(), "10 sec.");
  EXPECT_EQ(lilin.SpeedLabel()->text().toStdString(), "Fast");
  // The user moves both sliders one step left.
  QTest::keyClick(lilin.DwellSlider(), Qt::Key_Left);
  QTest::keyClick(lilin.SpeedSlider(), Qt::Key_Left);
  // Position 4 to 3 means 10 to 5 seconds, and speed 4 to 3 means "Fast" to "Medium". The save
  // then carries slot, seconds and speed: "2 5 3".
  EXPECT_EQ(lilin.DwellLabel()->text().toStdString(), "5 sec.");
  EXPECT_EQ(lilin.SpeedLabel()->text().toStdString(), "Medium");
  Click(lilin.OkButton());
  EXPECT_FALSE(lilin.isVisible());
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetSave 2 5 3"});

  // A stored dwell of 9 seconds: the slider stays where it was, the label
  // and the save carry the 9.
  ASSERT_TRUE(mgr.OnPresetSetCommand(1, 7, ID_PRESET_SET_FIRST + 5, lilin, name, groups, 0));
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetGo 5"});
  // The 3 is left over from the key press above. An untouched slider does not overwrite the stored
  // 9 seconds.
  EXPECT_EQ(lilin.DwellSlider()->value(), 3);
  EXPECT_EQ(lilin.DwellLabel()->text().toStdString(), "9 sec.");
  EXPECT_EQ(lilin.SpeedLabel()->text().toStdString(), "Slowest");
  Click(lilin.OkButton());
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetSave 5 9 1"});
  const clientkit::CPTZSettings s = Stored();
  EXPECT_EQ(s.m_bPresetSet[5], 1);
  EXPECT_EQ(s.m_PresetDwells[5], 9);

  ASSERT_TRUE(mgr.OnPresetSetCommand(1, 7, ID_PRESET_SET_FIRST + 2, lilin, name, groups, 0));
  // The move to the preset goes out as the dialog opens, so it has to be collected before Cancel
  // can be shown to send nothing.
  EXPECT_EQ(Sent(1), std::vector<std::string>{"PresetGo 2"});
  Click(lilin.CancelButton());
  EXPECT_FALSE(lilin.isVisible());
  EXPECT_TRUE(Sent(0).empty()) << "Cancel sends nothing";
}

TEST_F(PresetDialogs, LiLinGroupsShowAndSaveTheLowFourBits) {
  shaped.m_eCameraType = clientkit::CPTZSettings::ECameraLiLin;
  // The low four bits are 0101, so groups 0 and 2 are on. The high bits are set to show what a
  // save does with them.
  shaped.m_LiLinGroups = 0xF5;
  Store();
  CLiLinPresetDlg lilin;
  CPTZPresetDlg name;
  CLiLinGroupDlg groups;
  groups.SetControlIndex(kInstance);
  ASSERT_TRUE(mgr.OnPresetSetCommand(1, 7, ID_PRESET_SET_AUTOPAN, lilin, name, groups, 0));
  ASSERT_TRUE(groups.isVisible());
  std::string checks;
  for (int g = 0; g < 4; ++g) checks += groups.GroupCheck(g)->isChecked() ? '1' : '0';
  // Written from group 0 upwards, the reverse of the way the bits are read.
  EXPECT_EQ(checks, "1010");
  EXPECT_EQ(groups.GroupCheck(3)->text().toStdString(), "Group 4 (Preset 13, 14, 15, 16)");
  Click(groups.CancelButton());
  EXPECT_TRUE(Sent(0).empty()) << "Cancel sends nothing";
  EXPECT_EQ(Stored().m_LiLinGroups, 0xF5);

  ASSERT_TRUE(mgr.OnPresetSetCommand(1, 7, ID_PRESET_SET_AUTOPAN, lilin, name, groups, 0));
  groups.GroupCheck(1)->click();
  Click(groups.OkButton());
  EXPECT_FALSE(groups.isVisible());
  // Group 1 adds bit 1: 0101 becomes 0111, which is 7. The high four bits of 0xF5 are gone both
  // from the command and from the stored value.
  EXPECT_EQ(Sent(1), std::vector<std::string>{"SetAutoPanGroup 7"});
  EXPECT_EQ(Stored().m_LiLinGroups, 7);
}

TEST(LiLinDwell, SliderPositionsAndSeconds) {
  struct Case {
    int position, seconds;
  };
  // The five positions with their seconds, checked in both directions.
  for (const Case& c : {Case{1, 2}, Case{2, 3}, Case{3, 5}, Case{4, 10}, Case{5, 15}}) {
    EXPECT_EQ(LiLinDwellSeconds(c.position), c.seconds);
    EXPECT_EQ(LiLinDwellPosition(c.seconds), c.position);
  }
  // A position outside 1 to 5 gives the shortest dwell, 2 seconds.
  for (int position : {0, 6, -1}) EXPECT_EQ(LiLinDwellSeconds(position), 2) << position;
  // Seconds without a position give 0, which is not one of the slider's positions; 9 is the value
  // used in the dialog test above.
  for (int seconds : {0, 4, 9, 255}) EXPECT_EQ(LiLinDwellPosition(seconds), 0) << seconds;
  EXPECT_EQ(LiLinSpeedName(5), "Fastest");
  // Speeds run from 1 to 5, and a number on either side has an empty name.
  EXPECT_EQ(LiLinSpeedName(0), "");
  EXPECT_EQ(LiLinSpeedName(6), "");
}
