#include "clientkit/res/QvTrans.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "res/ResTestUtil.h"
#include "support/QtApp.h"

using clientkit::CQvTrans;

namespace {

// One application for the whole program, shared with the image tests.
QApplication& App() {
  clienttest::EnsureQtApp();
  return *qApp;
}

// Sets the locale variables the system language is read from.
class LangEnv {
 public:
  explicit LangEnv(const char* lang) {
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = getenv(v);
      m_saved.emplace_back(v, old ? std::string(old) : std::string("\x01"));
      unsetenv(v);
    }
    setenv("LANG", lang, 1);
  }
  ~LangEnv() {
    for (const auto& s : m_saved) {
      if (s.second == "\x01") {
        unsetenv(s.first.c_str());
      } else {
        setenv(s.first.c_str(), s.second.c_str(), 1);
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_saved;
};

// A language folder holding one file for each code given.
std::string LanguageFolder(const std::vector<std::string>& codes, const std::string& body) {
  const std::string dir = restest::ScratchDir();
  for (const std::string& code : codes) {
    mkdir((dir + "/" + code).c_str(), 0755);
    restest::WriteFile(dir + "/" + code + "/LiveViewRes" + code + ".xml", body);
  }
  return dir;
}

const char kGerman[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Lang FROM=\"Root text\" To=\"Wurzeltext\">\n"
    "  <L from=\"Cancel\" to=\"Abbrechen\"/>\n"
    "  <L from=\"Line1/nLine2\" to=\"Zeile1/nZeile2\"/>\n"
    "  <L from=\"Less\" to=\"&amp;amp;lt;\"/>\n"
    "  <L from=\"Dup\" to=\"first\"/>\n"
    "  <Other from=\"Dup\" to=\"second\"/>\n"
    "  <L from=\"Empty\" to=\"\"/>\n"
    "  <L from=\"Save &amp; close\" to=\"Speichern &amp;&amp; schlie\xc3\x9f"
    "en\"/>\n"
    "</Lang>\n";

}  // namespace

TEST(QvTrans, SystemLanguageAndTableRows) {
  const struct {
    const char* lang;
    UINT id;
    const char* code;
  } cases[] = {
      {"pt_BR.UTF-8", 0x0416, "PTB"},
      {"pt_PT.UTF-8", 0x0816, "PTG"},
      {"nl_NL.UTF-8", 9, "ENG"},
      {"zh_SG.UTF-8", 0x1004, "CHT"},
      {"zh_CN.UTF-8", 0x0804, "CHS"},
      {"zh_TW", 0x0404, "CHT"},
      {"de_AT.UTF-8", 7, "DEU"},
      {"he_IL.UTF-8", 13, "HEB"},
      {"ja_JP.UTF-8", 17, "JPN"},
      {"ro_RO.UTF-8", 9, "ENG"},
      {"sr_RS", 9, "ENG"},
      {"C.UTF-8", 9, "ENG"},
      {"", 9, "ENG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    LangEnv env(c.lang);
    UINT id = 0;
    CQvTrans::GetDefaultLanguage(&id);
    EXPECT_EQ(id, c.id);
    EXPECT_STREQ(CQvTrans::LanguageRow(id).code, c.code);
  }
  // Stored ids reach the rows no system choice gives.
  const struct {
    UINT id;
    const char* code;
    bool input;
    bool rtl;
  } rows[] = {{19, "NLD", false, false},     {0x0813, "NLD", false, false}, {0x081A, "SRL", false, false},
              {0x0C1A, "HRB", false, false}, {0x041A, "HRV", false, false}, {0x0429, "FAR", true, true},
              {0x0402, "BGR", true, false},  {0x0409, "ENG", false, false}, {0x0415, "PLK", false, false},
              {0x003F, "ENG", false, false}};
  for (const auto& r : rows) {
    const auto& row = CQvTrans::LanguageRow(r.id);
    EXPECT_STREQ(row.code, r.code) << std::hex << r.id;
    EXPECT_EQ(row.inputFont, r.input) << std::hex << r.id;
    EXPECT_EQ(row.rightToLeft, r.rtl) << std::hex << r.id;
  }
}

TEST(QvTrans, LoadsTheLanguageFileAndTranslatesTexts) {
  const std::string folder = LanguageFolder({"DEU", "NLD"}, kGerman);
  CQvTrans t;
  std::string code = "none";
  ASSERT_TRUE(t.LoadLanguage(7, "LiveView", &code, folder + "/"));
  EXPECT_EQ(code, "DEU");
  EXPECT_FALSE(t.IsRightToLeft());
  EXPECT_FALSE(t.UseInputFont());
  const struct {
    std::string in;
    std::string out;
  } texts[] = {
      {"Cancel", "Abbrechen"},
      {"cancel", "cancel"},  // exact, case-sensitive
      {"Line1\nLine2", "Zeile1\nZeile2"},
      {"Less", "<"},
      {"Dup", "second"},  // the last of two equal "from" wins
      {"Empty", "Empty"},
      {"Root text", "Wurzeltext"},
      {"Save & close",
       "Speichern && schlie\xdf"
       "en"},  // ANSI out
      {"Unknown", "Unknown"},
  };
  for (const auto& x : texts) {
    std::string s = x.in;
    EXPECT_TRUE(t.TranslateText(s));
    EXPECT_EQ(s, x.out) << x.in;
  }
  // A stored Dutch id loads the Dutch file.
  CQvTrans dutch;
  ASSERT_TRUE(dutch.LoadLanguage(19, "LiveView", &code, folder));
  EXPECT_EQ(code, "NLD");
}

TEST(QvTrans, EscapingAndMnemonics) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {{"a\r\nb\nc", "a/r/nb/nc"}, {"<&>\"", "&lt;&amp;&gt;&quot;"}, {"plain", "plain"}};
  for (const auto& c : cases) {
    std::string s = c.text;
    CQvTrans::EscapeText(s);
    EXPECT_EQ(s, c.escaped);
    CQvTrans::UnescapeText(s);
    EXPECT_EQ(s, c.text);
  }
  const struct {
    const char* text;
    const char* bare;
  } mn[] = {{"&Cancel", "Cancel"}, {"Save && close", "Save & close"}, {"&&&x", "&x"}, {"a&", "a"}};
  for (const auto& m : mn) {
    std::string s = m.text;
    CQvTrans::RemoveMnemonics(s);
    EXPECT_EQ(s, m.bare) << m.text;
  }
}

TEST(QvTrans, DialogsAndMenus) {
  App();
  const std::string folder = LanguageFolder({"DEU", "JPN"}, kGerman);
  for (WORD lang : {WORD(7), WORD(17)}) {
    SCOPED_TRACE(lang);
    CQvTrans t;
    std::string code;
    ASSERT_TRUE(t.LoadLanguage(lang, "LiveView", &code, folder));
    QDialog dlg;
    dlg.setWindowTitle("&Dup");
    auto* button = new QPushButton("&Cancel", &dlg);
    auto* label = new QLabel("Line1\nLine2", &dlg);
    auto* edit = new QLineEdit("Cancel", &dlg);
    QMenu menu;
    QAction* cancel = menu.addAction("&Cancel");
    menu.addSeparator();
    QMenu* sub = menu.addMenu("Dup");
    QAction* inner = sub->addAction("Less");
    EXPECT_TRUE(t.TranslateDialog(&dlg));
    EXPECT_TRUE(t.TranslateMenu(&menu));
    EXPECT_EQ(dlg.windowTitle().toStdString(), "second");
    EXPECT_EQ(button->text().toStdString(), "Abbrechen");
    EXPECT_EQ(label->text().toStdString(), "Zeile1\nZeile2");
    EXPECT_EQ(edit->text().toStdString(), "Cancel");  // edit texts are the user's
    EXPECT_EQ(button->font().family().toStdString(), "Arial");
    EXPECT_EQ(edit->font().family().toStdString(), lang == 17 ? "Tahoma" : "Arial");
    EXPECT_EQ(cancel->text().toStdString(), "Abbrechen");
    EXPECT_EQ(sub->title().toStdString(), "second");
    EXPECT_EQ(inner->text().toStdString(), "<");
  }
}

TEST(QvTrans, LoadStringLoadsEachIdOnceFromAnyThread) {
  const std::string folder = LanguageFolder({"DEU"}, kGerman);
  CQvTrans t;
  std::string code;
  ASSERT_TRUE(t.LoadLanguage(7, "LiveView", &code, folder));
  std::atomic<int> loads{0};
  t.SetStringTable([&](UINT id, std::string& text) {
    ++loads;
    if (id == 123) text = "Cancel";
    if (id == 108) text = "OK";
    return id == 123 || id == 108;
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&t] {
      for (int n = 0; n < 50; ++n) {
        std::string s;
        t.LoadString(s, 123);
        t.LoadString(s, 108);
        t.LoadString(s, 999);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(loads.load(), 3);
  std::string s;
  EXPECT_TRUE(t.LoadString(s, 123));
  EXPECT_EQ(s, "Abbrechen");
  EXPECT_TRUE(t.LoadString(s, 108));
  EXPECT_EQ(s, "OK");
  EXPECT_TRUE(t.LoadString(s, 999));
  EXPECT_EQ(s, "");
  EXPECT_EQ(loads.load(), 3);
}

TEST(QvTrans, HebrewWithoutItsFile) {
  App();
  CQvTrans t;
  std::string code = "kept";
  EXPECT_FALSE(t.LoadLanguage(0x040D, "LiveView", &code, restest::ScratchDir()));
  EXPECT_EQ(code, "kept");
  EXPECT_FALSE(t.IsRightToLeft());
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  std::string s = "Cancel";
  t.TranslateText(s);
  EXPECT_EQ(s, "Cancel");
  EXPECT_EQ(t.LanguageFont().family().toStdString(), "Arial");  // fonts are made all the same
}

TEST(QvTrans, BadLanguageFiles) {
  const std::string dir = restest::ScratchDir();
  clientkit::CQvLang lang;
  restest::WriteFile(dir + "/ok.xml", "<R><L from=\"A\" to=\"B\"/></R>");
  ASSERT_TRUE(lang.Load(dir + "/ok.xml"));
  restest::WriteFile(dir + "/bad.xml", "this is not XML <L from=");
  EXPECT_FALSE(lang.Load(dir + "/bad.xml"));
  EXPECT_FALSE(lang.Load(dir + "/missing.xml"));
  EXPECT_EQ(lang.GetText("A", "none"), "B");  // the earlier map stays

  std::string many = "<R>";
  for (int i = 0; i < 70000; ++i) many += "<L from=\"k" + std::to_string(i) + "\" to=\"v\"/>";
  many += "</R>";
  restest::WriteFile(dir + "/many.xml", many);
  clientkit::CQvLang big;
  ASSERT_TRUE(big.Load(dir + "/many.xml"));
  EXPECT_EQ(big.Size(), clientkit::CQvLang::kMaxEntries);
  EXPECT_EQ(big.GetText("k65535", "none"), "v");
  EXPECT_EQ(big.GetText("k65536", "none"), "none");

  std::string e400;
  for (int i = 0; i < 400; ++i) e400 += "\xc3\xa9";  // 400 e-acute, one byte each in 1252
  restest::WriteFile(dir + "/long.xml", "<R><L from=\"Long\" to=\"" + e400 + "\"/><L from=\"Over\" to=\"" +
                                            std::string(258, 'x') + "\xe2\x82\xac\xe2\x82\xac\"/></R>");
  clientkit::CQvLang cut;
  ASSERT_TRUE(cut.Load(dir + "/long.xml"));
  EXPECT_EQ(cut.GetText("Long", ""), std::string(259, '\xe9'));
  EXPECT_EQ(cut.GetText("Over", ""), std::string(258, 'x') + "\x80");
}
