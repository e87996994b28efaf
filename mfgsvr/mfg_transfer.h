// The two file transfers of the test station over TCP port 5901: the test
// image (received, checked and started) and the driver file. Each accepts
// one connection from the station that sent the command and reads exactly
// the announced number of bytes into the working folder.
// Single-threaded program; the calls block until the transfer ends (the
// 90-second limit may end the process meanwhile).
#pragma once

#include <netinet/in.h>

#include <cstdint>

constexpr int MFG_PORT = 5901;

// File names in the working folder, and the flag the started image creates.
constexpr const char* MFG_IMAGE_NAME = "mfg_VRB_640";
constexpr const char* MFG_IMAGE_TMP_NAME = "mfg_VRB_640_tmp";
constexpr const char* MFG_DRIVER_NAME = "usb_driver";
constexpr const char* MFG_BOOT_FLAG = "/tmp/mfg_boot_finished";  // under the root prefix

// Receives length bytes from client into "usb_driver" (mode 0755, synced to
// storage). 0, or -1 with last_error set.
int load_driver(in_addr client, int32_t length);

// Receives length bytes from client as the test image; when it holds
// "mfg_VRB_640" and the image marker it replaces "mfg_VRB_640", starts it in
// the background and stops the 90-second limit. 0, or -1 with last_error set.
int boot_mfg(in_addr client, int32_t length);

// Waits up to 30 seconds (60 polls) for the started image's boot flag.
void wait_mfg_boot();
