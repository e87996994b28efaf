/*
 * Formats the settings of the POS devices as text blocks and carries out their exchange with a
 * client. The blocks are first built without chain lines, each device followed by its
 * associations, and the chain lines are added in a second pass. Sending writes the head and the
 * blocks in that order, then reads the acknowledgement and reduces it to true or false.
 */
#include "servers/PosSettingBlocks.h"

#include <cstdio>
#include <cstring>

#include "base/utils_text.h"

namespace {

constexpr int kConfirmMax = 30000;
constexpr DWORD kBlockPauseMs = 10;

// A reader finds a key anywhere in the block, so "DisplayTimeout" comes
// before "bDisplayTimeout" and "Name" before "TagFilterName".
std::string DeviceBlock(const EPOS_Setting& s) {
  QvString b;
  // Association-Count tells the reader how many of the blocks that follow belong to this device.
  b.Format(
      "%s: %u\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %u\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n"
      "%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\nAssociation-Count: "
      "%d\r\n",
      "PosId", s.PosId, "Status", s.Status.c_str(), "Name", s.Name.c_str(), "IP", s.IP.c_str(), "Port", s.Port,
      "bActive", s.bActive, "bShowOSD", s.bShowOSD, "DisplayTimeout", static_cast<int>(s.DisplayTimeout),
      "bDisplayTimeout", s.bDisplayTimeout, "bRecord", s.bRecord, "ScrollDelayTime",
      static_cast<int>(s.ScrollDelayTime), "TagFilterName", s.TagFilterName.c_str(), "SerialBoxType",
      s.SerialBoxType.c_str(), "Baudrate", s.Baudrate.c_str(), "DataBits", s.DataBits.c_str(), "Parity",
      s.Parity.c_str(), "StopBits", s.StopBits.c_str(), "DataSourceType", s.DataSourceType.c_str(), "FlowControl",
      s.FlowControl.c_str(), "FIFOStatus", s.FIFOStatus.c_str(), static_cast<int>(s.vAssociation.size()));
  return b;
}

std::string AssociationBlock(const ECamera_Association& a) {
  QvString b;
  b.Format("%s: %u\r\n%s: %d\r\n%s: %u\r\n%s: %u\r\n%s: %u\r\n%s: %u\r\n", "CameraId", a.CameraId, "bUseDefault",
           a.bUseDefault, "Top", a.top, "Bottom", a.bottom, "Left", a.left, "Right", a.right);
  return b;
}

}  // namespace

std::vector<std::string> PosSettingBlocks(const std::vector<IVideoTagger*>& devices) {
  std::vector<std::string> blocks;
  for (IVideoTagger* t : devices) {
    const EPOS_Setting& s = *t->GetSetting();
    blocks.push_back(DeviceBlock(s));
    for (const ECamera_Association& a : s.vAssociation) blocks.push_back(AssociationBlock(a));
  }
  // Each block's chain line gives the length of the next block, its own
  // chain line included, so the chain is closed from the last block back.
  for (size_t i = blocks.size(); i-- > 0;) {
    // For two blocks of 300 and 80 bytes, the last gets "Content-Length: 0" plus its line ends, 21
    // bytes, and grows to 101; the first then announces 101.
    QvString chain;
    chain.Format("Content-Length: %d\r\n\r\n", i + 1 < blocks.size() ? static_cast<int>(blocks[i + 1].size()) : 0);
    blocks[i] += chain;
  }
  return blocks;
}

bool SendPosSettingBlocks(CSocketHelper& peer, const QvString& head, const std::vector<std::string>& blocks,
                          const char* word, DWORD wholeMs) {
  peer.SendStr(head);
  for (const std::string& b : blocks) {
    SleepMs(kBlockPauseMs);
    peer.Send(b.data(), static_cast<int>(b.size()));
  }
  QvString confirm;
  if (wholeMs) {
    peer.SetReadDeadline(wholeMs);
  } else {
    // A deadline left from an earlier read would otherwise cut this wait short.
    peer.ClearReadDeadline();
  }
  peer.ReadUntil(confirm, "\r\n\r\n", kConfirmMax);
  int status = 0;
  const size_t at = confirm.find(word);
  // The number must follow the word directly: with "QVSP/2.0" as the word, "QVSP/2.0 200 OK" gives
  // true. A missing word, no number or another status gives false.
  return at != std::string::npos && sscanf(confirm.c_str() + at + strlen(word), "%d", &status) == 1 && status == 200;
}
