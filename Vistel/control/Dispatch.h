// The live-view control's scripting surface: the member table of its
// dispatch interface, its event interface, and the ProgID table that
// makes a control by name (the shared forms: clientkit/script).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clientkit/script/ScriptControl.h"

namespace vistel {

using clientkit::CtlValue;
using clientkit::DispMember;
using clientkit::EventMember;
using clientkit::IScriptControl;
using clientkit::MemberKind;

// The 63 members of the live-view control's dispatch interface.
const std::vector<DispMember>& VistelMembers();
// By name (letters compared without regard to case) or DISPID; null when
// there is none.
const DispMember* FindVistelMember(const std::string& name);
const DispMember* FindVistelMember(int dispid);

// The ten events of the event interface.
const std::vector<EventMember>& VistelEvents();

// The POS-settings control's six members and its one event ("ReloadPage").
const std::vector<DispMember>& WebPosSettingMembers();
const std::vector<EventMember>& WebPosSettingEvents();

// Fixed identifiers of the module and its classes.
using clientkit::ClassEntry;
extern const char kVistelLibId[];
extern const char kVistelDispatchId[];
extern const char kVistelEventsId[];
extern const char kWebPosSettingDispatchId[];
extern const char kWebPosSettingEventsId[];
// The four classes of the module (both controls and their property pages).
const std::vector<ClassEntry>& ModuleClasses();

// A control by ProgID (exact, as registered): the live-view control or the
// POS-settings control; the module starts on the first call. Null for a
// name the module does not make (the property pages, unknown names).
std::unique_ptr<IScriptControl> CreateControlByProgId(const std::string& progId);

}  // namespace vistel
