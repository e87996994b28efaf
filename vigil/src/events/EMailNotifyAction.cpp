/*
 * Turns a starting event into a queued mail and sends it from a worker thread. Trigger replaces
 * the contact names in the event with addresses, and EnQueue drops duplicates and starts the
 * worker on first use. The worker loops in ThreadProc, where Execute takes out one event, has
 * MailText compose the text and hands the result to the book's sender. The queue is the state both
 * threads share, and each access to it holds m_CritSec.
 */
#include "events/EMailNotifyAction.h"

#include "base/Globals.h"
#include "base/StoreFileIO_linux.h"
#include "events/MailReports.h"
#include "events/MailSettings.h"

namespace {

// Relative to the daemon's working folder, where the archive process
// leaves it.
const char* const kBackupLog = "backup_unfinished.log";

// Both ends belong to the range.
bool IsSystemEvent(EVENT_TYPE t) { return t >= System_Begin && t <= System_End; }

// The order of the tests matters: a valid channel decides first, then the system range, then the
// input rule. szParam already holds addresses here, so events count as alike when they resolve to
// the same recipients, whatever contact names were used. An input event is compared by its rule
// name alone.
bool Duplicate(const EventDesc& queued, const EventDesc& fresh) {
  // A camera's waiting mail stands for more of the same event, not for
  // another: a motion mail must not swallow the camera's loss.
  if (fresh.iChannel >= 0)
    return queued.iChannel == fresh.iChannel && queued.eType == fresh.eType && queued.szParam == fresh.szParam;
  if (IsSystemEvent(fresh.eType)) return queued.eType == fresh.eType && queued.szParam == fresh.szParam;
  if (fresh.eType == Digital_Input) return queued.szEventDesc == fresh.szEventDesc;
  // Other events without a channel are never merged; each gets its own mail.
  return false;
}

}  // namespace

QvString GetContactorInfo(IMailBook* book, const QvString& names, ContactType type) {
  QvString joined;
  if (book == nullptr) return joined;
  for (const QvString& name : SplitPieces(names, ";")) {
    QvString address = book->GetContactPersonInfo(name.c_str(), type);
    // Skipping before the separator is added avoids empty pieces: if the second of three names has
    // no address, the result is the first and third joined by one ";".
    if (address.empty()) continue;
    if (!joined.empty()) joined += ";";
    joined += address;
  }
  return joined;
}

CEMailNotifyAction::CEMailNotifyAction(IMailBook* book) : m_book(book) {
  m_ActionName = "Send E-Mail";
  m_ActionDesc = m_ActionName;
}

// The worker runs this class's ThreadProc and uses m_book and m_pauseMs, so it has to end before
// these members are destroyed; the base destructor would be too late.
CEMailNotifyAction::~CEMailNotifyAction() { StopWorker(); }

void CEMailNotifyAction::Trigger(EventDesc& desc) {
  if (desc.bEnable == 0) return;
  QvString addresses = GetContactorInfo(m_book, desc.szParam, ContactEmail);
  if (addresses.empty()) return;
  // Writes to the caller's event, so after Trigger returns szParam holds addresses instead of
  // contact names.
  desc.szParam = addresses;
  EnQueue(desc);
}

void CEMailNotifyAction::EnQueue(const EventDesc& desc) {
  if (!ThreadExists()) Create();
  CQvAutoLock lock(&m_CritSec);
  // Only waiting events are compared. The one being sent has already left the queue, so a repeat
  // during its sending is queued again.
  for (const EventDesc& queued : m_Queue)
    if (Duplicate(queued, desc)) return;
  m_Queue.push_back(desc);
}

size_t CEMailNotifyAction::QueueSize() {
  CQvAutoLock lock(&m_CritSec);
  return m_Queue.size();
}

QvString CEMailNotifyAction::MailText(const QvString& lead, EventDesc& desc, QvString& attachment) {
  QvString text;
  const CDateTime& t = desc.dtEventTime;
  text.Format("%s%04d/%02d/%02d %02d:%02d:%02d %s", lead.c_str(), t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
              t.GetMinute(), t.GetSecond(), desc.szEventDesc.c_str());
  QvString report;
  if (desc.iChannel < 0) {
    switch (desc.eType) {
      case System_DiskExhausted:
      case System_DiskAbnormal:
      case System_DiskAbnormal_z2orizez: BuildDiskEventMsg(desc, report); break;
      case System_DailyReport: BuildDailyReportMsg(desc, report); break;
      case System_UnableAccessFTP:
      case System_UnfinishedBackup: {
        BuildAutoBackupMsg(desc, report);
        // Without the log file the attachment stays as the caller passed it, which is empty in
        // Execute.
        if (QvIsFile(kBackupLog)) attachment = kBackupLog;
        break;
      }
      case System_Poweron: BuildPoweronMsg(desc, report); break;
      default: break;
    }
  } else if (desc.iChannel < MAX_NUM_OF_IPCAM) {
    QvString camera;
    // Channels count from 0 but are shown from 1: channel 0 named "Gate" reads " on Camera 1
    // (Gate)".
    report.Format(" on Camera %d", desc.iChannel + 1);
    QvString name = g_CameraName.Get(desc.iChannel);
    if (!name.empty()) report += camera.Format(" (%s)", name.c_str());
  }
  text += report;
  return text;
}

BOOL CEMailNotifyAction::Execute() {
  if (m_book == nullptr) return FALSE;
  HotlineOption option;
  // Read anew on every turn, so each mail uses the settings the book gives at that moment.
  m_book->GetHotlineOption(option);
  CEventHandler& sender = m_book->GetEventHandler();
  EventDesc desc;
  {
    CQvAutoLock lock(&m_CritSec);
    if (m_Queue.empty()) return FALSE;
    desc = m_Queue.front();
    // The event is removed before the send, so a failed mail is lost rather than retried.
    m_Queue.pop_front();
  }
  // Copied first because MailText receives desc by non-const reference.
  const QvString recipients = desc.szParam;
  const QvString lead = option.szBody.empty() ? QvString() : option.szBody + "\r\n\r\n";
  QvString attachment;
  const QvString text = MailText(lead, desc, attachment);
  return sender.SendMail(option.szSMTP.c_str(), option.szSender.c_str(), recipients.c_str(), option.szSubject.c_str(),
                         text.c_str(), attachment.c_str(), option.bNeedAuth, option.szSmtpUser.c_str(),
                         option.szSmtpPassword.c_str(), option.smtpPort, option.bUseSSL)
             ? TRUE
             : FALSE;
}

// Request 0 ends the thread; any other is answered and the loop goes on. A stop that arrives
// during Execute waits until the mail attempt returns.
DWORD CEMailNotifyAction::ThreadProc() {
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      Reply(0);
      if (request == 0) return 0;
      continue;
    }
    Execute();
    // The pause answers a stop at once.
    if (WaitRequest(m_pauseMs.load(), &request)) {
      Reply(0);
      if (request == 0) return 0;
    }
  }
}
