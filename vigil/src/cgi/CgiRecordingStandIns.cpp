// STAND-IN handlers of the event, mail and I/O-box commands: each answers that it is not built yet.
#include "cgi/CgiCommands.h"
#include "cgi/CgiStandIn.h"

int cgi_email_update() { return CgiStandIn("cgi_email_update"); }
int cgi_email_xml() { return CgiStandIn("cgi_email_xml"); }
int cgi_ipcam_event() { return CgiStandIn("cgi_ipcam_event"); }
int cgi_ipcam_event_update() { return CgiStandIn("cgi_ipcam_event_update"); }
int cgi_smtptest() { return CgiStandIn("cgi_smtptest"); }
int cgi_iobox_settings() { return CgiStandIn("cgi_iobox_settings"); }
int cgi_iobox_settings_update() { return CgiStandIn("cgi_iobox_settings_update"); }
int cgi_iopin_settings() { return CgiStandIn("cgi_iopin_settings"); }
int cgi_iopin_settings_update() { return CgiStandIn("cgi_iopin_settings_update"); }
