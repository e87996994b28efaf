/*
 * Sets up what the host runs on. StartToolkit creates the application object and installs the UI
 * services, both kept in function statics; MakeControl has the spec's factory build the control,
 * then hands it its parameters and page; OpenSocket forms a path in the runtime directory and
 * listens there.
 */
#include "clientkit/script/ScriptHostStart.h"

#include <signal.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "clientkit/platform/OwnerSocket.h"
#include "clientkit/script/ScriptHostOutput.h"
#include "clientkit/ui/QtUiServices.h"

namespace clientkit::scripthost {

int OpenSocket(const char* program, std::string& path) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is refused like a missing one, as the path would depend on the working
  // directory.
  if (runtime == nullptr || runtime[0] != '/') {
    std::fprintf(stderr, "%s: --socket needs XDG_RUNTIME_DIR\n", program);
    return -1;
  }
  path = std::string(runtime) + "/" + program + "." + std::to_string(::getpid()) + ".sock";
  sockaddr_un addr{};
  // The >= keeps room for the terminating null: a 108-byte sun_path takes at most 107 characters.
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "%s: socket path too long\n", program);
    return -1;
  }
  return ListenOwnerSocket(path);
}

void StartToolkit(const ScriptHostSpec& spec) {
  const char* program = spec.program;
  ::signal(SIGPIPE, SIG_IGN);
  // With no display named, Qt could not open a window system. This comes before the application
  // object, which picks its platform as it is constructed; a platform the user set stands.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Kept to the end of the process: Qt's offscreen screens are not freed
  // when the application object goes.
  static int qtArgc = 1;
  // Static because QApplication keeps referring to argc and argv for as long as it lives.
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
  // The first parameter refused ends the start, and returning null destroys the control already
  // made.
  for (const auto& p : args.params) {
    if (!control->SetObjectParam(p.first, p.second)) {
      std::fprintf(stderr, "%s: bad object parameter \"%s\"\n", program, p.first.c_str());
      return nullptr;
    }
  }
  if (args.hasPage) control->SetPageUrl(args.page);
  return control;
}

}  // namespace clientkit::scripthost
