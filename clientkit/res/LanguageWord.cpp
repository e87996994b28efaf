#include "clientkit/res/LanguageWord.h"

namespace clientkit {

unsigned LanguageIdOfWord(const std::string& word) {
  static const struct {
    const char* text;
    unsigned id;
  } kWords[] = {{"zh_tw", 4},
                {"zh_TW", 4},
                {"zh_CN", 2052},
                {"zh_cn", 2052},
                {"czech", 5},
                {"cs", 5},
                {"french", 12},
                {"fr", 12},
                {"german", 7},
                {"de", 7},
                {"italian", 16},
                {"it", 16},
                {"japan", 17},
                {"ja", 17},
                {"russian", 25},
                {"ru", 25},
                {"spanish", 10},
                {"es", 10},
                {"korean", 18},
                {"ko", 18},
                {"polish", 21},
                {"pl", 21},
                {"portuguese_brasil", 1046},
                {"pt_BR", 1046},
                {"swedish", 29},
                {"sv", 29},
                {"nederlands", 19},
                {"nl", 19},
                {"finland", 11},
                {"fi", 11},
                {"hungary", 14},
                {"hu", 14},
                {"pt", 2070},
                {"da", 6},
                {"el", 8},
                {"hr", 26},
                {"no", 20},
                {"ro", 24},
                {"sl", 36},
                {"en", 9},
                {"serbian_latin", 2074}};
  for (const auto& w : kWords)
    if (word == w.text) return w.id;
  return 9;
}

}  // namespace clientkit
