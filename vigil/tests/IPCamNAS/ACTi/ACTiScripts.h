// PTZ protocol scripts for the ACTi tests, written under the sandbox root's
// "/etc/ACTiPTZProtocol" as the appliance ships them.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/TestRoot.h"

namespace actitest {

inline std::string WriteScript(const vigiltest::CTestRoot& root, const std::string& name, const std::string& text) {
  const std::string dir = root.Path("/etc/ACTiPTZProtocol");
  mkdir(root.Path("/etc").c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/" + name) << text;
  return "/etc/ACTiPTZProtocol/" + name;
}

// A Pelco-D head: address byte 2, checksum byte 7 over bytes 2 to 6.
inline const char* PelcoD() {
  return "# Pelco-D\n"
         "ADDRIDSTART;0x01\n"
         "ADDRIDPOS;2\n"
         "CHECKSUM;$B7=$B2+$B3+$B4+$B5+$B6\n"
         "INTERVAL;10\n"
         "PANEL;pelco\n"
         "[Move]\n"
         "PANLEFT;1;0;0xFF,0x01,0x00,0x04,0x20,0x00,0x00\n"
         "PANLEFT;2;0;0xFF,0x01,0x00,0x04,0x30,0x00,0x00\n"
         "PANRIGHT;5;0;0xFF,0x01,0x00,0x02,0x3F,0x00,0x00\n"
         "MOVEUPRIGHT;5;4;0xFF,0x01,0x00,0x0A,0x3F,0x30,0x00\n"
         "MOVEUPLEFT;5;4;0xFF,0x01,0x00,0x0C,0x3F,0x30,0x00\n"
         "MOVEDOWNRIGHT;1;1;0xFF,0x01,0x00,0x12,0x08,0x08,0x00\n"
         "PANTILTSTOP;0;0;0xFF,0x01,0x00,0x00,0x00,0x00,0x00\n"
         "[Zoom]\n"
         "ZOOMSPEED;1;0;0xFF,0x01,0x00,0x25,0x00,0x01,0x00\n"
         "ZOOMIN;1;0;0xFF,0x01,0x00,0x20,0x00,0x00,0x00\n"
         "ZOOMSTOP;0;0;0xFF,0x01,0x00,0x00,0x00,0x00,0x00\n"
         "[Preset]\n"
         "PRESETGOTO;1;0;0xFF,0x01,0x00,0x07,0x00,0x01,0x00\n"
         "PRESETSET;1;0;0xFF,0x01,0x00,0x03,0x00,0x01,0x00\n";
}

}  // namespace actitest
