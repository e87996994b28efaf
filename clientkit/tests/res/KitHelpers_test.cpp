// The kit's toolkit-free helpers: error texts, right-to-left runs, the
// save dialog's file-name rule and the image buffer's files.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <string>

#include "clientkit/res/ExportFileName.h"
#include "clientkit/res/ImageEnc.h"
#include "clientkit/res/RtlText.h"
#include "clientkit/res/ServerErrorText.h"
#include "clientkit/tests/res/ResTestUtil.h"
#include "support/QtApp.h"

using namespace clientkit;

// Codes 600 to 610 have texts of their own, with 600 and 606 sharing one. The neighbours 599 and
// 611 check that both ends of the range fall back to the general text.
TEST(ServerErrorText, EveryCodeHasItsText) {
  clienttest::EnsureQtApp();
  const struct {
    int code;
    const char* text;
  } rows[] = {
      {600, "Live streaming server can not be connected"},
      {601, "User does not exist. Please enter user name again"},
      {602, "Password is incorrect. Please enter password again"},
      {603, "Maximum user reached. Please try later."},
      {604, "Maximum connection reached. Please try later."},
      {605, "Login denied. Please enter user name and password again"},
      {606, "Live streaming server can not be connected"},
      {607, "No privilege for remote live view.\nPlease check user account setting on the server."},
      {608, "Live viewer is kicked by live streaming server"},
      {609, "User login timeout"},
      {610, "User account was removed"},
      {999, "Internal Server Error"},
      {599, "Internal Server Error"},
      {611, "Internal Server Error"},
      {700, "Internal Server Error"},
  };
  for (const auto& r : rows) EXPECT_EQ(GetServerErrorText(r.code), r.text) << r.code;
}

namespace {

const std::u16string kHebrew = u"\u05D0\u05D1\u05D2";    // alef bet gimel
const std::u16string kReversed = u"\u05D2\u05D1\u05D0";  // gimel bet alef
const std::u16string kFarsi = u"\u0627\u0628";

// Takes the text by value because ReverseRtlRuns works in place, so the table's strings stay
// unchanged. The count is in UTF-16 units.
std::u16string Reversed(std::u16string text, UINT language) {
  ReverseRtlRuns(&text[0], static_cast<int>(text.size()), language);
  return text;
}

}  // namespace

// A run starts at a letter of the chosen language, goes on through blanks and punctuation, and
// ends before a Latin letter or a digit. In the Farsi row the hyphen belongs to the run, so the
// reversal puts it in front. Blanks before the first letter stay where they are, and an id that
// does not match the letters changes nothing.
TEST(RtlText, RunsOfTheLanguagesLettersAreReversed) {
  const struct {
    const char* name;
    std::u16string in;
    UINT language;
    std::u16string out;
  } rows[] = {
      // The trailing space belongs to the run and moves to its front.
      {"hebrew example", u"abc" + kHebrew + u" 12", kLangHebrew, u"abc " + kReversed + u"12"},
      {"hebrew with the farsi id", u"abc" + kHebrew + u" 12", kLangFarsi, u"abc" + kHebrew + u" 12"},
      {"english id", u"abc" + kHebrew, 9, u"abc" + kHebrew},
      {"farsi letters", u"x" + kFarsi + u"-y", kLangFarsi, u"x-\u0628\u0627y"},
      {"neutrals inside a run", kHebrew.substr(0, 1) + u", " + kHebrew.substr(1, 1), kLangHebrew,
       kHebrew.substr(1, 1) + u" ," + kHebrew.substr(0, 1)},
      {"two runs", kHebrew + u"1" + kHebrew, kLangHebrew, kReversed + u"1" + kReversed},
      {"a run needs a letter first", u" ." + kHebrew, kLangHebrew, u" ." + kReversed},
      {"one character", kHebrew.substr(0, 1), kLangHebrew, kHebrew.substr(0, 1)},
  };
  for (const auto& r : rows) EXPECT_EQ(Reversed(r.in, r.language), r.out) << r.name;
  ReverseRtlRuns(nullptr, 5, kLangHebrew);  // nothing to do, no crash
  std::u16string two = kHebrew.substr(0, 2);
  // With a count of 1 the second letter lies outside the range. Had it been included, the two
  // would have changed places.
  ReverseRtlRuns(&two[0], 1, kLangHebrew);  // only count units are touched
  EXPECT_EQ(two, kHebrew.substr(0, 2));
}

// The extension is taken from the "(*.ext)" part of the type, which needs its closing bracket and
// at least one character after the dot. The name is cut at the first dot after the last slash, so
// "snap.shot.jpg" becomes "snap.bmp" while the dot in the folder "cam.1" is kept. An empty file
// name becomes "*".
TEST(ExportFileName, TheNameFollowsTheChosenType) {
  const struct {
    const char* type;
    const char* name;
    bool changed;
    const char* result;
    const char* ext;
  } rows[] = {
      {"BMP (*.bmp)", "snap.shot.jpg", true, "snap.bmp", "bmp"},
      {"JPEG (*.jpg)", "", true, "*.jpg", "jpg"},
      {"JPEG (*.jpg)", "snap", true, "snap.jpg", "jpg"},
      {"AVI files (*.avi)", "/home/u/cam.1/clip", true, "/home/u/cam.1/clip.avi", "avi"},
      {"AVI files (*.avi)", "/home/u/cam.1/clip.asf", true, "/home/u/cam.1/clip.avi", "avi"},
      {"AVI files (*.avi)", "/home/u/", true, "/home/u/*.avi", "avi"},
      {"All files", "snap.jpg", false, "snap.jpg", ""},
      {"BMP (*.bmp", "snap.jpg", false, "snap.jpg", ""},
      {"Odd (*.)", "snap.jpg", false, "snap.jpg", ""},
  };
  for (const auto& r : rows) {
    // The name is both input and output. When the type gives no extension it must come back
    // unchanged, with ext empty.
    std::string name = r.name, ext;
    EXPECT_EQ(FileNameForType(r.type, name, ext), r.changed) << r.type << " " << r.name;
    EXPECT_EQ(name, r.result) << r.type << " " << r.name;
    EXPECT_EQ(ext, r.ext) << r.type << " " << r.name;
  }
}

namespace {

// Four quadrants of distinct colours, stored blue, green, red.
const QRgb kQuadrants[4] = {qRgb(250, 10, 10), qRgb(10, 250, 10), qRgb(10, 10, 250), qRgb(240, 240, 20)};

// The quadrant index is 2 for the lower half plus 1 for the right half. At 33 x 18 the halves
// start at x = 16 and y = 9. The pointer moves 3 bytes per pixel across row ends, as the buffer
// has no padding.
void FillQuadrants(CImageEnc& enc) {
  BYTE* p = enc.Buffer();
  for (int y = 0; y < enc.Height(); ++y) {
    for (int x = 0; x < enc.Width(); ++x, p += 3) {
      const QRgb c = kQuadrants[(y >= enc.Height() / 2 ? 2 : 0) + (x >= enc.Width() / 2 ? 1 : 0)];
      p[0] = static_cast<BYTE>(qBlue(c));
      p[1] = static_cast<BYTE>(qGreen(c));
      p[2] = static_cast<BYTE>(qRed(c));
    }
  }
}

// Every pixel of the file within tolerance of its quadrant's colour,
// sampled away from the quadrant borders JPEG blurs.
void ExpectQuadrants(const std::string& path, int w, int h, int tolerance) {
  QImage img;
  // A fatal assertion leaves just this helper, so the calling test goes on with its next file.
  ASSERT_TRUE(img.load(QString::fromStdString(path))) << path;
  ASSERT_EQ(img.size(), QSize(w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // With a tolerance of 0 no pixel is skipped. For a 33 x 18 JPEG, columns 14 to 18 and rows 7
      // to 11 are left out.
      if (tolerance > 0 && (std::abs(x - w / 2) < 3 || std::abs(y - h / 2) < 3)) continue;
      const QRgb want = kQuadrants[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      const QRgb got = img.pixel(x, y);
      // The tolerance limits the sum of the three channel differences, not each one alone.
      ASSERT_LE(
          std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) + std::abs(qBlue(got) - qBlue(want)),
          tolerance)
          << path << " at " << x << "," << y;
    }
  }
}

}  // namespace

// Save accepts the format name in upper or lower case. The first buffer row must come back as the
// top row of the picture, unlike with BmpFileWriter, which stores rows as given.
TEST(ImageEnc, BmpAndJpgFilesReopenWithThePicture) {
  clienttest::EnsureQtApp();
  const std::string dir = restest::ScratchDir();
  const struct {
    const char* format;
    const char* file;
    int tolerance;
  } rows[] = {{"BMP", "a.bmp", 0}, {"bmp", "b.bmp", 0}, {"JPG", "c.jpg", 12}, {"jpg", "d.jpg", 12}};
  for (const auto& r : rows) {
    CImageEnc enc;
    // A row of 33 pixels is 99 bytes in the buffer and 100 in the BMP file, so rows cannot be
    // written as one block.
    ASSERT_NE(enc.Allocate(33, 18), nullptr);  // odd width: BMP rows are padded
    EXPECT_EQ(enc.Size(), 33u * 18 * 3);
    FillQuadrants(enc);
    EXPECT_TRUE(enc.Save(dir + "/" + r.file, r.format)) << r.format;
    ExpectQuadrants(dir + "/" + r.file, 33, 18, r.tolerance);
  }
}

// Save refuses when no picture is allocated and when the format is neither BMP nor JPG; even
// "JPEG" is not accepted. A refused save must not leave a file with content behind.
TEST(ImageEnc, OtherFormatsAndEmptyBuffersWriteNothing) {
  const std::string dir = restest::ScratchDir();
  CImageEnc enc;
  EXPECT_FALSE(enc.Save(dir + "/empty.bmp", "BMP"));
  ASSERT_NE(enc.Allocate(4, 4), nullptr);
  FillQuadrants(enc);
  EXPECT_FALSE(enc.Save(dir + "/x.png", "PNG"));
  EXPECT_FALSE(enc.Save(dir + "/x.jpeg", "JPEG"));
  EXPECT_EQ(restest::ReadFile(dir + "/x.png"), "");
  EXPECT_EQ(restest::ReadFile(dir + "/empty.bmp"), "");

  // CopyFrom takes the buffer's size; Reset empties the picture.
  CImageEnc copy;
  // CopyFrom gets a pointer without a size and relies on this allocation, here 4 * 4 * 3 = 48
  // bytes, so the source must hold at least as many.
  ASSERT_NE(copy.Allocate(4, 4), nullptr);
  copy.CopyFrom(enc.Buffer());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.Buffer()), copy.Size()),
            std::string(reinterpret_cast<char*>(enc.Buffer()), enc.Size()));
  copy.Reset();
  EXPECT_EQ(copy.Buffer(), nullptr);
  EXPECT_EQ(copy.Width(), 0);
  // After Reset the object behaves like a new one, and Save refuses again.
  EXPECT_FALSE(copy.Save(dir + "/reset.bmp", "BMP"));
  EXPECT_EQ(copy.Allocate(0, 5), nullptr);
  EXPECT_EQ(copy.Allocate(-3, 5), nullptr);
  // The product of these sides is 2 to the 32nd, which would wrap to 0 in 32 bits, so this size
  // also guards against a limit check done on a wrapped value.
  EXPECT_EQ(copy.Allocate(65536, 65536), nullptr);  // more than the file formats hold
}
