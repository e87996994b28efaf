// A viewer window over a player test's engine, as its instance's viewer:
// embedded, waiting for the page's login, with no grid window, no dialog
// slot and a fake mixer; its settings file removed at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/viewer/ViewerFakes.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/tests/support/RecordingUiServices.h"

namespace viewertest {

class CViewerOnEngineTest : public playertest::PlayerTest {
 protected:
  ~CViewerOnEngineTest() override { CloseViewer(); }

  // The viewer of instance `instance`, whose engine the test's becomes.
  void OpenViewer(int instance) {
    m_instance = instance;
    if (replon::g_ViewerEngines.size() <= static_cast<size_t>(instance)) replon::g_ViewerEngines.resize(instance + 1);
    replon::g_ViewerEngines[static_cast<size_t>(instance)] = m_player.get();
    replon::SetViewerGridFactory([](QWidget*, const std::string&) -> replon::IViewerGrid* { return nullptr; });
    replon::SetViewerDialogs(replon::ViewerDialogs());
    m_viewer = std::make_unique<replon::CViewerDlg>();
    m_viewer->SetInstanceIndex(instance);
    m_viewer->SetClientRect(0, 0, 640, 480);
    m_viewer->SetEmbedded(1);
    m_viewer->SetWaitForPageLogin(TRUE);
    m_viewer->SetVolumeOut(&m_volume);
    EXPECT_TRUE(m_viewer->Create(replon::CViewerDlg::kTemplateId, nullptr));
    // The first viewer of the process installs the desktop's services.
    clientkit::SetUiServices(&m_ui);
    m_settingsFile = m_viewer->Settings()->GetSettingsFilePath();
  }

  void CloseViewer() {
    if (!m_viewer) return;
    m_viewer.reset();
    replon::g_ViewerEngines[static_cast<size_t>(m_instance)] = nullptr;
    replon::SetViewerGridFactory(nullptr);
    if (!m_settingsFile.empty()) remove(m_settingsFile.c_str());
  }

  clienttest::CRecordingUiServices m_ui;
  CFakeMixer::State m_mixer;
  replon::CVolumeOutMaster m_volume{std::make_unique<CFakeMixer>(m_mixer)};
  int m_instance = 0;
  std::unique_ptr<replon::CViewerDlg> m_viewer;
  std::string m_settingsFile;
};

}  // namespace viewertest
