// The script host's loop: serves the channel (standard input, or the
// socket's clients one at a time) and the message bus, in the toolkit's
// loop and in the nested loops of dialogs and menus. GUI thread.
#pragma once

#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/ScriptHost.h"

namespace clientkit::scripthost {

// Until the channel's end or a request that ends the page; false when a
// request ended it. listenFd is the socket's (-1: none), in the channel
// being read (-1 while no client is connected).
bool ServeChannel(const ScriptHostSpec& spec, IScriptControl& control, clientkit::CMessageLoop& loop, int listenFd,
                  int in);

}  // namespace clientkit::scripthost
