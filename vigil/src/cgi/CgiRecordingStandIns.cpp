// STAND-IN handlers of the event and mail commands: each answers that it is not built yet.
#include "cgi/CgiCommands.h"
#include "cgi/CgiStandIn.h"

int cgi_email_update() { return CgiStandIn("cgi_email_update"); }
int cgi_email_xml() { return CgiStandIn("cgi_email_xml"); }
int cgi_ipcam_event() { return CgiStandIn("cgi_ipcam_event"); }
int cgi_ipcam_event_update() { return CgiStandIn("cgi_ipcam_event_update"); }
int cgi_smtptest() { return CgiStandIn("cgi_smtptest"); }
