// The viewer's settings file per recorder and its registry fallback, in a
// private data folder and machine registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Replon/app/ViewerSettings.h"
#include "base/XmlTree.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/PlatformSettings.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/QvOsdFormat.h"
#include "clientkit/tests/support/ClientTestRoot.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/TempFolder.h"

using namespace replon;
namespace ck = clientkit;
namespace fs = std::filesystem;

namespace {

// Checks how the viewer's settings travel between memory, the per-recorder XML file, the machine
// registry and the OSD formats. The fixture points application data and the registry at private
// folders, and Store builds a settings store whose recorder address is fixed by the test. Tests
// either save from one store and load into a fresh one, or write a file by hand and look at what
// loading took, kept or refused. Text and element order are checked on the file itself, apart from
// the store's own reading. The redirection in SetUp has to come before a store touches a path or a
// registry key.
std::string ReadSettingsFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened adds nothing here, so the result is an empty string. A check that
  // some text is absent would then pass, which is why the tests also look for text that must be
  // present.
  s << in.rdbuf();
  return s.str();
}

void WriteSettingsFile(const std::string& path, const std::string& text) {
  // The tests may write a file before a store has made the recorder's folder, so the folder is
  // created first.
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream is closed at the end of this statement, so a store loading next sees the
  // whole text. Opening truncates, so a shorter text leaves no tail of an earlier one.
  std::ofstream(path, std::ios::binary) << text;
}

class ViewerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_root.Ok());
    // The current settings are copied and one field is changed, so whatever else is already set
    // stays in force. TearDown puts the settings back while the temporary folders still exist,
    // because fixture members are destroyed after it.
    ck::PlatformSettings p = ck::GetPlatformSettings();
    p.machineRegistryDir = m_machine.Path();
    ck::SetPlatformSettings(p);
    char base[260];
    ASSERT_TRUE(ck::GetAppDataFolder(base));
    // FileOf appends "Replon/" directly to this text, so the folder is expected to end with a
    // separator.
    m_data = base;
  }
  void TearDown() override { ck::ResetPlatformSettings(); }

  // A store whose current server is address, or none for null.
  static CViewerSettingsStore Store(const char* address) {
    // The lambda keeps the pointer and not a copy of the text, so the address must outlive the
    // store. The tests pass string literals, which do.
    return CViewerSettingsStore([address](std::string& out) {
      if (address == nullptr) return false;
      out = address;
      return true;
    });
  }
  std::string FileOf(const std::string& folder) const { return m_data + "Replon/" + folder + "/ReplonSettings.xml"; }
  static std::string RegKey(const char* sub) {
    // The developer name comes from the configuration, so the key follows the configured name
    // instead of repeating it here.
    return std::string("SOFTWARE\\") + ck::QvConfig().GetDeveloperName() + "\\Replon\\" + sub;
  }
  // Names of the root's children in file order.
  static std::vector<std::string> RootChildren(const std::string& path) {
    CXmlTree t;
    std::vector<std::string> names;
    // A file that does not load gives an empty list, so a comparison with expected names fails
    // cleanly and Root() is not touched.
    if (t.LoadFile(path.c_str()) != CXmlTree::XML_LOAD_OK) return names;
    for (size_t i = 0; i < t.Root()->ChildCount(); ++i) names.push_back(t.Root()->ChildAt(i)->Name());
    return names;
  }

  clienttest::CClientTestRoot m_root;
  clienttest::CTempFolder m_machine{"hklm"};
  std::string m_data;
};

TEST_F(ViewerSettingsTest, FoldersPerAddressMadeSafe) {
  // Separators, control characters and double dots become one underscore per character:
  // "../../etc" has six such characters before "etc", hence six underscores. Single dots inside an
  // address and colons stay, so IPv4 and IPv6 addresses keep their form. A name that is just "."
  // or empty becomes "_", and a missing address gives "Unknown", so "" and null do not share a
  // folder.
  const struct {
    const char* address;
    const char* folder;
  } rows[] = {
      {nullptr, "Unknown"},
      {"192.168.1.20", "192.168.1.20"},
      {"fe80::1", "fe80::1"},
      {"../../etc", "______etc"},
      {"a/b\\c", "a_b_c"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"x\ny\x7f", "x_y_"},
  };
  for (const auto& r : rows) {
    CViewerSettingsStore s = Store(r.address);
    const std::string path = s.GetSettingsFilePath();
    EXPECT_EQ(path, FileOf(r.folder)) << (r.address ? r.address : "(none)");
    // Nothing has been saved at this point, so asking for the path is enough to create the folder.
    EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
  }
  // Two recorders keep two files.
  CViewerSettingsStore a = Store("10.0.0.1"), b = Store("10.0.0.2");
  a.Values().nextInterval = 11;
  b.Values().nextInterval = 22;
  a.SaveSettingsXml();
  b.SaveSettingsXml();
  // Fresh stores are used so that the values can come only from the files, not from the memory of
  // a and b.
  CViewerSettingsStore a2 = Store("10.0.0.1"), b2 = Store("10.0.0.2"), none = Store(nullptr);
  a2.LoadSettings();
  b2.LoadSettings();
  none.LoadSettings();
  EXPECT_EQ(a2.Values().nextInterval, 11u);
  EXPECT_EQ(b2.Values().nextInterval, 22u);
  // There is no file for "Unknown" yet and the private registry is empty, so the default of 1
  // remains.
  EXPECT_EQ(none.Values().nextInterval, 1u);
  none.SaveSettingsXml();
  EXPECT_TRUE(fs::exists(FileOf("Unknown")));
}

TEST_F(ViewerSettingsTest, EverySettingRoundTripsAndTheFileHasItsForm) {
  CViewerSettingsStore s = Store("rec");
  ViewerSettings& v = s.Values();
  v.showDateType = 1;
  v.openWhenPlay = 5;  // stored as held
  v.autoSkip = 0;
  v.nextInterval = 999;
  v.prevInterval = 3;
  v.captureType = 2;
  v.verticalSync = 1;
  v.imageFormat = "jpg";
  // The ampersand and angle brackets must be escaped on saving and restored on loading, or the
  // file would not parse.
  v.captureDirectory = "/home/u/snaps & <more>";
  v.loginUserName = "op\xc3\xa9rateur";
  v.backupDirectory = "/media/backup";
  // The file holds numbers as unsigned 32-bit text, so -1 is written as 4294967295 and must come
  // back as -1.
  v.mediaType = -1;
  v.systemLog = 0;
  v.eventLog = 0;
  v.counterLog = 1;
  v.posRecord = 1;
  v.osd.enabled = 0;
  v.osd.showDate = 0;
  v.osd.dateFormat = 4;
  v.osd.timeFormat = 1;
  v.osd.showCameraNumber = 0;
  v.osd.fontName = "DejaVu Sans";
  v.osd.fontSize = 14;
  v.osd.fontColor = 0x00FF00;
  v.osd.backgroundOpacity = 200;
  v.osd.autoFontSize = 1;
  v.pos.enabled = 0;
  v.pos.fontName = "DejaVu Serif";
  v.pos.fontSize = 11;
  v.pos.edge = 0;
  v.pos.translucent = 1;
  // Each index gets its own colour, so swapped grids would show: index 2 gets 0x300 and a show
  // flag of 0, index 3 gets 0x400 and 1.
  for (int i = 0; i < kDiagramEventTypes; ++i) {
    v.showEvent[i] = i % 2;
    v.eventColor[i] = 0x100 * static_cast<DWORD>(i + 1);
  }
  s.SaveSettingsXml();
  const std::string path = s.GetSettingsFilePath();
  EXPECT_EQ(RootChildren(path),
            std::vector<std::string>({"Version", "General", "Backup", "OSD", "RecordedDiagram", "POS", "ServerInfo"}));
  const std::string text = ReadSettingsFile(path);
  EXPECT_NE(text.find("<Version>2.8.0</Version>"), std::string::npos);
  EXPECT_NE(text.find("<OpenWhenPlay>5</OpenWhenPlay>"), std::string::npos);
  EXPECT_NE(text.find("<MediaType>4294967295</MediaType>"), std::string::npos);
  EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
  EXPECT_EQ(text.find("Grid06"), std::string::npos);  // six grids only

  CViewerSettingsStore r = Store("rec");
  // These differ from what the first store held for index 6 (0 and 0x700), so a load that touched
  // the seventh entry would be noticed.
  r.Values().showEvent[6] = 1;
  r.Values().eventColor[6] = 77;
  r.LoadSettings();
  const ViewerSettings& w = r.Values();
  EXPECT_EQ(w.showDateType, 1u);
  EXPECT_EQ(w.openWhenPlay, 5);
  EXPECT_EQ(w.autoSkip, 0);
  EXPECT_EQ(w.nextInterval, 999u);
  EXPECT_EQ(w.prevInterval, 3u);
  EXPECT_EQ(w.captureType, 2u);
  EXPECT_EQ(w.verticalSync, 1u);
  EXPECT_EQ(w.imageFormat, "jpg");
  EXPECT_EQ(w.captureDirectory, v.captureDirectory);
  EXPECT_EQ(w.loginUserName, v.loginUserName);
  EXPECT_EQ(w.backupDirectory, "/media/backup");
  EXPECT_EQ(w.mediaType, -1);
  EXPECT_EQ(w.systemLog, 0);
  EXPECT_EQ(w.eventLog, 0);
  EXPECT_EQ(w.counterLog, 1);
  EXPECT_EQ(w.posRecord, 1);
  EXPECT_EQ(w.osd.enabled, 0);
  EXPECT_EQ(w.osd.showDate, 0);
  EXPECT_EQ(w.osd.dateFormat, 4u);
  EXPECT_EQ(w.osd.timeFormat, 1u);
  EXPECT_EQ(w.osd.showCameraNumber, 0);
  EXPECT_EQ(w.osd.fontName, "DejaVu Sans");
  EXPECT_EQ(w.osd.fontSize, 14u);
  EXPECT_EQ(w.osd.fontColor, 0x00FF00u);
  EXPECT_EQ(w.osd.backgroundOpacity, 200u);
  EXPECT_EQ(w.osd.autoFontSize, 1);
  EXPECT_EQ(w.pos.enabled, 0);
  EXPECT_EQ(w.pos.fontName, "DejaVu Serif");
  EXPECT_EQ(w.pos.fontSize, 11u);
  EXPECT_EQ(w.pos.edge, 0);
  EXPECT_EQ(w.pos.translucent, 1);
  for (int i = 0; i < kStoredDiagramEvents; ++i) {
    EXPECT_EQ(w.showEvent[i], i % 2) << i;
    EXPECT_EQ(w.eventColor[i], 0x100u * static_cast<DWORD>(i + 1)) << i;
  }
  EXPECT_EQ(w.showEvent[6], 1);  // the seventh stays in memory
  EXPECT_EQ(w.eventColor[6], 77u);
}

TEST_F(ViewerSettingsTest, PartOfAFileAndTheVerticalSync) {
  const std::string path = FileOf("rec");
  // The General section is present, so this file is used rather than the registry. It mixes
  // filled, empty, self-closed and nested elements, and leaves other keys out.
  WriteSettingsFile(path,
                    "<?xml version=\"1.0\"?><Replon><General><VerticalSynchronize>1</VerticalSynchronize>"
                    "<ShowDateType>0</ShowDateType><NextInterval></NextInterval><CaptureType/>"
                    "<ImageFormat/><OpenWhenPlay><Nested>1</Nested></OpenWhenPlay></General>"
                    "<RecordedDiagram><Grid03><EventColor>65280</EventColor></Grid03></RecordedDiagram></Replon>");
  CViewerSettingsStore s = Store("rec");
  // The values set before loading differ from the results expected of keys that are read, so a
  // value taken from the file can be told from one left alone.
  s.Values().showDateType = 1;
  s.Values().nextInterval = 9;
  s.Values().prevInterval = 8;
  s.Values().counterLog = 1;
  s.Values().openWhenPlay = 1;
  s.LoadSettings();
  EXPECT_EQ(s.Values().verticalSync, 1u);
  EXPECT_EQ(s.Values().showDateType, 0u);
  EXPECT_EQ(s.Values().nextInterval, 0u);  // an empty number reads 0, in either form
  EXPECT_EQ(s.Values().captureType, 0u);
  EXPECT_EQ(s.Values().imageFormat, "");
  EXPECT_EQ(s.Values().openWhenPlay, 1);   // an element holding elements is no value: it stays
  EXPECT_EQ(s.Values().prevInterval, 8u);  // missing keys and sections stay
  EXPECT_EQ(s.Values().counterLog, 1);
  // Grid numbers count from zero: Grid03 is index 3. Its missing show flag leaves the entry's
  // value as it was.
  EXPECT_EQ(s.Values().eventColor[3], 65280u);
  EXPECT_EQ(s.Values().showEvent[3], 0);
}

TEST_F(ViewerSettingsTest, SavingKeepsOtherElementsAndEmptiesServerInfo) {
  const std::string path = FileOf("rec");
  // The input has an unknown section, an unknown key inside General, a second General and a filled
  // ServerInfo, each of which saving treats differently.
  WriteSettingsFile(path,
                    "<Replon><Version>2.8.0</Version><Custom><Kept>yes</Kept></Custom>"
                    "<General><ShowDateType>1</ShowDateType><Old>x</Old></General><General/>"
                    "<ServerInfo><Server>old</Server></ServerInfo><Tail>t</Tail></Replon>");
  CViewerSettingsStore s = Store("rec");
  s.SaveSettingsXml();
  // The known sections are taken out and written anew at the end, so Custom and Tail move ahead of
  // them while Version stays first. Both old General elements give way to a single one, and the
  // unknown key Old goes with them.
  EXPECT_EQ(RootChildren(path), std::vector<std::string>({"Version", "Custom", "Tail", "General", "Backup", "OSD",
                                                          "RecordedDiagram", "POS", "ServerInfo"}));
  const std::string text = ReadSettingsFile(path);
  EXPECT_NE(text.find("<Kept>yes</Kept>"), std::string::npos);
  EXPECT_EQ(text.find("<Old>"), std::string::npos);
  EXPECT_EQ(text.find("<Server>"), std::string::npos);
  EXPECT_NE(text.find("<ServerInfo/>"), std::string::npos);
}

TEST_F(ViewerSettingsTest, RegistryFormWhenTheFileOrItsGeneralSectionIsMissing) {
  using ck::CFileRegistry;
  using ck::RegHive;
  const std::string g = RegKey("General"), p = RegKey("POS");
  // The registry form is flat: OSD and grid values sit under General with prefixed or numbered
  // names, and only the POS values have a key of their own.
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::LocalMachine, g, "ShowDateType", 1));
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::LocalMachine, g, "MediaType", 2));
  ASSERT_TRUE(CFileRegistry::SetString(RegHive::LocalMachine, g, "BackupDirectory", "/reg/backup"));
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::LocalMachine, g, "OSDFontSize", 20));
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::LocalMachine, g, "GridEventColor05", 123));
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::LocalMachine, g, "GridShowEvent05", 1));
  // A DWORD of another size is not taken.
  ASSERT_TRUE(CFileRegistry::SetValue(RegHive::LocalMachine, g, "NextInterval", ck::REG_DWORD, std::string("\x05", 1)));
  // 400 characters are too long for a directory, so the value is skipped whole and the default
  // stays, not a shortened path.
  ASSERT_TRUE(CFileRegistry::SetString(RegHive::LocalMachine, g, "CaptureDirectory", std::string(400, 'd')));

  CViewerSettingsStore s = Store("rec");
  // The General key already exists, yet the result is 0: success needs both keys, as the last
  // check of this test shows once POS is there.
  EXPECT_EQ(s.LoadSettingsFromRegistry(), 0);  // no POS key yet
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::LocalMachine, p, "OSDEnabled", 0));
  ASSERT_TRUE(CFileRegistry::SetString(RegHive::LocalMachine, p, "OSDFontName", "RegFont"));

  // No file; then a file without "General" (its OSD is not taken).
  for (bool withFile : {false, true}) {
    // Without General the whole file is passed over, so the font size is the registry's 20 and not
    // the file's 99.
    if (withFile) WriteSettingsFile(FileOf("rec"), "<Replon><OSD><FontSize>99</FontSize></OSD></Replon>");
    CViewerSettingsStore r = Store("rec");
    r.LoadSettings();
    const ViewerSettings& v = r.Values();
    EXPECT_EQ(v.showDateType, 1u) << withFile;
    EXPECT_EQ(v.mediaType, 2) << withFile;
    EXPECT_EQ(v.backupDirectory, "/reg/backup") << withFile;
    EXPECT_EQ(v.osd.fontSize, 20u) << withFile;
    EXPECT_EQ(v.eventColor[5], 123u) << withFile;
    EXPECT_EQ(v.showEvent[5], 1) << withFile;
    EXPECT_EQ(v.nextInterval, 1u) << withFile;
    EXPECT_EQ(v.captureDirectory, "") << withFile;
    EXPECT_EQ(v.pos.enabled, 0) << withFile;
    EXPECT_EQ(v.pos.fontName, "RegFont") << withFile;
  }
  EXPECT_EQ(Store("rec").LoadSettingsFromRegistry(), 1);
}

TEST_F(ViewerSettingsTest, BadFilesGiveDefaultsAndLongTextsAreNotTaken) {
  const ViewerSettings def = ViewerSettings::Defaults(0);
  const std::string path = FileOf("rec");
  // One root followed by 100000 opening brackets: the parser must give up with an error instead of
  // running out of stack.
  const std::string deep = std::string(100000, '<').insert(0, "<Replon>");
  std::string huge = "<Replon><General>";
  // 200000 distinct siblings stand before the wanted key, so size alone must not make a sound file
  // fail.
  for (int i = 0; i < 200000; ++i) huge += "<X" + std::to_string(i) + ">v</X" + std::to_string(i) + ">";
  huge += "<NextInterval>7</NextInterval></General></Replon>";
  const struct {
    const char* name;
    std::string text;
    DWORD nextInterval;
  } files[] = {
      {"not XML", "garbage \x01\x02 <<<", def.nextInterval},
      {"cut short", "<Replon><General><NextInterval>5</NextInterval>", def.nextInterval},
      {"deep", deep, def.nextInterval},
      {"binary", std::string("\0\xff\xfe<Replon>", 11), def.nextInterval},
      {"huge but sound", huge, 7},
  };
  for (const auto& f : files) {
    WriteSettingsFile(path, f.text);
    CViewerSettingsStore s = Store("rec");
    s.LoadSettings();
    EXPECT_EQ(s.Values().nextInterval, f.nextInterval) << f.name;
    EXPECT_EQ(s.Values().imageFormat, "bmp") << f.name;
  }

  // The lengths sit at the edges of the text limits, which leave room for a closing zero: a font
  // name of 31 characters is taken and one of 32 is not. A text that is too long leaves the
  // earlier value in place and is not cut.
  WriteSettingsFile(path, "<Replon><General><CaptureDirectory>" + std::string(260, 'c') +
                              "</CaptureDirectory><ImageFormat>" + std::string(16, 'i') +
                              "</ImageFormat><LoginUserName>" + std::string(255, 'u') +
                              "</LoginUserName></General><OSD><FontName>" + std::string(32, 'f') +
                              "</FontName></OSD><POS><FontName>" + std::string(31, 'p') + "</FontName></POS></Replon>");
  CViewerSettingsStore s = Store("rec");
  s.LoadSettings();
  EXPECT_EQ(s.Values().captureDirectory, "");
  EXPECT_EQ(s.Values().imageFormat, "bmp");
  EXPECT_EQ(s.Values().loginUserName, std::string(255, 'u'));  // fits its buffer
  EXPECT_EQ(s.Values().osd.fontName, def.osd.fontName);
  EXPECT_EQ(s.Values().pos.fontName, std::string(31, 'p'));
}

TEST_F(ViewerSettingsTest, DefaultsAndLoadedOverlaysReachTheOsdFormats) {
  clienttest::EnsureQtApp();
  // The argument becomes the media type, as the check below shows; the overlay defaults come from
  // the OSD format tables.
  const ViewerSettings def = ViewerSettings::Defaults(1);
  const ck::OsdDefaultFormat* cam = ck::CQvOsdFormat::GetDefaultOsdFormat(2);
  const ck::OsdDefaultFormat* pos = ck::CQvOsdFormat::GetDefaultOsdFormat(3);
  ASSERT_TRUE(cam && pos);
  EXPECT_EQ(def.mediaType, 1);
  EXPECT_EQ(def.osd.enabled, 1);
  EXPECT_EQ(def.osd.fontName, cam->szFaceName);
  EXPECT_EQ(def.osd.fontSize, static_cast<DWORD>(cam->nPointSize));
  EXPECT_EQ(def.osd.showDate, cam->bShowDate);
  EXPECT_EQ(def.pos.enabled, 1);
  EXPECT_EQ(def.pos.fontColor, static_cast<DWORD>(pos->crFontColor));
  EXPECT_EQ(def.captureType, 1u);
  EXPECT_EQ(def.imageFormat, "bmp");
  EXPECT_EQ(def.eventColor[6], 255u);

  // The empty General element is enough for the file to count, so the OSD and POS sections are
  // read and the registry is not used.
  WriteSettingsFile(
      FileOf("rec"),
      "<Replon><General/><OSD><FontName>DejaVu Sans</FontName><FontSize>16</FontSize><FontColor>255</FontColor>"
      "<BackgroundOpacity>300</BackgroundOpacity><AutoFontSize>1</AutoFontSize></OSD>"
      "<POS><FontName>DejaVu Serif</FontName><FontSize>12</FontSize></POS></Replon>");
  // The formats are declared before the store, which is handed their addresses, so they are
  // destroyed after it.
  ck::CQvOsdFormat camera, posFormat;
  CViewerSettingsStore s = Store("rec");
  // The formats must be handed over before loading, since it is LoadSettings that carries the
  // overlay values into them.
  s.SetOsdFormats(&camera, &posFormat);
  s.LoadSettings();
  EXPECT_STREQ(camera.m_szFaceName, "DejaVu Sans");
  EXPECT_EQ(camera.m_nPointSize, 16);
  EXPECT_EQ(camera.m_crFontColor, 255u);
  // The file says 300, which is limited to 255 on its way into the format.
  EXPECT_EQ(camera.m_nBkOpacity, 255);
  EXPECT_EQ(camera.m_bAutoSize, TRUE);
  // Italic is not in the file, so the camera format keeps the default's value.
  EXPECT_EQ(camera.m_bItalic, cam->bItalic);
  EXPECT_STREQ(posFormat.m_szFaceName, "DejaVu Serif");
  EXPECT_EQ(posFormat.m_nPointSize, 12);
  EXPECT_EQ(posFormat.m_bAutoSize, FALSE);
}

}  // namespace
