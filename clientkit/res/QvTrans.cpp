/*
 * Turns English texts of widgets, menus and the string table into the chosen language. A locale
 * name becomes a Windows language id, the id picks a table row, and the row's code names the XML
 * file that fills the map in CQvLang. Map keys are escaped, so a text is escaped before the lookup
 * and the result unescaped; a text without an entry serves as its own default. Widget texts pass
 * from UTF-8 to the ANSI code page and back around that step. The map has no lock of its own, so
 * loading has to finish before other threads ask for strings.
 */
#include "clientkit/res/QvTrans.h"

#include <strings.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/XmlTree.h"
#include "clientkit/platform/CodePage.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/ResLocale.h"

namespace clientkit {

namespace {

// LanguageRow takes the first match, so a row with a fixed sublanguage must stand before the -1
// row of the same primary id. With PTB ahead of PTG, 0x0816 (primary 22, sublanguage 2) would get
// PTB.
const QvLanguageRow kRows[] = {
    {2, -1, "BGR", true, true, false},    {4, 2, "CHS", true, false, false},   {4, -1, "CHT", true, false, false},
    {5, -1, "CSY", true, false, false},   {6, -1, "DAN", true, false, false},  {7, -1, "DEU", true, false, false},
    {8, -1, "ELL", true, true, false},    {10, -1, "ESP", true, false, false}, {11, -1, "FIN", true, false, false},
    {12, -1, "FRA", true, false, false},  {13, -1, "HEB", true, true, true},   {14, -1, "HUN", true, false, false},
    {16, -1, "ITA", true, false, false},  {17, -1, "JPN", true, true, false},  {18, -1, "KOR", true, false, false},
    {19, -1, "NLD", false, false, false}, {20, -1, "NOR", true, false, false}, {21, -1, "PLK", true, false, false},
    {22, 2, "PTG", true, false, false},   {22, -1, "PTB", true, false, false}, {24, -1, "ROM", false, false, false},
    {25, -1, "RUS", true, true, false},   {26, 2, "SRL", false, false, false}, {26, 3, "HRB", false, false, false},
    {26, -1, "HRV", false, false, false}, {27, -1, "SKY", true, false, false}, {29, -1, "SWE", true, false, false},
    {30, -1, "THA", true, true, false},   {31, -1, "TRK", true, false, false}, {36, -1, "SLV", false, false, false},
    {41, -1, "FAR", true, true, true},
};
// Kept out of kRows because it is the fallback for ids that match no row, as well as the row for
// English itself.
const QvLanguageRow kEnglish = {9, -1, "ENG", true, false, false};

// Locale language codes and their Windows primary ids.
const struct {
  // Lower case, as LangIdFromLocale lowers the locale's language before an exact comparison.
  // Several codes may share a primary id; hr, sr and bs are told apart by sublanguage later.
  const char* lang;
  UINT primary;
} kLocaleLanguages[] = {
    {"bg", 2},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},  {"en", 9},  {"es", 10}, {"fi", 11},
    {"fr", 12}, {"he", 13}, {"iw", 13}, {"hu", 14}, {"it", 16}, {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20},
    {"nn", 20}, {"no", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sr", 26}, {"bs", 26},
    {"sk", 27}, {"sv", 29}, {"th", 30}, {"tr", 31}, {"sl", 36}, {"fa", 41},
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Steps past the inserted text; otherwise replacing "&" with "&amp;" would find its own
    // ampersand again and never end.
    pos += to.size();
  }
}

// The attribute of that name, compared without regard to case.
const std::string* Attribute(const CXmlElement& e, const char* name) {
  for (const auto& a : e.GetAttributes()) {
    if (strcasecmp(a.first.c_str(), name) == 0) return &a.second;
  }
  return nullptr;
}

// UTF-8 to the ANSI code page, cut to max bytes at a character boundary.
std::string ToAnsiCut(const std::string& utf8, size_t max) {
  std::string out;
  const UINT cp = AnsiCodePage();
  // The limit counts bytes of the converted text, not of the UTF-8 source.
  if (Utf8ToCodePage(cp, utf8, out) && out.size() <= max) return out;
  // Drop whole UTF-8 characters from the end until the text fits.
  std::string cut = utf8;
  while (!cut.empty()) {
    // Continuation bytes have the form 10xxxxxx, so the search walks back to the lead byte. For a
    // final three-byte character E2 82 AC it passes AC and 82, stops at E2 and erases all three.
    size_t end = cut.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.erase(end);
    if (Utf8ToCodePage(cp, cut, out) && out.size() <= max) return out;
  }
  return std::string();
}

}  // namespace

CQvLang::CQvLang() = default;
CQvLang::~CQvLang() = default;

BOOL CQvLang::Load(const std::string& path) {
  m_path = path;
  auto tree = std::make_unique<CXmlTree>();
  if (tree->LoadFile(path.c_str()) != CXmlTree::XML_LOAD_OK || !tree->Root()) return FALSE;
  // Entries are gathered here first and reach the map after the whole tree has been read. On
  // duplicate texts the later entry wins, though both count towards the limit.
  std::vector<std::pair<std::string, std::string>> entries;
  bool full = false;
  auto take = [&](const CXmlElement& e) {
    const std::string* from = Attribute(e, "from");
    const std::string* to = Attribute(e, "to");
    if (!from || !to) return;
    if (entries.size() >= kMaxEntries) {
      full = true;
      return;
    }
    entries.emplace_back(*from, ToAnsiCut(*to, kMaxTranslation));
  };
  const CXmlElement& root = *tree->Root();
  // The root may carry a from/to pair itself; below it, direct children are read but not deeper
  // levels.
  take(root);
  for (size_t i = 0; i < root.ChildCount(); ++i) take(*root.ChildAt(i));
  if (full) {
    fprintf(stderr, "language file %s: entries after the first %zu are ignored\n", path.c_str(), kMaxEntries);
  }
  for (auto& e : entries) {
    // Keys are escaped by the same function that TranslateText uses on its lookup text. The two
    // must stay in step, or entries with line breaks, quotes or ampersands would no longer be
    // found.
    CQvTrans::EscapeText(e.first);
    m_map[e.first] = std::move(e.second);
  }
  m_tree = std::move(tree);
  return TRUE;
}

std::string CQvLang::GetText(const std::string& key, const char* def) const {
  auto it = m_map.find(key);
  // An empty translation counts as missing, so an entry left blank shows the default instead of
  // nothing. A null def gives an empty string.
  if (it == m_map.end() || it->second.empty()) return def ? std::string(def) : std::string();
  return it->second;
}

CQvTrans::CQvTrans() { CreateLangFont(); }
CQvTrans::~CQvTrans() = default;

UINT CQvTrans::LangIdFromLocale(const std::string& name) {
  std::string lang = name.substr(0, name.find_first_of("_.@"));
  for (char& c : lang) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  std::string country;
  const size_t us = name.find('_');
  // Without a "." or "@" the length wraps to a huge number and substr takes the rest. For
  // "pt_BR.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters, "BR", are
  // taken.
  if (us != std::string::npos) country = name.substr(us + 1, name.find_first_of(".@", us) - us - 1);
  for (const auto& l : kLocaleLanguages) {
    if (lang != l.lang) continue;
    UINT sub = 1;
    if (l.primary == 4) {
      sub = country == "CN" ? 2 : country == "HK" ? 3 : country == "SG" ? 4 : country == "MO" ? 5 : 1;
    } else if (l.primary == 22) {
      sub = country == "PT" ? 2 : 1;
    } else if (l.primary == 26) {
      sub = lang == "sr" ? 2 : lang == "bs" ? 3 : 1;
    }
    // Sublanguage goes above the low 10 bits: "zh_CN" gives 4 | (2 << 10) = 0x0804, and "sr_RS"
    // gives 26 | (2 << 10) = 0x081A.
    return l.primary | (sub << 10);
  }
  return 0;
}

const QvLanguageRow& CQvTrans::LanguageRow(UINT langId) {
  const UINT primary = langId & 0x3FF;
  const int sub = static_cast<int>((langId >> 10) & 0x3F);
  for (const QvLanguageRow& r : kRows) {
    if (r.primary == primary && (r.sublanguage < 0 || r.sublanguage == sub)) return r;
  }
  return kEnglish;
}

void CQvTrans::GetDefaultLanguage(UINT* out) {
  std::string name;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(var);
    // A variable set to an empty string is passed over like an unset one, and the first filled one
    // decides even when its language is unknown.
    if (v && *v) {
      name = v;
      break;
    }
  }
  const UINT id = LangIdFromLocale(name);
  const UINT primary = id & 0x3FF;
  // Chinese and Portuguese keep the sublanguage because it selects between CHS and CHT, or PTG and
  // PTB, in LanguageRow.
  if (primary == 4 || primary == 22) {
    *out = id;
    return;
  }
  // An unknown language falls back to the English row, which is itself automatic; comparing the
  // primary ids keeps such an id from being returned. Dutch has a row, but it is not automatic, so
  // "nl_NL" gives 9.
  const QvLanguageRow& row = LanguageRow(id);
  *out = id != 0 && row.automatic && row.primary == primary ? primary : 9;
}

BOOL CQvTrans::LoadLanguage(WORD langId, const std::string& product, std::string* outCode, const std::string& folder) {
  InitResLocale();
  const QvLanguageRow& row = LanguageRow(langId);
  std::string base = folder;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  // Language id 0x0407, product "App" and folder "lang" give "lang/DEU/AppResDEU.xml".
  const BOOL loaded = LoadLangFile(base + row.code + "/" + product + "Res" + row.code + ".xml");
  const UINT primary = langId & 0x3FF;
  if (primary == 13 || primary == 41) QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  // On failure outCode and both flags keep their earlier values; the layout direction above has
  // already been applied.
  if (!loaded) return FALSE;
  if (outCode) *outCode = row.code;
  m_useInputFont = row.inputFont ? TRUE : FALSE;
  m_rightToLeft = row.rightToLeft ? TRUE : FALSE;
  return TRUE;
}

BOOL CQvTrans::LoadLangFile(const std::string& path) {
  const std::string full = !path.empty() && path[0] == '/' ? path : ProgramFolder() + "/" + path;
  const BOOL ok = m_lang.Load(full);
  CreateLangFont();
  return ok;
}

void CQvTrans::CreateLangFont() {
  m_langFont = QFont(QStringLiteral("Arial"));
  m_langFont.setPixelSize(12);  // 9 points at 96 dots per inch
  m_langFont.setWeight(QFont::Normal);
  m_inputFont = QFont(QStringLiteral("Tahoma"));
  m_inputFont.setPixelSize(12);
}

void CQvTrans::EscapeText(std::string& text) {
  // The pair goes before the single "\n", or "\r\n" would end as "\r/n". Likewise "&" goes before
  // the other entities, or the ampersand of a fresh "&lt;" would be escaped again.
  ReplaceAll(text, "\r\n", "/r/n");
  ReplaceAll(text, "\n", "/n");
  ReplaceAll(text, "&", "&amp;");
  ReplaceAll(text, "<", "&lt;");
  ReplaceAll(text, ">", "&gt;");
  ReplaceAll(text, "\"", "&quot;");
}

void CQvTrans::UnescapeText(std::string& text) {
  // The longer mark goes first, or the "/n" inside "/r/n" would be replaced alone and leave "/r"
  // behind.
  ReplaceAll(text, "/r/n", "\r\n");
  ReplaceAll(text, "/n", "\n");
  ReplaceAll(text, "&amp;", "&");
  ReplaceAll(text, "&lt;", "<");
  ReplaceAll(text, "&gt;", ">");
  ReplaceAll(text, "&quot;", "\"");
}

// "&Save && Exit" becomes "Save & Exit".
void CQvTrans::RemoveMnemonics(std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    text.erase(i, 1);  // "&&" keeps the second '&', which the loop then steps over
  }
}

BOOL CQvTrans::TranslateText(std::string& ansiText) const {
  std::string key = ansiText;
  EscapeText(key);
  // The escaped key is its own default, so the unescape below serves found and missing texts
  // alike. It also lets a translation hold "/n" for a line break.
  std::string result = m_lang.GetText(key, key.c_str());
  UnescapeText(result);
  ansiText.swap(result);
  return TRUE;
}

std::string CQvTrans::TranslateUtf8(const std::string& utf8) const {
  std::string ansi;
  // When either conversion fails the caller gets the original text back, mnemonic marks included.
  if (!Utf8ToCodePage(AnsiCodePage(), utf8, ansi)) return utf8;
  RemoveMnemonics(ansi);
  TranslateText(ansi);
  std::string back;
  return CodePageToUtf8(AnsiCodePage(), ansi, back) ? back : utf8;
}

BOOL CQvTrans::TranslateMenu(QMenu* menu) const {
  if (!menu) return TRUE;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    a->setText(QString::fromStdString(TranslateUtf8(a->text().toStdString())));
    // Submenus are handled by recursion, after the title of the entry that opens them.
    if (a->menu()) TranslateMenu(a->menu());
  }
  return TRUE;
}

BOOL CQvTrans::TranslateDialog(QWidget* dialog) const {
  if (!dialog) return TRUE;
  dialog->setWindowTitle(QString::fromStdString(TranslateUtf8(dialog->windowTitle().toStdString())));
  // findChildren searches all levels, so controls nested in group boxes or panels are reached too.
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      b->setFont(m_langFont);
      b->setText(QString::fromStdString(TranslateUtf8(b->text().toStdString())));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      l->setFont(m_langFont);
      l->setText(QString::fromStdString(TranslateUtf8(l->text().toStdString())));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      g->setFont(m_langFont);
      g->setTitle(QString::fromStdString(TranslateUtf8(g->title().toStdString())));
    } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QTextEdit*>(w) ||
               qobject_cast<QPlainTextEdit*>(w)) {
      // Input fields get a font but keep their contents, which are data and not captions.
      w->setFont(m_useInputFont ? m_inputFont : m_langFont);
    }
  }
  return TRUE;
}

void CQvTrans::SetStringTable(StringTable table) {
  // LoadString calls the table from other threads, so it is swapped under the same lock. Ids
  // already cached keep their texts.
  std::lock_guard<std::mutex> hold(m_cacheLock);
  m_stringTable = std::move(table);
}

BOOL CQvTrans::LoadString(std::string& out, UINT id) {
  std::lock_guard<std::mutex> hold(m_cacheLock);
  // One search serves both ends: it finds a cached id or else the place that keeps the vector
  // sorted. With 131 and 134 cached, 133 is inserted before 134.
  auto it = std::lower_bound(m_cache.begin(), m_cache.end(), id,
                             [](const std::pair<UINT, std::string>& e, UINT v) { return e.first < v; });
  if (it != m_cache.end() && it->first == id) {
    out = it->second;
    return TRUE;
  }
  std::string text;
  // The table is called with m_cacheLock held, and the mutex is not recursive, so a table function
  // must not call LoadString or SetStringTable.
  if (!m_stringTable || !m_stringTable(id, text)) text.clear();
  TranslateText(text);
  m_cache.insert(it, {id, text});
  out = text;
  return TRUE;
}

CQvTrans& QvTrans() {
  // Built on the first call; C++ makes that initialisation thread-safe.
  static CQvTrans trans;
  return trans;
}

}  // namespace clientkit
