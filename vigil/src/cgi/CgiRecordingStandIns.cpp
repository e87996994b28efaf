// STAND-IN handlers of the recording, event, mail, e-map and I/O-box commands: each answers that it is not built yet.
#include "cgi/CgiCommands.h"
#include "cgi/CgiStandIn.h"

int cgi_email_update() { return CgiStandIn("cgi_email_update"); }
int cgi_email_xml() { return CgiStandIn("cgi_email_xml"); }
int cgi_ipcam_event() { return CgiStandIn("cgi_ipcam_event"); }
int cgi_ipcam_event_update() { return CgiStandIn("cgi_ipcam_event_update"); }
int cgi_ipcam_schedule() { return CgiStandIn("cgi_ipcam_schedule"); }
int cgi_ipcam_schedule_update() { return CgiStandIn("cgi_ipcam_schedule_update"); }
int cgi_ipcam_recordingmode_xml() { return CgiStandIn("cgi_ipcam_recordingmode_xml"); }
int cgi_ipcam_recordingmode_update() { return CgiStandIn("cgi_ipcam_recordingmode_update"); }
int cgi_ipcam_recordingmode_schedule_update() { return CgiStandIn("cgi_ipcam_recordingmode_schedule_update"); }
int cgi_smtptest() { return CgiStandIn("cgi_smtptest"); }
int cgi_start_always_recording() { return CgiStandIn("cgi_start_always_recording"); }
int cgi_manual_recording() { return CgiStandIn("cgi_manual_recording"); }
int cgi_manual_recording_update() { return CgiStandIn("cgi_manual_recording_update"); }
int cgi_emap() { return CgiStandIn("cgi_emap"); }
int cgi_iobox_settings() { return CgiStandIn("cgi_iobox_settings"); }
int cgi_iobox_settings_update() { return CgiStandIn("cgi_iobox_settings_update"); }
int cgi_iopin_settings() { return CgiStandIn("cgi_iopin_settings"); }
int cgi_iopin_settings_update() { return CgiStandIn("cgi_iopin_settings_update"); }
