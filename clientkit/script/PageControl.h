// The control a host's page wraps around the one the host made, as the
// recorder's web page does: the page's buttons and the channel reach the
// same members through one Invoke, and the control's events reach both the
// channel and the page.
//
// The page window is made once the control's window exists; the control's
// own window goes into it. The control goes before its page (the page holds
// the control's window as a child, which the control owns).
//
// GUI thread; an event fired elsewhere reaches the page queued to it.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clientkit/script/ScriptControl.h"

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

}  // namespace clientkit
