// Against the real vigil daemon on loopback: a snapshot of a live camera's
// picture saved as stamped JPEG and BMP files and copied to the clipboard,
// and the recorder's own map picture fetched with GETTOLMOEMAP and shown.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/MapPictureWnd.h"
#include "clientkit/ui/SnapShotDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/BmpFileWriter.h"
#include "clientkit/res/ImageEnc.h"
#include "clientkit/res/ImageStamp.h"
#include "clientkit/res/JpegFile.h"
#include "recorder/RecorderRig.h"
#include "render/RenderTestSupport.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;
using clientkit::CSnapShotDlg;
using clientkit::CSnapshotModel;
using clientkit::SnapRect;
using clientkit::SnapshotTexts;

namespace {

// Reads the whole file in binary, so the sizes and offsets the tests compare are the bytes on
// disk. A file that can't be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Four bytes from offset at, lowest first; at + 3 must lie inside s. Each char goes through BYTE,
// since a signed char of 0x80 or more would spread its sign over the higher bytes. The top byte is
// widened to uint32_t before its shift, so that it can't reach an int's sign bit. 36 10 0E 00
// reads as 0x000E1036, 921654.
uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<BYTE>(s[at]) | static_cast<BYTE>(s[at + 1]) << 8 | static_cast<BYTE>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<BYTE>(s[at + 3])) << 24;
}

// Runs f on the calling thread between turns of both loops, the message bus's and Qt's, so f may
// read state that their handlers change. f is asked before the deadline is looked at: a condition
// that already holds returns true without a turn, and a slow f can overrun ms.
template <typename F>
bool PumpUntil(ck::CMessageLoop& loop, F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A w x h picture with a diagonal band, written by our encoders.
std::vector<BYTE> Band(int w, int h) {
  std::vector<BYTE> px(static_cast<size_t>(w) * h * 3, 30);
  // The band's centre in column x is row x * h / w, in whole numbers. At 1024 x 768, column 512
  // gives 384, so rows 377 to 391 have their middle byte at 220 and the rest of the picture stays
  // at 30.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::abs(x * h / w - y) < 8) px[(static_cast<size_t>(y) * w + x) * 3 + 1] = 220;
  return px;
}

}  // namespace

// One login serves both halves: the snapshot needs the engine's decoded picture, the map fetch
// only the manager's session. The cameras, the configuration and the map file are in place before
// the daemon starts.
TEST(SnapshotRecorder, LivePictureSnapshotAndTheRecorderMapPicture) {
  clienttest::EnsureQtApp();
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  // The recorder's map picture: a 1024 x 768 JPEG.
  const std::string mapPath = rig.root.Path("/etc/emap.jpg");
  {
    const std::vector<BYTE> px = Band(1024, 768);
    ASSERT_TRUE(ck::JpegFile::WriteJpegFile(mapPath, px.data(), 1024, 768, TRUE, 80));
  }
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  ck::CMessageLoop loop;
  SetSoundDeviceForTest(nullptr);
  // The window outlives the engine, whose preview thread presents to it.
  rendertest::CCountingWindow display(320, 240);
  CLiveView engine;
  engine.Initialize(1);
  engine.Start();
  // The camera plays in the one pane of a 1x1 layout.
  ASSERT_EQ(engine.SetDisplayWindow(&display, 0, 0, 0), 1);
  CRemoteServerMgr mgr;
  {
    CRemoteServer record("127.0.0.1");
    record.m_nServerId = 1;
    record.m_nPort = rig.daemon.livePort;
    mgr.AddServer(record);
  }
  // Starts at -1, so a login that returns true without setting a result still fails the check for
  // 0.
  int result = -1;
  ASSERT_TRUE(mgr.LoginServer(1, "viewer", "secret", result));
  ASSERT_EQ(result, 0) << rig.daemon.Output();
  std::vector<int> cameras;
  ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
  ASSERT_FALSE(cameras.empty());
  DWORD session = 0;
  mgr.GetSessionNo(1, session);
  std::string type, uri, cameraName;
  int version[4] = {};
  mgr.GetServerVersion(1, type, version);
  mgr.GetCameraText(1, cameras[0], uri);
  CViewMgr* v = engine.GetViewMgr(0);
  v->SetLayoutIndex(0);
  v->NotifyVirtualCamera(new GridInfo{cameras[0]});
  // The same 1 as m_nServerId above, by which the manager's calls name this server.
  v->GetVirtualCameraAt(0)->ServerKey = 1;
  v->AssignCameraToPane(0, 0, 0);
  v->SetCameraEntry(1, cameras[0], 0);
  engine.SetServerInfo(0, type.c_str(), version);
  engine.Connect(static_cast<int>(session), 0, uri.c_str(), rig.daemon.livePort, 0, 0, 0, 1);

  // The pane's picture as the viewer takes it: 24-bit, once one is decoded.
  int w = 0, h = 0;
  // With no buffer the call gives only the size. It is repeated until a picture has been decoded,
  // and w and h then size the buffer for the real copy.
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine.GetSnapshot(0, nullptr, &w, &h) == 1 && w > 0 && h > 0; }, 30000))
      << rig.daemon.Output();
  std::vector<BYTE> picture(static_cast<size_t>(w) * h * 3);
  ASSERT_EQ(engine.GetSnapshot(0, picture.data(), &w, &h), 1);
  // Counts bytes, not pixels: more than a twelfth of the w * h * 3 bytes must be over 16. For 160
  // x 120 that is more than 4800 of 57600.
  EXPECT_GT(std::count_if(picture.begin(), picture.end(), [](BYTE b) { return b > 16; }), w * h / 4) << "not black";

  {
    clienttest::CRecordingUiServices ui;
    clienttest::CTempFolder dir("snaprec");
    const ck::CDateTime capture = ck::CDateTime::GetPresentTime();
    CSnapShotDlg dlg;
    // 61 bytes long, so the 48-byte label checked below ends inside a word, at "forty-eig".
    const std::string camera = "Camera of a live pane with a name over forty-eight bytes long";
    dlg.SetPicture(picture.data(), w, h, false, 0, "127.0.0.1 - " + camera, 0, 0, 1.0f, camera, capture, 0, 1,
                   cameras[0]);
    std::vector<BYTE> dib;
    // Takes the clipboard block into dib, where its bytes can be checked, and reports success to
    // the dialog.
    dlg.m_setClipboard = [&](const std::vector<BYTE>& block) {
      dib = block;
      return true;
    };
    dlg.InitDialog();
    EXPECT_EQ(dlg.RegionCombo()->currentText().toStdString(), "Full size");
    EXPECT_FALSE(dlg.RegionCombo()->isEnabled());

    // What the encoders write without the stamp.
    std::string plain[2];
    // These plain files are the yardstick: the same pixels through the same encoders, so any
    // difference in size or content is the stamp's.
    const char* exts[2] = {"jpg", "bmp"};
    for (int i = 0; i < 2; ++i) {
      ck::CImageEnc enc;
      enc.Allocate(w, h);
      enc.CopyFrom(picture.data());
      const std::string p = dir.Path() + "/plain." + exts[i];
      ASSERT_TRUE(enc.Save(p, exts[i]));
      plain[i] = ReadAll(p);
    }

    // The answer has to be set before the click, because the save asks for its file name while the
    // click is handled and the file is read right after it.
    ui.AnswerFileDialog(dir.Path() + "/live.jpg");
    QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
    const std::string jpg = ReadAll(dir.Path() + "/live.jpg");
    // The stamp's 82 bytes go in front of the two-byte end marker FF D9, so they begin 84 bytes
    // before the end of the file. They open with an APP1 segment of length 0x0010, which counts
    // its own two length bytes: 18 bytes with the marker, leaving 64 before FF D9.
    ASSERT_EQ(jpg.size(), plain[0].size() + 82);
    EXPECT_EQ(jpg.substr(jpg.size() - 2), "\xFF\xD9");
    // The length 4 is given because the literal holds a zero byte, at which a plain C string would
    // end after FF E1.
    EXPECT_EQ(jpg.substr(jpg.size() - 84, 4), std::string("\xFF\xE1\x00\x10", 4));
    UINT dw = 0, dh = 0;
    // The caller owns the decoded pixels and frees them with delete[], which does nothing for
    // null.
    BYTE* decoded = ck::JpegFile::ReadJpegFile(dir.Path() + "/live.jpg", &dw, &dh);
    EXPECT_NE(decoded, nullptr) << "the stamped JPEG still decodes";
    delete[] decoded;
    EXPECT_EQ(static_cast<int>(dw), w);
    EXPECT_EQ(static_cast<int>(dh), h);

    ui.AnswerFileDialog(dir.Path() + "/live.BMP");
    QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
    const std::string bmp = ReadAll(dir.Path() + "/live.BMP");
    ASSERT_EQ(bmp.size(), plain[1].size() + 78);
    EXPECT_EQ(Le32(bmp, 2), bmp.size()) << "the header's file size counts the stamp";
    // Only the size field at offsets 2 to 5 may differ from the plain file. Equality from byte 6
    // to the plain file's end puts all 78 stamp bytes behind the pixels.
    EXPECT_EQ(bmp.substr(6, plain[1].size() - 6), plain[1].substr(6));

    for (const std::string* f : {&jpg, &bmp}) {
      const ck::StampCheck c = ck::CheckImageStamp(*f);
      EXPECT_TRUE(c.valid) << c.stored << " " << c.computed;
      EXPECT_EQ(c.time, ck::StampTimeText(capture));
      EXPECT_EQ(c.label, camera.substr(0, 48));
    }

    QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
    // DIB rows are padded to a multiple of four bytes, while the engine's picture has none: a
    // width of 150 gives 450 bytes, padded to 452. The block is a 40-byte header and the rows,
    // with no file header.
    const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    ASSERT_EQ(dib.size(), 40 + row * h);
    // Offset 8 of the header is the height, negative for a picture stored top row first. For 120
    // rows Le32 gives 0xFFFFFF88, which the cast turns back into -120.
    EXPECT_EQ(static_cast<int32_t>(Le32(std::string(dib.begin(), dib.begin() + 40), 8)), -h);
    EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + w * 3, dib.begin() + 40)) << "the first row first";
  }

  // The recorder's map picture, into the resource folder and onto the
  // window: squeezed into 800 x 600, labelled with its own size.
  {
    CTolmoEMapDlg map;
    ASSERT_TRUE(map.FetchAndShow(mgr, 1)) << rig.daemon.Output();
    EXPECT_TRUE(map.isVisible());
    EXPECT_EQ(ReadAll(CTolmoEMapDlg::ResourceFolder() + "emap.jpg"), ReadAll(mapPath));
    // 1024 x 768 and 800 x 600 are both 4:3, so one factor, 0.78125, fits both sides.
    EXPECT_EQ(map.PreviewWnd()->size(), QSize(800, 600));
    EXPECT_TRUE(map.SizeLabel()->text().endsWith(": 1024 x 768")) << map.SizeLabel()->text().toStdString();

    // A bitmap under the same name is told by its first bytes and shown at
    // its size, centred in 320.
    const std::vector<BYTE> px = Band(200, 150);
    ck::BmpFileWriter writer;
    writer.SaveBmp(mapPath, px.data(), 200, 150);
    ASSERT_EQ(writer.Status(), "OK");
    // Hidden between fetches, so that a visible window can only come from the fetch that follows.
    map.hide();
    ASSERT_TRUE(map.FetchAndShow(mgr, 1));
    EXPECT_EQ(map.Picture().Width(), 200);
    EXPECT_EQ(map.Picture().RowPixels(), 200) << "read as a bitmap";
    EXPECT_EQ(map.PreviewWnd()->geometry().size(), QSize(200, 150));
    EXPECT_TRUE(map.SizeLabel()->text().endsWith(": 200 x 150"));

    // A picture of another kind shows nothing and is not kept.
    std::ofstream(mapPath, std::ios::binary | std::ios::trunc) << "GIF89a not a map";
    map.hide();
    EXPECT_FALSE(map.FetchAndShow(mgr, 1));
    EXPECT_FALSE(map.isVisible());
    // The earlier fetches left an emap.jpg here, so the refused one must also leave no older
    // picture behind.
    std::ifstream gone(CTolmoEMapDlg::ResourceFolder() + "emap.jpg");
    EXPECT_FALSE(gone.good());
  }

  // The engine stops first, while the window it draws to and the login it plays under still exist.
  // The daemon must then end by itself on SIGINT with exit code 0.
  engine.Uninitialize();
  mgr.LogoutServer(1);
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}
