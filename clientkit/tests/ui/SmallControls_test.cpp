// The kit's small controls: the font picker's list, its selection helpers,
// the colour button's drawing, the transparent picture and the save
// dialog's file name.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <string>
#include <vector>

#include "base/Sanitizers.h"
#include "clientkit/tests/ui/UiTestSupport.h"
#include "clientkit/ui/ExportFileDialog.h"
#include "clientkit/ui/IconStatic.h"
#include "clientkit/ui/QvColorButton.h"
#include "clientkit/ui/QvFontComboBox.h"

using namespace clientkit;

TEST(QvFontComboBox, VerticalVariantsRepeatsAndSymbolFontsLeaveTheList) {
  typedef std::vector<std::string> Names;
  const struct {
    const char* name;
    Names families;
    Names entries;
  } rows[] = {
      {"all three wingdings go",
       {"Wingdings 3", "Arial", "Wingdings", "Wingdings 2", "@Arial", "Arial", "marlett"},
       {"Arial"}},
      {"every listed symbol font",
       {"Bookshelf Symbol 7", "MS Outlook", "MS Reference Specialty", "SimSun-PUA", "Webdings", "Tahoma"},
       {"Tahoma"}},
      // Only the first entry beginning with the name goes.
      {"the exact name sorts first", {"Webdings Extra", "Webdings"}, {"Webdings Extra"}},
      {"only a longer name", {"Marlett Pro", "DejaVu Sans"}, {"DejaVu Sans"}},
      {"wingdings 2 alone is taken by the wingdings rule", {"Wingdings 2", "Wingdings 20"}, {}},
      {"case-blind order", {"b", "B", "a", "C"}, {"a", "B", "b", "C"}},
  };
  for (const auto& r : rows) EXPECT_EQ(CQvFontComboBox::FontEntries(r.families), r.entries) << r.name;
  EXPECT_EQ(CQvFontComboBox::FontNamesOf({"b", "B", "@x", "a", "b"}), Names({"B", "a", "b"}));
}

TEST(QvFontComboBox, InitListsInstalledFamiliesAndTakesThePlaceholdersPlace) {
  uitest::QtAppFirst app;
  QWidget page;
  auto* placeholder = new QComboBox(&page);
  placeholder->setObjectName("fontBox");
  placeholder->setGeometry(10, 20, 150, 24);
  auto* box = new CQvFontComboBox();
  box->Init(placeholder);
  EXPECT_EQ(box->parentWidget(), &page);
  EXPECT_EQ(box->geometry(), QRect(10, 20, 150, 24));
  EXPECT_EQ(box->objectName(), "fontBox");
  ASSERT_GT(box->count(), 0);  // the test machine has fonts-dejavu-core
  EXPECT_GE(box->FontNames().size(), static_cast<size_t>(box->count()));
  EXPECT_NE(box->findText("DejaVu Sans", Qt::MatchFixedString), -1);

  // Selection helpers, on any combo box.
  QComboBox plain;
  plain.addItems({"Arial", "DejaVu Sans", "DejaVu Sans Mono"});
  plain.setCurrentIndex(-1);
  EXPECT_EQ(CQvFontComboBox::GetSelectedText(&plain), "");
  EXPECT_TRUE(CQvFontComboBox::SelectExact(&plain, "dejavu sans"));
  EXPECT_EQ(CQvFontComboBox::GetSelectedText(&plain), "DejaVu Sans");
  EXPECT_FALSE(CQvFontComboBox::SelectExact(&plain, "DejaVu"));  // whole names only
  EXPECT_EQ(plain.currentIndex(), 1);
}

namespace {

bool HasColour(const QImage& img, const QRect& area, QRgb colour) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

}  // namespace

TEST(QvColorButton, AnEnabledButtonFramesItsColourADisabledOneShowsOnlyItsFill) {
  uitest::QtAppFirst app;
  CQvColorButton button;
  button.resize(40, 24);
  button.m_color = RGB(200, 30, 40);
  button.m_faceColor = RGB(0, 90, 0);
  button.m_disabledColor = RGB(20, 40, 160);
  QImage on = button.grab().toImage();
  EXPECT_EQ(on.pixel(20, 12) & 0xFFFFFF, qRgb(200, 30, 40) & 0xFFFFFF);
  EXPECT_TRUE(HasColour(on, QRect(2, 2, 36, 20), qRgb(0, 0, 0)));  // the black frame
  EXPECT_TRUE(HasColour(on, QRect(2, 2, 36, 20), qRgb(0, 90, 0)));

  button.setEnabled(false);
  QImage off = button.grab().toImage();
  const QRect field(2, 2, 36, 20);  // inside the button's edge
  for (int y = field.top(); y <= field.bottom(); ++y)
    for (int x = field.left(); x <= field.right(); ++x)
      ASSERT_EQ(off.pixel(x, y) & 0xFFFFFF, qRgb(20, 40, 160) & 0xFFFFFF) << x << "," << y;
}

TEST(IconStatic, TheMaskColourIsTransparent) {
  uitest::QtAppFirst app;
  QImage bitmap(8, 4, QImage::Format_RGB32);
  bitmap.fill(qRgb(212, 208, 200));
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) bitmap.setPixel(x, y, qRgb(10, 20, 30));
  QWidget back;
  back.setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(250, 0, 250));
  back.setPalette(pal);
  back.resize(8, 4);
  auto* icon = new CIconStatic(&back);
  icon->setGeometry(0, 0, 8, 4);
  icon->SetBitmap(bitmap);
  const QImage shown = back.grab().toImage();
  EXPECT_EQ(shown.pixel(1, 1) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
  EXPECT_EQ(shown.pixel(6, 2) & 0xFFFFFF, qRgb(250, 0, 250) & 0xFFFFFF);
}

TEST(ExportFileDialog, ChoosingAnotherTypeRenamesTheFile) {
#if VIGIL_TSAN()
  // Qt's widget file dialog lists folders on a thread of its own whose
  // hand-overs go through uninstrumented Qt code; ThreadSanitizer reports
  // them all. The rule itself is tested without widgets (ExportFileName).
  GTEST_SKIP() << "Qt's file dialog thread under ThreadSanitizer";
#endif
  uitest::QtAppFirst app;
  CExportFileDialog dlg("jpg", "snap.shot.jpg", "JPEG (*.jpg);;BMP (*.bmp);;All files (*)");
  ASSERT_TRUE(uitest::ShowActive(dlg));
  EXPECT_EQ(dlg.FileNameText(), "snap.shot.jpg");
  auto* types = dlg.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  // The user picks the second type with the keyboard.
  types->setFocus();
  QTest::keyClick(types, Qt::Key_Down);
  ASSERT_EQ(types->currentIndex(), 1);
  EXPECT_EQ(dlg.FileNameText(), "snap.bmp");
  EXPECT_EQ(dlg.defaultSuffix().toStdString(), "bmp");
  // A type without an extension leaves the name as it is.
  QTest::keyClick(types, Qt::Key_Down);
  EXPECT_EQ(dlg.FileNameText(), "snap.bmp");
  EXPECT_EQ(dlg.defaultSuffix().toStdString(), "bmp");
  dlg.reject();
}
