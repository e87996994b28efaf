#include "clientkit/script/ScriptHost.h"

#include <unistd.h>

#include <cstdio>

#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/JsonLine.h"
#include "clientkit/script/ScriptHostArgs.h"
#include "clientkit/script/ScriptHostChannel.h"
#include "clientkit/script/ScriptHostOutput.h"
#include "clientkit/script/ScriptHostStart.h"

namespace clientkit {

int RunScriptHost(const ScriptHostSpec& spec, int argc, char** argv) {
  const char* program = spec.program;
  scripthost::HostArgs args;
  if (!scripthost::ParseHostArgs(spec, argc, argv, args)) return 2;
  scripthost::StartToolkit(spec);
  clientkit::CMessageLoop loop;
  std::unique_ptr<IScriptControl> control = scripthost::MakeControl(spec, args);
  if (!control) return 2;

  int listenFd = -1, in = STDIN_FILENO;
  std::string socketPath;
  if (args.useSocket) {
    listenFd = scripthost::OpenSocket(program, socketPath);
    if (listenFd < 0) {
      std::fprintf(stderr, "%s: cannot open the socket\n", program);
      return 2;
    }
    scripthost::WriteLine("{\"socket\":" + JsonString(socketPath) + "}");
    in = -1;
    scripthost::SetOutputFd(-1);  // events wait for a client; before one, they are dropped
  }
  scripthost::SetStateEvents(spec.stateEvents);
  control->SetEventSink(&scripthost::OnEvent, nullptr);
  if (control->CreateControlWindow(args.width, args.height) != 0)
    std::fprintf(stderr, "%s: no control window\n", program);
  const bool running = scripthost::ServeChannel(spec, *control, loop, listenFd, in);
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
