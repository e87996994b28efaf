// CEMailNotifyAction: one mail per starting event, sent by the action's own
// worker so the firing thread never waits for a mail server. Trigger turns
// the rule's contact names into addresses and queues the event; a queued
// event of the same camera (or system event type, or input rule) to the
// same recipients makes a new one a duplicate that is dropped. The worker
// sends the oldest queued event each turn, then pauses.
//
// Threads: Trigger and EnQueue on the firing thread; Execute on the worker.
// m_CritSec guards the queue alone: the worker takes the oldest event out
// under it, then builds the mail text and runs the SMTP dialogue with it
// released, so a firing thread never waits on the reports' disk reads.
#pragma once

#include <atomic>

#include "events/MailBook.h"
#include "events/MailSettings.h"
#include "events/NotifyAction.h"

class CEMailNotifyAction : public CQueueNotifyAction {
 public:
  // book: the settings, contacts and sender of every mail; it outlives the
  // action. Without one no mail is queued or sent.
  explicit CEMailNotifyAction(IMailBook* book);
  // Stops the worker (after the mail in progress gives up or ends).
  ~CEMailNotifyAction() override;

  ACTION_TYPE getType() override { return Notify_EMail; }
  const char* getShortName() override { return m_ActionName.c_str(); }
  const char* getDescription() override { return m_ActionDesc.c_str(); }
  void Trigger(EventDesc& desc) override;
  void EnQueue(const EventDesc& desc) override;

  // Sends the mail of the oldest queued event: the sender's result, FALSE
  // when the queue is empty.
  BOOL Execute();
  // The mail text of an event taken from the queue (lead, time line,
  // report); may set attachment. The reports consume the disk messages
  // they read: one thread at a time builds them (the worker, or a test
  // while no worker runs).
  static QvString MailText(const QvString& lead, EventDesc& desc, QvString& attachment);

  // Tests: the worker's pause after each turn (500 ms), and the queue's length.
  void SetPauseMs(DWORD ms) { m_pauseMs = ms; }
  size_t QueueSize();

 protected:
  DWORD ThreadProc() override;

 private:
  IMailBook* const m_book;
  std::atomic<DWORD> m_pauseMs{500};
};

// The addresses in book of the contact names in names (";"-separated)
// joined by ";", in order; names without an address are left out, and all
// without a book.
QvString GetContactorInfo(IMailBook* book, const QvString& names, ContactType type);
