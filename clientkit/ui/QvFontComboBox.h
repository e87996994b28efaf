// CQvFontComboBox: a drop-down of the installed font families without
// vertical variants and symbol fonts, plus two combo-box helpers the OSD
// and POS pages use on their font boxes.
//
// GUI thread only.
#pragma once

#include <QComboBox>

#include <string>
#include <vector>

namespace clientkit {

class CQvFontComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CQvFontComboBox(QWidget* parent = nullptr);

  // Fills the box with the installed families. With a placeholder (a box
  // of a page's form), takes its place, size and name and removes it.
  void Init(QComboBox* placeholder = nullptr);

  // Names not beginning with '@', without repeats, in byte order.
  static std::vector<std::string> FontNamesOf(const std::vector<std::string>& families);
  // The entries of the box for a list of families: names beginning with
  // '@' and repeats dropped, in the box's order (letter case ignored),
  // and the first entry beginning with each symbol font's name (any case)
  // removed.
  static std::vector<std::string> FontEntries(const std::vector<std::string>& families);

  const std::vector<std::string>& FontNames() const { return m_fontNames; }

  // Select the entry equal to text (any case): TRUE; else FALSE and the
  // selection stays.
  static bool SelectExact(QComboBox* box, const std::string& text);
  // The selected entry's text, empty when none is selected.
  static std::string GetSelectedText(const QComboBox* box);

 private:
  std::vector<std::string> m_fontNames;
};

}  // namespace clientkit
