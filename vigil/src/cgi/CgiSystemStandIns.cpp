// STAND-IN handlers of the system-settings commands: each answers that it is not built yet.
#include "cgi/CgiCommands.h"
#include "cgi/CgiStandIn.h"

int cgi_pos_query_setting() { return CgiStandIn("cgi_pos_query_setting"); }
int cgi_pos_commit_setting() { return CgiStandIn("cgi_pos_commit_setting"); }
int cgi_pos_upload_setting() { return CgiStandIn("cgi_pos_upload_setting"); }
int cgi_pos_download_setting() { return CgiStandIn("cgi_pos_download_setting"); }
int cgi_upnpc_igd() { return CgiStandIn("cgi_upnpc_igd"); }
