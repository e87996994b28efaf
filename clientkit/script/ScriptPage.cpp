/*
 * Puts a script control into a page window and stands between the two. Calls pass through
 * CPageControl to the inner control; its events reach the outer sink first, then the page's
 * listeners on the GUI thread, and those fired there while the window is being made wait in
 * m_early. CPageWindow builds the buttons, status labels and control window, and its word buttons
 * go back through Call. The free functions decode the page's escaped text, read arguments by type
 * and end standard input.
 */
#include "clientkit/script/ScriptPage.h"

#include <unistd.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QThread>
#include <cstdlib>

#include "clientkit/ui/ScreenPlacement.h"

namespace clientkit {

CPageControl::CPageControl(std::unique_ptr<IScriptControl> inner, const std::vector<DispMember>& members,
                           ControlWindowOf window, PageFactory page)
    : m_inner(std::move(inner)), m_members(members), m_window(std::move(window)), m_makePage(std::move(page)) {}

CPageControl::~CPageControl() {
  // The control's window is a child of the page and the control's own:
  // the control goes first and takes it out of the page.
  m_inner.reset();
  // Emptied before the page goes, so an event fired during the page's teardown finds no listener.
  m_listeners.clear();
  m_page.reset();
}

// The inner control reports to OnEvent, which passes events on to the sink kept here; with a null
// sink the page's listeners are still served.
void CPageControl::SetEventSink(EventSink sink, void* ctx) {
  m_sink = sink;
  m_sinkCtx = ctx;
  m_inner->SetEventSink(&CPageControl::OnEvent, this);
}

int CPageControl::CreateControlWindow(int width, int height) {
  // Events are held back only when a page is to be made; without a factory they go straight to
  // Tell.
  m_makingWindow = static_cast<bool>(m_makePage);
  const int made = m_inner->CreateControlWindow(width, height);
  if (made != 0 || !m_makePage) {
    m_makingWindow = false;
    m_early.clear();
    return made;
  }
  // May be null; AddControlWindow then fills the place with a stretch.
  QWidget* window = m_window ? m_window(*m_inner) : nullptr;
  m_page = m_makePage(*this, window);
  m_makingWindow = false;
  // What the control said while its window was being made (its first
  // button states) reaches the page now.
  std::vector<std::pair<std::string, std::vector<CtlValue>>> early;
  // The flag is already down and the list moved out, so an event fired by a listener during the
  // replay goes straight to Tell and leaves this loop's list alone.
  early.swap(m_early);
  for (const auto& e : early) Tell(e.first, e.second);
  // Wholly on the screen, however large the page asks to be.
  if (m_page != nullptr) ShowOnScreen(m_page.get());
  return made;
}

bool CPageControl::Invoke(const DispMember& member, bool put, const std::vector<CtlValue>& args, CtlValue& result,
                          std::string& error) {
  return m_inner->Invoke(member, put, args, result, error);
}

// Makes a call, never a property put. False stands for an unknown member as well as a failed
// Invoke, and the error text is dropped; result may be null.
bool CPageControl::Call(const std::string& member, const std::vector<CtlValue>& args, CtlValue* result) {
  const DispMember* m = FindMember(m_members, member);
  if (m == nullptr) return false;
  CtlValue ignored;
  std::string error;
  return Invoke(*m, false, args, result != nullptr ? *result : ignored, error);
}

void CPageControl::OnEvent(int dispid, const char* name, const std::vector<CtlValue>& args, void* ctx) {
  auto* self = static_cast<CPageControl*>(ctx);
  // Runs on whatever thread the control fired on, so the sink has to cope with that itself.
  if (self->m_sink != nullptr) self->m_sink(dispid, name, args, self->m_sinkCtx);
  if (QThread::currentThread() == qApp->thread()) {
    if (self->m_makingWindow)
      self->m_early.emplace_back(name, args);
    else
      self->Tell(name, args);
    return;
  }
  // The page's widgets are the GUI thread's; the page outlives the events
  // queued for it only while it exists.
  QWidget* page = self->m_page.get();
  if (page == nullptr) return;
  // Name and arguments are copied because the caller's may be gone when the queued call runs. With
  // the page as context object, Qt discards the call if the page is destroyed first.
  QMetaObject::invokeMethod(
      page, [self, n = std::string(name), a = args] { self->Tell(n, a); }, Qt::QueuedConnection);
}

void CPageControl::Tell(const std::string& name, const std::vector<CtlValue>& args) {
  for (const EventListener& l : m_listeners) l(name, args);
}

// Checkable so that a status can show it pressed; without a focus policy, a click leaves the
// keyboard focus where it was.
CSkinButton::CSkinButton(const std::string& name, const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_name(name) {
  setObjectName(QString::fromStdString(name));
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
}

// Enabled (0, 1) and checked (2, 3) are separate: status 3 followed by 0 leaves the button checked
// but disabled. Other values change nothing.
void CSkinButton::SetStatus(int status) {
  switch (status) {
    case 0: setEnabled(false); break;
    case 1: setEnabled(true); break;
    case 2: setChecked(false); break;
    case 3: setChecked(true); break;
    default: break;
  }
}

CPageWindow::CPageWindow(CPageControl& control, const char* title, const char* name) : m_control(control) {
  setWindowTitle(QString::fromUtf8(title));
  setObjectName(name);
}

void CPageWindow::closeEvent(QCloseEvent* event) {
  // Closing the window leaves the page, as the end of the channel does.
  EndPageInput();
  event->accept();
}

// The window owns the button as its parent, and m_buttons only points to it. A name used twice
// leads to the later button.
CSkinButton* CPageWindow::AddButton(const char* name, const char* text, bool enabled) {
  auto* button = new CSkinButton(name, QString::fromUtf8(text), this);
  button->setEnabled(enabled);
  m_buttons[name] = button;
  return button;
}

QHBoxLayout* CPageWindow::WordRow(const PageWord* words, size_t count) {
  auto* row = new QHBoxLayout;
  for (size_t i = 0; i < count; ++i) {
    CSkinButton* button = AddButton(words[i].name, words[i].text, words[i].enabled);
    // A copy for the lambda, which outlives this loop and may outlive the array.
    const std::string word = words[i].word;
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, word] { m_control.Call("SendWebCmd", {CtlValue::String(word)}); });
    row->addWidget(button);
  }
  row->addStretch(1);
  return row;
}

void CPageWindow::AddControlWindow(QBoxLayout* layout, QWidget* window, bool grows) {
  if (window == nullptr) {
    layout->addStretch(1);
    return;
  }
  // Qt::Widget makes it a child instead of a window of its own. Changing the parent hides a
  // widget, hence the show() at the end.
  window->setParent(this, Qt::Widget);
  if (grows) {
    window->setMinimumSize(window->size());
    window->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(window, 1);
  } else {
    // The control draws to the size it was made with, as the page's object
    // element keeps it.
    window->setFixedSize(window->size());
    layout->addWidget(window, 1, Qt::AlignLeft | Qt::AlignTop);
  }
  window->show();
}

QHBoxLayout* CPageWindow::StatusStrip(const std::vector<const char*>& names) {
  auto* strip = new QHBoxLayout;
  for (const char* name : names) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setFrameShape(QFrame::StyledPanel);
    strip->addWidget(label, 1);
    // The order matters: ShowStatus puts argument i into label i.
    m_status.push_back(label);
  }
  return strip;
}

// A missing or non-string argument clears its label; arguments beyond the labels are ignored.
void CPageWindow::ShowStatus(const std::vector<CtlValue>& args) {
  for (size_t i = 0; i < m_status.size(); ++i)
    m_status[i]->setText(QString::fromStdString(PageText(ArgText(args, i))));
}

bool CPageWindow::ApplyButtonStatus(const std::string& name, int status) {
  auto it = m_buttons.find(name);
  if (it == m_buttons.end()) return false;
  it->second->SetStatus(status);
  return true;
}

CSkinButton* CPageWindow::Button(const std::string& name) const {
  auto it = m_buttons.find(name);
  return it == m_buttons.end() ? nullptr : it->second;
}

// Decodes in one pass from the left and does not look at its output again: "&amp;lt;" becomes
// "&lt;", not "<". An & that starts nothing known is copied as it is.
std::string PageText(const std::string& escaped) {
  static const std::pair<const char*, char> kNamed[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
  std::string out;
  for (size_t i = 0; i < escaped.size();) {
    if (escaped[i] != '&') {
      out += escaped[i++];
      continue;
    }
    bool done = false;
    for (const auto& n : kNamed) {
      const std::string word = n.first;
      if (escaped.compare(i, word.size(), word) == 0) {
        out += n.second;
        i += word.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    const size_t semi = escaped.find(';', i);
    // At least one digit and at most six, enough for 10FFFF: in "&#x41;" the semicolon lies 5 past
    // the &, the digits are "41" and the result is "A".
    if (escaped.compare(i, 3, "&#x") == 0 && semi != std::string::npos && semi > i + 3 && semi - i <= 9) {
      char* end = nullptr;
      const std::string digits = escaped.substr(i + 3, semi - i - 3);
      const unsigned long code = std::strtoul(digits.c_str(), &end, 16);
      // Stray characters among the digits, zero, surrogates and codes past the Unicode range are
      // refused, and the text then stays as written.
      if (end != nullptr && *end == '\0' && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        const char32_t c = static_cast<char32_t>(code);
        out += QString::fromUcs4(&c, 1).toStdString();
        i = semi + 1;
        continue;
      }
    }
    out += escaped[i++];
  }
  return out;
}

std::string ArgText(const std::vector<CtlValue>& args, size_t i) {
  return i < args.size() && args[i].type == CtlValue::kString ? args[i].s : std::string();
}

// Gives 0 for a missing argument or a string, which a caller cannot tell from a real 0.
long ArgLong(const std::vector<CtlValue>& args, size_t i) {
  return i < args.size() && args[i].type != CtlValue::kString ? args[i].n : 0;
}

// Descriptor 0 stays open under the same number, so whoever reads it needs no notice and meets the
// end in the usual way.
void EndPageInput() {
  // A pipe with no writer in its place: the next read is the end.
  int fds[2];
  if (::pipe(fds) != 0) return;
  ::close(fds[1]);
  ::dup2(fds[0], STDIN_FILENO);
  ::close(fds[0]);
}

}  // namespace clientkit
