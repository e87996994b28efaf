// The snapshot window and the image stamp: stamped BMP and JPEG files as a
// checker (ours and python's hashlib) sees them, labels, times, paths that
// write nothing, the region choice, dimming and the clipboard's bitmap.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clientkit/ui/SnapShotDlg.h"
#include "clientkit/ui/SnapshotModel.h"
#include "base/QvMD5.h"
#include "clientkit/res/ImageEnc.h"
#include "clientkit/res/ImageStamp.h"
#include "clientkit/res/JpegFile.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

using clientkit::CSnapShotDlg;
using clientkit::CSnapshotModel;
using clientkit::SetClipboardDib;
using clientkit::SnapRect;
using clientkit::SnapshotTexts;
namespace ck = clientkit;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The exit status and standard output of a shell command.
int RunShell(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[512];
  std::string text;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture of w x h whose bytes follow its place, so cuts and dimming show.
std::vector<BYTE> Pattern(int w, int h) {
  std::vector<BYTE> px(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<BYTE>((i * 7 + i / 97) & 0xFF);
  return px;
}

uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<BYTE>(s[at]) | static_cast<BYTE>(s[at + 1]) << 8 | static_cast<BYTE>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<BYTE>(s[at + 3])) << 24;
}

const ck::CDateTime kCapture(2026, 12, 18, 1, 2, 3);
const float kFull[3] = {0.0f, 0.0f, 1.0f};

// The model of a w x h pattern, composed at full size.
CSnapshotModel Model(int w, int h, const std::string& camera = "Cam 1", const float* zoom = kFull) {
  const std::vector<BYTE> px = Pattern(w, h);
  CSnapshotModel m;
  m.SetPicture(px.data(), w, h, false, "R1 - Cam 1", zoom, camera, kCapture);
  m.Compose(zoom[2] != 1.0f);
  return m;
}

// What the image encoder alone writes for the same region.
std::string Unstamped(const CSnapshotModel& m, const std::string& path, const std::string& ext) {
  const std::vector<BYTE> rows = m.Crop(false);
  ck::CImageEnc image;
  image.Allocate(m.CurrentRegion().Width(), m.CurrentRegion().Height());
  image.CopyFrom(rows.data());
  EXPECT_TRUE(image.Save(path, ext));
  return ReadFile(path);
}

}  // namespace

// Both kinds grow by their block, keep their encoder's bytes in front (a
// BMP's file size grown by the block) and check; the JPEG still decodes
// to the picture's size.
TEST(SnapshotStamp, SavedFilesCarryTheStampTheCheckerVerifies) {
  clienttest::CTempFolder dir("snapstamp");
  const CSnapshotModel m = Model(64, 48);
  const std::string bmpPlain = Unstamped(m, dir.Path() + "/plain.bmp", "bmp");
  const std::string jpgPlain = Unstamped(m, dir.Path() + "/plain.jpg", "JPG");

  ASSERT_TRUE(m.SaveImage(dir.Path() + "/a.bmp"));
  const std::string bmp = ReadFile(dir.Path() + "/a.bmp");
  ASSERT_EQ(bmp.size(), bmpPlain.size() + 78);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(bmp.substr(6, bmpPlain.size() - 6), bmpPlain.substr(6));
  EXPECT_EQ(Le32(bmp, 2), bmp.size()) << "the header's file size counts the stamp";
  EXPECT_EQ(bmp.substr(bmp.size() - 62, 14), "20261218010203");

  ASSERT_TRUE(m.SaveImage(dir.Path() + "/b.JpG"));
  const std::string jpg = ReadFile(dir.Path() + "/b.JpG");
  ASSERT_EQ(jpg.size(), jpgPlain.size() + 82);
  EXPECT_EQ(jpg.substr(0, jpgPlain.size() - 2), jpgPlain.substr(0, jpgPlain.size() - 2));
  EXPECT_EQ(jpg.substr(jpg.size() - 84, 4), std::string("\xFF\xE1\x00\x10", 4));
  EXPECT_EQ(jpg.substr(jpg.size() - 2), "\xFF\xD9");
  UINT w = 0, h = 0;
  BYTE* decoded = ck::JpegFile::ReadJpegFile(dir.Path() + "/b.JpG", &w, &h);
  EXPECT_NE(decoded, nullptr);
  delete[] decoded;
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);

  for (const std::string* file : {&bmp, &jpg}) {
    const ck::StampCheck c = ck::CheckImageStamp(*file);
    EXPECT_TRUE(c.found);
    EXPECT_TRUE(c.valid) << c.stored << " " << c.computed;
    EXPECT_EQ(c.time, "20261218010203");
    EXPECT_EQ(c.label, "Cam 1");
  }
  EXPECT_EQ(ck::CheckImageStamp(jpg).app1Length, 16);
  // Any byte changed, the digest's own included, fails the check.
  for (size_t at : {size_t(0), size_t(100), jpg.size() - 80, jpg.size() - 30}) {
    std::string altered = jpg;
    altered[at] = static_cast<char>(altered[at] ^ 1);
    EXPECT_FALSE(ck::CheckImageStamp(altered).valid) << at;
  }
  EXPECT_FALSE(ck::CheckImageStamp(jpgPlain).found) << "an unstamped JPEG";
  EXPECT_FALSE(ck::CheckImageStamp(std::string("GIF89a") + std::string(200, 'x')).found);
}

// The digest is MD5 over the file with the digest zeroed, then the key
// block, XORed with the mask: python's hashlib finds the same, and the
// checker tool says so by its exit status.
TEST(SnapshotStamp, AnIndependentDigestAndTheCheckerToolAgree) {
  clienttest::CTempFolder dir("snapcheck");
  const CSnapshotModel m = Model(40, 30, "Entrance");
  const std::string jpgPath = dir.Path() + "/s.jpg", bmpPath = dir.Path() + "/s.bmp";
  ASSERT_TRUE(m.SaveImage(jpgPath));
  ASSERT_TRUE(m.SaveImage(bmpPath));

  if (RunShell("command -v python3 >/dev/null") == 0) {
    std::string key, mask;
    for (int i = 0; i < 16; ++i) {
      key += std::to_string(qv::MD5::kDefaultKeyBlock[i]) + ",";
      mask += std::to_string(qv::MD5::kDefaultMask[i]) + ",";
    }
    const std::string script = dir.Path() + "/digest.py";
    std::ofstream(script) << "import hashlib,sys\n"
                             "b=bytearray(open(sys.argv[1],'rb').read()); at=len(b)-int(sys.argv[2])\n"
                             "stored=bytes(b[at:at+16]); b[at:at+16]=bytes(16)\n"
                             "d=hashlib.md5(bytes(b)+bytes([" +
                                 key +
                                 "])).digest()\n"
                                 "d=bytes(x^y for x,y in zip(d,bytes([" +
                                 mask +
                                 "])))\n"
                                 "print('same' if d==stored else 'differs')\n";
    for (const auto& c : {std::make_pair(jpgPath, 80), std::make_pair(bmpPath, 78)}) {
      std::string out;
      EXPECT_EQ(RunShell("python3 '" + script + "' '" + c.first + "' " + std::to_string(c.second), &out), 0);
      EXPECT_EQ(out, "same\n") << c.first;
    }
  }

  std::string out;
  EXPECT_EQ(RunShell(std::string(VISTEL_STAMPCHECK) + " '" + jpgPath + "' '" + bmpPath + "'", &out), 0) << out;
  EXPECT_NE(out.find("s.jpg: OK JPEG time 20261218010203 label \"Entrance\""), std::string::npos) << out;
  EXPECT_NE(out.find("s.bmp: OK BMP"), std::string::npos) << out;
  std::string altered = ReadFile(bmpPath);
  altered[60] = static_cast<char>(altered[60] ^ 0x40);
  std::ofstream(bmpPath, std::ios::binary | std::ios::trunc) << altered;
  EXPECT_EQ(RunShell(std::string(VISTEL_STAMPCHECK) + " '" + bmpPath + "'", &out), 1);
  EXPECT_NE(out.find("ALTERED"), std::string::npos) << out;
  EXPECT_EQ(RunShell(std::string(VISTEL_STAMPCHECK) + " '" + dir.Path() + "/missing.jpg'", &out), 2);
}

// The label is the camera name's bytes cut at 48 and zero-padded; a time
// that is not valid still gives 14 characters.
TEST(SnapshotStamp, LabelsAndTimes) {
  clienttest::CTempFolder dir("snaplabel");
  const std::string sixty(60, 'N');
  struct Case {
    std::string name;
    std::string label;  // the 48 bytes
  } cases[] = {
      {sixty, std::string(48, 'N')},
      {"Gate5", "Gate5" + std::string(43, '\0')},
      {"", std::string(48, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    const CSnapshotModel m = Model(8, 8, c.name);
    const std::string path = dir.Path() + "/l.bmp";
    ASSERT_TRUE(m.SaveImage(path));
    const std::string f = ReadFile(path);
    EXPECT_EQ(f.substr(f.size() - 48), c.label);
    EXPECT_TRUE(ck::CheckImageStamp(f).valid);
  }
  EXPECT_EQ(ck::StampTimeText(ck::CDateTime(2026, 1, 2, 3, 4, 5)), "20260102030405");
  ck::CDateTime invalid;
  invalid.SetStatus(::CDateTime::invalid);
  EXPECT_EQ(ck::StampTimeText(invalid), "-001-1-1-1-1-1");
  EXPECT_EQ(ck::StampTimeText(ck::CDateTime(12345, 1, 2, 3, 4, 5)).size(), 14u);
}

// Paths that name no image type write nothing, and a file of that name
// stays as it was; odd pictures still save and check.
TEST(SnapshotStamp, PathsWithoutAnImageTypeAndOddPictures) {
  clienttest::CTempFolder dir("snappath");
  const CSnapshotModel m = Model(16, 12);
  const std::string jpeg = dir.Path() + "/x.jpeg";
  EXPECT_FALSE(m.SaveImage(jpeg));
  EXPECT_FALSE(Exists(jpeg));
  std::ofstream(jpeg) << "older";
  EXPECT_FALSE(m.SaveImage(jpeg));
  EXPECT_EQ(ReadFile(jpeg), "older");
  EXPECT_FALSE(m.SaveImage(dir.Path() + "/nodot"));
  EXPECT_FALSE(Exists(dir.Path() + "/nodot"));
  EXPECT_FALSE(m.SaveImage(dir.Path() + "/"));
  // A folder for a name: the encoder fails and nothing is stamped.
  ::mkdir((dir.Path() + "/d.bmp").c_str(), 0700);
  EXPECT_FALSE(m.SaveImage(dir.Path() + "/d.bmp"));
  // The stamp of a file that is no JPEG, or is missing, fails and leaves it.
  std::ofstream(dir.Path() + "/n.jpg") << "not a jpeg";
  EXPECT_FALSE(CSnapshotModel::AppendSnapshotDigest(dir.Path() + "/n.jpg", "jpg", kCapture, "x"));
  EXPECT_EQ(ReadFile(dir.Path() + "/n.jpg"), "not a jpeg");
  EXPECT_FALSE(CSnapshotModel::AppendSnapshotDigest(dir.Path() + "/none.bmp", "bmp", kCapture, "x"));

  // One pixel wide; no picture at all (black 320 x 240).
  for (int w : {1, 0}) {
    SCOPED_TRACE(w);
    CSnapshotModel one;
    std::vector<BYTE> px = Pattern(1, 5);
    one.SetPicture(w ? px.data() : nullptr, w, 5, false, "t", kFull, "c", kCapture);
    one.Compose(false);
    EXPECT_EQ(one.Width(), w ? 1 : 320);
    EXPECT_EQ(one.Height(), w ? 5 : 240);
    for (const char* ext : {"bmp", "jpg"}) {
      const std::string path = dir.Path() + "/w" + std::to_string(w) + "." + ext;
      ASSERT_TRUE(one.SaveImage(path)) << ext;
      EXPECT_TRUE(ck::CheckImageStamp(ReadFile(path)).valid) << ext;
    }
    if (!w) {
      const std::vector<BYTE> rows = one.Crop(false);
      EXPECT_EQ(std::count(rows.begin(), rows.end(), 0), 320 * 240 * 3);
    }
  }
  // No temporary file is left beside the pictures.
  std::string listing;
  RunShell("ls -A '" + dir.Path() + "'", &listing);
  EXPECT_EQ(listing.find("tmp"), std::string::npos) << listing;
}

// Zoom 1.0 offers the full size only; a zoomed pane selects its region,
// dims everything outside it to v * 0.2 + 10.5 and saves only the region.
TEST(SnapshotWindow, RegionChoiceAndDimming) {
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  const std::vector<BYTE> px = Pattern(80, 60);
  {
    CSnapShotDlg dlg;
    dlg.SetPicture(px.data(), 80, 60, false, -1, "R1 - Cam", 0, 0, 1.0f, "Cam", kCapture, 0, 0, 0);
    dlg.InitDialog();
    EXPECT_EQ(dlg.RegionCombo()->currentText().toStdString(), "Full size");
    EXPECT_FALSE(dlg.RegionCombo()->isEnabled());
    EXPECT_FALSE(dlg.RegionLabel()->isEnabled());
    EXPECT_EQ(dlg.InfoLine()->text().toStdString(), "R1 - Cam (80 x 60)");
    EXPECT_EQ(dlg.Model().Display(), px) << "nothing dimmed";
    EXPECT_FALSE(dlg.PosCheck()->isVisible());
  }
  CSnapShotDlg dlg;
  dlg.SetPicture(px.data(), 80, 60, false, -1, "R1 - Cam", 0.25f, 0.5f, 0.5f, "Cam", kCapture, 0, 0, 0);
  dlg.InitDialog();
  EXPECT_EQ(dlg.RegionCombo()->currentText().toStdString(), "Selected region");
  EXPECT_TRUE(dlg.RegionCombo()->isEnabled());
  EXPECT_EQ(dlg.InfoLine()->text().toStdString(), "R1 - Cam (40 x 30)");
  const SnapRect r = dlg.Model().CurrentRegion();
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 60);
  const std::vector<BYTE>& d = dlg.Model().Display();
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      const size_t at = (static_cast<size_t>(y) * 80 + x) * 3;
      const bool inside = x >= 20 && x < 60 && y >= 30;
      for (int c = 0; c < 3; ++c) {
        const BYTE v = px[at + c];
        const BYTE want = inside ? v : static_cast<BYTE>(std::trunc(v * 0.2 + 10.5));
        ASSERT_EQ(d[at + c], want) << x << "," << y;
      }
    }
  // The two ends of the scale.
  EXPECT_EQ(static_cast<BYTE>(0 * 0.2 + 10.5), 10);
  EXPECT_EQ(static_cast<BYTE>(255 * 0.2 + 10.5), 61);

  // Saved through the save dialog: only the region, stamped.
  clienttest::CTempFolder dir("snapwin");
  ui.AnswerFileDialog(dir.Path() + "/region.bmp");
  QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
  const std::string saved = ReadFile(dir.Path() + "/region.bmp");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(Le32(saved, 18), 40u);
  EXPECT_EQ(Le32(saved, 22), 30u);
  EXPECT_TRUE(ck::CheckImageStamp(saved).valid);
  bool asked = false;
  for (const std::string& call : ui.Calls())
    if (call.find("SaveFileDialog") != std::string::npos) asked = true;
  EXPECT_TRUE(asked);
  // A cancelled dialog writes nothing.
  QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);

  // Back to the full size: nothing dimmed.
  dlg.RegionCombo()->setCurrentIndex(0);
  emit dlg.RegionCombo()->activated(0);
  EXPECT_EQ(dlg.Model().Display(), px);
  EXPECT_EQ(dlg.InfoLine()->text().toStdString(), "R1 - Cam (80 x 60)");
}

// The clipboard gets a top-down 24-bit DIB whose rows are padded to four
// bytes: 322 pixels take 966 bytes and two of padding.
TEST(SnapshotWindow, ClipboardGetsATopDownDibWithPaddedRows) {
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  const std::vector<BYTE> px = Pattern(322, 10);
  CSnapShotDlg dlg;
  dlg.SetPicture(px.data(), 322, 10, false, -1, "t", 0, 0, 1.0f, "c", kCapture, 0, 0, 0);
  std::vector<BYTE> got;
  dlg.m_setClipboard = [&](const std::vector<BYTE>& dib) {
    got = dib;
    return true;
  };
  dlg.InitDialog();
  QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
  const std::string dib(got.begin(), got.end());
  ASSERT_EQ(dib.size(), 40u + 968u * 10u);
  EXPECT_EQ(Le32(dib, 0), 40u);
  EXPECT_EQ(Le32(dib, 4), 322u);
  EXPECT_EQ(static_cast<int32_t>(Le32(dib, 8)), -10);
  EXPECT_EQ(dib[12], 1);
  EXPECT_EQ(dib[14], 24);
  EXPECT_EQ(Le32(dib, 16), 0u) << "no compression";
  EXPECT_EQ(Le32(dib, 20), 9680u);
  for (int y = 0; y < 10; ++y) {
    const size_t row = 40 + static_cast<size_t>(y) * 968;
    EXPECT_EQ(dib.compare(row, 966, std::string(px.begin() + y * 966, px.begin() + (y + 1) * 966)), 0) << y;
    EXPECT_EQ(dib.substr(row + 966, 2), std::string(2, '\0'));
  }
  // The desktop's clipboard gets the same picture.
  ASSERT_TRUE(SetClipboardDib(got));
  bool copied = false;
  for (const std::string& call : ui.Calls())
    if (call.find("ClipboardImage") != std::string::npos && call.find("322") != std::string::npos) copied = true;
  EXPECT_TRUE(copied);
  EXPECT_FALSE(SetClipboardDib(std::vector<BYTE>(got.begin(), got.end() - 1))) << "a short block";
}

// The OSD check follows the settings: available lines are drawn over the
// region's top-left corner; without OSD the check is off and disabled.
TEST(SnapshotWindow, OsdLinesDrawnOnRequest) {
  clienttest::EnsureQtApp();
  const std::vector<BYTE> px(static_cast<size_t>(320) * 240 * 3, 0);
  SnapshotTexts texts;
  texts.osd.enable = 1;
  CSnapShotDlg dlg;
  dlg.SetPicture(px.data(), 320, 240, false, 1, "t", 0, 0, 1.0f, "Lobby", kCapture, 0, 0, 0, texts);
  dlg.InitDialog();
  EXPECT_TRUE(dlg.OsdCheck()->isChecked());
  EXPECT_TRUE(dlg.OsdCheck()->isEnabled());
  auto lit = [&] {
    int n = 0;
    for (BYTE b : dlg.Model().Display()) n += b != 0;
    return n;
  };
  EXPECT_GT(lit(), 0) << "the OSD text is in the picture";
  QTest::mouseClick(dlg.OsdCheck(), Qt::LeftButton);
  EXPECT_EQ(lit(), 0) << "and gone when unchecked";

  texts.osd.enable = 0;
  CSnapShotDlg off;
  off.SetPicture(px.data(), 320, 240, false, 1, "t", 0, 0, 1.0f, "Lobby", kCapture, 0, 0, 0, texts);
  off.InitDialog();
  EXPECT_FALSE(off.OsdCheck()->isChecked());
  EXPECT_FALSE(off.OsdCheck()->isEnabled());
}

// The POS check box is hidden, so the POS text is drawn whenever there is
// some; without the OSD setting there is none.
TEST(SnapshotWindow, PosTextDrawnWheneverItExists) {
  clienttest::EnsureQtApp();
  const std::vector<BYTE> px(static_cast<size_t>(320) * 240 * 3, 0);
  SnapshotTexts texts;
  texts.osd.enable = 1;
  texts.osd.showDate = texts.osd.showTime = texts.osd.showCameraName = 0;
  texts.posText = "COFFEE 1.20\r\n\r\nTOTAL 1.20";
  CSnapShotDlg dlg;
  dlg.SetPicture(px.data(), 320, 240, false, 1, "t", 0, 0, 1.0f, "", kCapture, 0, 0, 0, texts);
  dlg.InitDialog();
  EXPECT_FALSE(dlg.OsdCheck()->isChecked()) << "no OSD line to show";
  EXPECT_TRUE(dlg.PosCheck()->isChecked());
  EXPECT_TRUE(dlg.PosCheck()->isHidden());
  auto lit = [](CSnapShotDlg& d) {
    int n = 0;
    for (BYTE b : d.Model().Display()) n += b != 0;
    return n;
  };
  EXPECT_GT(lit(dlg), 0);
  texts.osd.enable = 0;
  CSnapShotDlg off;
  off.SetPicture(px.data(), 320, 240, false, 1, "t", 0, 0, 1.0f, "", kCapture, 0, 0, 0, texts);
  off.InitDialog();
  EXPECT_FALSE(off.PosCheck()->isChecked());
  EXPECT_EQ(lit(off), 0);
}

// A 4:3 frame widens or heightens the picture's frame and centres the
// picture in black.
TEST(SnapshotStamp, FourByThreeFrames) {
  struct Case {
    int w, h, frameW, frameH, offX, offY;
  } cases[] = {{160, 90, 160, 120, 0, 15}, {90, 120, 160, 120, 35, 0}, {160, 120, 160, 120, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<BYTE> px(static_cast<size_t>(c.w) * c.h * 3, 200);
    CSnapshotModel m;
    m.SetPicture(px.data(), c.w, c.h, true, "t", kFull, "c", kCapture);
    EXPECT_EQ(m.Width(), c.frameW);
    EXPECT_EQ(m.Height(), c.frameH);
    const std::vector<BYTE>& s = m.Source();
    auto at = [&](int x, int y) { return s[(static_cast<size_t>(y) * c.frameW + x) * 3]; };
    EXPECT_EQ(at(c.offX, c.offY), 200);
    EXPECT_EQ(at(c.offX + c.w - 1, c.offY + c.h - 1), 200);
    if (c.offY) {
      EXPECT_EQ(at(c.offX, c.offY - 1), 0);
    }
    if (c.offX) {
      EXPECT_EQ(at(c.offX - 1, c.offY), 0);
    }
  }
}
