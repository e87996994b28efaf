// The live server's point-of-sale settings methods: the devices' settings
// travel as a chain of text blocks, each ending with the length of the next.
// They are in no method table a viewer reaches; see
// CQVSPServer::RoutePosSettingMethods.
#include <cstdio>
#include <string>
#include <vector>

#include "POS/VideoTagger.h"
#include "POS/VideoTaggerContainer.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/UserAccount.h"
#include "servers/PosSettingBlocks.h"
#include "servers/QVSPServer.h"

namespace {

constexpr const char* kWord = "QVSP/1.0";
// A device block is well under a kilobyte; far longer ones are refused
// before they are read.
constexpr int kBlockMax = 64 * 1024;

// Readers of one block's keys; a missing key is a failed check and leaves
// the field at its default.
bool Present(bool found, const char* key) {
  if (!found) QV_ASSERT_FAILF("POS block without %s", key);
  return found;
}
void Word(const QvString& block, const char* key, QvString& field) {
  QvString v;
  if (Present(GetOptionAsString(block, key, v), key)) field = v;
}
void Line(const QvString& block, const char* key, QvString& field) {
  QvString v;
  if (Present(GetOptionAsStringLine(block, key, v), key)) field = v;
}
void Number(const QvString& block, const char* key, DWORD& field) {
  DWORD v = 0;
  if (Present(GetOptionAsDWORD(block, key, v), key)) field = v;
}
void Flag(const QvString& block, const char* key, BOOL& field) {
  DWORD v = 0;
  if (Present(GetOptionAsDWORD(block, key, v), key)) field = v != 0 ? TRUE : FALSE;
}

void ReadDevice(const QvString& b, EPOS_Setting& s) {
  Number(b, "PosId:", s.PosId);
  Word(b, "Status:", s.Status);
  Line(b, "Name:", s.Name);
  Word(b, "IP:", s.IP);
  Number(b, "Port:", s.Port);
  Flag(b, "bActive:", s.bActive);
  Flag(b, "bShowOSD:", s.bShowOSD);
  Number(b, "DisplayTimeout:", s.DisplayTimeout);
  Flag(b, "bDisplayTimeout:", s.bDisplayTimeout);
  Flag(b, "bRecord:", s.bRecord);
  Number(b, "ScrollDelayTime:", s.ScrollDelayTime);
  Line(b, "TagFilterName:", s.TagFilterName);
  Line(b, "SerialBoxType:", s.SerialBoxType);
  Word(b, "Baudrate:", s.Baudrate);
  Word(b, "DataBits:", s.DataBits);
  Word(b, "Parity:", s.Parity);
  Word(b, "StopBits:", s.StopBits);
  Word(b, "DataSourceType:", s.DataSourceType);
  Word(b, "FlowControl:", s.FlowControl);
  Word(b, "FIFOStatus:", s.FIFOStatus);
}

void ReadAssociation(const QvString& b, ECamera_Association& a) {
  Number(b, "CameraId:", a.CameraId);
  Flag(b, "bUseDefault:", a.bUseDefault);
  Number(b, "Top:", a.top);
  Number(b, "Bottom:", a.bottom);
  Number(b, "Left:", a.left);
  Number(b, "Right:", a.right);
}

}  // namespace

void CQVSPResponder::QVSPQueryPosSetting() {
  CUserAccount account;
  if (!CheckViewer(kWord, kWord, &account)) return;
  if (!account.HasPrivilege(CUserAccount::PRIVILEGEOLD_POS_SETTING)) {
    ReturnError(500, kWord);
    return;
  }
  DWORD wantDeleted = 0;
  GetOptionAsDWORD(m_RequestHeader, "Want-DeletedPos:", wantDeleted);
  CVideoTaggerContainer* list = g_pVideoTaggerContainer;
  std::vector<std::string> blocks;
  DWORD nextId = 0;
  int count = 0;
  if (list) {
    std::vector<IVideoTagger*> devices = list->m_aVideoTagger;
    if (wantDeleted == 1) {
      devices.insert(devices.end(), list->m_aDeletedVideoTagger.begin(), list->m_aDeletedVideoTagger.end());
    }
    blocks = PosSettingBlocks(devices);
    count = static_cast<int>(devices.size());
    nextId = list->GetNextPosID();
  }
  QvString head;
  head.Format("QVSP/2.0 200 OK\r\nCSeq: %d\r\nPos-Count: %d\r\nNext-PosID: %u\r\nContent-Length:%d\r\n\r\n", m_nSeq,
              count, nextId, blocks.empty() ? 0 : static_cast<int>(blocks[0].size()));
  if (!SendPosSettingBlocks(*this, head, blocks, "QVSP/2.0", _headDeadlineMs)) ReturnError(500, kWord);
}

void CQVSPResponder::QVSPSetPosSetting() {
  CUserAccount account;
  if (!CheckViewer(kWord, kWord, &account)) return;
  if (!account.HasPrivilege(CUserAccount::PRIVILEGEOLD_POS_SETTING)) {
    ReturnError(500, kWord);
    return;
  }
  int devices = 0, length = 0;
  GetOptionAsInt(m_RequestHeader, "Pos-Count:", devices);
  GetOptionAsInt(m_RequestHeader, "Content-Length:", length);
  // The request's own list; it owns every tagger made here, also when the
  // connection breaks half-way.
  CVideoTaggerContainer own;
  auto readBlock = [&](int n, QvString& block) {
    if (n > kBlockMax) return false;
    std::string bytes(static_cast<size_t>(n), '\0');
    Recv(&bytes[0], n);
    block = bytes.c_str();
    return true;
  };
  for (int d = 0; d < devices && length > 0; ++d) {
    IVideoTagger* tagger = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
    own.m_aVideoTagger.push_back(tagger);
    QvString block;
    if (!readBlock(length, block)) {
      ReturnError(500, kWord);
      return;
    }
    EPOS_Setting& s = tagger->m_Setting;
    ReadDevice(block, s);
    int associations = 0;
    if (GetOptionAsInt(block, "Association-Count:", associations)) {
      length = 0;
      GetOptionAsInt(block, "Content-Length:", length);
      for (int j = 0; j < associations && length > 0; ++j) {
        if (!readBlock(length, block)) {
          ReturnError(500, kWord);
          return;
        }
        ECamera_Association a;
        ReadAssociation(block, a);
        s.vAssociation.push_back(a);
        length = 0;
        if (!GetOptionAsInt(block, "Content-Length:", length)) QV_ASSERT_FAILF("POS chain ends without a length");
      }
    }
    if (s.Status == "Deleted") {
      own.m_aVideoTagger.pop_back();
      own.m_aDeletedVideoTagger.push_back(tagger);
    }
  }
  // Deleted devices are kept although the upload does not repeat them.
  if (g_pVideoTaggerContainer) {
    for (IVideoTagger* old : g_pVideoTaggerContainer->m_aDeletedVideoTagger) {
      IVideoTagger* copy = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
      own.m_aDeletedVideoTagger.push_back(copy);
      copy->m_Setting = *old->GetSetting();
    }
  }
  own.FlushPosSettingToXML();
  if (g_pVideoTaggerContainer) g_pVideoTaggerContainer->Restart();
  QvString reply;
  reply.Format("QVSP/2.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  SendStr(reply);
}
