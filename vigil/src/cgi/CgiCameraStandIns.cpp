// STAND-IN handlers of the camera commands: each answers that it is not built yet.
#include "cgi/CgiCommands.h"
#include "cgi/CgiStandIn.h"

int cgi_ipcam_rec() { return CgiStandIn("cgi_ipcam_rec"); }
int cgi_ipcam_videoparam() { return CgiStandIn("cgi_ipcam_videoparam"); }
int cgi_ipcam_videoparam_update() { return CgiStandIn("cgi_ipcam_videoparam_update"); }
int cgi_ipcam_lens_setting_update() { return CgiStandIn("cgi_ipcam_lens_setting_update"); }
int cgi_ipcam_lens_setting() { return CgiStandIn("cgi_ipcam_lens_setting"); }
int cgi_ipcam_ptzsetting() { return CgiStandIn("cgi_ipcam_ptzsetting"); }
int cgi_ipcam_substreaming() { return CgiStandIn("cgi_ipcam_substreaming"); }
int cgi_ipcam_substreaming_update() { return CgiStandIn("cgi_ipcam_substreaming_update"); }
int cgi_ipcam_motion_restriction() { return CgiStandIn("cgi_ipcam_motion_restriction"); }
int cgi_wizard_1() { return CgiStandIn("cgi_wizard_1"); }
