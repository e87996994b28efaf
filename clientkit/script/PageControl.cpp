#include "clientkit/script/PageControl.h"

#include <QApplication>
#include <QThread>

#include "clientkit/platform/UiServices.h"
#include "clientkit/ui/QtUiServices.h"
#include "clientkit/ui/ScreenPlacement.h"
#include "clientkit/ui/UiPoster.h"

namespace clientkit {

CPageControl::CPageControl(std::unique_ptr<IScriptControl> inner, const std::vector<DispMember>& members,
                           ControlWindowOf window, PageFactory page)
    : m_inner(std::move(inner)), m_members(members), m_window(std::move(window)), m_makePage(std::move(page)) {}

CPageControl::~CPageControl() {
  // The control's window is a child of the page and the control's own:
  // the control goes first and takes it out of the page.
  m_inner.reset();
  m_listeners.clear();
  m_page.reset();
}

void CPageControl::SetEventSink(EventSink sink, void* ctx) {
  m_sink = sink;
  m_sinkCtx = ctx;
  m_inner->SetEventSink(&CPageControl::OnEvent, this);
}

int CPageControl::CreateControlWindow(int width, int height) {
  m_makingWindow = static_cast<bool>(m_makePage);
  const int made = m_inner->CreateControlWindow(width, height);
  if (made != 0 || !m_makePage) {
    m_makingWindow = false;
    m_early.clear();
    return made;
  }
  QWidget* window = m_window ? m_window(*m_inner) : nullptr;
  m_page = m_makePage(*this, window);
  m_makingWindow = false;
  // What the control said while its window was being made (its first
  // button states) reaches the page now.
  std::vector<std::pair<std::string, std::vector<CtlValue>>> early;
  early.swap(m_early);
  for (const auto& e : early) Tell(e.first, e.second);
  // Wholly on the screen, however large the page asks to be; the boxes the
  // control asks for stay above it.
  if (m_page != nullptr) {
    ShowOnScreen(m_page.get());
    if (auto* ui = dynamic_cast<CQtUiServices*>(&Ui())) ui->SetMainWindow(m_page.get());
  }
  return made;
}

bool CPageControl::Invoke(const DispMember& member, bool put, const std::vector<CtlValue>& args, CtlValue& result,
                          std::string& error) {
  return m_inner->Invoke(member, put, args, result, error);
}

bool CPageControl::Call(const std::string& member, const std::vector<CtlValue>& args, CtlValue* result) {
  const DispMember* m = FindMember(m_members, member);
  if (m == nullptr) return false;
  CtlValue ignored;
  std::string error;
  return Invoke(*m, false, args, result != nullptr ? *result : ignored, error);
}

void CPageControl::OnEvent(int dispid, const char* name, const std::vector<CtlValue>& args, void* ctx) {
  auto* self = static_cast<CPageControl*>(ctx);
  if (self->m_sink != nullptr) self->m_sink(dispid, name, args, self->m_sinkCtx);
  if (QThread::currentThread() == qApp->thread()) {
    if (self->m_makingWindow) self->m_early.emplace_back(name, args);
    else self->Tell(name, args);
    return;
  }
  // The page's widgets are the GUI thread's; the page outlives the events
  // queued for it only while it exists.
  QWidget* page = self->m_page.get();
  if (page == nullptr) return;
  ObjectPoster(page)([self, n = std::string(name), a = args] { self->Tell(n, a); });
}

void CPageControl::Tell(const std::string& name, const std::vector<CtlValue>& args) {
  for (const EventListener& l : m_listeners) l(name, args);
}

}  // namespace clientkit
