#include "clientkit/res/QvImageMgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "res/ResTestUtil.h"
#include "support/RecordingUiServices.h"

using namespace clientkit;

namespace {

std::string ImageFolder() {
  const std::string dir = restest::ScratchDir() + "/";
  QImage strip(16 * 4, 15, QImage::Format_RGB32);
  strip.fill(qRgb(0, 255, 0));
  EXPECT_TRUE(strip.save(QString::fromStdString(dir + "image_list.bmp"), "BMP"));
  restest::WriteFile(dir + "okh.bmp", "not a bitmap");
  return dir;
}

bool Called(clienttest::CRecordingUiServices& ui, const std::string& text) {
  for (const std::string& c : ui.Calls()) {
    if (c.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(QvImageMgr, TableOfTheLiveViewControl) {
  EXPECT_EQ(MAP_RESOURCEID_NAME_COUNT, 30);
  std::set<long> ids;
  for (int i = 0; i < MAP_RESOURCEID_NAME_COUNT; ++i) ids.insert(MAP_RESOURCEID_NAME[i].id);
  EXPECT_EQ(ids.size(), 30u);
  CQvImageMgr mgr;
  mgr.Initialize(MAP_RESOURCEID_NAME, MAP_RESOURCEID_NAME_COUNT, "/res/images/LiveViewer/");
  std::string name;
  EXPECT_TRUE(mgr.GetFileNameById(147, &name));
  EXPECT_EQ(name, "image_list.bmp");
  EXPECT_TRUE(mgr.GetFileNameById(381, &name));
  EXPECT_EQ(name, "ServerCamera.bmp");
  EXPECT_FALSE(mgr.GetFileNameById(999, &name));
  EXPECT_STREQ(MAP_RESOURCEID_NAME[4].path, "/res/images/LiveViewer/image_list.bmp");
}

TEST(QvImageMgr, ImagesLoadOnceAndKeysKeepRising) {
  clienttest::CRecordingUiServices ui;
  const std::string folder = ImageFolder();
  CQvImageMgr mgr;
  mgr.Initialize(MAP_RESOURCEID_NAME, MAP_RESOURCEID_NAME_COUNT, folder);
  {
    CQvImage image(&mgr);
    HBITMAP first = image.GetBitmap(147);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(first->pixel(3, 3), qRgb(0, 255, 0));
    EXPECT_EQ(image.GetBitmap(147), first);
    EXPECT_EQ(image.GetBitmap(148), nullptr);
    EXPECT_EQ(mgr.LoadedCount(), 1u);
    CQvImage second(&mgr);
    EXPECT_NE(second.GetBitmap(147), first);  // every image its own copy
    EXPECT_EQ(mgr.LoadedCount(), 2u);
  }
  EXPECT_EQ(mgr.LoadedCount(), 0u);  // given back by the images
  EXPECT_TRUE(ui.Calls().empty());

  int key = -1;
  HBITMAP bmp = nullptr;
  ASSERT_TRUE(mgr.LoadImage(147, &key, &bmp));
  EXPECT_EQ(key, 3);  // 1 and 2 went to the images above
  EXPECT_TRUE(mgr.ReleaseImage(key));
  EXPECT_FALSE(mgr.ReleaseImage(key));
  ASSERT_TRUE(mgr.LoadImage(147, &key, &bmp));
  EXPECT_EQ(key, 4);

  // A new start begins again at 1.
  mgr.Initialize(MAP_RESOURCEID_NAME, MAP_RESOURCEID_NAME_COUNT, folder);
  EXPECT_EQ(mgr.LoadedCount(), 0u);
  ASSERT_TRUE(mgr.LoadImage(147, &key, &bmp));
  EXPECT_EQ(key, 1);
}

TEST(QvImageMgr, UnlistedIdsAndBadFilesAreReported) {
  clienttest::CRecordingUiServices ui;
  const std::string folder = ImageFolder();
  CQvImageMgr mgr;
  mgr.Initialize(MAP_RESOURCEID_NAME, MAP_RESOURCEID_NAME_COUNT, folder);
  int key = -1;
  HBITMAP bmp = reinterpret_cast<HBITMAP>(1);
  EXPECT_FALSE(mgr.LoadImage(999, &key, &bmp));
  EXPECT_EQ(key, 0);
  EXPECT_EQ(bmp, nullptr);
  EXPECT_TRUE(Called(ui, "This resource id 999 is not listed in MAP_RESOURCEID_NAME[]"));
  CQvImage broken(&mgr);
  EXPECT_EQ(broken.GetBitmap(132), nullptr);  // okh.bmp holds no picture
  EXPECT_TRUE(Called(ui, "Can't load file: " + folder + "okh.bmp"));
  EXPECT_EQ(broken.GetBitmap(140), nullptr);  // login.bmp is missing
  EXPECT_TRUE(Called(ui, "Can't load file: " + folder + "login.bmp"));
  EXPECT_EQ(ui.Calls().size(), 3u);
  CQvImage orphan(nullptr);
  EXPECT_EQ(orphan.GetBitmap(147), nullptr);
}
