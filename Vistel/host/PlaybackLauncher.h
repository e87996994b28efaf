// What vistel-host's Playback button starts: replon-host on the playback
// page, given the recorder's address and playback port, and then the
// view's account on its channel, as the page's script would hand it over
// (UserLoginServer), so the password stays off its command line.
//
// The program: VIGIL_PLAYBACK_PROGRAM, else replon-host beside vistel-host
// (an install), else in the build tree's Replon folder. The port:
// VIGIL_PLAYBACK_PORT, else the live port + 10. Its channel's input stays
// open while vistel-host runs; its output is not read.
#pragma once

#include "Vistel/viewer/ViewerNotices.h"

namespace vistel {

// false when no playback program is there or it did not start.
bool LaunchPlaybackHost(const PlaybackRequest& request);

}  // namespace vistel
