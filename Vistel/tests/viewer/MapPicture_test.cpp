// The recorder's map picture window: pictures told by their first bytes,
// sized and labelled by the window, and the fetch through a scripted peer
// playing the recorder (names with folders, pictures that are no picture).
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <string>
#include <vector>

#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/MapPictureWnd.h"
#include "clientkit/res/BmpFileWriter.h"
#include "clientkit/res/JpegFile.h"
#include "support/QtApp.h"
#include "support/ScriptedQvspPeer.h"

using namespace vistel;
namespace ck = clientkit;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A w x h picture whose red grows to the right and green downwards.
std::vector<BYTE> Gradient(int w, int h) {
  std::vector<BYTE> px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<BYTE>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<BYTE>(y * 255 / std::max(1, h - 1));
      p[2] = 40;
    }
  return px;
}

std::string Jpeg(int w, int h) {
  ::mkdir(CTolmoEMapDlg::ResourceFolder().c_str(), 0700);
  const std::string path = CTolmoEMapDlg::ResourceFolder() + "tmp-make.jpg";
  const std::vector<BYTE> px = Gradient(w, h);
  EXPECT_TRUE(ck::JpegFile::WriteJpegFile(path, px.data(), w, h, TRUE, 90));
  const std::string bytes = ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

std::string Bitmap(int w, int h) {
  ::mkdir(CTolmoEMapDlg::ResourceFolder().c_str(), 0700);
  const std::string path = CTolmoEMapDlg::ResourceFolder() + "tmp-make.bmp";
  const std::vector<BYTE> px = Gradient(w, h);
  ck::BmpFileWriter writer;
  writer.SaveBmp(path, px.data(), w, h);
  const std::string bytes = ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

// The window showing bytes stored under name in the resource folder.
struct Shown {
  explicit Shown(const std::string& name, const std::string& bytes) {
    ::mkdir(CTolmoEMapDlg::ResourceFolder().c_str(), 0700);
    WriteFile(CTolmoEMapDlg::ResourceFolder() + name, bytes);
    dlg.SetMapFileName(name);
    dlg.ShowMap();
  }
  bool app = (clienttest::EnsureQtApp(), true);  // before the window
  CTolmoEMapDlg dlg;
};

}  // namespace

// Large pictures are squeezed into 800 x 600 and labelled with their own
// size; small ones keep theirs, centred in a 320-pixel area.
TEST(MapPicture, WindowFollowsThePictureSize) {
  struct Case {
    int w, h;
    QRect picture;  // in the area
    QSize area;
  } cases[] = {
      {1024, 768, QRect(0, 0, 800, 600), QSize(800, 600)},
      {200, 150, QRect(60, 0, 200, 150), QSize(320, 150)},
      {640, 20, QRect(0, 0, 640, 20), QSize(640, 30)},
      {900, 100, QRect(0, 0, 800, 100), QSize(800, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const MapPictureLayout l = LayoutForPicture(c.w, c.h);
    EXPECT_EQ(l.picture, c.picture);
    EXPECT_EQ(l.area, c.area);
    EXPECT_EQ(l.labelWidth, c.area.width() + 12);
  }
  Shown big("emap.jpg", Jpeg(1024, 768));
  EXPECT_EQ(big.dlg.Picture().Width(), 1024);
  EXPECT_EQ(big.dlg.PreviewWnd()->size(), QSize(800, 600));
  EXPECT_TRUE(big.dlg.SizeLabel()->text().endsWith(": 1024 x 768")) << big.dlg.SizeLabel()->text().toStdString();
  // The whole picture is stretched in: its far corner is shown.
  QImage shown(800, 600, QImage::Format_RGB32);
  big.dlg.PreviewWnd()->render(&shown);
  EXPECT_GT(qRed(shown.pixel(799, 599)), 200);
  EXPECT_GT(qGreen(shown.pixel(799, 599)), 200);
  const QSize before = big.dlg.size();
  big.dlg.ShowMap();
  EXPECT_EQ(big.dlg.size(), before) << "the same picture gives the same window";

  Shown small("emap.jpg", Jpeg(200, 150));
  const QRect g = small.dlg.PreviewWnd()->geometry();
  EXPECT_EQ(g.size(), QSize(200, 150));
  EXPECT_EQ(g.left() - (small.dlg.SizeLabel()->geometry().left() + 6), 60) << "centred in 320";
  EXPECT_TRUE(small.dlg.SizeLabel()->text().endsWith(": 200 x 150"));
  EXPECT_LT(small.dlg.width(), big.dlg.width());

  small.dlg.show();
  QTest::mouseClick(small.dlg.CloseButton(), Qt::LeftButton);
  EXPECT_FALSE(small.dlg.isVisible()) << "Close hides the window";
}

// The content decides: a bitmap under a ".jpg" name is read as a bitmap at
// its own size, a JPEG under ".bmp" as a JPEG; DIB rows of a JPEG are
// always wider than the picture.
TEST(MapPicture, PicturesAreToldByTheirFirstBytes) {
  {
    Shown s("emap.jpg", Bitmap(37, 21));
    EXPECT_EQ(s.dlg.Picture().Width(), 37);
    EXPECT_EQ(s.dlg.Picture().Height(), 21);
    const QImage img = s.dlg.Picture().ToImage();
    // The writer's first row is the file's bottom one; its bytes are blue,
    // green, red.
    EXPECT_GT(qBlue(img.pixel(36, 0)), 200);
    EXPECT_NEAR(qRed(img.pixel(36, 0)), 40, 2);
    EXPECT_GT(qGreen(img.pixel(0, 0)), 200);
    EXPECT_LT(qGreen(img.pixel(0, 20)), 30);
  }
  {
    Shown s("map.bmp", Jpeg(64, 48));
    EXPECT_EQ(s.dlg.Picture().Width(), 64);
    EXPECT_EQ(s.dlg.Picture().RowPixels(), 68);
  }
  for (const auto& c : {std::make_pair(3, 4), std::make_pair(8, 12)}) {
    Shown s("emap.jpg", Jpeg(c.first, 5));
    EXPECT_EQ(s.dlg.Picture().RowPixels(), c.second) << c.first;
  }
}

// A JPEG that does not decode is a black 320 x 240 picture; an empty file
// or one of another kind blacks the picture shown before out.
TEST(MapPicture, BrokenPictures) {
  const std::string good = Jpeg(100, 80);
  Shown s("emap.jpg", good);
  ASSERT_EQ(s.dlg.Picture().Width(), 100);
  struct Case {
    const char* what;
    std::string bytes;
    int w, h;
  } cases[] = {
      {"JPEG cut in its header", good.substr(0, 20), 320, 240},
      {"JPEG marker only", "\xFF\xD8", 320, 240},
      {"JPEG cut in its data", good.substr(0, good.size() / 2), 100, 80},
      {"empty file", "", 100, 80},
      {"PNG", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, 'x'), 100, 80},
      {"bitmap header only", "BM" + std::string(20, '\0'), 100, 80},
      {"bitmap of 60000 x 60000", Bitmap(2, 2).replace(18, 8, std::string("\x60\xEA\0\0\x60\xEA\0\0", 8)), 100, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the good picture shown.
    WriteFile(CTolmoEMapDlg::ResourceFolder() + "emap.jpg", good);
    s.dlg.ShowMap();
    WriteFile(CTolmoEMapDlg::ResourceFolder() + "emap.jpg", c.bytes);
    s.dlg.ShowMap();
    EXPECT_EQ(s.dlg.Picture().Width(), c.w);
    EXPECT_EQ(s.dlg.Picture().Height(), c.h);
    if (std::string(c.what).find("cut in its data") == std::string::npos) {
      const std::vector<BYTE>& bits = s.dlg.Picture().Bits();
      EXPECT_EQ(std::count(bits.begin(), bits.end(), 0), static_cast<long>(bits.size())) << "black";
    }
  }
}

// The fetch through the recorder: the picture lands in the resource folder
// under the name's final component and is shown; a picture that is neither
// JPEG nor bitmap, an empty one, or a name that is no file name shows
// nothing and leaves nothing.
TEST(MapPicture, FetchFromTheRecorder) {
  clienttest::EnsureQtApp();
  const std::string folder = CTolmoEMapDlg::ResourceFolder();
  const std::string jpeg = Jpeg(120, 90);
  struct Case {
    const char* name;
    std::string body;
    bool shown;
    const char* stored;
  } cases[] = {
      {"emap.jpg", jpeg, true, "emap.jpg"},
      {"..\\..\\up.jpg", jpeg, true, "up.jpg"},
      {"a/b/c.bmp", Bitmap(30, 20), true, "c.bmp"},
      {"..", jpeg, false, ""},
      {"", jpeg, false, ""},
      {"png.jpg", std::string("\x89PNG\r\n\x1A\n", 8) + "rest", false, ""},
      {"zero.jpg", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::CScriptedQvspPeer peer;
    CRemoteServerMgr mgr;
    {
      CRemoteServer record("127.0.0.1");
      record.m_nServerId = 1;
      record.m_nPort = peer.Port();
      record.m_Client.SetPort(peer.Port());
      record.m_dwSessionNo = 77;
      mgr.AddServer(record);
    }
    peer.Push(clienttest::QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: " + std::to_string(c.body.size()),
                                                            std::string("EMap-FileName: ") + c.name}) +
              c.body);
    CTolmoEMapDlg dlg;
    EXPECT_EQ(dlg.FetchAndShow(mgr, 1), c.shown);
    EXPECT_EQ(dlg.isVisible(), c.shown);
    const std::vector<clienttest::RecordedRequest> sent = peer.Wait(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].bytes.find("GETTOLMOEMAP "), std::string::npos);
    EXPECT_NE(sent[0].bytes.find("User-Session-No: 77\r\n"), std::string::npos);
    if (c.shown) {
      EXPECT_EQ(ReadFile(folder + c.stored), c.body);
      EXPECT_FALSE(dlg.Picture().Empty());
      std::remove((folder + c.stored).c_str());
    } else {
      EXPECT_TRUE(dlg.Picture().Empty());
    }
  }
  for (const char* gone : {"png.jpg", "zero.jpg"}) EXPECT_NE(access((folder + gone).c_str(), F_OK), 0) << gone;
  std::string parent = folder.substr(0, folder.size() - 1);
  parent = parent.substr(0, parent.rfind('/') + 1);
  EXPECT_NE(access((parent + "up.jpg").c_str(), F_OK), 0);
}
