// The camera page on a recorder model filled in place: which recorders
// take profiles, what the combo box and the detail texts show, what OK
// makes of the choices, the copy to cameras of the same type, and profile
// lists the recorder's parser read from bad replies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/setup/CameraPage.h"
#include "Vistel/viewer/MultiTree.h"
#include "support/QtApp.h"

namespace ck = clientkit;
using namespace vistel;

namespace {

constexpr int kInstance = 41;

ck::SProfileInfo Profile(const char* name) {
  ck::SProfileInfo p;
  p.strProfileName = name;
  return p;
}

const std::vector<ck::SProfileInfo> kThree = {Profile("Original"), Profile("Normal"), Profile("Low")};

struct CameraSpec {
  int id;
  int type;
  std::vector<ck::SProfileInfo> profiles;
  std::string active = "Original";
  bool autoOn = false;
  int state = 0;
};

// Recorder 1 of the given type and version with the cameras, and the page
// on it.
class CPageRig {
 public:
  CPageRig(const char* type, const char* version, const std::vector<CameraSpec>& cameras, const char* name = "R1") {
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = 1;
    r.m_strName = name;
    r.m_ServerInfo.SetServerInfo(type, version);
    for (const CameraSpec& spec : cameras) {
      auto* c = new CRemoteCamera;
      c->m_nCameraId = spec.id;
      c->m_pServer = &r;
      c->m_strName = ("Cam" + std::to_string(spec.id)).c_str();
      c->m_nCameraType = spec.type;
      c->m_Profiles = spec.profiles;
      c->m_strActiveProfile = spec.active;
      c->m_bAutoProfile = spec.autoOn ? 1 : 0;
      c->m_nState = spec.state;
      r.m_Cameras.push_back(c);
    }
    Finish(r);
  }
  // A recorder record made by the caller.
  explicit CPageRig(CRemoteServer& r) { Finish(r); }
  ~CPageRig() {
    page.reset();
    SetInstanceServerMgr(kInstance, nullptr);
  }

  void Select(int cameraId) {
    QTreeWidgetItem* item = page->CameraItem(cameraId);
    ASSERT_NE(item, nullptr) << cameraId;
    const QRect r = page->Tree()->visualItemRect(item);
    QTest::mouseClick(page->Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 4, r.center().y()));
    ASSERT_EQ(page->TitleText().toStdString(), "Cam" + std::to_string(cameraId));
  }
  void Choose(int entry) {
    page->ProfileCombo()->setCurrentIndex(entry);
    emit page->ProfileCombo()->activated(entry);
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (int i = 0; i < page->ProfileCombo()->count(); ++i)
      out.push_back(page->ProfileCombo()->itemText(i).toStdString());
    return out;
  }
  std::vector<std::string> Details() {
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i) out.push_back(page->DetailText(i).toStdString());
    return out;
  }
  // "Low" or "Normal auto".
  std::string Active(int cameraId) {
    std::string name;
    bool autoOn = false;
    mgr.GetActiveProfile(1, cameraId, name, autoOn);
    return name + (autoOn ? " auto" : "");
  }

  CRemoteServerMgr mgr;
  std::unique_ptr<CCameraPage> page;

 private:
  void Finish(CRemoteServer& r) {
    clienttest::EnsureQtApp();
    mgr.SetInstance(kInstance);
    mgr.AddServer(r);
    SetInstanceServerMgr(kInstance, &mgr);
    page = std::make_unique<CCameraPage>();
    page->SetInstance(kInstance);
    page->Create(nullptr);
    page->resize(500, 300);
    page->show();
    QApplication::processEvents();
  }
};

const std::vector<std::string> kNone = {"-", "-", "-", "-", "-"};

}  // namespace

TEST(CameraPage, OnlyRecordersFromTheirProfileVersionOfferAChoice) {
  const struct {
    const char* type;
    const char* version;
    bool offered;
  } cases[] =
      {
          {"Halvane", "3,2,0,0", true}, {"Halvane", "3,1,9,9", false},
          {"Halvane", "4,0,0,0", true},  // the whole version counts, not each number
          {"Halvane", "4", false},       // not a version of this type: no numbers
          {"Sentrio", "2.4", true},     {"Sentrio", "2.3", false},
          {"Sentrio", "", false},       {"Sentrio", "4", true},
          {"Sentrio", "a.b", false},
      };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.type) + " '" + k.version + "'");
    CPageRig rig(k.type, k.version, {{0, 1, kThree, "Normal"}, {1, 1, kThree}});
    rig.Select(0);
    EXPECT_EQ(rig.page->ProfileCombo()->isEnabled(), k.offered);
    EXPECT_EQ(rig.page->CopyButton()->isEnabled(), k.offered);
    if (!k.offered) {
      EXPECT_EQ(rig.page->ProfileCombo()->count(), 0);
      EXPECT_EQ(rig.Details(), kNone);
      continue;
    }
    // "Auto" for the other type only; the active profile is chosen.
    const bool halvane = std::string(k.type) == "Halvane";
    EXPECT_EQ(rig.Entries().front(), halvane ? "Auto" : "Original");
    EXPECT_EQ(rig.page->ProfileCombo()->currentText(), "Normal");
  }
}

TEST(CameraPage, TheDetailsShowWhatEachProfileCarries) {
  ck::SProfileInfo original = Profile("Original"), normal = Profile("Normal"), low = Profile("Low"),
                   custom = Profile("Custom");
  original.strVideoFormat = "H.264";
  original.strFrameRate = "30";
  original.strResolution = "1920x1080";
  original.strQuality = "High";
  normal.strFrameRate = "0";
  normal.nFrameRate = 15;
  normal.strResolution = "640x480";
  normal.strQuality = "Good";
  normal.nBitRate = 512;
  normal.bHasBitRate = true;
  custom.nFrameRate = 5;
  CPageRig rig("Halvane", "3,2,0,0", {{0, 1, {original, normal, low, custom}, "Normal", true}});
  rig.Select(0);
  EXPECT_EQ(rig.Entries(), (std::vector<std::string>{"Auto", "Original", "Normal", "Low", ""}));
  // "Auto" is chosen and shows the first profile.
  EXPECT_EQ(rig.page->ProfileCombo()->currentIndex(), 0);
  EXPECT_EQ(rig.Details(), (std::vector<std::string>{"H.264", "30 fps", "-", "High", "-"}));
  const struct {
    int entry;
    std::vector<std::string> details;
  } cases[] = {
      {0, kNone},                                        // "Auto" itself has no details
      {1, {"H.264", "30 fps", "-", "High", "-"}},        // the original stream: no resolution
      {2, {"-", "15 fps", "640x480", "-", "512 kbps"}},  // text "0": the number; bit rate over quality
      {3, kNone},                                        // nothing known
      {4, {"-", "5 fps", "-", "-", "-"}},                // a name the viewer does not know
  };
  for (const auto& k : cases) {
    rig.Choose(k.entry);
    EXPECT_EQ(rig.Details(), k.details) << k.entry;
  }
}

TEST(CameraPage, OkMakesTheChoicesActiveAndListsOnlyPlayingCamerasThatChanged) {
  const struct {
    const char* pick;  // the combo's text
    const char* before;
    bool autoBefore;
    int state;
    const char* after;
    bool applied;
  } cases[] = {
      {"Auto", "Normal", false, 1, "Normal auto", false},  // the name stays: no reconnect
      {"Auto", "Low", false, 1, "Normal auto", true},     {"Low", "Normal", true, 1, "Low", true},
      {"Low", "Normal", false, 0, "Low", false},  // not playing: nothing to reconnect
      {"Normal", "Normal", true, 1, "Normal", false},     {"Normal", "Normal", false, 1, "Normal", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.pick) + " over " + k.before + " state " + std::to_string(k.state));
    CPageRig rig("Halvane", "3,2,0,0", {{7, 1, kThree, k.before, k.autoBefore, k.state}});
    const std::string before = rig.Active(7);
    rig.Select(7);
    rig.Choose(rig.page->ProfileCombo()->findText(k.pick));
    EXPECT_EQ(rig.Active(7), before) << "nothing before OK";
    rig.page->OnOK();
    EXPECT_EQ(rig.Active(7), k.after);
    const ProfileRequest want =
        k.applied ? ProfileRequest{{1, {{7, std::string(k.after).substr(0, std::string(k.after).find(' '))}}}}
                  : ProfileRequest{};
    EXPECT_EQ(rig.page->GetAppliedChanges(), want);
  }
}

TEST(CameraPage, ForTheRecorderTypeTheFirstProfileStandsForAutoAndOneProfileLeavesNoChoice) {
  CPageRig rig("Sentrio", "2.8", {{0, 1, kThree, "Low", true}, {1, 1, {Profile("Original")}}, {2, 1, kThree}});
  rig.Select(0);
  EXPECT_EQ(rig.Entries(), (std::vector<std::string>{"Original", "Normal", "Low"}));
  EXPECT_EQ(rig.page->ProfileCombo()->currentIndex(), 0);
  rig.Choose(2);
  rig.Select(1);
  EXPECT_EQ(rig.Entries(), std::vector<std::string>{"Original"});
  EXPECT_FALSE(rig.page->ProfileCombo()->isEnabled());
  EXPECT_FALSE(rig.page->CopyButton()->isEnabled());
  // The pick waits with the page, also when its tab is left and entered.
  rig.page->OnActivatePage();
  EXPECT_EQ(rig.page->TitleText(), "");
  rig.Select(0);
  EXPECT_EQ(rig.page->ProfileCombo()->currentText(), "Low");
  rig.page->OnOK();
  EXPECT_EQ(rig.Active(0), "Low");
}

TEST(CameraPage, CopyToOffersTheCamerasOfTheSameTypeAndGivesTheCheckedOnesTheChoice) {
  const std::vector<CameraSpec> cameras = {
      {0, 1, kThree},                 // the source
      {1, 1, kThree},                 // same type
      {2, 1, {}},                     // same type, no profiles at all
      {3, 1, {Profile("Original")}},  // one profile: nothing to copy to
      {4, 0, kThree},                 // another type
  };
  for (const char* name : {"R1", ""}) {
    SCOPED_TRACE(name);
    CPageRig rig("Halvane", "3,2,0,0", cameras, name);
    int runs = 0;
    bool confirm = false;
    rig.page->m_runCopyDialog = [&](CSelectTreeCamerasDlg& dlg) {
      ++runs;
      QTreeWidget* tree = dlg.Tree();
      EXPECT_EQ(tree->topLevelItemCount(), 1);
      EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), *name ? "R1(127.0.0.1)" : "127.0.0.1");
      EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
      for (int c : {1, 2}) {
        QTreeWidgetItem* item = dlg.CameraItem(1, c);
        if (item == nullptr) {
          ADD_FAILURE() << "camera " << c << " not offered";
          continue;
        }
        item->setCheckState(0, Qt::Checked);
      }
      if (confirm) dlg.accept();
      else dlg.reject();
      return confirm;
    };
    rig.Select(0);
    rig.Choose(rig.page->ProfileCombo()->findText("Low"));
    QTest::mouseClick(rig.page->CopyButton(), Qt::LeftButton);
    rig.page->OnOK();
    EXPECT_EQ(rig.Active(1), "Original") << "a cancelled copy changes nothing";
    confirm = true;
    QTest::mouseClick(rig.page->CopyButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 2);
    rig.Select(1);
    EXPECT_EQ(rig.page->ProfileCombo()->currentText(), "Low") << "the copied choice is shown";
    rig.page->OnOK();
    for (int c : {0, 1, 2}) EXPECT_EQ(rig.Active(c), "Low") << c;
    for (int c : {3, 4}) EXPECT_EQ(rig.Active(c), "Original") << c;
  }
}

TEST(CameraPage, CopyIsOffWithoutCandidates) {
  CPageRig rig("Halvane", "3,2,0,0", {{0, 1, kThree}, {1, 0, kThree}});
  rig.Select(0);
  EXPECT_TRUE(rig.page->ProfileCombo()->isEnabled());
  EXPECT_FALSE(rig.page->CopyButton()->isEnabled());
}

TEST(CameraPage, ProfileListsFromBadRepliesNeitherBreakThePageNorInventAChoice) {
  // What the recorder's reply parser makes of them: no profile, one, 200
  // with names of 1,000 characters, rates that are not numbers.
  const std::string longName(1000, 'x');
  std::string body =
      "Device-Count: 3\r\nDevice-ID_0: 10\r\nProfile-Count_0: 0\r\n"
      "Device-ID_1: 11\r\nProfile-Count_1: 1\r\nProfile-Name_1_0: Original\r\n"
      "Device-ID_2: 12\r\nProfile-Count_2: 200\r\n";
  for (int j = 0; j < 200; ++j) {
    const std::string n = "_2_" + std::to_string(j) + ": ";
    body += "Profile-Name" + n + longName + std::to_string(j) + "\r\nFrame-Rate" + n + "fast\r\nBit-Rate" + n +
            "lots\r\nQuality" + n + "fine\r\n";
  }
  ck::ProfileList profiles;
  ASSERT_TRUE(ck::CQVSPClient::ParseProfileInfo(body.c_str(), profiles));
  CRemoteServer r("127.0.0.1");
  r.m_nServerId = 1;
  r.m_ServerInfo.SetServerInfo("Sentrio", "2.8");
  for (int id : {10, 11, 12}) {
    auto* c = new CRemoteCamera;
    c->m_nCameraId = id;
    c->m_pServer = &r;
    c->m_strName = ("Cam" + std::to_string(id)).c_str();
    c->m_nCameraType = 1;
    r.m_Cameras.push_back(c);
  }
  r.ApplyProfiles(profiles);
  CPageRig rig(r);
  rig.Select(12);
  ASSERT_EQ(rig.page->ProfileCombo()->count(), 200);
  EXPECT_EQ(rig.Entries()[199], "") << "an unknown name has an empty entry";
  EXPECT_EQ(rig.Details(), (std::vector<std::string>{"-", "fast fps", "-", "fine", "-"}));
  rig.Choose(199);
  // No profiles: nothing to pick, and copying picks nothing either.
  rig.Select(10);
  EXPECT_EQ(rig.page->ProfileCombo()->count(), 0);
  bool copied = false;
  rig.page->m_runCopyDialog = [&](CSelectTreeCamerasDlg&) { return copied = true; };
  QTest::mouseClick(rig.page->CopyButton(), Qt::LeftButton);
  EXPECT_FALSE(copied);
  rig.Choose(-1);
  rig.Select(11);
  EXPECT_FALSE(rig.page->ProfileCombo()->isEnabled());
  rig.page->OnOK();
  EXPECT_EQ(rig.Active(12), longName + "199");
  EXPECT_EQ(rig.Active(10), "") << "kept as it was";
}
