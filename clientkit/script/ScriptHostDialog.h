// The user at the dialogs and message boxes the control opens, as the
// channel asks (the "dialog" requests of ScriptHost.h). GUI thread.
#pragma once

#include <string>

#include "clientkit/script/JsonLine.h"

class QWidget;

namespace clientkit::scripthost {

// A dialog told to close, until it has.
bool Answered(const QWidget* dialog);
// The window a dialog request works on: the modal one on top, else a
// message box that leaves the window its input (the user answers it when
// he likes); null when there is none.
QWidget* ActiveDialog();

// Carries out one "dialog" request and replies to it: "show" names the
// dialog ("<class>|<title>") or describes a control, "set" fills a control
// by its object name, "click" presses a button, "press", "move" and
// "release" work the pointer on a control at "value" [x, y], "accept" and
// "reject" close it (a file dialog takes the chosen path as value).
void HandleDialog(const std::string& id, const JsonValue& request);

}  // namespace clientkit::scripthost
