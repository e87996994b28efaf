// The fixture of the viewer method tests: the live server of
// LiveServerFixture.h with viewers of differing rights, a camera monitor
// whose table lists the replay family (cameras on channels 0 and 3, traced),
// and the daemon's working folder on a second file system, so that the
// e-map folder "./EMap" exists there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/support/ReplayCam.h"
#include "core/DataCallback.h"
#include "daemon/DaemonWiring.h"
#include "servers/LiveServerFixture.h"
#include "support/WorkFolder.h"

namespace livetest {

// "viewer": every camera, PTZ, e-map editing; "noptz": every camera, no PTZ,
// no e-map editing; "cam3": PTZ on camera index 3 only; "gone": every right
// but deleted after its login by DeleteGone.
constexpr const char* kViewerAccess =
    "viewer;1,2,3,4,5,6,7,8,9;;1;0;1;0;1\n"
    "noptz;1,2,3,4,5,6,7,8,9;;0;0\n"
    "cam3;4;;1;0\n"
    "gone;1,2,3,4,5,6,7,8,9;;1;0;1;0;1\n";

class ViewerTest : public LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), kViewerAccess));
    ASSERT_TRUE(g_UserList.LoadSetting("access"));

    g_systemInfo = new NVRStatusInfo;
    g_pQvspServer = m_server;
    ConnectFramePath();
    DataCallbackInitial();
    cameratest::ClearReplayTrace();
    for (int i = 0; i < CIPCamMonitor::sm_manufactor_count; ++i) m_rows.push_back(CIPCamMonitor::sm_manufactor_list[i]);
    m_rows.push_back(cameratest::ReplayFactoryRow(cameratest::kReplayFamily));
    m_factories.reset(new CManufactorListOverride(m_rows.data(), static_cast<int>(m_rows.size())));
    m_monitor = new CIPCamMonitor;
    g_pIPCamMonitor = m_monitor;
    ConnectCameraMonitor();
    for (long ch : {0L, 3L}) {
      auto source = std::make_shared<cameratest::ReplaySource>();
      source->startReceiver = false;
      source->ptzCaps = qvPTZEnable | qvPTZPreset;
      const std::string host = "cam-" + std::to_string(ch);
      cameratest::RegisterSource(host, source);
      LITE_CONNECT_PARAM record = cameratest::ReplayRecord(ch, host, cameratest::kReplayFamily);
      ASSERT_TRUE(m_monitor->CreateIPCam(&record, FALSE, FALSE));
      Barrier(ch);
    }
    Calls(0);
    Calls(3);

    m_workFolder.reset(new vigiltest::CWorkFolder(m_root));
    ASSERT_TRUE(m_workFolder->Ok());
    m_work = m_workFolder->Dir();
  }

  void TearDown() override {
    m_workFolder.reset();
    g_pIPCamMonitor = nullptr;
    ConnectCameraMonitor();
    delete m_monitor;
    m_factories.reset();
    cameratest::ClearSources();
    // The server's requests end before the frame path and tables go.
    LiveServerTest::TearDown();
    DataCallbackClose();
    g_pQvspServer = nullptr;
    ConnectFramePath();
    NVRStatusInfo* info = g_systemInfo;
    g_systemInfo = nullptr;
    delete info;
  }

  // Returns once channel ch's queue handled everything posted before.
  void Barrier(long ch) { ASSERT_TRUE(m_monitor->SendMessage(static_cast<LITE_MSG>(99), nullptr, 0, ch)); }

  // The driver calls of channel ch since the last look.
  std::vector<std::string> Calls(long ch) {
    std::vector<std::string> calls;
    for (const cameratest::TraceEntry& e : cameratest::ReplayTrace()) {
      if (e.id == ch && e.what != "create" && e.what != "connect") calls.push_back(e.what);
    }
    cameratest::ClearReplayTrace();
    return calls;
  }

  // Removes "gone" from the user list (its sessions stay).
  void DeleteGone() {
    std::string access = kViewerAccess;
    access.erase(access.find("gone;"));
    ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), access));
    ASSERT_TRUE(g_UserList.LoadSetting("access"));
  }

  // "<method> <uri> <version>" with CSeq 7, the session and the extra lines.
  static std::string Req(const std::string& method, const std::string& uri, const std::string& version, DWORD session,
                         const std::string& extra = "") {
    return QvspRequestText(method, uri, version, 7, "User-Session-No: " + std::to_string(session) + "\r\n" + extra);
  }
  static std::string Error(const std::string& word) { return word + " 500\r\nCSeq: 7\r\n\r\n"; }

  std::vector<ManufactorModuleItem> m_rows;
  std::unique_ptr<CManufactorListOverride> m_factories;
  CIPCamMonitor* m_monitor = nullptr;
  std::unique_ptr<vigiltest::CWorkFolder> m_workFolder;
  std::string m_work;
};

}  // namespace livetest
