// The recorder's notices to the viewer (a system event, a camera lost, a
// fisheye camera's mount) and the address of the recorder's playback page.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>

namespace vistel {

class CLiveView;
class CRemoteServerMgr;
class CViewMgr;

// The translated text of a system event code; codes outside 100-107 give
// the unknown event's text.
std::string SystemEventText(int code);
// The message box text of a system event from a recorder: the event's
// text and "(Server:<name or address>)". Empty for a recorder the list
// does not hold.
std::string SystemEventMessage(CRemoteServerMgr& servers, int code, int serverId);

// A fisheye camera's mount position (0 Wall, 1 Ceiling, 2 Ground; -1 no
// fisheye) into the camera record, its live channel's de-warping state and
// the panes that show it (vm). False for a camera the list does not hold.
bool ApplyImmerVisionPosition(CRemoteServerMgr& servers, CLiveView* engine, CViewMgr* vm, int serverId, int cameraId,
                              int mount);

// A host name (letters, digits, hyphens in dot-separated labels) or an
// IPv4 or IPv6 address.
bool IsHostNameOrAddress(const std::string& host);
// The playback page of the recorder's web server; false (nothing to
// open) for a host that is neither a name nor an address.
bool PlaybackPageUrl(const std::string& host, int webPort, std::string& url);

// What the Playback button hands on: the page, the recorder the view is
// logged in to (address, live port) and its account; user and password
// empty when it is not logged in.
struct PlaybackRequest {
  std::string page;
  std::string address;
  int livePort = 0;
  std::string user, password;
};
// The program that opens the playback for the button (a host installs one:
// vistel-host starts replon-host); false, or none installed, opens the page
// with the desktop's opener.
using PlaybackLauncher = std::function<bool(const PlaybackRequest&)>;
void SetPlaybackLauncher(PlaybackLauncher launcher);
const PlaybackLauncher& GetPlaybackLauncher();

}  // namespace vistel
