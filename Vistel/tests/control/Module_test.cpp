// The control module: resource packages against the installed version
// file, the build configuration beside the module, the language choice,
// the skin image table and the channel slots.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ControlTestSupport.h"
#include "Vistel/control/VistelApp.h"
#include "Vistel/control/VistelCtrl.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/PlatformSettings.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/QvOsdFormat.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "support/ClientTestRoot.h"

using namespace vistel;
namespace fs = std::filesystem;

namespace {

// Builds throwaway module and resource folders, starts CVistelApp on them and looks at what the
// start changed. Much of what it touches belongs to the whole process: the channel slots, the
// build configuration, the two OSD formats, the platform settings, the environment and the layout
// direction. Tests that bend such state for their own purpose therefore put it back at their end
// or rely on the next InitInstance to set it. The shared library is tried in a second run of this
// same test binary, because it must be loaded before a Qt application exists.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A missing file gives an empty string, so a comparison with the expected text fails without a
// separate check.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A package holding one file (not encrypted: the reader takes both).
void MakePackage(const std::string& path, const std::string& item, const std::string& data) {
  // Creates the archive anew. The checks below return from this helper alone; a test that called
  // it goes on, but is marked as failed.
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  zip_fileinfo zi{};
  ASSERT_EQ(zipOpenNewFileInZip(zf, item.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  // Closing writes the archive's central directory; without it a reader would find no entries.
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// VersionIni(4, 5) gives image version 4 and language version 5. The same text is written and
// later compared, so a copied file must match byte for byte.
std::string VersionIni(int image, int lang) {
  return "[IMAGE]\nVERSION=" + std::to_string(image) + "\n[LANG]\nVERSION=" + std::to_string(lang) + "\n";
}

}  // namespace

TEST(VistelModule, UnpackResources) {
  // The module offers image 4 and language 5 in every row. A package is unpacked if its installed
  // version is lower or absent, and the version file is copied once at least one package was. With
  // 4 and 1 installed, 4 is not below 4 but 1 is below 5: the language package alone is unpacked,
  // and the file is still replaced.
  const struct {
    const char* what;
    int installedImage, installedLang;  // -1: no installed version file
    bool image, lang;                   // extracted
    bool iniCopied;
  } cases[] = {
      {"IMAGE 3 LANG 5 against 4 5", 3, 5, true, false, true},
      {"no installed ini", -1, -1, true, true, true},
      {"a newer installed folder", 9, 9, false, false, false},
      {"equal versions", 4, 5, false, false, false},
      {"LANG lower only", 4, 1, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new root per row, so that files unpacked for one row cannot satisfy the next.
    clienttest::CClientTestRoot root;
    const std::string module = root.Dir() + "/module";
    const std::string resources = root.Dir() + "/res";
    fs::create_directories(module);
    fs::create_directories(resources);
    MakePackage(module + "/VORNres.dll", "images/a.bmp", "image");
    MakePackage(module + "/VORNlangs.dll", "langs/b.xml", "lang");
    WriteText(module + "/VORNres.ini", VersionIni(4, 5));
    if (c.installedImage >= 0) WriteText(resources + "/VORNres.ini", VersionIni(c.installedImage, c.installedLang));
    // The result is 1 even when nothing had to be unpacked.
    EXPECT_EQ(CVistelApp::UnpackResources(module, resources), 1);
    EXPECT_EQ(fs::exists(resources + "/images/a.bmp"), c.image);
    EXPECT_EQ(fs::exists(resources + "/langs/b.xml"), c.lang);
    // With equal versions nothing is copied, yet the installed file already reads 4 and 5; the
    // second condition below allows for that row.
    EXPECT_EQ(ReadText(resources + "/VORNres.ini") == VersionIni(4, 5),
              c.iniCopied || (c.installedImage == 4 && c.installedLang == 5));
  }
}

TEST(VistelModule, ConfigBesideTheModuleWins) {
  controltest::UiThread ui;
  clienttest::CClientTestRoot root;
  const std::string module = root.Dir() + "/module";
  fs::create_directories(module);
  // The two types show up below as the developer name and as the folder that the image path runs
  // through.
  WriteText(module + "/qv_config.ini", "[SETUP]\nDEVELOPER_TYPE=2\nRESOURCE_TYPE=1\n");
  // Read before InitInstance, which turns the configuration to the module's folder; the last lines
  // need this path to go back.
  const std::string hostConfig = clientkit::QvConfig().GetConfigPath();
  CVistelApp app;
  ASSERT_TRUE(app.InitInstance(module));
  EXPECT_STREQ(clientkit::QvConfig().GetDeveloperName(), "Northgate");
  EXPECT_NE(app.ImageFolder().find("/VigilResOem/images/LiveViewer/"), std::string::npos) << app.ImageFolder();
  // An id outside the image table has neither a path nor a bitmap.
  EXPECT_EQ(app.GetImagePathById(999), nullptr);
  EXPECT_EQ(app.LoadBitmapById(999), nullptr);
  // The path comes from the table alone and exists without a file behind it, so a non-null path
  // does not mean that the image can be loaded.
  const char* toolbar = app.GetImagePathById(147);
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(std::string(toolbar).find(app.ImageFolder()), 0u) << toolbar;
  EXPECT_EQ(app.LoadBitmapById(147), nullptr) << "no package unpacked: no file";
  // A start marks every slot as free with -1.
  for (int i = 0; i < kChannelSlots; ++i) ASSERT_EQ(g_ChannelSlots[i], -1) << i;
  // Back to the standard configuration for the other tests.
  WriteText(module + "/qv_config.ini", "[SETUP]\nDEVELOPER_TYPE=0\nRESOURCE_TYPE=0\n");
  // Reloaded while the path still leads to the file just rewritten, so the standard types are in
  // force before the path moves back.
  clientkit::QvConfig().Reload();
  // The getter gives the path of the file, the setter takes its folder; hence the parent path.
  clientkit::QvConfig().SetConfigPath(fs::path(hostConfig).parent_path().string());
  EXPECT_STREQ(clientkit::QvConfig().GetDeveloperName(), "Vigil");
}

TEST(VistelModule, ChannelSlotsAreFreedAtStartOnly) {
  controltest::UiThread ui;
  // The start comes before the slot is marked, because it frees all slots and would wipe the mark.
  VistelApp().InitInstance();
  g_ChannelSlots[5] = 5;  // a live channel of another instance
  { CVistelCtrl c; }
  // By now a control has been both made and destroyed; neither may touch a slot it did not take.
  EXPECT_EQ(g_ChannelSlots[5], 5);
  // Given back by hand, since no viewer owns this slot and it would stay taken for later tests.
  g_ChannelSlots[5] = -1;
}

TEST(VistelModule, ViewersAndTheModuleShareOneSlotTable) {
  controltest::UiThread ui;
  VistelApp().InitInstance();
  CVistelCtrl first;
  // The returned channel is the slot's index, and a taken slot holds its own index: for channel 0,
  // slot 0 holds 0.
  const int a = first.Viewer()->AllocChannel();
  ASSERT_GE(a, 0);
  EXPECT_EQ(g_ChannelSlots[static_cast<size_t>(a)], a) << "the viewer's slot is the module's";
  CVistelCtrl second;  // a later control frees nothing
  EXPECT_EQ(g_ChannelSlots[static_cast<size_t>(a)], a);
  const int b = second.Viewer()->AllocChannel();
  // The lowest free slot is handed out and a is still taken, so the second viewer gets a higher
  // one, such as 1 after 0.
  EXPECT_GT(b, a) << "never handed out twice";
  first.Viewer()->FreeChannel(a);
  EXPECT_EQ(g_ChannelSlots[static_cast<size_t>(a)], -1);
  EXPECT_EQ(second.Viewer()->AllocChannel(), a) << "the lowest free one";
  // A module start frees every slot.
  clienttest::CClientTestRoot root;
  // The slot table belongs to the process and not to the app object: starting this second one also
  // frees the slots that the second viewer still holds.
  CVistelApp app;
  ASSERT_TRUE(app.InitInstance(root.Dir() + "/module"));
  for (int i = 0; i < kChannelSlots; ++i) ASSERT_EQ(g_ChannelSlots[static_cast<size_t>(i)], -1) << i;
}

// Start-up sets both process-wide OSD formats from their default records
// and cuts the toolbar strip of skin image 147 into 16 x 15 pictures.
TEST(VistelModule, DisplayDefaultsAndToolbarImages) {
  controltest::UiThread ui;
  clienttest::CClientTestRoot root;
  const std::string module = root.Dir() + "/module";
  std::string strip;
  {
    // The strip's path depends on the image folder, which is known after a start. This first app
    // finds the path, the test then writes the picture there, and a second app loads it.
    CVistelApp probe;
    ASSERT_TRUE(probe.InitInstance(module));
    EXPECT_TRUE(probe.ToolbarImages().empty()) << "no skin image: no pictures";
    ASSERT_NE(probe.GetImagePathById(147), nullptr);
    strip = probe.GetImagePathById(147);
  }
  // Three pictures and a 5-pixel rest; green is the see-through colour.
  QImage bmp(53, 15, QImage::Format_RGB32);
  // Set to one plain colour first, so that the pixels written next are the sole exceptions.
  bmp.fill(qRgb(10, 20, 30));
  bmp.setPixel(0, 0, qRgb(0, 255, 0));
  // With pictures 16 pixels wide, x = 17 is column 1 of the second picture and x = 18 its column
  // 2. The green of 254 next to it is one step off the see-through colour and has to stay opaque.
  bmp.setPixel(17, 3, qRgb(0, 255, 0));
  bmp.setPixel(18, 3, qRgb(0, 254, 0));
  fs::create_directories(fs::path(strip).parent_path());
  ASSERT_TRUE(bmp.save(QString::fromStdString(strip), "BMP"));
  // Both formats get values unlike the defaults first; otherwise the checks below could pass
  // without the start having written anything.
  clientkit::CameraOsdFormat().SetFont("Courier", 30, FALSE, TRUE, FALSE, FALSE, nullptr);
  clientkit::PosOsdFormat().SetFont("Courier", 30, FALSE, TRUE, FALSE, TRUE, nullptr);

  CVistelApp app;
  ASSERT_TRUE(app.InitInstance(module));
  const std::vector<QImage>& images = app.ToolbarImages();
  // 53 / 16 gives 3 whole pictures; the 5 columns left over make no fourth.
  ASSERT_EQ(images.size(), 3u);
  for (const QImage& i : images) EXPECT_EQ(i.size(), QSize(16, 15));
  EXPECT_EQ(qAlpha(images[0].pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(images[0].pixel(1, 0)), 255);
  // The mask drops the alpha byte, so the colour is compared on its own.
  EXPECT_EQ(images[0].pixel(1, 0) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFFu);
  EXPECT_EQ(qAlpha(images[1].pixel(1, 3)), 0);
  EXPECT_EQ(qAlpha(images[1].pixel(2, 3)), 255) << "only exact green";
  app.ExitInstance();
  EXPECT_TRUE(app.ToolbarImages().empty());

  const struct {
    clientkit::CQvOsdFormat* format;
    int record;
    // -1 stands for the record's own value, so this cannot be a plain yes or no. The camera format
    // follows record 4 here, while the POS format has auto size off whatever record 5 says.
    BOOL autoSize;
  } formats[] = {{&clientkit::CameraOsdFormat(), 4, -1}, {&clientkit::PosOsdFormat(), 5, FALSE}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.record);
    const clientkit::OsdDefaultFormat* d = clientkit::CQvOsdFormat::GetDefaultOsdFormat(f.record);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(f.format->m_szFaceName, d->szFaceName);
    EXPECT_EQ(f.format->m_nPointSize, d->nPointSize);
    EXPECT_EQ(f.format->m_bBold, d->bBold);
    EXPECT_EQ(f.format->m_bItalic, d->bItalic);
    EXPECT_EQ(f.format->m_bEdge, d->bEdge);
    EXPECT_EQ(f.format->m_bAutoSize, f.autoSize < 0 ? d->bAutoSize : f.autoSize);
    EXPECT_EQ(f.format->m_crFontColor, static_cast<clientkit::COLORREF>(d->crFontColor));
    EXPECT_EQ(f.format->m_crBkColor, static_cast<clientkit::COLORREF>(d->crBkColor));
    EXPECT_EQ(f.format->m_nBkOpacity, d->nBkOpacity);
  }
  // The loop compares with whichever record it is told to use; this fixed size shows that the
  // records differ and that the right one was taken.
  EXPECT_EQ(clientkit::PosOsdFormat().m_nPointSize, 10) << "record 5, not record 4";
}

TEST(VistelModule, SetLanguage) {
  controltest::UiThread ui;
  clientkit::PlatformSettings saved = clientkit::GetPlatformSettings();
  clienttest::CClientTestRoot root;
  clientkit::PlatformSettings s = saved;
  // An empty registry folder, so no LangID exists until the test writes one.
  s.machineRegistryDir = root.Dir() + "/machine";
  clientkit::SetPlatformSettings(s);
  const char* lang = std::getenv("LANG");
  // Copied at once, because the pointer from getenv need not survive the setenv below.
  const std::string savedLang = lang ? lang : "";
  // LC_ALL and LC_MESSAGES outrank LANG in the locale rules, so they must be gone for LANG to
  // decide.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "ru_RU.UTF-8", 1);
  // 0 asks for the default: a LangID other than 0 in the registry comes first, then the language
  // of LANG. An argument other than 0 is taken as it is.
  EXPECT_EQ(CVistelApp::SetLanguage(0), 25) << "the default from LANG";
  ASSERT_TRUE(clientkit::CFileRegistry::SetDword(clientkit::RegHive::LocalMachine, "SOFTWARE\\Vigil", "LangID", 12));
  EXPECT_EQ(CVistelApp::SetLanguage(0), 12) << "LangID of the registry";
  ASSERT_TRUE(clientkit::CFileRegistry::SetDword(clientkit::RegHive::LocalMachine, "SOFTWARE\\Vigil", "LangID", 0));
  EXPECT_EQ(CVistelApp::SetLanguage(0), 25) << "LangID 0 counts as none";
  EXPECT_EQ(CVistelApp::SetLanguage(7), 7);
  if (savedLang.empty()) unsetenv("LANG");
  else setenv("LANG", savedLang.c_str(), 1);
  clientkit::SetPlatformSettings(saved);

  // The low ten bits of a Windows language id name the primary language, the rest the region:
  // 0x040D & 0x3FF = 13, and both 0x0429 and 0x0829 give 41. The direction must follow the primary
  // language, so full ids behave like the short ones.
  const struct {
    WORD id;
    bool rtl;
  } layouts[] = {{13, true}, {0x040D, true}, {41, true}, {0x0429, true}, {0x0829, true}, {7, false}, {25, false}};
  for (const auto& l : layouts) {
    // Reset before each row, so a right-to-left result cannot be left over from the row before.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    CVistelApp::SetLanguage(l.id);
    EXPECT_EQ(QGuiApplication::layoutDirection() == Qt::RightToLeft, l.rtl) << l.id;
  }
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The module as a loader sees it: one entry, a control by ProgID. Loaded
// in a test process of its own, before any Qt application exists, as a
// browser would load it.
TEST(VistelModule, SharedLibraryEntry) {
  // The variable tells the two passes apart: without it the test starts a child and judges its
  // exit code, with it the body below runs.
  if (std::getenv("VISTEL_MODULE_CHILD") == nullptr) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("VISTEL_MODULE_CHILD", "1", 1);
      // Replaces the child with a fresh start of this binary, limited by the filter to this test,
      // so nothing set up by earlier tests is carried over.
      execl("/proc/self/exe", "vistel_control_tests", "--gtest_filter=VistelModule.SharedLibraryEntry",
            static_cast<char*>(nullptr));
      // Reached if the exec failed. _exit skips the exit handlers and buffers inherited from the
      // parent, and 127 makes the parent's check fail.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return;
  }
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
  // the module's symbols out of the global scope.
  void* lib = dlopen(VISTEL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Create = IScriptControl* (*)(const char*);
  // The plain name is found because the entry has C linkage; its C++ counterpart looked up next
  // must stay hidden.
  auto create = reinterpret_cast<Create>(dlsym(lib, "VistelCreateControl"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN6vistel22CreateControlByProgIdERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
            nullptr)
      << "nothing else is visible";
  EXPECT_EQ(create("Nope.Nope.1"), nullptr);
  // Created after the load on purpose: the library has to come up without a Qt application, while
  // a control needs one.
  controltest::UiThread ui;
  // The caller owns the control and deletes it through the interface.
  std::unique_ptr<IScriptControl> c(create("Vistel.VistelCtrl.1"));
  ASSERT_NE(c, nullptr);
  // Describes the member by hand: DISPID 60, a method with one long argument and a string result.
  DispMember check{60, "VC2005Check", MemberKind::kMethod, "L", 'S'};
  CtlValue result;
  std::string error;
  ASSERT_TRUE(c->Invoke(check, false, {CtlValue::Long(0)}, result, error)) << error;
  EXPECT_EQ(result.s, "2005!");
  c.reset();  // the library stays loaded: its threads' code must outlive them
}
