// What both hosts' pages share: the control's window placed in the page at
// the size it was made with (as the page's object element keeps it), rows
// of word buttons, the status strip, the buttons following
// ButtonStatusChanged, and the window's close leaving the page
// (PageInput.h).
//
// GUI thread.
#pragma once

#include <QWidget>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "clientkit/script/ButtonStatus.h"
#include "clientkit/script/PageControl.h"
#include "clientkit/script/SkinButton.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace clientkit {

// A button of the page that sends a command word (SendWebCmd), and how it
// stands before the control first reports it.
struct PageWord {
  const char* name;
  const char* text;
  const char* word;
  bool enabled;
};

class CPageWindow : public QWidget {
 public:
  CPageWindow(CPageControl& control, const char* title, const char* name);

 protected:
  void closeEvent(QCloseEvent* event) override;

  CSkinButton* AddButton(const char* name, const char* text, bool enabled);
  // The buttons in a row, each sending its word.
  QHBoxLayout* WordRow(const PageWord* words, size_t count);
  template <size_t N>
  QHBoxLayout* WordRow(const PageWord (&words)[N]) {
    return WordRow(words, N);
  }
  // grows: the control's window takes the page's room as the page grows,
  // never below the size it was made with; else it keeps that size.
  void AddControlWindow(QBoxLayout* layout, QWidget* window, bool grows = false);
  // The strip's labels, named.
  QHBoxLayout* StatusStrip(const std::vector<const char*>& names);
  // StatusWndChanged's texts, in the strip's order.
  void ShowStatus(const std::vector<CtlValue>& args);
  // ButtonStatusChanged for a button of the page: true when it was one.
  bool ApplyButtonStatus(const std::string& name, ButtonStatus status);
  CSkinButton* Button(const std::string& name) const;

  CPageControl& m_control;

 private:
  std::map<std::string, CSkinButton*> m_buttons;
  std::vector<QLabel*> m_status;
};

}  // namespace clientkit
