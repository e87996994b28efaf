// The scripting surface of the browser controls without COM: values a
// script passes (long, string, boolean), member tables of a dispatch and
// an event interface (names, DISPIDs, argument and result types), the
// ProgID rows of a module, and what a host sees of a control.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace clientkit {

struct CtlValue {
  enum Type { kEmpty, kLong, kString, kBool };
  Type type = kEmpty;
  long n = 0;
  std::string s;
  static CtlValue Long(long v) {
    CtlValue c;
    c.type = kLong;
    c.n = v;
    return c;
  }
  static CtlValue String(const std::string& v) {
    CtlValue c;
    c.type = kString;
    c.s = v;
    return c;
  }
  static CtlValue Bool(bool v) {
    CtlValue c;
    c.type = kBool;
    c.n = v ? -1 : 0;
    return c;
  }
};

enum class MemberKind { kProperty, kMethod };

struct DispMember {
  int dispid;
  const char* name;
  MemberKind kind;
  const char* args;  // one letter per argument: 'L' long, 'S' string
  char result;       // 'L', 'S' or 0 for none
};

struct EventMember {
  int dispid;
  const char* name;
  const char* args;  // 'L' long, 'S' string, 'B' boolean, 'I' 16-bit integer
};

struct ClassEntry {
  const char* progId;
  const char* classId;
  const char* name;
};

// A control writes its members once, as a list macro of rows
// X(dispid, Name, kind, args, result) (kind a MemberKind's enumerator), and
// its events as rows X(dispid, Name, args); these make from a list its
// DISPID names, its table and the check of its numbers:
//   enum : int { LIST(CK_MEMBER_DISPID) };                 Name = dispid
//   std::vector<DispMember> table = {LIST(CK_MEMBER_ROW)};
//   static_assert(DispidsCountFromOne({LIST(CK_MEMBER_ID)}));
#define CK_MEMBER_DISPID(id, name, kind, args, result) name = id,
#define CK_MEMBER_ROW(id, name, kind, args, result) {id, #name, ::clientkit::MemberKind::kind, args, result},
#define CK_MEMBER_ID(id, name, kind, args, result) id,
#define CK_EVENT_DISPID(id, name, args) name = id,
#define CK_EVENT_ROW(id, name, args) {id, #name, args},
#define CK_EVENT_ID(id, name, args) id,

// Whether a control's DISPIDs count 1, 2, 3 ... in the list's order, as its
// type library numbers them.
template <size_t N>
constexpr bool DispidsCountFromOne(const int (&ids)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (ids[i] != static_cast<int>(i) + 1) return false;
  }
  return true;
}

// By name (letters compared without regard to case) or DISPID; null when
// the table has none.
const DispMember* FindMember(const std::vector<DispMember>& table, const std::string& name);
const DispMember* FindMember(const std::vector<DispMember>& table, int dispid);
const EventMember* FindEvent(const std::vector<EventMember>& table, int dispid);

// Whether args fit the member as a property get (none), a property put
// (one of the property's type) or a method call (its argument letters);
// a boolean passes for a long. false with error set otherwise.
bool CheckInvokeArgs(const DispMember& member, bool put, const std::vector<CtlValue>& args, std::string& error);

// What the host sees of a control: its members by name or DISPID, its
// object parameters, page address and window, and its events.
class IScriptControl {
 public:
  virtual ~IScriptControl() = default;
  typedef void (*EventSink)(int dispid, const char* name, const std::vector<CtlValue>& args, void* ctx);
  virtual void SetEventSink(EventSink sink, void* ctx) = 0;
  // The container's page address (the moniker's display name).
  virtual void SetPageUrl(const std::string& url) = 0;
  // Object parameters, before the window is made: false for a name that is
  // no persisted property or a value that is not of its type.
  virtual bool SetObjectParam(const std::string& name, const std::string& value) = 0;
  virtual int CreateControlWindow(int width, int height) = 0;
  // A property get (no arguments), put (one argument) or a method call.
  // false with error set when the member, the argument count or a type
  // does not fit.
  virtual bool Invoke(const DispMember& member, bool put, const std::vector<CtlValue>& args, CtlValue& result,
                      std::string& error) = 0;
  // A verb of the container's menu ("Properties"): false with error set
  // for a verb the control does not have or before its window exists.
  virtual bool DoVerb(const std::string& verb, std::string& error) = 0;
};

}  // namespace clientkit
