// STAND-IN handler of the camera search command: it answers that it is not built yet.
#include "cgi/CgiCommands.h"
#include "cgi/CgiStandIn.h"

int cgi_ipcam_search() { return CgiStandIn("cgi_ipcam_search"); }
