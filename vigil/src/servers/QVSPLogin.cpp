// The live server's login, logout and server queries.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/CameraControl.h"
#include "core/QvLogD.h"
#include "core/UserAccount.h"
#include "core/UserList.h"
#include "formats/ReplyCodes.h"
#include "record/RecordFileManager.h"
#include "servers/LoginRefusal.h"
#include "servers/QVSPServer.h"

namespace {

constexpr int kLoginPasswordMax = 255;
constexpr int kTimeZoneInfoSize = 172;
// Sent in the 1.0 reply whatever the real camera count; the 2.0 reply sends NUM_OF_IPCAM instead.
constexpr int kOldAllowChannels = 16;
constexpr const char* kLoginServiceName = "Live Streaming Service";

// One camera of a login's list.
struct LoginCamera {
  // Zero-based, and not the same as the position in the list, since cameras the account may not
  // view are left out.
  int channel;
  QvString name;
  QvString id;
  int ptz;
  QvString lens;
  QvString model;
};

// Builds the list of cameras this account may view, in channel order. An account with no camera
// right gets an empty list, which both reply forms can carry.
std::vector<LoginCamera> CamerasOf(const CUserAccount& account) {
  unsigned long caps[MAX_NUM_OF_IPCAM] = {};
  ICameraControl* cams = CameraControl();
  // A failed query may have filled part of the array, so it is cleared again and no camera claims
  // PTZ.
  if (!cams || !cams->GetAllPTZCapabilty(caps)) memset(caps, 0, sizeof(caps));
  const bool mayPtz = account.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_PTZCONTROL);
  std::vector<LoginCamera> out;
  for (int c = 0; c < NUM_OF_IPCAM; ++c) {
    // The camera rights are consecutive values: channel 0 tests PRIVILEGE_REMOTE_CAMERA_1 itself,
    // channel 3 that value plus 3. Reordering the enum would hand out the wrong cameras.
    if (!account.HasPrivilege(static_cast<CUserAccount::UserPrivilege>(CUserAccount::PRIVILEGE_REMOTE_CAMERA_1 + c)))
      continue;
    LoginCamera cam;
    cam.channel = c;
    cam.name = g_CameraName.Get(c);
    cam.id = g_CameraID.Get(c);
    // Needs both bit 0 of the camera's capabilities and the account-wide PTZ right: caps 3 gives 1
    // with the right and 0 without it, caps 2 gives 0 either way.
    cam.ptz = (caps[c] & 1) && mayPtz ? 1 : 0;
    cam.lens = g_IMVCameraPosition.Get(c);
    char model[256] = "";
    if (cams && cams->GetIPCamModelName(c, model)) cam.model = model;
    out.push_back(cam);
  }
  return out;
}

// Empty items keep their comma, so "a", "", "b" becomes "a,,b" and lists joined from the same
// cameras stay aligned by position.
QvString Join(const std::vector<QvString>& items) {
  QvString out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += items[i];
  }
  return out;
}

// The time-zone record: Bias (minutes, UTC minus local) and 168 zero bytes.
void TimeZoneBlock(BYTE out[kTimeZoneInfoSize]) {
  memset(out, 0, kTimeZoneInfoSize);
  const tm now = QvLocalNow();
  // tm_gmtoff is seconds east of UTC. At UTC+8 it is 28800, giving a bias of -480; a
  // g_DaylightSavingTime of 1 makes that -540.
  const int32_t bias = static_cast<int32_t>(-(now.tm_gmtoff / 60) - 60 * g_DaylightSavingTime.load());
  memcpy(out, &bias, sizeof(bias));
}

}  // namespace

void CQVSPResponder::QVSPUserLogin() {
  if (m_URI.find('/') == std::string::npos) {
    ReturnError(500, "QVSP/1.0");
    return;
  }
  // A request without the version line keeps 1.0 and gets the old reply form; 2.0 and above take
  // the new one.
  float loginVersion = 1.0f;
  GetOptionAsFloat(m_RequestHeader, "QVSP-Version:", loginVersion);
  if (loginVersion >= 2.0f) {
    QVSPUserLogin2();
    return;
  }
  Login(false);
}

void CQVSPResponder::QVSPUserLogin2() { Login(true); }

// Both protocol versions log in here; v2 changes the status word, the reply layout and which disk
// notices are queued. The order matters: read the password, check the account, create the
// sessions, answer, then hand the socket to the text session. Each exit after the sessions exist
// must remove them again, or a viewer that is not there keeps its place.
void CQVSPResponder::Login(bool v2) {
  const char* word = v2 ? "QVSP/2.0" : "QVSP/1.0";
  QvString user;
  GetOptionAsString(m_RequestHeader, "Username:", user);
  DWORD hasText = 0;
  GetOptionAsDWORD(m_RequestHeader, "HasTextSession:", hasText);
  int length = 0;
  const bool haveLength = GetOptionAsInt(m_RequestHeader, "Password-Length:", length);
  // A length the buffer cannot hold is refused before any byte is read.
  if (haveLength && (length < 0 || length > kLoginPasswordMax)) {
    ReturnError(kReplyPasswordIncorrect, word);
    return;
  }
  // One byte longer than the longest password, so the terminator fits at index 255.
  char buffer[kLoginPasswordMax + 1] = {};
  if (haveLength && length > 0) {
    Recv(buffer, length);
    buffer[length] = '\0';
    // Works in place: the buffer after this call, not the bytes received, is what
    // CheckUserPassword is given.
    CUserAccount::Crypt(buffer, static_cast<DWORD>(length), nullptr, 0);
  }
  const QvString password(buffer);

  QvString peer;
  GetPeerAddress(peer);
  CUserAccount account;
  if (!g_UserList.GetUserAccount(user.c_str(), &account)) {
    SayLoginRefused(kLoginServiceName, user, peer, LoginRefusal::kNoAccount);
    ReturnError(kReplyInvalidUser, word);
    return;
  }
  const PasswordCheck check = CheckUserPassword(user.c_str(), password.c_str());
  if (check != kPasswordMatches) {
    // An unreadable store says nothing about the password, so it is logged apart and answered with
    // 500 instead of "incorrect".
    const bool unreadable = check == kPasswordStoreUnreadable;
    SayLoginRefused(kLoginServiceName, user, peer,
                    unreadable ? LoginRefusal::kPasswordStoreUnreadable : LoginRefusal::kWrongPassword);
    ReturnError(unreadable ? 500 : kReplyPasswordIncorrect, word);
    return;
  }
  // A viewer that gave up before its answer (the recorder held up, its
  // request still queued) is no viewer: it gets no session. Nor does one
  // whose answer cannot be written.
  if (PeerEnded()) return;
  const DWORD no = Server()->CreateUserSession(user);
  // The text session is listed, and so counted against the caps, before the
  // viewer is answered: a login that follows the answer must find it.
  CTextSession* session = hasText == 1 ? Server()->CreateTextSession(no, user) : nullptr;
  // A null session is a refusal only when the viewer asked for one; otherwise it just means there
  // is no text channel.
  if (hasText == 1 && session == nullptr) {
    // Refused with nothing left behind.
    Server()->RemoveUserSession(no);
    QV_ASSERT_FAILF("login refused: text sessions at their cap");
    SayLoginRefused(kLoginServiceName, user, peer, LoginRefusal::kTooManyViewers);
    ReturnError(kReplyMaxUserReached, word);
    return;
  }
  if (session) {
    session->SetHasTextSession(TRUE);
    session->SetPosRight(account.HasPrivilege(CUserAccount::PRIVILEGEOLD_POS_SETTING));
    // Queued before the thread runs, so written after the answer.
    QueueDiskNotices(session, v2);
  }
  try {
    SendLoginReply(v2, no, account);
  } catch (int) {
    // The answer could not be written, so the viewer does not know its session number and could
    // not log out. Both sessions go before the error travels on.
    if (session) Server()->RemoveTextSession(no);
    Server()->RemoveUserSession(no);
    throw;
  }
  // A viewer that closed (not one that only finished sending) refuses the
  // answer it never waited for.
  if (PeerLeftAfterReply(kLoginReplyTakenMs)) {
    if (session) Server()->RemoveTextSession(no);
    Server()->RemoveUserSession(no);
    return;
  }
  // Reached after the viewer has taken its answer, so an abandoned login is not recorded as a
  // login.
  if (CQvLogD* log = g_pSystemLogd) {
    if (peer != "255.255.255.255") log->WriteServiceLogin(kLoginServiceName, user.c_str(), peer.c_str());
  }
  // A logout may have removed it since the answer: then the channel is closed.
  if (session) Server()->StartTextSession(session, ReleaseSocket());
}

// Reads the disk state as it is now, so a viewer that logs in after the trouble began still hears
// of it. Each notice needs its event enabled and its condition present; without the rules or the
// record manager nothing is queued.
void CQVSPResponder::QueueDiskNotices(CTextSession* session, bool v2) {
  ILiveEventRules* events = Server()->EventRules();
  CRecordFileManager* record = g_pRecordFileManager;
  if (!events || !record) return;
  QvString notice;
  if (events->IsEventEnabled(Category_System, System_DiskExhausted, nullptr, 0) && record->GetDiskFullStopRecording()) {
    session->PutLiveViewEventAction(notice.Format("EventType:%d\r\nEventEnable:%u\r\n", 100, 1u));
  }
  // The abnormal-disk notice, type 107, goes to 2.0 viewers alone; the disk-full one above goes to
  // both.
  if (v2 && events->IsEventEnabled(Category_System, System_DiskAbnormal, nullptr, 0) &&
      record->GetDiskAbnormalStatus()) {
    session->PutLiveViewEventAction(notice.Format("EventType:%d\r\nEventEnable:%u\r\n", 107, 1u));
  }
}

// Reached after all the checks, so User-Valid is a constant 1. A failed send throws, and Login
// then undoes the sessions.
void CQVSPResponder::SendLoginReply(bool v2, DWORD no, const CUserAccount& account) {
  const std::vector<LoginCamera> cameras = CamerasOf(account);
  QvString reply, line;
  if (!v2) {
    // The 1.0 form is parallel comma lists: entry i of each list describes the same camera, so
    // each loop pass must add exactly one item to every list.
    std::vector<QvString> numbers, names, models, ptzs, ids, lenses;
    for (const LoginCamera& c : cameras) {
      numbers.push_back(line.Format("%d", c.channel));
      // An unnamed camera is sent as ":::" so its place in the list is not blank.
      names.push_back(c.name.empty() ? QvString(":::") : c.name);
      models.push_back("IP Camera");
      ptzs.push_back(line.Format("%d", c.ptz));
      ids.push_back(c.id);
      lenses.push_back(c.lens);
    }
    reply.Format(
        "QVSP/1.0 200 OK\r\nCSeq: %d\r\nServer-Type: %s\r\nServer-Version: %s\r\nOEM-Name: Tolmo_HSX-860-4\r\n"
        "User-Valid: %d\r\nUser-Session-No: %u\r\nChannel-Numbers: %s\r\nCamera-Names: %s\r\nCamera-Models: %s\r\n"
        "Camera-PTZs: %s\r\nAllow-Channels: %d\r\nCamera-ID: %s\r\nImmerVision-CameraPosition: %s\r\n"
        "HasTextSession:1\r\n\r\n",
        m_nSeq, "Sentrio", "2.8.0", 1, no, Join(numbers).c_str(), Join(names).c_str(), Join(models).c_str(),
        Join(ptzs).c_str(), kOldAllowChannels, Join(ids).c_str(), Join(lenses).c_str());
    SendStr(reply);
  } else {
    reply.Format(
        "QVSP/2.0 200 OK\r\nCSeq: %d\r\nServer-Type: %s\r\nVersion: %s\r\nOEM-Name: Tolmo_HSX-860-4\r\n"
        "User-Valid: %d\r\nUser-Session-No: %u\r\nAllow-Channels: %d\r\nIO-Control: %d\r\nEMap: %d\r\n"
        "Edit-EMap: %d\r\nAllowGardex: %d\r\nAllowPOS: %d\r\nAllowCounting: %d\r\nHasTextSession: 1\r\n"
        "TimeZoneInfoSize: %d\r\n%s %d\r\n",
        m_nSeq, "Tolmo_HSX-860-4", "2.8.0", 1, no, NUM_OF_IPCAM.load(), 1, 1,
        account.HasPrivilege(CUserAccount::PRIVILEGEOLD_EDIT_EMAP) ? 1 : 0, 0, 1, 0, kTimeZoneInfoSize,
        "ServerCodePageCap:", 65001);
    reply += line.Format("Camera-Count: %d\r\n", static_cast<int>(cameras.size()));
    for (size_t i = 0; i < cameras.size(); ++i) {
      const LoginCamera& c = cameras[i];
      const int n = static_cast<int>(i);
      // The suffix is the list position, not the channel: with channels 0 and 3 visible, the
      // second camera is sent as "Channel-Numbers_1: 3". The ID goes out as a number, so an empty
      // or non-numeric one becomes 0.
      reply += line.Format(
          "Channel-Numbers_%d: %d\r\nCamera-ID_%d: %u\r\nCamera-Type_%d: %d\r\nCamera-Names_%d: %s\r\n"
          "Camera-Models_%d: %s\r\nCamera-Talk_%d: 0\r\nCamera-PTZs_%d: %d\r\n"
          "Camera-ImmerVisionCameraPosition_%d: %s\r\n",
          n, c.channel, n, static_cast<unsigned>(atol(c.id.c_str())), n, 0, n, c.name.c_str(), n, c.model.c_str(), n, n,
          c.ptz, n, c.lens.c_str());
    }
    // The blank line ends the text; the time-zone record follows as raw bytes, its length
    // announced by TimeZoneInfoSize.
    reply += "\r\n";
    BYTE zone[kTimeZoneInfoSize];
    TimeZoneBlock(zone);
    SendPiece pieces[2] = {{reply.data(), static_cast<int>(reply.size())}, {zone, kTimeZoneInfoSize}};
    SendV(pieces, 2);
  }
}

void CQVSPResponder::QVSPUserLogout() {
  if (m_URI.find('/') == std::string::npos) {
    ReturnError(500, "QVSP/1.0");
    return;
  }
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader, "User-Session-No:", no);
  // The removal doubles as the validity check: an unknown number, or a second logout with the same
  // one, gets 500.
  if (!Server()->RemoveUserSession(no)) {
    ReturnError(500, "QVSP/1.0");
    return;
  }
  QvString reply;
  reply.Format("QVSP/1.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  SendStr(reply);
  // Done after the 200 has gone out, so a missing text session does not change the viewer's
  // answer.
  if (!Server()->RemoveTextSession(no)) QV_ASSERT_FAILF("logout: no text session");
}

// A fixed answer of no cameras, whatever the recorder has; the real list comes with the login
// reply. No session is needed to ask.
void CQVSPResponder::QVSPQueryServer() {
  if (m_URI.find('/') == std::string::npos) {
    ReturnError(500, "QVSP/1.0");
    return;
  }
  QvString reply;
  reply.Format("QVSP/1.0 200 OK\r\nCSeq: %d\r\nCamera-Count: %d\r\nChannel-Numbers: %s\r\nCamera-Names: %s\r\n\r\n",
               m_nSeq, 0, "", "");
  SendStr(reply);
}

// Confirms that the session is live and names no functions; the 200 carries nothing but CSeq.
void CQVSPResponder::QVSPQuerySupportFunctions() {
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader, "User-Session-No:", no);
  if (!Server()->CheckUserSession(no)) {
    ReturnError(500, "QVSP/2.0");
    return;
  }
  QvString reply;
  reply.Format("QVSP/2.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  SendStr(reply);
}

void CQVSPResponder::QVSPGetProfilesInfo() {
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader, "User-Session-No:", no);
  if (!Server()->CheckUserSession(no)) {
    ReturnError(500, "QVSP/2.0");
    return;
  }
  QvString profile, reply;
  Server()->GetProfileString(profile);
  // Content-Length is the profile's size in bytes, without the header. An empty profile is still a
  // 200, with length 0.
  reply.Format("QVSP/2.0 200 OK\r\nCSeq: %d\r\nContent-Length: %d\r\n\r\n", m_nSeq, static_cast<int>(profile.size()));
  reply += profile;
  SendStr(reply);
}
