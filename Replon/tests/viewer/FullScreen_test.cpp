// Full screen over faked monitors: the second grid's place on the monitor,
// the engine's rendering moving to it and back, Escape and the menu's
// toggle.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <thread>

#include "Replon/app/InstanceTables.h"
#include "Replon/engine/H264Player.h"
#include "Replon/viewer/FullScreenWnd.h"
#include "support/QtApp.h"

using namespace replon;

namespace {

TEST(FullScreenGrid, IsTheFourToThreePartOfTheMonitor) {
  const struct {
    int w, h;
    RECT grid;
  } cases[] = {{1920, 1080, {240, 0, 1680, 1080}},
               {1280, 1024, {0, 32, 1280, 992}},
               {1600, 1200, {0, 0, 1600, 1200}},
               {1024, 1280, {0, 256, 1024, 1024}}};
  for (const auto& c : cases) {
    const RECT r = FullScreenGridRect(c.w, c.h);
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}),
              (std::array<LONG, 4>{c.grid.left, c.grid.top, c.grid.right, c.grid.bottom}))
        << c.w << "x" << c.h;
  }
}

class FullScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    m_viewer.reset(new QWidget);
    m_instance = static_cast<int>(g_ViewerEngines.size());
    g_ViewerEngines.push_back(&m_engine);
    m_engine.Start();
    m_grid = new CQvScreenWnd(m_viewer.get());
    m_grid->Place(QRect(0, 0, 640, 480));
    m_grid->Attach(m_instance);
    m_viewer->show();
    m_fs.reset(new CViewerFullScreen(m_viewer.get(), m_grid));
    m_fs->SetMonitors({RECT{0, 0, 1920, 1080}, RECT{1920, 0, 3200, 1024}});
    m_fs->ChildGrid()->Attach(m_instance);
    ASSERT_TRUE(m_fs->Connect(m_engine));
  }
  void TearDown() override {
    m_engine.StopThread();
    m_fs.reset();
    g_ViewerEngines[m_instance] = nullptr;
  }
  // Which grid the engine's next frame reaches.
  CQvScreenWnd* Rendering() {
    const int main = m_grid->PresentedFrames(), child = m_fs->ChildGrid()->PresentedFrames();
    m_engine.Repaint();
    for (int i = 0; i < 500; ++i) {
      if (m_grid->PresentedFrames() != main) return m_grid;
      if (m_fs->ChildGrid()->PresentedFrames() != child) return m_fs->ChildGrid();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }
  void ExpectNormal() {
    EXPECT_EQ(m_fs->m_bFullScreen, 0);
    EXPECT_TRUE(m_viewer->isVisible());
    EXPECT_FALSE(m_fs->Window()->isVisible());
    EXPECT_EQ(Rendering(), m_grid);
  }

  CH264Player m_engine;
  int m_instance = 0;
  std::unique_ptr<QWidget> m_viewer;
  CQvScreenWnd* m_grid = nullptr;
  std::unique_ptr<CViewerFullScreen> m_fs;
};

TEST_F(FullScreenTest, RenderingMovesToTheMonitorsGridAndEscapeReturns) {
  ExpectNormal();
  const struct {
    int monitor;
    QRect window, grid;
  } cases[] = {{0, {0, 0, 1920, 1080}, {240, 0, 1440, 1080}}, {1, {1920, 0, 1280, 1024}, {0, 32, 1280, 960}}};
  for (const auto& c : cases) {
    m_fs->SetCurrentMonitor(c.monitor);
    m_fs->OnFullScreen();
    EXPECT_EQ(m_fs->Window()->geometry(), c.window) << c.monitor;
    EXPECT_EQ(m_fs->ChildGrid()->geometry(), c.grid) << c.monitor;
    EXPECT_EQ(m_fs->ChildGrid()->ClientSize(), c.grid.size()) << c.monitor;
    EXPECT_FALSE(m_viewer->isVisible());
    EXPECT_TRUE(m_fs->Window()->isVisible());
    EXPECT_EQ(Rendering(), m_fs->ChildGrid()) << c.monitor;
    QTest::keyRelease(m_fs->Window(), Qt::Key_Escape);
    ExpectNormal();
  }
  // Escape in the normal view changes nothing.
  EXPECT_FALSE(m_fs->OnEscapeUp());
  ExpectNormal();
}

TEST_F(FullScreenTest, ToggleTwiceRestoresTheState) {
  m_fs->OnToggleFullScreen();
  EXPECT_EQ(m_fs->m_bFullScreen, 1);
  EXPECT_EQ(Rendering(), m_fs->ChildGrid());
  m_fs->OnToggleFullScreen();
  ExpectNormal();
  // From full screen, twice comes back to full screen.
  m_fs->OnFullScreen();
  m_fs->OnToggleFullScreen();
  m_fs->OnToggleFullScreen();
  EXPECT_EQ(m_fs->m_bFullScreen, 1);
  EXPECT_EQ(Rendering(), m_fs->ChildGrid());
  EXPECT_TRUE(m_fs->OnEscapeUp());
  ExpectNormal();
}

}  // namespace
