// CQvTrans: run-time translation of the clients' English texts. One
// process-wide translator loads the XML language file of the chosen
// language into CQvLang (English text -> translation), translates dialog
// captions and control texts, menus and string-table texts, and keeps the
// fonts that suit the language.
//
// Texts handed to TranslateText and kept in the map are in the ANSI code
// page (code-page layer); the Qt helpers convert at the widget boundary.
// Language ids are Windows ids (primary language in the low 10 bits,
// sublanguage above); the system's default comes from the locale the
// environment names (LC_ALL, LC_MESSAGES, LANG).
//
// A language file holds at most 65,536 entries (the rest is dropped with a
// log line) and translations of at most 259 bytes (longer ones are cut at a
// character boundary).
//
// Threads: LoadString may be called from any thread; the rest runs on the
// GUI thread after LoadLanguage.
#pragma once

#include <QFont>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Types.h"

class CXmlTree;
class QMenu;
class QWidget;

namespace clientkit {

class CQvLang {
 public:
  CQvLang();
  virtual ~CQvLang();

  // Parses the file and adds its entries to the map (an entry of the same
  // text is replaced). FALSE, map untouched, when it cannot be read or parsed.
  BOOL Load(const std::string& path);
  // The translation of an escaped key, or def when there is none or it is empty.
  std::string GetText(const std::string& key, const char* def) const;
  size_t Size() const { return m_map.size(); }

  static constexpr size_t kMaxEntries = 65536;
  static constexpr size_t kMaxTranslation = 259;

 private:
  std::string m_path;
  std::unique_ptr<CXmlTree> m_tree;
  std::map<std::string, std::string> m_map;
};

class CQvLangDef {
 public:
  virtual ~CQvLangDef() = default;
};

struct QvLanguageRow {
  UINT primary;
  int sublanguage;  // -1: any
  const char* code;
  bool automatic;  // GetDefaultLanguage may choose it
  bool inputFont;
  bool rightToLeft;
};

class CQvTrans {
 public:
  // The string table of the module: the English text of an id (false: none).
  typedef std::function<bool(UINT id, std::string& text)> StringTable;

  CQvTrans();
  virtual ~CQvTrans();
  CQvTrans(const CQvTrans&) = delete;
  CQvTrans& operator=(const CQvTrans&) = delete;

  // The language the system would choose: the full id for Chinese and
  // Portuguese, the primary id for the other languages chosen
  // automatically, English (9) for the rest.
  static void GetDefaultLanguage(UINT* out);
  // The Windows id of a locale name ("pt_BR.UTF-8" -> 0x0416); 0 unknown.
  static UINT LangIdFromLocale(const std::string& name);
  // The row of the language table for an id.
  static const QvLanguageRow& LanguageRow(UINT langId);

  // Loads folder/<code>/<product>Res<code>.xml (folder relative to the
  // program's folder unless absolute). Hebrew and Farsi turn the
  // application's layout right to left even without their file.
  BOOL LoadLanguage(WORD langId, const std::string& product, std::string* outCode, const std::string& folder);
  BOOL LoadLangFile(const std::string& path);
  void CreateLangFont();

  BOOL TranslateText(std::string& ansiText) const;
  BOOL TranslateMenu(QMenu* menu) const;
  BOOL TranslateDialog(QWidget* dialog) const;

  void SetStringTable(StringTable table);
  // The translated string-table text of id, cached (an id without text
  // gives an empty string, cached as well).
  BOOL LoadString(std::string& out, UINT id);

  BOOL IsRightToLeft() const { return m_rightToLeft; }
  BOOL UseInputFont() const { return m_useInputFont; }
  const QFont& LanguageFont() const { return m_langFont; }
  const QFont& InputFont() const { return m_inputFont; }
  const CQvLang& Lang() const { return m_lang; }

  static void EscapeText(std::string& text);
  static void UnescapeText(std::string& text);
  static void RemoveMnemonics(std::string& text);

 private:
  // A widget's text through the translation (UTF-8 in and out).
  std::string TranslateUtf8(const std::string& utf8) const;

  QFont m_langFont;
  QFont m_inputFont;
  CQvLang m_lang;
  BOOL m_rightToLeft = FALSE;
  BOOL m_useInputFont = FALSE;
  StringTable m_stringTable;
  std::vector<std::pair<UINT, std::string>> m_cache;  // sorted by id
  std::mutex m_cacheLock;
};

// The process-wide translator.
CQvTrans& QvTrans();

}  // namespace clientkit
