// "saveimage" and "print" over the engine with record files whose pictures
// are flat grey levels: the files the snapshot modes write, and pages
// printed into a PDF through the print seam, read back with pdftoppm.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <QImage>
#include <QComboBox>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Replon/app/ViewerSettings.h"
#include "Replon/export/ExportStamp.h"
#include "Replon/recorddb/MdbConnection.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/viewer/PrintOutput.h"
#include "clientkit/ui/QtUiServices.h"
#include "clientkit/res/ImageStamp.h"
#include "clientkit/ui/SnapShotDlg.h"
#include "clientkit/ui/SnapshotModel.h"
#include "clientkit/tests/support/QtApp.h"
#include "support/ClientTestRoot.h"
#include "support/RecordingUiServices.h"
#include "support/TestRoot.h"

namespace {

using clientkit::CDateTime;

// Saves and prints pictures from a playing engine and reads the results back: image files with
// their stamps, recorded dialog and clipboard calls, and PDF pages rendered to images. The fixture
// writes records of flat grey pictures, so one pixel is enough to tell which channel landed where.
// Tests set up the channels, start a command through Outputs and, where it is queued on the
// player, call RunCommands before looking at the result. Names and page placement are also checked
// as plain arithmetic, without an engine.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty string, so it is the caller's check of the
  // contents that fails.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pictures of 160 x 120 whose grey level is their packet's number: channel
// k shows level first[k] (0: closed).
class SnapshotPrintTest : public playertest::PlayerTest {
 protected:
  SnapshotPrintTest() {
    clienttest::EnsureQtApp();
    m_width = 160;
    m_height = 120;
    // Both overlays are off, so nothing is drawn over the grey. A test that wants the OSD turns it
    // on itself.
    m_settings.osd.enabled = 0;
    m_settings.pos.enabled = 0;
    // Saved pictures get their digest through this callback, and the stamp checks on the saved
    // files depend on it.
    m_player->SetStampers([](const std::string& path, const std::string& ext, const CDateTime& time,
                             const std::string& label) { return replon::AppendImageDigest(path, ext, time, label); },
                          nullptr);
  }

  void OpenChannels(const std::vector<int>& levels) {
    for (size_t ch = 0; ch < levels.size(); ++ch) {
      // A level of 0 skips the channel but keeps its number: {40, 120, 0, 200} opens channels 0, 1
      // and 3.
      if (levels[ch] == 0) continue;
      Attach(static_cast<int>(ch), WriteFile("c" + std::to_string(ch) + ".rec", Frames(10, 5, levels[ch], 100)), 1000);
    }
    // Playing gives the open channels a picture and pausing holds it, so that a saved or printed
    // picture and the one read by Decoded are the same frame.
    m_player->Play();
    Tick();
    m_player->Pause();
    Tick();
  }

  // The engine and settings are borrowed pointers into the fixture, so a setting changed after
  // this call is still seen by whoever holds the result.
  replon::ViewerOutputs Outputs() {
    replon::ViewerOutputs out;
    out.engine = m_player.get();
    out.settings = &m_settings;
    return out;
  }

  // The channel's picture as the engine decoded it: its first pixel.
  QColor Decoded(int channel) {
    std::vector<BYTE> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(m_player->GetFrameBitmap(channel, pixels, w, h));
    // The bytes lie in the order blue, green, red, hence the reversed indexes. Tests compare with
    // this colour and not with the level they asked for, so a shift from encoding does not count
    // against the printing.
    return pixels.empty() ? QColor() : QColor(pixels[2], pixels[1], pixels[0]);
  }

  // Prints into a PDF (whole-page coordinates) and renders it at dpi.
  QImage PrintToImage(const replon::PrintChoice& choice, int screenDpi, int dpi) {
    const std::string pdf = Path("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    // The whole sheet has to be chosen before the width and height are read. With margins, the
    // sizes and the origin would not match the page that pdftoppm renders.
    printer.setFullPage(true);
    // Kept in printer dots for the callers, who work out from them where the picture must lie.
    // They are 0 until this method has run.
    m_pageWidth = printer.width();
    m_pageHeight = printer.height();
    m_printerDpi = printer.logicalDpiX();
    replon::PrintHooks hooks;
    // Stands in for the print dialog: it fills in the choice and returns true to go on.
    hooks.setup = [&](replon::PrintChoice& c) {
      c = choice;
      return true;
    };
    hooks.printer = [&] { return replon::PrinterDevice(&printer); };
    // The printer's dpi over this one gives the printer dots for a picture pixel, so a test sets
    // the enlargement by naming a coarser or finer screen.
    hooks.screenDpiX = hooks.screenDpiY = screenDpi;
    replon::CExportOverlay overlay(Outputs());
    EXPECT_TRUE(replon::PrintCommand(Outputs(), overlay, hooks));
    const std::string base = Path("page");
    EXPECT_EQ(
        vigiltest::RunCommand("pdftoppm -r " + std::to_string(dpi) + " -singlefile -png '" + pdf + "' '" + base + "'"),
        0);
    QImage page(QString::fromStdString(base + ".png"));
    // Both files are removed because a test may print twice, and a failed second print must not be
    // mistaken for the first page.
    remove((base + ".png").c_str());
    remove(pdf.c_str());
    return page.convertToFormat(QImage::Format_RGB32);
  }

  // The box of what is not white on the page.
  static QRect Inked(const QImage& page) {
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
      for (int x = 0; x < page.width(); ++x) {
        // Uniting with the empty box gives the single pixel itself, so no start value is needed,
        // and a blank page returns an empty box. The limit of 250 lets nearly white pixels pass as
        // paper.
        if (QColor(page.pixel(x, y)).lightness() < 250) box |= QRect(x, y, 1, 1);
      }
    }
    return box;
  }

  static void ExpectNear(const QColor& got, const QColor& want) {
    // Six levels allow for rounding and compression on the way through the PDF. The greys told
    // apart on one page, 40, 120 and 200, are 80 apart when written, so a swapped cell still
    // shows.
    EXPECT_NEAR(got.red(), want.red(), 6);
    EXPECT_NEAR(got.green(), want.green(), 6);
    EXPECT_NEAR(got.blue(), want.blue(), 6);
  }

  clienttest::CRecordingUiServices m_ui;
  replon::ViewerSettings m_settings;
  int m_pageWidth = 0, m_pageHeight = 0, m_printerDpi = 0;
};

TEST(AutoSnapshotName, ChannelTimeAndFormat) {
  // The parts are C, the channel in four digits, the date, the time and the milliseconds: C0002,
  // 20090307, 140509 and 250. The channel is used as it is, counted from 0, while the label CAM01
  // further down belongs to channel 0.
  EXPECT_EQ(replon::AutoSnapshotName(2, CDateTime(2009, 3, 7, 14, 5, 9, 250), "bmp"), "C000220090307140509250.bmp");
  EXPECT_EQ(replon::AutoSnapshotName(15, CDateTime(2024, 12, 31, 23, 59, 59, 999), "jpg"),
            "C001520241231235959999.jpg");
}

// CaptureType 2 writes a stamped picture named by channel and time into
// the folder, or the control's data folder; 0 copies to the clipboard; 1 saves
// where the user says.
TEST(SnapshotWindowName, TheCameraAndTheTimeMakeTheOfferedName) {
  // A run of characters unfit for a file name becomes one underscore and is dropped at the end, so
  // "CAM03 (Gate)" gives CAM03_Gate. An empty title becomes "snapshot", and a capture time that is
  // not set leaves out the date and time.
  const struct {
    const char* title;
    CDateTime capture;
    const char* want;
  } cases[] = {
      {"CAM03 (Gate)", CDateTime(2026, 12, 29, 13, 40, 5), "CAM03_Gate_20261229_134005.jpg"},
      {"CAM01 ()", CDateTime(2026, 1, 2, 3, 4, 5), "CAM01_20260102_030405.jpg"},
      {"a/b\\c:*?", CDateTime(2026, 1, 2, 3, 4, 5), "a_b_c_20260102_030405.jpg"},
      {"", CDateTime(2026, 1, 2, 3, 4, 5), "snapshot_20260102_030405.jpg"},
      {"CAM02", CDateTime(), "CAM02.jpg"},
  };
  for (const auto& c : cases) {
    clientkit::CSnapshotModel m;
    const float zoom[3] = {0.0f, 0.0f, 1.0f};
    // The name depends on the title and the time alone, so an empty picture will do.
    m.SetPicture(nullptr, 0, 0, false, c.title, zoom, "", c.capture);
    EXPECT_EQ(m.SuggestedFileName("jpg"), c.want) << c.title;
  }
}

// The recording services, also noting where each save dialog starts.
class SaveStarts : public clienttest::CRecordingUiServices {
 public:
  bool SaveFileDialog(clientkit::HWND owner, clientkit::FileDialogSpec& spec, std::string& path) override {
    // Noted before the base call, so that it is the folder the dialog was asked to start in.
    starts.push_back(spec.folder);
    return CRecordingUiServices::SaveFileDialog(owner, spec, path);
  }
  std::vector<std::string> starts;
};

// Save Image starts in the user's pictures folder, else the home; never in
// the folder the program was started from.
TEST(SnapshotWindowSave, StartsInThePicturesFolderOrElseTheHome) {
  clienttest::EnsureQtApp();
  clienttest::CClientTestRoot root;
  // A pictures folder set in the tester's own session must not take the place of the one under the
  // test's home.
  unsetenv("XDG_PICTURES_DIR");
  const std::string home = root.Dir() + "/home";
  const std::vector<BYTE> pixels(16 * 12 * 3, 0x80);
  SaveStarts ui;
  // The order matters: the first pass needs a home without Pictures, and the folder made in the
  // second stays. Each pass uses a new dialog, so no start folder is carried over.
  for (bool pictures : {false, true}) {
    if (pictures) ASSERT_EQ(mkdir((home + "/Pictures").c_str(), 0700), 0);
    clientkit::CSnapShotDlg dlg;
    dlg.SetPicture(pixels.data(), 16, 12, false, 0, "CAM01", 0.0f, 0.0f, 1.0f, "CAM01", CDateTime(), 0, 0, 0);
    dlg.InitDialog();
    dlg.SaveButton()->click();  // no answer: cancelled
  }
  EXPECT_EQ(ui.starts, (std::vector<std::string>{home, home + "/Pictures"}));
}

TEST_F(SnapshotPrintTest, SaveImageByCaptureType) {
  OpenChannels({90});
  const std::string shots = Path("shots");
  ASSERT_EQ(mkdir(shots.c_str(), 0700), 0);
  const std::string here = Path("here");
  ASSERT_EQ(mkdir(here.c_str(), 0700), 0);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // The process moves to an empty folder, so that a picture written relative to the current
  // directory would turn up there, where it is looked for after the loop.
  ASSERT_EQ(chdir(here.c_str()), 0);
  // The expected name comes from the paused position, split into seconds and milliseconds: 1250
  // becomes 1 s and 250 ms. The empty format leaves the name ending in its dot, and each case adds
  // its own extension.
  const std::string name = [&] {
    const int ms = m_player->GetPlayTime();
    return replon::AutoSnapshotName(
        0, m_player->GetBeginDateTime() + clientkit::CDateTimeSpan(0, 0, 0, ms / 1000, ms % 1000), "");
  }();
  const struct {
    const char* folder;
    const char* format;
    std::string expected;
    const char* codec;
  } cases[] = {
      {"", "bmp", replon::ControlDataFolder() + name + "bmp", "bmp"},
      {shots.c_str(), "jpg", shots + "/" + name + "jpg", "mjpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    m_settings.captureType = 2;
    m_settings.captureDirectory = c.folder;
    m_settings.imageFormat = c.format;
    replon::SaveImageCommand(Outputs());
    // The save is queued on the player, so the file can be expected only after the queue has been
    // run.
    m_player->RunCommands();
    ASSERT_TRUE(Exists(c.expected));
    clientkit::StampCheck check = clientkit::CheckImageStamp(ReadAll(c.expected));
    EXPECT_TRUE(check.found);
    EXPECT_TRUE(check.valid);
  }
  EXPECT_FALSE(Exists(here + "/" + name + "bmp")) << "the user's current folder is not the control's";
  ASSERT_EQ(chdir(cwd), 0);

  m_settings.captureType = 0;
  replon::SaveImageCommand(Outputs());
  m_player->RunCommands();
  EXPECT_EQ(m_ui.Calls().back(), "SetClipboardImage|160x120");

  // The snapshot window shared with the live view: the camera's label, the
  // whole picture at zoom 1, saved stamped where the user says and copied.
  m_settings.captureType = 1;
  replon::ViewerOutputs shown = Outputs();
  std::string info;
  std::vector<BYTE> copied;
  // The hook takes the place of showing the window. It works the buttons in turn and copies the
  // info line out while the dialog still exists.
  shown.runSnapshot = [&](clientkit::CSnapShotDlg& dlg) {
    dlg.InitDialog();
    info = dlg.InfoLine()->text().toStdString();
    m_ui.AnswerFileDialog(Path("picked.jpg"));
    dlg.SaveButton()->click();
    // Replaces the clipboard with a function that keeps the bytes, and must be set before the copy
    // button is pressed.
    dlg.m_setClipboard = [&](const std::vector<BYTE>& dib) {
      copied = dib;
      return true;
    };
    dlg.CopyButton()->click();
  };
  replon::SaveImageCommand(shown);
  m_player->RunCommands();
  // Channel 0 is shown as CAM01, and the brackets are empty because the camera has no name.
  EXPECT_EQ(info, "CAM01 () (160 x 120)");
  EXPECT_TRUE(clientkit::CheckImageStamp(ReadAll(Path("picked.jpg"))).valid);
  // The save dialog offered a real name (the camera and the time) and the
  // two formats the save writes.
  std::string offered;
  // rfind from position 0 tests how the call begins, and the last match wins, so this is the most
  // recent save dialog.
  for (const std::string& call : m_ui.Calls())
    if (call.rfind("SaveFileDialog|", 0) == 0) offered = call;
  EXPECT_EQ(offered, "SaveFileDialog||CAM01.bmp|BMP Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg||")
      << "this file has no recorded time";
  // The pixels alone take 160 x 120 x 3 = 57600 bytes, so a larger block has room for the header
  // as well.
  EXPECT_GT(copied.size(), 160u * 120u * 3u) << "a device-independent bitmap of the picture";

  // A channel without data: nothing at all.
  const size_t calls = m_ui.Calls().size();
  // No file was attached to channel 5. The count of calls taken before must stay the same, which
  // rules out a message box as well as a clipboard copy.
  m_player->SelectChannel(5);
  m_player->RunCommands();
  m_settings.captureType = 0;
  replon::SaveImageCommand(Outputs());
  m_player->RunCommands();
  EXPECT_EQ(m_ui.Calls().size(), calls);
}

// All channels of a 2x2 view, original size: two rows of two cells as
// decoded, the closed channel's cell blank, the size the resolution
// factor gives (1200 / 96 = 12 printer dots a screen pixel).
TEST_F(SnapshotPrintTest, AllChannelsOfATwoByTwoView) {
  OpenChannels({40, 120, 0, 200});
  m_player->SetLayout(3);
  m_player->RunCommands();
  replon::PrintChoice choice;
  choice.content = 1;
  const int dpi = 48;
  const QImage page = PrintToImage(choice, 96, dpi);
  ASSERT_FALSE(page.isNull());
  // The factor 12 is written into the sums below, so they hold only for a printer of 1200 dpi.
  ASSERT_EQ(m_printerDpi, 1200);
  // Turns printer dots into pixels of the rendered page: 48 / 1200 = 0.04. A cell of 160 x 12 =
  // 1920 dots is then 76.8 pixels wide, cut to 76, and such cuts are why the sizes are compared
  // with a few pixels to spare.
  const double k = static_cast<double>(dpi) / m_printerDpi;
  const int cell = static_cast<int>(160 * 12 * k), cellH = static_cast<int>(120 * 12 * k);
  const int left = static_cast<int>((m_pageWidth - 2 * 160 * 12) / 2 * k);
  const QRect inked = Inked(page);
  EXPECT_NEAR(inked.left(), left, 2);
  EXPECT_NEAR(inked.top(), 0, 2);
  // The blank cell is the lower left one. The other three still reach all four edges, so the box
  // spans the whole grid.
  EXPECT_NEAR(inked.width(), 2 * cell, 3);
  EXPECT_NEAR(inked.height(), 2 * cellH, 3);
  const int levels[4] = {0, 1, -1, 3};  // channel per cell, -1 blank
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Cells run along the rows: i % 2 is the column and i / 2 the row, so cell 3 is the lower
    // right one.
    const QPoint centre(left + (i % 2) * cell + cell / 2, (i / 2) * cellH + cellH / 2);
    const QColor got(page.pixel(centre));
    if (levels[i] < 0) {
      EXPECT_EQ(got, QColor(Qt::white));
    } else {
      ExpectNear(got, Decoded(levels[i]));
    }
  }
  // Each picture whole: the top-left cell is one level up to its corner.
  ExpectNear(QColor(page.pixel(left + 2, 2)), Decoded(0));
}

// The active channel larger than the page is scaled down to the page's
// width keeping its 4:3; with the OSD on, its first line is stamped.
TEST_F(SnapshotPrintTest, LargePictureScaledWithItsAspect) {
  OpenChannels({120});
  replon::PrintChoice choice;
  const int dpi = 24;
  // 1200 / 9 = 133 printer dots a pixel: 21280 dots wide.
  QImage page = PrintToImage(choice, 9, dpi);
  const double k = static_cast<double>(dpi) / m_printerDpi;
  QRect inked = Inked(page);
  EXPECT_NEAR(inked.width(), m_pageWidth * k, 2);
  // The width is the page's own, and 120 / 160 makes the height three quarters of it.
  EXPECT_NEAR(inked.height(), m_pageWidth * k * 3 / 4, 2);
  ExpectNear(QColor(page.pixel(inked.left() + 3, inked.top() + 3)), Decoded(0));

  m_settings.osd.enabled = 1;
  // The second print differs only in the OSD, white on black, so dark pixels at the top can come
  // only from its background.
  m_settings.osd.showCameraNumber = m_settings.osd.showDate = 1;
  m_settings.osd.fontName = "DejaVu Sans";
  m_settings.osd.fontSize = 10;
  m_settings.osd.fontColor = 0xFFFFFF;
  m_settings.osd.backgroundColor = 0x000000;
  page = PrintToImage(choice, 9, dpi);
  inked = Inked(page);
  int dark = 0;
  // Counts the dark pixels among the first 30 of a row just inside the picture. The plain grey
  // there is far lighter than 40, so ten of them are enough to show the stamped line.
  for (int x = 0; x < 30; ++x) dark += QColor(page.pixel(inked.left() + x, inked.top() + 3)).lightness() < 40;
  EXPECT_GE(dark, 10);
}

TEST(PrintPlacement, PageModesAndAlignment) {
  replon::PrintChoice original, fit, centre, bottom;
  fit.pageMode = 1;
  centre.alignment = 1;
  bottom.alignment = 2;
  // F and G are the page's width and height, sx the printer dots a screen pixel and n the cells
  // along a side; E and D are the size expected for the whole grid. For "too wide", 160 x 10 =
  // 1600 exceeds 1000, so the width becomes 1000 and the height 1000 x 120 / 160 = 750. For
  // "height the tighter", 1000 / 400 = 2.5 against 700 / 300 = 2.33 lets the height decide: 700 x
  // 400 / 300 = 933 wide, with (1000 - 933) / 2 = 33 at the left.
  const struct {
    const char* name;
    replon::PrintChoice choice;
    int F, G, sx, picW, picH, n;
    int E, D, left, top;
  } cases[] = {
      {"fits: as it is", original, 1000, 1400, 2, 160, 120, 1, 320, 240, 340, 0},
      {"too wide: to the width", original, 1000, 1400, 10, 160, 120, 1, 1000, 750, 0, 0},
      {"too tall: to the height", original, 1000, 600, 1, 400, 800, 1, 300, 600, 350, 0},
      {"grid of 2", original, 1000, 1400, 2, 160, 120, 2, 640, 480, 180, 0},
      {"fit to the width", fit, 1000, 1400, 1, 160, 120, 1, 1000, 750, 0, 0},
      {"fit to the height", fit, 1000, 600, 1, 400, 400, 1, 600, 600, 200, 0},
      // Whole-number ratios that tie (2 and 2) must not pick the width.
      {"fit, ratios tie: to the height", fit, 1000, 600, 1, 400, 300, 1, 800, 600, 100, 0},
      {"fit, height the tighter by a fraction", fit, 1000, 700, 1, 400, 300, 1, 933, 700, 33, 0},
      {"fit, width the tighter by a fraction", fit, 900, 700, 1, 400, 300, 1, 900, 675, 0, 0},
      {"centred", centre, 1000, 1400, 2, 160, 120, 1, 320, 240, 340, 580},
      {"bottom", bottom, 1000, 1400, 2, 160, 120, 1, 320, 240, 340, 1160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const replon::PrintPlacement p = replon::PlacePrint(c.F, c.G, c.sx, c.sx, c.picW, c.picH, c.n, c.choice);
    EXPECT_EQ(p.width, c.E);
    EXPECT_EQ(p.height, c.D);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.cellWidth, c.E / c.n);
  }
  // The layout number is not the number of cells along a side: layout 3 is the 2 x 2 view, and 2
  // prints as a single picture.
  EXPECT_EQ(replon::PrintGridSize(3), 2);
  EXPECT_EQ(replon::PrintGridSize(5), 4);
  EXPECT_EQ(replon::PrintGridSize(2), 1);
}

// A printer that fails where it is told to.
class CFailingPrinter : public replon::IPrintDevice {
 public:
  // The log is held by reference, so the test's vector has to outlive the printer.
  explicit CFailingPrinter(std::string failAt, std::vector<std::string>& log) : m_fail(std::move(failAt)), m_log(log) {}
  bool CanStretch() override { return Step("stretch"); }
  int PageWidth() override { return 2000; }
  int PageHeight() override { return 2000; }
  int DpiX() override { return 96; }
  int DpiY() override { return 96; }
  bool StartDoc(const std::string& name) override { return Step("doc " + name); }
  bool StartPage() override { return Step("page"); }
  bool Draw(const QRect&, const QImage&) override { return Step("draw"); }
  bool EndPage() override { return Step("endpage"); }
  bool EndDoc() override { return Step("enddoc"); }

 private:
  bool Step(const std::string& what) {
    m_log.push_back(what);
    // A step fails when its name begins with the given word. "doc" therefore hits "doc Bitmap
    // Printing" but not "enddoc", and "page" does not hit "endpage". An empty word would match
    // every step, so it is taken to mean that nothing fails.
    return what.compare(0, m_fail.size(), m_fail) != 0 || m_fail.empty();
  }
  std::string m_fail;
  std::vector<std::string>& m_log;
};

TEST_F(SnapshotPrintTest, PrinterFailures) {
  OpenChannels({40, 120, 160, 200});
  m_player->SetLayout(3);
  m_player->RunCommands();
  const std::string k307 = "MessageBox|Error|Printer does not support StretchDIBits.|16";
  const std::string k308 = "MessageBox|Error|Printing failed: the printer did not start the document.|16";
  const std::string k308end = "MessageBox|Error|Printing failed: the printer did not finish the document.|16";
  const std::string k309 = "MessageBox|Error|StretchDIBits Failed|16";
  // A failure up to the start of the page ends the job there with one message. A failed draw does
  // not: all four cells are tried, each reports its own message, and the page still counts as
  // printed. A failed end of the document makes the result false although everything was drawn.
  const struct {
    const char* failAt;
    bool printed;
    std::vector<std::string> steps;
    std::vector<std::string> messages;
  } cases[] = {
      {"stretch", false, {"stretch"}, {k307}},
      {"doc", false, {"stretch", "doc Bitmap Printing"}, {k308}},
      {"page", false, {"stretch", "doc Bitmap Printing", "page"}, {k308}},
      {"draw",
       true,
       {"stretch", "doc Bitmap Printing", "page", "draw", "draw", "draw", "draw", "endpage", "enddoc"},
       {k309, k309, k309, k309}},
      {"enddoc",
       false,
       {"stretch", "doc Bitmap Printing", "page", "draw", "draw", "draw", "draw", "endpage", "enddoc"},
       {k308end}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    std::vector<std::string> log;
    replon::PrintHooks hooks;
    hooks.setup = [](replon::PrintChoice& choice) {
      choice.content = 1;
      return true;
    };
    hooks.printer = [&] { return std::unique_ptr<replon::IPrintDevice>(new CFailingPrinter(c.failAt, log)); };
    // The recorder keeps the calls of earlier cases, so only those added after this point are
    // compared.
    const size_t before = m_ui.Calls().size();
    replon::CExportOverlay overlay(Outputs());
    EXPECT_EQ(replon::PrintCommand(Outputs(), overlay, hooks), c.printed);
    EXPECT_EQ(log, c.steps);
    const auto calls = m_ui.Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()), c.messages);
  }
}

// The printer dialog keeps Qt's own options: with no printer set up it
// still offers "Print to File (PDF)", and what it prints there is a PDF of
// the picture on one page of the printer's size.
TEST_F(SnapshotPrintTest, ThePrinterDialogOffersAPdfFileAndPrintsThePicture) {
  OpenChannels({120});
  QPrinter printer(QPrinter::HighResolution);
  std::unique_ptr<QPrintDialog> dialog = replon::MakePrintDialog(&printer, nullptr);
  for (auto option : {QAbstractPrintDialog::PrintToFile, QAbstractPrintDialog::PrintPageRange,
                      QAbstractPrintDialog::PrintShowPageSize, QAbstractPrintDialog::PrintCollateCopies})
    EXPECT_TRUE(dialog->testOption(option)) << option;
  dialog->show();
  // Lets the shown dialog finish its pending work before its boxes are searched.
  QCoreApplication::processEvents();
  bool offered = false;
  for (QComboBox* box : dialog->findChildren<QComboBox*>())
    offered = offered || box->findText("Print to File (PDF)") >= 0;
  EXPECT_TRUE(offered) << "the printer list has the PDF file";
  dialog->hide();

  // What the dialog's PDF choice sets, then "print".
  const std::string pdf = Path("printed.pdf");
  // The dialog is not run to its end; the printer is given the PDF settings directly.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  replon::PrintHooks hooks;
  hooks.setup = [](replon::PrintChoice& c) {
    c.pageMode = 1;  // fit to page
    return true;
  };
  hooks.printer = [&] { return replon::PrinterDevice(&printer); };
  replon::CExportOverlay overlay(Outputs());
  ASSERT_TRUE(replon::PrintCommand(Outputs(), overlay, hooks));
  EXPECT_EQ(ReadAll(pdf).compare(0, 5, "%PDF-"), 0);
  std::string info;
  ASSERT_EQ(vigiltest::RunCommand("pdfinfo '" + pdf + "'", &info), 0);
  const QSizeF points = printer.pageLayout().fullRect(QPageLayout::Point).size();
  char size[64];
  // Rounded to whole points to match the text pdfinfo prints: an A4 page gives " 595 x 842 pts".
  snprintf(size, sizeof size, " %g x %g pts", std::round(points.width()), std::round(points.height()));
  const size_t sizeLine = info.find("Page size:"), pagesLine = info.find("Pages:");
  ASSERT_NE(sizeLine, std::string::npos) << info;
  ASSERT_NE(pagesLine, std::string::npos) << info;
  // Cut down to the one line, so that numbers elsewhere in the output cannot satisfy the check.
  const std::string sizeText = info.substr(sizeLine, info.find('\n', sizeLine) - sizeLine);
  EXPECT_NE(sizeText.find(size), std::string::npos) << sizeText;
  // 6 is the length of "Pages:", and atoi skips the blanks that follow it.
  EXPECT_EQ(atoi(info.c_str() + pagesLine + 6), 1) << info;
  const std::string base = Path("printed");
  ASSERT_EQ(vigiltest::RunCommand("pdftoppm -r 20 -singlefile -png '" + pdf + "' '" + base + "'"), 0);
  const QImage page = QImage(QString::fromStdString(base + ".png")).convertToFormat(QImage::Format_RGB32);
  const QRect inked = Inked(page);
  ASSERT_FALSE(inked.isEmpty());
  EXPECT_GT(inked.width(), page.width() * 3 / 4) << "fit to the page's width";
  ExpectNear(QColor(page.pixel(inked.center())), Decoded(0));
}

// A printer that does not start says what failed, and the box reaches the
// page's channel as every box does.
TEST_F(SnapshotPrintTest, APrintFailureSaysWhatFailedOnTheChannel) {
  OpenChannels({120});
  clientkit::CQtUiServices qt(clientkit::QtUiOptions{});
  std::vector<std::string> heard;
  qt.SetMessageBoxListener(
      [&](const std::string& caption, const std::string& text, UINT, int) { heard.push_back(caption + "|" + text); });
  // The Qt services replace the recorder here, because the listener under test belongs to them.
  clientkit::SetUiServices(&qt);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // The folder does not exist, so the PDF cannot be opened and the document does not start.
  printer.setOutputFileName("/nonexistent-folder/printed.pdf");
  replon::PrintHooks hooks;
  hooks.setup = [](replon::PrintChoice&) { return true; };
  hooks.printer = [&] { return replon::PrinterDevice(&printer); };
  replon::CExportOverlay overlay(Outputs());
  const bool printed = replon::PrintCommand(Outputs(), overlay, hooks);
  // The recorder is put back before the checks. qt is a local object, and an ASSERT that returned
  // early would otherwise leave the global pointer on it after its end.
  clientkit::SetUiServices(&m_ui);
  EXPECT_FALSE(printed);
  // Exactly one box is expected, and the size is asserted first because the next line reads its
  // text.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], "Error|Printing failed: the PDF file /nonexistent-folder/printed.pdf cannot be written.");
}

}  // namespace
