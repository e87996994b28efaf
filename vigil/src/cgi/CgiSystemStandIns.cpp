// STAND-IN handlers of the system-settings commands: each answers that it is not built yet.
#include "cgi/CgiCommands.h"
#include "cgi/CgiStandIn.h"

int cgi_upnpc_igd() { return CgiStandIn("cgi_upnpc_igd"); }
