/*
 * Builds two lists from the installed font families. FontNamesOf filters out repeats and vertical
 * variants, and FontEntries takes that result further, to the order and selection the user sees.
 * Init runs both on one family list: m_fontNames still holds the symbol fonts, the drop-down does
 * not. SelectExact and GetSelectedText keep no state and work on whichever combo box they are
 * given.
 */
#include "clientkit/ui/QvFontComboBox.h"

#include <string.h>
#include <strings.h>

#include <QFontDatabase>
#include <algorithm>

namespace clientkit {

namespace {

const char* const kSymbolFonts[] = {"Bookshelf Symbol 7", "Marlett",  "MS Outlook", "MS Reference Specialty",
                                    "SimSun-PUA",         "Webdings", "Wingdings",  "Wingdings 2",
                                    "Wingdings 3"};

// Compares only as many characters as prefix has, so "wingdings 2" begins with "Wingdings"; a name
// shorter than prefix does not match.
bool BeginsWithNoCase(const std::string& name, const char* prefix) {
  return strncasecmp(name.c_str(), prefix, strlen(prefix)) == 0;
}

}  // namespace

CQvFontComboBox::CQvFontComboBox(QWidget* parent) : QComboBox(parent) {}

std::vector<std::string> CQvFontComboBox::FontNamesOf(const std::vector<std::string>& families) {
  std::vector<std::string> names;
  for (const std::string& f : families) {
    if (f.empty() || f[0] == '@') continue;
    if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> CQvFontComboBox::FontEntries(const std::vector<std::string>& families) {
  // Names that differ only in case keep their byte order through the stable sort: "ARIAL" stays
  // before "Arial".
  std::vector<std::string> names = FontNamesOf(families);
  // The box keeps itself sorted without regard to letter case.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  for (const char* symbol : kSymbolFonts) {
    // Each symbol name removes one entry at most. "Wingdings" takes the plain font, which sorts
    // first, and leaves "Wingdings 2" to its own turn.
    auto hit =
        std::find_if(names.begin(), names.end(), [&](const std::string& n) { return BeginsWithNoCase(n, symbol); });
    if (hit != names.end()) names.erase(hit);
  }
  return names;
}

void CQvFontComboBox::Init(QComboBox* placeholder) {
  if (placeholder != nullptr && placeholder != this) {
    setParent(placeholder->parentWidget());
    setGeometry(placeholder->geometry());
    setObjectName(placeholder->objectName());
    placeholder->hide();
    placeholder->deleteLater();
    // Qt hides a widget when its parent is set, so it has to be shown again.
    show();
  }
  std::vector<std::string> families;
  for (const QString& f : QFontDatabase().families()) families.push_back(f.toStdString());
  m_fontNames = FontNamesOf(families);
  clear();
  for (const std::string& e : FontEntries(families)) addItem(QString::fromStdString(e));
}

bool CQvFontComboBox::SelectExact(QComboBox* box, const std::string& text) {
  // MatchFixedString compares whole texts and ignores case unless told otherwise.
  const int at = box->findText(QString::fromStdString(text), Qt::MatchFixedString);
  if (at < 0) return false;
  box->setCurrentIndex(at);
  return true;
}

std::string CQvFontComboBox::GetSelectedText(const QComboBox* box) {
  const int at = box->currentIndex();
  return at >= 0 && at < box->count() ? box->itemText(at).toStdString() : std::string();
}

}  // namespace clientkit
