// The older camera update: the channel's keys of "camera.ini" and "RECONN",
// without the model checks and the clean-up of "update_new"; no command
// word reaches it.
#pragma once

int cgi_ipcam_update();
