// The POS setup dialog's device list: what is listed, ticked and selected,
// what the panel shows, and what the toolbar leaves in the device list
// and its deleted list.
#include <gtest/gtest.h>

#include "Vistel/model/RemoteServer.h"
#include "Vistel/pos/PosSetupModel.h"

namespace {

using vistel::CPosSetupPageModel;
using vistel::CVideoTaggerContainer;
using vistel::EPOS_Setting;
using vistel::IVideoTagger;

// Drives the setup page's model without a window and checks both what it shows and what it leaves
// in the device container. Device builds one setting, and Page puts a list of them in a container,
// opens the model on it with two cameras and replaces the device dialog with a scripted answer.
// Tests then act on the model and read rows, selection, panel texts and the deleted list. The last
// tests follow the container's content to the settings that would be sent to the recorder.
EPOS_Setting Device(DWORD id, const char* name, const char* status = "OK", int active = 1, DWORD camera = 0) {
  EPOS_Setting s;
  s.PosId = id;
  s.Name = name;
  s.Status = status;
  s.bActive = active;
  s.IP = "10.0.0.7";
  s.SerialBoxType = "KVR-T52";
  s.TagFilterName = "Shop";
  if (camera != 0) {
    vistel::ECamera_Association a;
    a.CameraId = camera;
    s.vAssociation.push_back(a);
  }
  return s;
}

// The dialog callback captures this, so a Page has to stay where it was built and must not be
// copied. The model is declared after the server and container it is opened on, so it is destroyed
// before them.
struct Page {
  explicit Page(const std::vector<EPOS_Setting>& devices) {
    // Camera ids are 10 (Door) and 11 (Till), so an id differs from its position in the list and a
    // mix-up of the two would show.
    for (int i = 0; i < 2; ++i) {
      auto* cam = new vistel::CRemoteCamera;
      cam->m_nCameraId = 10 + i;
      cam->m_strName = i == 0 ? "Door" : "Till";
      server.m_Cameras.push_back(cam);
    }
    // The container is filled before Open, so the model finds its devices there. 900 becomes the
    // container's next device id.
    vistel::FillPosContainer(container, devices, 900);
    // Plays the user in the device dialog. A cancel returns false and leaves the setting
    // untouched; a confirm writes the current newName and the status "OK". The counter shows
    // whether the dialog was opened at all.
    model.SetDeviceDialogRunner([this](IVideoTagger* t, vistel::CRemoteServer*, CVideoTaggerContainer*) {
      ++dialogs;
      if (!confirm) return false;
      t->GetSetting()->Name = newName.c_str();
      t->GetSetting()->Status = "OK";
      return true;
    });
    model.Open(&container, &server);
  }
  // Joins text and tick into one string, so a ticked row A reads "A+" and an unticked one "A-".
  std::vector<std::string> Rows() const {
    std::vector<std::string> r;
    for (int i = 0; i < model.RowCount(); ++i) r.push_back(model.RowText(i) + (model.RowTicked(i) ? "+" : "-"));
    return r;
  }
  // Reads the container and not the model, since this list is what later goes out as deleted
  // devices.
  std::vector<std::string> Deleted() const {
    std::vector<std::string> r;
    for (IVideoTagger* t : container.m_aDeletedVideoTagger)
      r.push_back(std::string(t->GetSetting()->Name) + ":" + std::string(t->GetSetting()->Status));
    return r;
  }
  std::string Selected() const { return model.SelectedDevice() ? model.RowText(model.SelectedRow()) : "<none>"; }

  vistel::CRemoteServer server;
  CVideoTaggerContainer container;
  CPosSetupPageModel model;
  int dialogs = 0;
  bool confirm = true;
  std::string newName = "New";
};

TEST(PosSetupPage, DeviceListEdgeCases) {
  // All three are ticked, and cases that never call SelectRow expect C, the last row, to be
  // selected from the start.
  const std::vector<EPOS_Setting> three = {Device(1, "A"), Device(2, "B"), Device(3, "C")};
  struct Case {
    const char* what;
    std::vector<EPOS_Setting> devices;
    std::function<void(Page&)> act;
    std::vector<std::string> rows;  // name and box
    std::string selected;
    std::vector<std::string> deleted;
  } cases[] = {
      {"a deleted device is hidden and kept",
       {Device(1, "A"), Device(2, "B", "Deleted"), Device(3, "C")},
       [](Page& p) { p.model.OnOK(); },
       {"A+", "C+"},
       "C",
       {"B:Deleted"}},
      {"deleting the last of three selects the new last",
       three,
       [](Page& p) {
         p.model.SelectRow(2);
         p.model.Delete();
       },
       {"A+", "B+"},
       "B",
       {"C:Deleted"}},
      {"deleting the middle selects the one that moved up",
       three,
       [](Page& p) {
         p.model.SelectRow(1);
         p.model.Delete();
       },
       {"A+", "C+"},
       "C",
       {"B:Deleted"}},
      {"a device inserted in the same visit leaves no trace",
       three,
       [](Page& p) {
         // Insert leaves the new device selected, so Delete hits that one. It must not reach the
         // deleted list, unlike the devices that were there when the page opened.
         p.model.Insert();
         p.model.Delete();
       },
       {"A+", "B+", "C+"},
       "C",
       {}},
      {"an inserted device is ticked, last and selected",
       {Device(1, "A", "OK", 0)},
       [](Page& p) { p.model.Insert(); },
       {"A-", "New+"},
       "New",
       {}},
      {"a cancelled insert adds nothing",
       three,
       [](Page& p) {
         // The flag is read when the dialog runs, so it has to be set before Insert.
         p.confirm = false;
         p.model.Insert();
       },
       {"A+", "B+", "C+"},
       "C",
       {}},
      {"the second unticked and deleted leaves the first ticked",
       {Device(1, "A", "OK", 1), Device(2, "B", "OK", 0)},
       [](Page& p) {
         // Row 1 is selected explicitly. Its removal must not pass its unticked state on to the
         // row that becomes selected.
         p.model.SelectRow(1);
         p.model.Delete();
       },
       {"A+"},
       "A",
       {"B:Deleted"}},
      {"the first unticked keeps its box when the second goes",
       {Device(1, "A", "OK", 0), Device(2, "B", "OK", 1)},
       [](Page& p) {
         // The mirror case: the ticked row goes, and A has to keep its empty box when the
         // selection falls back to it.
         p.model.SelectRow(1);
         p.model.Delete();
       },
       {"A-"},
       "A",
       {"B:Deleted"}},
      {"deleting the only device leaves nothing selected",
       {Device(1, "A")},
       [](Page& p) { p.model.Delete(); },
       {},
       "<none>",
       {"A:Deleted"}},
      {"a configured device is renamed and stays selected",
       three,
       [](Page& p) {
         // Has to be set before Configure, which opens the dialog that reads it.
         p.newName = "B2";
         p.model.SelectRow(1);
         p.model.Configure();
       },
       {"A+", "B2+", "C+"},
       "B2",
       {}},
      {"unticking a box makes that row the selected one",
       three,
       [](Page& p) { p.model.SetTicked(0, false); },
       {"A-", "B+", "C+"},
       "A",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own page and container, so no deletion carries over to the next one.
    Page p(c.devices);
    c.act(p);
    EXPECT_EQ(c.rows, p.Rows());
    EXPECT_EQ(c.selected, p.Selected());
    EXPECT_EQ(c.deleted, p.Deleted());
    // OnOK brings the ticks into the settings' bActive. Row i can be compared with container entry
    // i because deleted devices sit in a separate list.
    p.model.OnOK();
    for (int i = 0; i < p.model.RowCount(); ++i)
      EXPECT_EQ(p.model.RowTicked(i) ? 1 : 0, p.container.GetIVideoTagger(i)->GetSetting()->bActive) << i;
  }
}

TEST(PosSetupPage, OneDeviceIsSelectedAtOnceAndOnlyOneRowAtATime) {
  Page one({Device(1, "Only", "OK", 0)});
  EXPECT_EQ(0, one.model.SelectedRow());
  EXPECT_EQ("Only", one.Selected());

  // With both devices unticked the first row is selected, whereas the ticked lists above start on
  // their last row.
  Page two({Device(1, "A", "OK", 0), Device(2, "B", "OK", 0)});
  EXPECT_EQ(0, two.model.SelectedRow());
  two.model.SelectRow(1);
  EXPECT_EQ(1, two.model.SelectedRow());
  EXPECT_EQ("B", two.Selected());
  // -1 clears the selection, and without one neither Delete nor Configure is offered.
  two.model.SelectRow(-1);
  EXPECT_EQ(-1, two.model.SelectedRow());
  EXPECT_FALSE(two.model.CanDelete());
  EXPECT_FALSE(two.model.CanConfigure());
}

TEST(PosSetupPage, SixtyFourDevicesDisableInsert) {
  std::vector<EPOS_Setting> many;
  // 63 devices leave room for exactly one more, so the single Insert below reaches the limit of
  // 64.
  for (DWORD i = 0; i < 63; ++i) many.push_back(Device(i + 1, "D"));
  Page p(many);
  EXPECT_TRUE(p.model.CanInsert());
  EXPECT_TRUE(p.model.Insert());
  EXPECT_EQ(64, p.model.RowCount());
  EXPECT_FALSE(p.model.CanInsert());
  EXPECT_FALSE(p.model.Insert());
  // The refused Insert must not open the dialog, so the count stays at the one from the successful
  // Insert.
  EXPECT_EQ(1, p.dialogs);
}

TEST(PosSetupPage, UntickingEmptiesThePanelAndTickingShowsItAgain) {
  // The second device is tied to camera id 11, the server's second camera. Its row therefore reads
  // "CAM02 Till" and the current camera is index 1, although the panel lists only one row.
  Page p({Device(1, "A"), Device(2, "Till POS", "OK", 1, 11)});
  p.model.SelectRow(1);
  const std::vector<std::string> full = {"Name: Till POS\r\n", "IP: 10.0.0.7\r\n", "Serial Box: KVR-T52\r\n",
                                         "Tag Filter: Shop\r\n"};
  // The labels and line ends stay when the panel is emptied; only the values go.
  const std::vector<std::string> empty = {"Name: \r\n", "IP: \r\n", "Serial Box: \r\n", "Tag Filter: \r\n"};
  EXPECT_EQ(full, p.model.PanelTexts());
  ASSERT_EQ(1u, p.model.CameraRows().size());
  EXPECT_EQ("CAM02 Till", p.model.CameraRows()[0].text);
  EXPECT_EQ(1, p.model.CurrentCamera());

  p.model.SetTicked(1, false);
  EXPECT_EQ(empty, p.model.PanelTexts());
  EXPECT_TRUE(p.model.CameraRows().empty());
  EXPECT_EQ(-1, p.model.CurrentCamera());

  // Unticking only hid the values: the same texts and camera return from the unchanged setting.
  p.model.SetTicked(1, true);
  EXPECT_EQ(full, p.model.PanelTexts());
  EXPECT_EQ(1, p.model.CurrentCamera());
}

TEST(PosSetupPage, SettingsSentListDevicesThenDeletedOnes) {
  // B arrives already deleted and A is deleted during the visit. A is therefore appended behind B,
  // giving C, B, A in the sent list, with the ids kept.
  Page p({Device(1, "A"), Device(2, "B", "Deleted"), Device(3, "C")});
  p.model.SelectRow(0);
  p.model.Delete();
  std::vector<std::string> sent;
  for (const EPOS_Setting& s : vistel::CollectPosSettings(p.container))
    sent.push_back(std::string(s.Name) + ":" + std::string(s.Status) + ":" + std::to_string(s.PosId));
  EXPECT_EQ((std::vector<std::string>{"C:OK:3", "B:Deleted:2", "A:Deleted:1"}), sent);
  EXPECT_EQ(900u, p.container.m_dwNextID);
}

// The recorder knows the serial boxes as "KTX-R47" and "KTX-R47_A" and makes
// no receiver for another name: the device list keeps the window's names,
// the recorder gets and gives back its own, other texts travel unchanged.
TEST(PosSetupPage, BoxTypesInTheRecordersNamesOnTheWire) {
  // The recorder column is used both as input and as expected output, the control column for what
  // the container holds in between. The lower-case row shows that the match is exact in case.
  const struct {
    const char *recorder, *control;
  } cases[] = {{"KTX-R47", "KVR-T52"},
               {"KTX-R47_A", "KVR-T52_A"},
               {"TCP Client", "TCP Client"},
               {"ktx-r47", "ktx-r47"},
               {"", ""},
               {"Other", "Other"}};
  for (const auto& c : cases) {
    EPOS_Setting d = Device(1, "A");
    d.SerialBoxType = c.recorder;
    CVideoTaggerContainer container;
    vistel::FillPosContainer(container, {d}, 900);
    ASSERT_EQ(1, container.GetVideoTaggerCount());
    EXPECT_EQ(c.control, std::string(container.GetIVideoTagger(0)->GetSetting()->SerialBoxType)) << c.recorder;
    const std::vector<EPOS_Setting> sent = vistel::CollectPosSettings(container);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(c.recorder, std::string(sent[0].SerialBoxType)) << c.recorder;
  }
  // A device the window made carries the window's name until it is sent.
  CVideoTaggerContainer container;
  // Device's default box type is already the window's name, so only the way out has to translate
  // it.
  vistel::FillPosContainer(container, {Device(1, "A")}, 900);
  EXPECT_EQ("KTX-R47", std::string(vistel::CollectPosSettings(container)[0].SerialBoxType));
}

}  // namespace
