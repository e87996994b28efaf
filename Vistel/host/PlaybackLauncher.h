// What vistel-host's Playback button starts: replon-host on the playback
// page as a window of its own, given the recorder's address and playback
// port, and then the view's account on its channel, as the page's script
// would hand it over (UserLoginServer), so the password stays off its
// command line.
//
// The program: VIGIL_PLAYBACK_PROGRAM, else replon-host beside vistel-host
// (an install), else in the build tree's Replon folder. The port:
// VIGIL_PLAYBACK_PORT, else the live port + 10. Its channel's input stays
// open while vistel-host runs; what it says on its channel goes to
// vistel-host's standard error (the live view's log), a line at a time
// after "replon-host: ", the account of its LoginUserAccount left out.
#pragma once

#include <string>

#include "Vistel/viewer/ViewerNotices.h"

namespace vistel {

// false when no playback program is there or it did not start.
bool LaunchPlaybackHost(const PlaybackRequest& request);

// A line of the playback host's channel as the log keeps it.
std::string PlaybackLogLine(const std::string& line);

}  // namespace vistel
