// The network I/O boxes of "iobox.ini" as the script replies list them.
#pragma once

#include <string>

// Input and output counts of a box's "DeviceType": "c24" 0/16, "c26" 16/0,
// "c28" 4/4, any other 0/0.
void CgiIOBoxPinCounts(const std::string& type, int& ins, int& outs);

// ", [" and one entry per box of "iobox.ini" ("{devno: .., devname: '..',
// ... out_names: {..}}", separated by ","), "]" and a line feed; ", []" and
// a line feed when the file is missing or lists no box.
std::string CgiScriptBoxList();
