// mfgsvr: the factory-test server of the recorder board. It answers the test
// station's 64-byte command packets on UDP port 5901 (multicast group
// 224.0.0.1), sets the board's route and address, receives and starts a test
// image and receives a driver file, and ends by itself 90 seconds after it
// started unless an image was started. Every step is a line on standard
// output, the only user interface on the board.
// One thread; commands are served one after the other.
#pragma once

#include <netinet/in.h>

#include <cstdint>

// Entry: forks at once (the parent returns 0, 255 when the fork fails) and
// the child serves until the time limit. Returns the parent's exit status;
// the child never returns.
int mfg_svr();

// Opens the command socket on port 5901 and joins 224.0.0.1 on the address
// of "egiga0". Exits the process with status 255 when any step fails.
int init_socket();

// Send the acknowledgement, or the status for result r (see MakeMfgStatus),
// of command to the reply address; a failed send is logged.
void send_ack(int sock, const sockaddr_in& to, int32_t command);
void send_status(int sock, const sockaddr_in& to, int32_t command, int r);

// The limit's end: writes the line prepared when the alarm was armed and
// exits with status 0.
void alarm_handler(int sig);
