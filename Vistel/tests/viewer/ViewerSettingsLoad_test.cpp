// What the viewer reads from an existing settings store, in order: the
// server list only without Connect All on start, the stored layout only
// when it is one the viewer has, then the OSD, POS, notices and sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vistel/viewer/LiveViewerModel.h"

using vistel::CLiveViewerModel;

namespace {

class CReadLog : public vistel::IViewerSettingsStore {
 public:
  bool IsNew() override { return false; }
  bool SaveGeneral(int, int) override { return Log("SaveGeneral"); }
  bool LoadGeneral(int&, int&) override { return Log("General"); }
  bool SaveOSD(const vistel::ViewerOsd&) override { return Log("SaveOSD"); }
  bool LoadOSD(vistel::ViewerOsd&) override { return Log("OSD"); }
  bool LoadPos(vistel::ViewerPosLook& pos) override {
    pos.enable = 1;
    pos.fontSize = 14;
    return Log("POS");
  }
  bool LoadNotices(vistel::ViewerNotices& n) override {
    n.showCameraEvent = 1;
    return Log("Notices");
  }
  bool SaveSound(int, int, const std::string&) override { return Log("SaveSound"); }
  bool LoadSound(int&, int&, std::string&) override { return Log("Sound"); }
  bool SaveArrangement(const std::vector<std::string>&, int) override { return Log("SaveArrangement"); }
  bool LoadServerList() override { return Log("ServerList"); }
  bool LoadMonitorDisplay(int& layout) override {
    Log("MonitorDisplay");
    layout = storedLayout;
    return hasDisplay;
  }
  bool Log(const char* what) {
    log.push_back(what);
    return true;
  }
  int storedLayout = 0;
  bool hasDisplay = true;
  std::vector<std::string> log;
};

}  // namespace

TEST(ViewerSettingsLoad, ServerListUnlessConnectAllAndOnlyAKnownLayout) {
  const std::vector<std::string> withList = {"General", "ServerList", "MonitorDisplay", "OSD",
                                             "POS",     "Notices",    "Sound"};
  const std::vector<std::string> withoutList = {"General", "MonitorDisplay", "OSD", "POS", "Notices", "Sound"};
  struct Case {
    bool connectAll;
    int stored;
    bool hasDisplay;
    int layout;  // the viewer's afterwards, from 3
    const std::vector<std::string>& reads;
  } cases[] = {
      {false, 1, true, 1, withList},  {true, 6, true, 6, withoutList}, {false, 12, true, 12, withList},
      {false, 13, true, 3, withList}, {false, -1, true, 3, withList},  {false, 1, false, 3, withList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.connectAll) + " " + std::to_string(c.stored) + " " + std::to_string(c.hasDisplay));
    CReadLog store;
    store.storedLayout = c.stored;
    store.hasDisplay = c.hasDisplay;
    CLiveViewerModel m;
    m.m_nLayoutIndex = 3;
    m.LoadOrImportSettings(&store, c.connectAll);
    EXPECT_EQ(store.log, c.reads);
    EXPECT_EQ(m.m_nLayoutIndex, c.layout);
    EXPECT_TRUE(m.LoadedFromStore());
    EXPECT_FALSE(m.ImportedFromRegistry());
    EXPECT_EQ(m.m_pos.enable, 1);
    EXPECT_EQ(m.m_pos.fontSize, 14);
    EXPECT_TRUE(m.m_bNoticesLoaded);
    EXPECT_EQ(m.m_notices.showCameraEvent, 1);
  }
}
