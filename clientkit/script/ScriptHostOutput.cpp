/*
 * Writes the channel's JSON lines to one descriptor: replies through Reply, the control's events
 * through OnEvent, both ending in WriteLine. A state event is first compared with the line last
 * stored for its dispid; g_stateMu guards that store and the list of state events.
 */
#include "clientkit/script/ScriptHostOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

#include "base/Mutex.h"

namespace clientkit::scripthost {

namespace {

int g_out = STDOUT_FILENO;

}  // namespace

void SetOutputFd(int fd) { g_out = fd; }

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

namespace {

// The state events and each one's line as last carried.
CMutex g_stateMu;
std::vector<int> g_stateEvents GUARDED_BY(g_stateMu);
std::map<int, std::string> g_lastState GUARDED_BY(g_stateMu);

}  // namespace

void OnEvent(int dispid, const char* name, const std::vector<CtlValue>& args, void*) {
  std::string line = "{\"event\":" + JsonString(name) + ",\"dispid\":" + std::to_string(dispid) + ",\"args\":[";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + ValueJson(args[i]);
  line += "]}";
  {
    CMutexLock g(g_stateMu);
    if (std::find(g_stateEvents.begin(), g_stateEvents.end(), dispid) != g_stateEvents.end()) {
      std::string& last = g_lastState[dispid];
      // Compared as whole text, name and arguments included: a state fired with 1, 1, 0 gives two
      // lines.
      if (last == line) return;
      last = line;
    }
  }
  // Outside the lock, so that a write that blocks does not hold g_stateMu.
  WriteLine(line);
}

void ForgetStates() {
  CMutexLock g(g_stateMu);
  g_lastState.clear();
}

std::string IdJson(const JsonValue* id) {
  if (id == nullptr) return "null";
  // Below 1e15 a double holds every whole number exactly and the cast cannot overflow: 7 comes
  // back as 7, while 7.5 becomes null.
  if (id->type == JsonValue::kNumber && std::isfinite(id->number) && std::floor(id->number) == id->number &&
      std::fabs(id->number) < 1e15)
    return std::to_string(static_cast<long long>(id->number));
  if (id->type == JsonValue::kString) return JsonString(id->text);
  return "null";
}

// The id goes in as it stands, so it must already be JSON text, as IdJson makes it.
void Reply(const std::string& id, bool ok, const std::string& resultOrError) {
  if (ok) WriteLine("{\"id\":" + id + ",\"ok\":true,\"result\":" + resultOrError + "}");
  else WriteLine("{\"id\":" + id + ",\"ok\":false,\"error\":" + JsonString(resultOrError) + "}");
}

void SetStateEvents(const std::vector<int>& dispids) {
  CMutexLock g(g_stateMu);
  g_stateEvents = dispids;
}

}  // namespace clientkit::scripthost
