#include "clientkit/script/ScriptHost.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "clientkit/platform/DescriptorWait.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/OwnerSocket.h"
#include "clientkit/script/JsonLine.h"
#include "clientkit/ui/QtUiServices.h"

namespace clientkit {

namespace {

constexpr size_t kMaxLine = 1024 * 1024;

int g_out = STDOUT_FILENO;

void WriteLine(const std::string& line) {
  if (g_out < 0) return;
  std::string data = line + "\n";
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(g_out, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away: events are dropped
    done += static_cast<size_t>(n);
  }
}

std::string ValueJson(const CtlValue& v) {
  switch (v.type) {
    case CtlValue::kLong: return std::to_string(v.n);
    case CtlValue::kBool: return v.n ? "true" : "false";
    case CtlValue::kString: return JsonString(v.s);
    default: return "null";
  }
}

// The state events (ScriptHostSpec::stateEvents) as last carried.
std::mutex g_stateMu;
std::vector<int> g_stateEvents;
std::map<int, std::string> g_lastState;

void OnEvent(int dispid, const char* name, const std::vector<CtlValue>& args, void*) {
  std::string line = "{\"event\":" + JsonString(name) + ",\"dispid\":" + std::to_string(dispid) + ",\"args\":[";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + ValueJson(args[i]);
  line += "]}";
  {
    std::lock_guard<std::mutex> g(g_stateMu);
    if (std::find(g_stateEvents.begin(), g_stateEvents.end(), dispid) != g_stateEvents.end()) {
      std::string& last = g_lastState[dispid];
      if (last == line) return;
      last = line;
    }
  }
  WriteLine(line);
}

// A new reader hears every state afresh.
void ForgetStates() {
  std::lock_guard<std::mutex> g(g_stateMu);
  g_lastState.clear();
}

std::string IdJson(const JsonValue* id) {
  if (id == nullptr) return "null";
  if (id->type == JsonValue::kNumber && std::isfinite(id->number) && std::floor(id->number) == id->number &&
      std::fabs(id->number) < 1e15)
    return std::to_string(static_cast<long long>(id->number));
  if (id->type == JsonValue::kString) return JsonString(id->text);
  return "null";
}

void Reply(const std::string& id, bool ok, const std::string& resultOrError) {
  if (ok) WriteLine("{\"id\":" + id + ",\"ok\":true,\"result\":" + resultOrError + "}");
  else WriteLine("{\"id\":" + id + ",\"ok\":false,\"error\":" + JsonString(resultOrError) + "}");
}

// A dialog's or a menu's own loop runs, nested in the host's. A window
// modal to the page that is only shown (a progress window) runs none: the
// page's script goes on as before.
bool InNestedLoop() { return QThread::currentThread()->loopLevel() > 0; }

// A dialog told to close, until it has.
bool Answered(const QWidget* dialog) { return dialog != nullptr && dialog->property("hostAnswered").toBool(); }

// The window a dialog request works on: the modal one on top, else a
// message box that leaves the window its input (the user answers it when
// he likes).
QWidget* ActiveDialog() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible() && !box->isModal()) return box;
  return nullptr;
}

QWidget* DialogControl(QWidget* dialog, const std::string& name) {
  const QString n = QString::fromStdString(name);
  if (dialog->objectName() == n) return dialog;
  return dialog->findChild<QWidget*>(n);
}

std::string ValueText(const JsonValue& v) {
  if (v.type == JsonValue::kString) return v.text;
  if (v.type == JsonValue::kBool) return v.b ? "1" : "0";
  if (v.type == JsonValue::kNumber) return std::to_string(static_cast<long long>(v.number));
  return std::string();
}

// What the user sees of a control: its class, text, place in the dialog
// and size; a date or time also in ISO form, a list's entries.
std::string ControlJson(QWidget* dialog, QWidget* w) {
  std::string text, value;
  bool hasValue = false;
  const char* iso = nullptr;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    text = e->text().toStdString();
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    text = b->text().toStdString();
    if (b->isCheckable()) {
      value = b->isChecked() ? "1" : "0";
      hasValue = true;
    }
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    text = c->currentText().toStdString();
  } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
    text = d->text().toStdString();
    const auto sections = d->displayedSections();
    const bool date = sections & QDateTimeEdit::DateSections_Mask, time = sections & QDateTimeEdit::TimeSections_Mask;
    iso = date && time ? "yyyy-MM-ddTHH:mm:ss" : date ? "yyyy-MM-dd" : "HH:mm:ss";
    value = d->dateTime().toString(QString::fromLatin1(iso)).toStdString();
    hasValue = true;
  } else if (auto* a = qobject_cast<QAbstractSpinBox*>(w)) {
    text = a->text().toStdString();
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    text = l->text().toStdString();
  } else if (auto* k = qobject_cast<QCalendarWidget*>(w)) {
    value = k->selectedDate().toString(Qt::ISODate).toStdString();
    hasValue = true;
  }
  const QPoint at = w == dialog ? QPoint() : w->mapTo(dialog, QPoint());
  std::string json = "{\"class\":" + JsonString(w->metaObject()->className()) + ",\"text\":" + JsonString(text);
  if (hasValue) json += ",\"value\":" + JsonString(value);
  json += ",\"x\":" + std::to_string(at.x()) + ",\"y\":" + std::to_string(at.y()) +
          ",\"width\":" + std::to_string(w->width()) + ",\"height\":" + std::to_string(w->height()) +
          ",\"enabled\":" + (w->isEnabled() ? "true" : "false") + ",\"visible\":" + (w->isVisible() ? "true" : "false");
  QAbstractItemModel* model = nullptr;
  if (auto* v = qobject_cast<QAbstractItemView*>(w)) model = v->model();
  if (auto* c = qobject_cast<QComboBox*>(w)) model = c->model();
  if (model != nullptr) {
    // Every entry, depth first, as the list shows it (first column).
    std::string items;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        items += (items.empty() ? "" : ",") + JsonString(i.data().toString().toStdString());
        walk(i);
      }
    };
    walk(QModelIndex());
    json += ",\"items\":[" + items + "]";
  }
  return json + "}";
}

// "value" as [x, y] in whole numbers.
bool PointValue(const JsonValue* value, QPoint& at) {
  if (value == nullptr || value->type != JsonValue::kArray || value->items.size() != 2) return false;
  int xy[2];
  for (int i = 0; i < 2; ++i) {
    const JsonValue& v = value->items[static_cast<size_t>(i)];
    if (v.type != JsonValue::kNumber || std::floor(v.number) != v.number || std::fabs(v.number) > 100000) return false;
    xy[i] = static_cast<int>(v.number);
  }
  at = QPoint(xy[0], xy[1]);
  return true;
}

// A pointer action of the left button on a control, delivered as the
// window system's own would be.
void Pointer(QWidget* w, const std::string& action, const QPoint& at) {
  const Qt::MouseButtons held(w->property("hostButtons").toInt());
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons buttons = held;
  if (action == "press") {
    type = QEvent::MouseButtonPress;
    button = Qt::LeftButton;
    buttons = held | Qt::LeftButton;
  } else if (action == "release") {
    type = QEvent::MouseButtonRelease;
    button = Qt::LeftButton;
    buttons = held & ~Qt::MouseButtons(Qt::LeftButton);
  }
  w->setProperty("hostButtons", static_cast<int>(buttons));
  QMouseEvent event(type, at, w->mapTo(w->window(), at), w->mapToGlobal(at), button, buttons, Qt::NoModifier);
  event.setTimestamp(static_cast<ulong>(QDateTime::currentMSecsSinceEpoch()));
  QApplication::sendEvent(w, &event);
}

// The text a user types into a date or time field: as the field shows it,
// or in ISO form.
bool SetDateTime(QDateTimeEdit* e, const QString& text) {
  const auto sections = e->displayedSections();
  QDateTime parsed = QDateTime::fromString(text, e->displayFormat());
  if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
  if (!parsed.isValid()) {
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (d.isValid()) parsed = QDateTime(d, e->time());
  }
  if (!parsed.isValid()) {
    const QTime t = QTime::fromString(text, Qt::ISODate);
    if (t.isValid()) parsed = QDateTime(e->date(), t);
  }
  if (!parsed.isValid()) return false;
  if (sections & QDateTimeEdit::DateSections_Mask) e->setDate(parsed.date());
  if (sections & QDateTimeEdit::TimeSections_Mask) e->setTime(parsed.time());
  return true;
}

// The user at the dialogs the control opens: "show" names the dialog
// ("<class>|<title>") or describes a control, "set" fills a control by its
// object name, "click" presses a button, "press", "move" and "release"
// work the pointer on a control at "value" [x, y], "accept" and "reject"
// close it (a file dialog takes the chosen path as value). The channel is
// read while a dialog is modal.
void HandleDialog(const std::string& id, const JsonValue& request) {
  const std::string action = request.Field("dialog")->text;
  QWidget* dialog = ActiveDialog();
  if (dialog == nullptr) {
    Reply(id, false, "no dialog open");
    return;
  }
  const JsonValue* control = request.Field("control");
  const JsonValue* value = request.Field("value");
  if (action == "show" && control == nullptr) {
    Reply(id, true,
          JsonString(std::string(dialog->metaObject()->className()) + "|" + dialog->windowTitle().toStdString()));
    return;
  }
  if (action == "accept" || action == "reject") {
    auto* d = qobject_cast<QDialog*>(dialog);
    if (d == nullptr) {
      Reply(id, false, "not a dialog");
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(d); files != nullptr && action == "accept" && value != nullptr) {
      const QString path = QString::fromStdString(ValueText(*value));
      files->selectFile(path);
      // Once the dialog is active its name field has the focus, and
      // selectFile leaves a focused field as the user left it: typed in,
      // as the user would.
      auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name != nullptr && name->hasFocus()) name->setText(path);
      // A dialog that took no file would ignore the accept and stay open.
      if (files->selectedFiles().isEmpty()) {
        Reply(id, false, "the file dialog took no file");
        return;
      }
    }
    Reply(id, true, "null");
    d->setProperty("hostAnswered", true);
    // After the reply: the dialog's end may run long work before the
    // next line is read.
    QTimer::singleShot(0, d, [d, accept = action == "accept"] {
      d->setProperty("hostAnswered", false);
      if (accept) d->accept();
      else d->reject();
    });
    return;
  }
  if (control == nullptr || control->type != JsonValue::kString) {
    Reply(id, false, "\"control\" names a control");
    return;
  }
  QWidget* w = DialogControl(dialog, control->text);
  if (w == nullptr) {
    Reply(id, false, "no control \"" + control->text + "\"");
    return;
  }
  if (action == "show") {
    Reply(id, true, ControlJson(dialog, w));
    return;
  }
  if (action == "press" || action == "move" || action == "release") {
    QPoint at;
    if (!PointValue(value, at)) {
      Reply(id, false, "\"value\" is a point [x, y]");
      return;
    }
    Reply(id, true, "null");
    // As a click: what the pointer does may open or close a window.
    dialog->setProperty("hostAnswered", true);
    QTimer::singleShot(0, w, [w, action, at, dialog = QPointer<QWidget>(dialog)] {
      Pointer(w, action, at);
      if (dialog) dialog->setProperty("hostAnswered", false);
    });
    return;
  }
  if (action == "click") {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (b == nullptr || !b->isEnabled()) {
      Reply(id, false, "not an enabled button");
      return;
    }
    Reply(id, true, "null");
    // A click may close the dialog: the next line waits for it.
    dialog->setProperty("hostAnswered", true);
    QTimer::singleShot(0, b, [b, dialog = QPointer<QWidget>(dialog)] {
      b->click();
      if (dialog) dialog->setProperty("hostAnswered", false);
    });
    return;
  }
  if (action == "set" && value != nullptr) {
    const std::string text = ValueText(*value);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      e->setText(QString::fromStdString(text));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && b->isCheckable()) {
      b->setChecked(text != "0" && !text.empty());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      const int index =
          value->type == JsonValue::kNumber ? std::atoi(text.c_str()) : c->findText(QString::fromStdString(text));
      if (index < 0 || index >= c->count()) {
        Reply(id, false, "no such entry");
        return;
      }
      c->setCurrentIndex(index);
      // As the user's choice: the dialog hears it.
      emit c->activated(index);
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
      s->setValue(std::atoi(text.c_str()));
    } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
      if (!SetDateTime(d, QString::fromStdString(text))) {
        Reply(id, false, "not a date or time");
        return;
      }
      Reply(id, true, "null");
      // As the user's typing: the dialog hears its end, after the reply
      // (what it checks may show a message).
      dialog->setProperty("hostAnswered", true);
      QTimer::singleShot(0, d, [d, dialog = QPointer<QWidget>(dialog)] {
        emit d->editingFinished();
        if (dialog) dialog->setProperty("hostAnswered", false);
      });
      return;
    } else {
      Reply(id, false, "cannot set a " + std::string(w->metaObject()->className()));
      return;
    }
    Reply(id, true, "null");
    return;
  }
  Reply(id, false, "unknown dialog request");
}

// One request line. Returns false when the page was left (LeavePage).
bool HandleLine(const ScriptHostSpec& spec, IScriptControl& control, const std::string& line) {
  JsonValue request;
  std::string error;
  if (!ParseJsonLine(line, request, error)) {
    Reply("null", false, "not JSON: " + error);
    return true;
  }
  if (request.type != JsonValue::kObject) {
    Reply("null", false, "a request is an object");
    return true;
  }
  const std::string id = IdJson(request.Field("id"));
  if (const JsonValue* dialog = request.Field("dialog")) {
    if (dialog->type != JsonValue::kString) Reply(id, false, "\"dialog\" is a string");
    else HandleDialog(id, request);
    return true;
  }
  if (const JsonValue* verb = request.Field("verb")) {
    if (verb->type != JsonValue::kString) {
      Reply(id, false, "\"verb\" is a string");
    } else if (!control.DoVerb(verb->text, error)) {
      Reply(id, false, verb->text + ": " + error);
    } else {
      Reply(id, true, "null");
    }
    return true;
  }
  const JsonValue* name = request.Field("member");
  const JsonValue* dispid = request.Field("dispid");
  const DispMember* member = nullptr;
  if (name != nullptr && name->type == JsonValue::kString) {
    member = FindMember(*spec.members, name->text);
  } else if (dispid != nullptr && dispid->type == JsonValue::kNumber && std::floor(dispid->number) == dispid->number &&
             std::fabs(dispid->number) < 1e9) {
    member = FindMember(*spec.members, static_cast<int>(dispid->number));
  } else {
    Reply(id, false, "a request names a \"member\" (string) or a \"dispid\" (number)");
    return true;
  }
  if (member == nullptr) {
    Reply(id, false, "unknown member");
    return true;
  }
  std::vector<CtlValue> args;
  if (const JsonValue* list = request.Field("args")) {
    if (list->type != JsonValue::kArray) {
      Reply(id, false, "\"args\" is an array");
      return true;
    }
    for (const JsonValue& a : list->items) {
      if (a.type == JsonValue::kString) {
        args.push_back(CtlValue::String(a.text));
      } else if (a.type == JsonValue::kBool) {
        args.push_back(CtlValue::Long(a.b ? 1 : 0));
      } else if (a.type == JsonValue::kNumber && std::floor(a.number) == a.number && a.number >= -2147483648.0 &&
                 a.number <= 2147483647.0) {
        args.push_back(CtlValue::Long(static_cast<long>(a.number)));
      } else {
        Reply(id, false, "arguments are strings, booleans or 32-bit integers");
        return true;
      }
    }
  }
  const JsonValue* put = request.Field("put");
  const bool isPut = put != nullptr && put->type == JsonValue::kBool && put->b;
  CtlValue result;
  if (!control.Invoke(*member, isPut, args, result, error)) {
    Reply(id, false, std::string(member->name) + ": " + error);
    return true;
  }
  Reply(id, true, ValueJson(result));
  return member->dispid != spec.leavePageDispid;
}

// The channel's complete lines as they come; a line over 1 MiB stands as
// kLongLine (no line holds a newline).
const char* const kLongLine = "\n";

// Calls back, once the event is through, whenever a modal window or a menu
// shows or hides: that changes who takes the next queued line, and whether
// a nested loop must carry the bus.
class CModalWatch : public QObject {
 public:
  explicit CModalWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && object->isWidgetType()) {
      const QWidget* w = static_cast<QWidget*>(object);
      if (w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup)) QTimer::singleShot(0, this, m_changed);
    }
    return false;
  }

 private:
  std::function<void()> m_changed;
};

struct ChannelInput {
  int fd = -1;
  std::string buffer;
  bool skipping = false, ended = false;
  std::deque<std::string> lines;

  void Reset(int f) {
    fd = f;
    buffer.clear();
    lines.clear();
    skipping = ended = false;
  }
  // What is there now, never waiting: the modal loop and the main loop
  // both read.
  void ReadNow() {
    if (fd < 0 || ended) return;
    WaitSlot slot;
    slot.fd = fd;
    if (WaitForInput(&slot, 1, 0) <= 0) return;
    char chunk[65536];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      ended = true;
      return;
    }
    buffer.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (;;) {
      const size_t nl = buffer.find('\n', start);
      if (nl == std::string::npos) break;
      if (skipping) {
        skipping = false;
      } else if (nl - start > kMaxLine) {
        lines.push_back(kLongLine);
      } else {
        lines.push_back(buffer.substr(start, nl - start));
      }
      start = nl + 1;
    }
    buffer.erase(0, start);
    if (buffer.size() > kMaxLine && !skipping) {
      lines.push_back(kLongLine);
      skipping = true;
    }
    if (skipping) buffer.clear();
  }
};

// One queued line; false when the page was left. Inside a modal dialog
// only dialog requests are carried out.
bool HandleQueued(const ScriptHostSpec& spec, IScriptControl& control, const std::string& line, bool inDialog) {
  if (line == kLongLine) {
    Reply("null", false, "line longer than 1 MiB");
    return true;
  }
  if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
  if (inDialog) {
    JsonValue request;
    std::string error;
    if (ParseJsonLine(line, request, error) && request.type == JsonValue::kObject &&
        request.Field("dialog") == nullptr) {
      Reply(IdJson(request.Field("id")), false, "a dialog is open");
      return true;
    }
  }
  return HandleLine(spec, control, line);
}

int OpenSocket(const char* program, std::string& path) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') {
    std::fprintf(stderr, "%s: --socket needs XDG_RUNTIME_DIR\n", program);
    return -1;
  }
  path = std::string(runtime) + "/" + program + "." + std::to_string(::getpid()) + ".sock";
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "%s: socket path too long\n", program);
    return -1;
  }
  return ListenOwnerSocket(path);
}

void Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--progid ProgID] [--page URL] [--param Name=Value]... [--size WxH] [--socket]\n",
               program);
}

struct HostArgs {
  std::string progId;
  std::string page;
  bool hasPage = false, useSocket = false;
  int width = 900, height = 600;
  std::vector<std::pair<std::string, std::string>> params;
};

// The command line; false (after the usage line) for one it does not take.
bool ParseHostArgs(const ScriptHostSpec& spec, int argc, char** argv, HostArgs& args) {
  const char* program = spec.program;
  args.progId = spec.defaultProgId;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--progid" && more) {
      args.progId = argv[++i];
    } else if (a == "--page" && more) {
      args.page = argv[++i];
      args.hasPage = true;
    } else if (a == "--param" && more) {
      const std::string p = argv[++i];
      const size_t eq = p.find('=');
      if (eq == std::string::npos) {
        Usage(program);
        return false;
      }
      args.params.emplace_back(p.substr(0, eq), p.substr(eq + 1));
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &args.width, &args.height) != 2 || args.width <= 0 || args.height <= 0) {
        Usage(program);
        return false;
      }
    } else if (a == "--socket") {
      args.useSocket = true;
    } else {
      Usage(program);
      return false;
    }
  }
  return true;
}

// The toolkit and the UI services, once for the process.
void StartToolkit(const ScriptHostSpec& spec) {
  const char* program = spec.program;
  ::signal(SIGPIPE, SIG_IGN);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Kept to the end of the process: Qt's offscreen screens are not freed
  // when the application object goes.
  static int qtArgc = 1;
  static std::string qtName;
  qtName = program;
  static char* qtArgv[] = {qtName.data(), nullptr};
  static QApplication* app = new QApplication(qtArgc, qtArgv);
  (void)app;

  const QString platform = QGuiApplication::platformName();
  QtUiOptions options;
  options.onScreen = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
  options.fileDialogs = spec.offscreenFileDialogs;
  options.colourDialog = options.onScreen || spec.offscreenFileDialogs;
  static CQtUiServices* services = new CQtUiServices(options);
  services->SetMessageBoxListener([](const std::string& caption, const std::string& text, UINT, int answer) {
    OnEvent(0, "MessageBox", {CtlValue::String(caption), CtlValue::String(text), CtlValue::Long(answer)}, nullptr);
  });
  SetUiServices(services);
}

// The control the command line names, with its object parameters and its
// page; null (said on stderr) when it cannot be had.
std::unique_ptr<IScriptControl> MakeControl(const ScriptHostSpec& spec, const HostArgs& args) {
  const char* program = spec.program;
  const std::string& progId = args.progId;
  if (spec.beforeCreate) spec.beforeCreate();
  std::string createError;
  std::unique_ptr<IScriptControl> control = spec.create(progId, createError);
  if (!control) {
    if (createError.empty()) createError = "the module makes no control \"" + progId + "\"";
    std::fprintf(stderr, "%s: %s\n", program, createError.c_str());
    return nullptr;
  }
  for (const auto& p : args.params) {
    if (!control->SetObjectParam(p.first, p.second)) {
      std::fprintf(stderr, "%s: bad object parameter \"%s\"\n", program, p.first.c_str());
      return nullptr;
    }
  }
  if (args.hasPage) control->SetPageUrl(args.page);
  return control;
}

// Serves the channel (standard input, or the socket's clients) until its
// end or a request that ends the page; false when a request ended it.
bool ServeChannel(const ScriptHostSpec& spec, IScriptControl& control, clientkit::CMessageLoop& loop, int listenFd,
                  int in) {
  ChannelInput input;
  bool running = true;
  std::unique_ptr<QSocketNotifier> notifier, listener;
  // While a dialog is modal its own loop runs: the channel is read and the
  // bus dispatched from there, so the channel's user can answer it.
  auto pumpInDialog = [&] {
    if (!InNestedLoop() || QApplication::activeModalWidget() == nullptr) return;
    // One answer per dialog: the next line waits for the next dialog.
    while (!input.lines.empty() && !Answered(ActiveDialog())) {
      const std::string line = input.lines.front();
      input.lines.pop_front();
      HandleQueued(spec, control, line, true);
    }
    if (input.ended) {
      while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close()) break;
      }
    }
  };
  // The loop sleeps in the toolkit's wait until there is work: a line, a
  // client at the socket, a message on the bus or the bus's next timer.
  // Nothing wakes it on a period of its own.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  QTimer busTimer;
  busTimer.setSingleShot(true);
  busTimer.setTimerType(Qt::PreciseTimer);
  auto armBusTimer = [&] {
    const int ms = loop.NextTimerMs();
    if (ms < 0) {
      busTimer.stop();
    } else if (!busTimer.isActive() || busTimer.remainingTime() > ms) {
      busTimer.start(ms);
    }
  };
  // A menu's loop (QMenu::exec) is nested as a dialog's is: the bus goes on
  // under it too, or the pictures and the clock stand still while it is open.
  auto pumpModal = [&] {
    if (!InNestedLoop()) return;
    if (QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr) return;
    loop.DispatchPending();
    pumpInDialog();
    armBusTimer();
  };
  loop.SetWakeHandler([dispatcher] { dispatcher->wakeUp(); });
  const QMetaObject::Connection onAwake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, pumpModal);
  QObject::connect(&busTimer, &QTimer::timeout, pumpModal);
  auto modalWatch = std::make_unique<CModalWatch>(pumpModal);
  auto watch = [&](int fd) {
    input.Reset(fd);
    notifier.reset();
    if (fd < 0) return;
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
      input.ReadNow();
      if (input.ended) notifier->setEnabled(false);
      pumpInDialog();
    });
  };
  if (listenFd >= 0) {
    listener = std::make_unique<QSocketNotifier>(listenFd, QSocketNotifier::Read);
    QObject::connect(listener.get(), &QSocketNotifier::activated, [&] {
      if (in >= 0) return;
      // Only the user who runs the host may drive it.
      const int client = AcceptOwnerPeer(listenFd);
      if (client < 0) return;
      ForgetStates();
      in = client;
      g_out = client;
      listener->setEnabled(false);
      watch(in);
    });
  }
  watch(in);
  while (running) {
    loop.DispatchPending();
    QApplication::processEvents();
    while (running && !input.lines.empty()) {
      const std::string line = input.lines.front();
      input.lines.pop_front();
      running = HandleQueued(spec, control, line, false);
    }
    if (!running) break;
    if (input.ended) {
      if (listenFd < 0) break;  // end of input: the page is left
      ::close(in);
      in = -1;
      g_out = -1;
      watch(-1);
      listener->setEnabled(true);
      continue;
    }
    armBusTimer();
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Nothing of the loop runs while the control goes.
  QObject::disconnect(onAwake);
  busTimer.stop();
  busTimer.disconnect();
  modalWatch.reset();
  loop.SetWakeHandler(nullptr);
  listener.reset();
  notifier.reset();
  return running;
}

}  // namespace

int RunScriptHost(const ScriptHostSpec& spec, int argc, char** argv) {
  const char* program = spec.program;
  HostArgs args;
  if (!ParseHostArgs(spec, argc, argv, args)) return 2;
  StartToolkit(spec);
  clientkit::CMessageLoop loop;
  std::unique_ptr<IScriptControl> control = MakeControl(spec, args);
  if (!control) return 2;

  int listenFd = -1, in = STDIN_FILENO;
  std::string socketPath;
  if (args.useSocket) {
    listenFd = OpenSocket(program, socketPath);
    if (listenFd < 0) {
      std::fprintf(stderr, "%s: cannot open the socket\n", program);
      return 2;
    }
    WriteLine("{\"socket\":" + JsonString(socketPath) + "}");
    in = -1;
    g_out = -1;  // events wait for a client; before one, they are dropped
  }
  {
    std::lock_guard<std::mutex> g(g_stateMu);
    g_stateEvents = spec.stateEvents;
  }
  control->SetEventSink(&OnEvent, nullptr);
  if (control->CreateControlWindow(args.width, args.height) != 0)
    std::fprintf(stderr, "%s: no control window\n", program);
  const bool running = ServeChannel(spec, *control, loop, listenFd, in);
  if (running) {
    std::string error;
    CtlValue result;
    if (const DispMember* leave = FindMember(*spec.members, spec.leavePageDispid))
      control->Invoke(*leave, false, {}, result, error);
  }
  control.reset();
  if (listenFd >= 0) {
    ::close(listenFd);
    ::unlink(socketPath.c_str());
  }
  return 0;
}

}  // namespace clientkit
