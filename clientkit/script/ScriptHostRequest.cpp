/*
 * Takes a request line from text to reply. HandleQueued answers the overlong marker, drops blank
 * lines without a reply and turns away other requests while a dialog is open; HandleLine parses
 * the rest and looks for a dialog, a verb and a member, in that order. A request that fails is
 * answered and the channel goes on: only a successful Invoke of the leave-page member gives false.
 */
#include "clientkit/script/ScriptHostRequest.h"

#include <cmath>
#include <vector>

#include "clientkit/script/JsonLine.h"
#include "clientkit/script/ScriptHostDialog.h"
#include "clientkit/script/ScriptHostInput.h"
#include "clientkit/script/ScriptHostOutput.h"

namespace clientkit::scripthost {

namespace {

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
  // A "member" string wins over a "dispid"; the bound of 1e9 keeps the cast within int.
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
  // Only a JSON true makes it a property put; "put":1 is carried out as a call.
  const bool isPut = put != nullptr && put->type == JsonValue::kBool && put->b;
  CtlValue result;
  if (!control.Invoke(*member, isPut, args, result, error)) {
    Reply(id, false, std::string(member->name) + ": " + error);
    return true;
  }
  Reply(id, true, ValueJson(result));
  // The reply is already written here, so the asker has its answer before the page is left.
  return member->dispid != spec.leavePageDispid;
}

}  // namespace

bool HandleQueued(const ScriptHostSpec& spec, IScriptControl& control, const std::string& line, bool inDialog) {
  // Cannot be mistaken for a real line: lines are cut at newlines, so none holds one.
  if (line == kLongLine) {
    Reply("null", false, "line longer than 1 MiB");
    return true;
  }
  if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
  if (inDialog) {
    JsonValue request;
    std::string error;
    // Text that does not parse or is no object goes on to HandleLine, which refuses it with its
    // own message.
    if (ParseJsonLine(line, request, error) && request.type == JsonValue::kObject &&
        request.Field("dialog") == nullptr) {
      Reply(IdJson(request.Field("id")), false, "a dialog is open");
      return true;
    }
  }
  return HandleLine(spec, control, line);
}

}  // namespace clientkit::scripthost
