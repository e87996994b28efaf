#include "clientkit/script/ScriptControl.h"

#include <strings.h>

namespace clientkit {

const DispMember* FindMember(const std::vector<DispMember>& table, const std::string& name) {
  for (const DispMember& m : table)
    if (strcasecmp(m.name, name.c_str()) == 0) return &m;
  return nullptr;
}

const DispMember* FindMember(const std::vector<DispMember>& table, int dispid) {
  for (const DispMember& m : table)
    if (m.dispid == dispid) return &m;
  return nullptr;
}

const EventMember* FindEvent(const std::vector<EventMember>& table, int dispid) {
  for (const EventMember& e : table)
    if (e.dispid == dispid) return &e;
  return nullptr;
}

namespace {

bool Fits(char letter, const CtlValue& v) {
  return letter == 'L' ? v.type == CtlValue::kLong || v.type == CtlValue::kBool : v.type == CtlValue::kString;
}

std::string TypeName(char letter) { return letter == 'L' ? "number" : "string"; }

}  // namespace

bool CheckInvokeArgs(const DispMember& m, bool put, const std::vector<CtlValue>& args, std::string& error) {
  if (m.kind == MemberKind::kProperty) {
    if (put ? args.size() != 1 : !args.empty()) {
      error = put ? "a property put takes one argument" : "a property get takes no argument";
      return false;
    }
    if (put && !Fits(m.result, args[0])) {
      error = "argument 1 must be a " + TypeName(m.result);
      return false;
    }
    return true;
  }
  if (put) {
    error = "a method cannot be put";
    return false;
  }
  const std::string types = m.args;
  if (args.size() != types.size()) {
    error = "expects " + std::to_string(types.size()) + " argument(s)";
    return false;
  }
  for (size_t i = 0; i < types.size(); ++i) {
    if (!Fits(types[i], args[i])) {
      error = "argument " + std::to_string(i + 1) + " must be a " + TypeName(types[i]);
      return false;
    }
  }
  return true;
}

}  // namespace clientkit
