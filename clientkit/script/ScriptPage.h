// The page a host draws around its control, as the recorder's web page
// does: a control that wraps the one the host made, so that the page's
// buttons and the channel reach the same members through one Invoke, and
// the control's events reach both the channel and the page.
//
// The page window is made once the control's window exists; the control's
// own window goes into it. The control goes before its page (the page holds
// the control's window as a child, which the control owns).
//
// GUI thread; an event fired elsewhere reaches the page queued to it.
#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clientkit/script/ScriptControl.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace clientkit {

class CPageControl;

// The page around a control's window (window: null when it has none).
using PageFactory = std::function<std::unique_ptr<QWidget>(CPageControl& control, QWidget* window)>;
// The control's own window, once made.
using ControlWindowOf = std::function<QWidget*(IScriptControl& control)>;

class CPageControl : public IScriptControl {
 public:
  using EventListener = std::function<void(const std::string& name, const std::vector<CtlValue>& args)>;

  CPageControl(std::unique_ptr<IScriptControl> inner, const std::vector<DispMember>& members, ControlWindowOf window,
               PageFactory page);
  ~CPageControl() override;
  CPageControl(const CPageControl&) = delete;
  CPageControl& operator=(const CPageControl&) = delete;

  void SetEventSink(EventSink sink, void* ctx) override;
  void SetPageUrl(const std::string& url) override { m_inner->SetPageUrl(url); }
  bool SetObjectParam(const std::string& name, const std::string& value) override {
    return m_inner->SetObjectParam(name, value);
  }
  int CreateControlWindow(int width, int height) override;
  bool Invoke(const DispMember& member, bool put, const std::vector<CtlValue>& args, CtlValue& result,
              std::string& error) override;
  bool DoVerb(const std::string& verb, std::string& error) override { return m_inner->DoVerb(verb, error); }

  // What a page's button sends: a method by name, as a channel request
  // would call it. false for an unknown member or arguments it refuses.
  bool Call(const std::string& member, const std::vector<CtlValue>& args, CtlValue* result = nullptr);
  // The page hears every event after the channel (GUI thread).
  void Listen(EventListener listener) { m_listeners.push_back(std::move(listener)); }

  IScriptControl& Inner() { return *m_inner; }
  QWidget* Page() const { return m_page.get(); }

 private:
  static void OnEvent(int dispid, const char* name, const std::vector<CtlValue>& args, void* ctx);
  void Tell(const std::string& name, const std::vector<CtlValue>& args);

  std::unique_ptr<IScriptControl> m_inner;
  const std::vector<DispMember>& m_members;
  ControlWindowOf m_window;
  PageFactory m_makePage;
  std::unique_ptr<QWidget> m_page;
  std::vector<EventListener> m_listeners;
  bool m_makingWindow = false;
  std::vector<std::pair<std::string, std::vector<CtlValue>>> m_early;
  EventSink m_sink = nullptr;
  void* m_sinkCtx = nullptr;
};

// A skin button of the page, named as the control names it: the control's
// ButtonStatusChanged states it (0 disabled, 1 enabled, 2 released, 3
// pressed); a click does not press it by itself, the control's answer does.
class CSkinButton : public QPushButton {
 public:
  CSkinButton(const std::string& name, const QString& text, QWidget* parent);
  const std::string& Name() const { return m_name; }
  void SetStatus(int status);

 protected:
  void nextCheckState() override {}

 private:
  std::string m_name;
};

// A button of the page that sends a command word (SendWebCmd), and how it
// stands before the control first reports it.
struct PageWord {
  const char* name;
  const char* text;
  const char* word;
  bool enabled;
};

// What both hosts' pages share: the control's window placed in the page at
// the size it was made with (as the page's object element keeps it), rows
// of word buttons, the status strip, the buttons following
// ButtonStatusChanged, and the window's close leaving the page.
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
  bool ApplyButtonStatus(const std::string& name, int status);
  CSkinButton* Button(const std::string& name) const;

  CPageControl& m_control;

 private:
  std::map<std::string, CSkinButton*> m_buttons;
  std::vector<QLabel*> m_status;
};

// A page text as the control escapes it ("&amp;", "&lt;", "&gt;",
// "&apos;", "&quot;", "&#xNNNN;") back to UTF-8; anything else stays.
std::string PageText(const std::string& escaped);

// The event's argument as text or number (empty or 0 when absent).
std::string ArgText(const std::vector<CtlValue>& args, size_t i);
long ArgLong(const std::vector<CtlValue>& args, size_t i);

// Leaves the page as the end of the channel's input does (the window was
// closed): the host's standard input reads as ended from now on.
void EndPageInput();

}  // namespace clientkit
