// STAND-IN handlers of the I/O-box commands: each answers that it is not built yet.
#include "cgi/CgiCommands.h"
#include "cgi/CgiStandIn.h"

int cgi_iobox_settings() { return CgiStandIn("cgi_iobox_settings"); }
int cgi_iobox_settings_update() { return CgiStandIn("cgi_iobox_settings_update"); }
int cgi_iopin_settings() { return CgiStandIn("cgi_iopin_settings"); }
int cgi_iopin_settings_update() { return CgiStandIn("cgi_iopin_settings_update"); }
