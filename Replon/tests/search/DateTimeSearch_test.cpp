// The date and time search's checks without a recorder: the range limits,
// the channel limit and the camera mask of OK, the one-day rule of Sentrio
// recorders, and the sources that fail (the local machine's empty index, a
// recorder that does not answer).
#include "Replon/search/DateTimeSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Replon/engine/H264Player.h"
#include "Replon/recorddb/QvDb.h"
#include "clientkit/tests/support/RecordingUiServices.h"

namespace {

using clientkit::CDateTime;
using replon::CDateTimeSearch;
using replon::ServerEntry;

// Fixture with one dialog over two server entries, the local machine at index 0 and a logged-in
// recorder at index 1. Tests steer the dialog through plain fields such as limit, timeout,
// loginAnswer and browse, which the callbacks read at call time, so changing one between two calls
// takes effect at once. dlg is declared last and is therefore destroyed first, while the entries,
// index, engine and UI recorder it was given pointers to still exist.
struct DateSearch : ::testing::Test {
  // Entries are held by pointer so that an address handed to the dialog stays valid when a test
  // appends another server.
  std::vector<std::unique_ptr<ServerEntry>> servers;
  int current = 1, limit = 16, timeout = 0, logins = 0, localFlag = -1;
  bool loginAnswer = false, browse = true;
  replon::CQvDb localIndex;
  replon::CH264Player viewer;
  clienttest::CRecordingUiServices ui;
  std::unique_ptr<CDateTimeSearch> dlg;

  void SetUp() override {
    servers.push_back(std::make_unique<ServerEntry>());
    servers[0]->name = servers[0]->address = "localhost";
    servers[0]->remotePlayback = 0;
    servers.push_back(std::make_unique<ServerEntry>());
    ServerEntry& site = *servers[1];
    site.name = "Site";
    site.address = "127.0.0.1";
    site.port = 1;  // nothing listens
    // Bounds the wait for the refused connection, so the tests that do connect end quickly.
    site.timings.connectMs = 500;
    site.loggedIn = 1;
    site.serverKind = 2;
    site.sessionNo = 77;
    // Cameras 0 to 11 get a flag except 3. That gap lets the mask test tell a camera that is
    // checked from one that is also usable.
    for (int n = 0; n < 12; ++n) site.cameraFlags[n] = n != 3;
    dlg = std::make_unique<CDateTimeSearch>(Services(), nullptr);
  }

  replon::DateTimeSearchServices Services() {
    replon::DateTimeSearchServices s;
    s.serverCount = [this] { return static_cast<int>(servers.size()); };
    // An index outside the list gives a null entry instead of reading past the vector.
    s.server = [this](int i) { return i >= 0 && i < static_cast<int>(servers.size()) ? servers[i].get() : nullptr; };
    s.currentIndex = [this] { return current; };
    s.setCurrentIndex = [this](int i) { current = i; };
    s.login = [this](int) {
      ++logins;
      return loginAnswer;
    };
    s.channelLimit = [this] { return limit; };
    s.loginTimeout = [this] { return timeout; };
    s.viewerBrowseMode = [this] { return browse; };
    s.setLocalRecord = [this](int f) { localFlag = f; };
    s.localIndex = &localIndex;
    s.viewerEngine = &viewer;
    return s;
  }

  // Sends a camera click the way the timeline does. State 1 chooses the camera and 0 drops it; the
  // result is 1 when the change is taken and 0 when it is refused.
  replon::LRESULT Select(int camera, int state = 1) {
    return dlg->OnTimelineMessage(replon::kTlSelectCamera, static_cast<replon::WPARAM>(camera), state);
  }
  // Collects the message boxes so far and cuts the last field, so "MessageBox|Error|text|16"
  // becomes "MessageBox|Error|text". The list grows over the whole test, which is why the loops
  // below compare its size before and after a step.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const std::string& c : ui.Calls())
      if (c.rfind("MessageBox|", 0) == 0) out.push_back(c.substr(0, c.rfind('|')));
    return out;
  }
};

// Zero-padded text makes a failed comparison readable. The 19 characters fit the buffer, and
// snprintf would cut longer ones.
std::string Text(const CDateTime& t) {
  char s[32];
  snprintf(s, sizeof s, "%04d/%02d/%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
           t.GetMinute(), t.GetSecond());
  return s;
}

// With a time-out of 30 minutes, 30:00 passes and 30:01 raises the question. Without one, 31 days
// 23 hours passes and 32 days is cut to 31, giving June 1 at 10:00. OK takes the corrected end,
// while Cancel brings back the end from before the call.
TEST_F(DateSearch, LongRangesAreCorrectedOrRestored) {
  const CDateTime start(2026, 5, 1, 10, 0, 0);
  struct Case {
    const char* what;
    int timeout;
    CDateTimeSpan length;
    int answer;  // to the correction question
    const char* end;
    bool asked;
  } cases[] = {
      {"30 min time-out, 30:00", 30, CDateTimeSpan(0, 0, 30, 0), 0, "2026/05/01 10:30:00", false},
      {"30 min time-out, 30:01", 30, CDateTimeSpan(0, 0, 30, 1), clientkit::IDOK, "2026/05/01 10:30:00", true},
      {"30 min time-out, refused", 30, CDateTimeSpan(0, 0, 45, 0), clientkit::IDCANCEL, "2026/05/01 10:05:00", true},
      {"no time-out, 31 d 23 h", 0, CDateTimeSpan(31, 23, 0, 0), 0, "2026/06/02 09:00:00", false},
      {"no time-out, 32 d", 0, CDateTimeSpan(32, 0, 0, 0), clientkit::IDOK, "2026/06/01 10:00:00", true},
  };
  for (const Case& c : cases) {
    timeout = 0;
    // Gives each case a known earlier range ending at 10:05, which is the end the refused case
    // must return to. Its five minutes are short enough to raise no question.
    dlg->SetRange(start, start + CDateTimeSpan(0, 0, 5, 0));  // the range before
    timeout = c.timeout;
    // An answer of 0 marks a case where no question is expected, so none is prepared.
    if (c.answer) ui.AnswerMessageBox(c.answer);
    const size_t before = Boxes().size();
    dlg->SetRange(start, start + c.length);
    EXPECT_EQ(Text(dlg->RangeEnd()), c.end) << c.what;
    EXPECT_EQ(Boxes().size() - before, c.asked ? 1u : 0u) << c.what;
    // The timeline keeps its own copy of the end, which must follow a correction or a refusal as
    // well.
    EXPECT_EQ(Text(dlg->Timeline().m_selEnd), c.end) << c.what;
  }
  // The first case shows no box, so the first recorded call is the question for 30:01, and it
  // names the corrected end.
  EXPECT_NE(ui.Calls()[0].find("can not exceed 30 minutes.\nEnding time is revised to 2026/05/01 10:30"),
            std::string::npos);
}

// The timeline reports a drag's selection as two messages that carry the
// addresses of its own start and end: taking the start must not overwrite
// the end that the second message reads.
TEST_F(DateSearch, ADragsRangeArrivesWholeInTwoMessages) {
  // Starts from an empty range at midnight. If handling the new start wrote this old end back into
  // the timeline, the second message would deliver 00:00:00 instead of 17:07:00.
  dlg->SetRange(CDateTime(2026, 5, 1, 0, 0, 0), CDateTime(2026, 5, 1, 0, 0, 0));
  replon::CRecordTimeline& tl = dlg->Timeline();
  tl.m_selStart = CDateTime(2026, 5, 1, 16, 57, 23);
  tl.m_selEnd = CDateTime(2026, 5, 1, 17, 7, 0);
  dlg->OnTimelineMessage(replon::kTlRangeStart, 0, reinterpret_cast<replon::LPARAM>(&tl.m_selStart));
  dlg->OnTimelineMessage(replon::kTlRangeEnd, 0, reinterpret_cast<replon::LPARAM>(&tl.m_selEnd));
  EXPECT_EQ(Text(dlg->RangeStart()), "2026/05/01 16:57:23");
  EXPECT_EQ(Text(dlg->RangeEnd()), "2026/05/01 17:07:00");
  EXPECT_EQ(Text(tl.m_selEnd), "2026/05/01 17:07:00");
}

// The refusal box is shown once until the next batch message arms it again. Cameras 1 and 2 are
// refused in one batch with a single box, and camera 1 in the following batch brings the second.
TEST_F(DateSearch, TheChannelLimitRefusesCamerasAndWarnsOncePerBatch) {
  limit = 1;
  dlg->OnTimelineMessage(replon::kTlBatch, 0, 0);
  EXPECT_EQ(Select(0), 1);
  EXPECT_EQ(Select(0), 1) << "the camera chosen already is no channel more";
  EXPECT_EQ(Select(1), 0);
  EXPECT_EQ(Select(2), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"MessageBox|Error|Exceed the playback maximum channels."}));
  dlg->OnTimelineMessage(replon::kTlBatch, 0, 0);  // the timeline's next batch
  EXPECT_EQ(Select(1), 0);
  EXPECT_EQ(Boxes().size(), 2u);
  // Dropping camera 0 frees the only slot, so camera 1, refused a moment ago, is now taken.
  EXPECT_EQ(Select(0, 0), 1);  // deselecting is never refused
  EXPECT_EQ(Select(1), 1);
  // Sixteen is the limit whatever the recorder allows.
  limit = 64;
  // Camera 1 is still chosen, so these fifteen bring the total to sixteen and camera 17 would be
  // the seventeenth.
  for (int n = 2; n <= 16; ++n) EXPECT_EQ(Select(n), 1) << n;  // cameras 1-16
  EXPECT_EQ(Select(17), 0);
}

// OK walks the checked cameras in ascending order up to the limit and sets a bit for those that
// have a flag. With limit 8 the cameras 0, 1, 2 and 4 to 8 fill the slots, giving 0x1F7, and 9 is
// left out. An unflagged camera uses a slot too: with 3 and 4 checked, limit 1 stops at 3 and
// yields nothing, while limit 2 reaches 4 and yields 0x10.
TEST_F(DateSearch, OkBuildsTheMaskWithinTheLimit) {
  struct Case {
    const char* what;
    int limit;
    std::vector<int> checked;
    uint64_t mask;
    const char* message;
  } cases[] = {
      {"limit 8, cameras 0-9", 8, {0, 1, 2, 4, 5, 6, 7, 8, 9}, 0x1F7, nullptr},  // 3: no flag
      {"only a camera without its flag", 8, {3}, 0, "No camera is selected"},
      {"it still counts", 1, {3, 4}, 0, "No camera is selected"},
      {"limit 2", 2, {3, 4}, 0x10, nullptr},
      {"nothing checked", 8, {}, 0, "No camera is selected"},
  };
  for (const Case& c : cases) {
    // The limit is raised while the boxes are checked, since Select would otherwise refuse cameras
    // itself. The limit of the case is set only afterwards, so that OK is what applies it.
    limit = 64;
    dlg->OnTimelineMessage(replon::kTlDeselectAll, 0, 0);
    for (int n : c.checked) Select(n);
    limit = c.limit;
    // A valid one-hour period leaves the camera choice as the only reason for OK to refuse.
    dlg->SetRange(CDateTime(2026, 5, 1, 10, 0, 0), CDateTime(2026, 5, 1, 11, 0, 0));
    const size_t before = Boxes().size();
    const int result = dlg->OnOK();
    EXPECT_EQ(dlg->CameraMask(), c.mask) << c.what;
    EXPECT_EQ(result, c.message ? 0 : clientkit::IDOK) << c.what;
    if (c.message) {
      ASSERT_EQ(Boxes().size(), before + 1) << c.what;
      EXPECT_EQ(Boxes().back(), std::string("MessageBox|Warning|") + c.message);
    }
  }
  // The accepted choice gave the viewer's engine the recorder.
  EXPECT_TRUE(viewer.IsRemote());
  EXPECT_EQ(viewer.GetServerAddress(), "127.0.0.1");
  EXPECT_EQ(localFlag, 0);
}

// For serverKind 1, 23:00 to 01:00 the next day is accepted although it crosses midnight, but an
// end at 00:30 two dates later is refused. Kind 2 accepts that same range. An end equal to the
// start is as invalid as one before it.
TEST_F(DateSearch, OkChecksThePeriodAndTheSentrioDayRule) {
  // The accepted cases need a chosen camera to return IDOK; the choice survives every SetRange
  // below.
  Select(0);
  struct Case {
    int kind;
    CDateTime start, end;
    const char* message;
  } cases[] = {
      {1, CDateTime(2026, 5, 1, 23, 0, 0), CDateTime(2026, 5, 2, 1, 0, 0), nullptr},
      {1, CDateTime(2026, 5, 1, 23, 0, 0), CDateTime(2026, 5, 3, 0, 30, 0),
       "Selected video cannot span across more than one day"},
      {2, CDateTime(2026, 5, 1, 23, 0, 0), CDateTime(2026, 5, 3, 0, 30, 0), nullptr},
      {2, CDateTime(2026, 5, 1, 10, 0, 0), CDateTime(2026, 5, 1, 10, 0, 0), "Date time period is invalid"},
      {2, CDateTime(2026, 5, 1, 10, 0, 0), CDateTime(2026, 5, 1, 9, 0, 0), "Date time period is invalid"},
  };
  for (const Case& c : cases) {
    // The kind changes on the entry after the dialog was built, so the dialog has to work from the
    // live entry.
    servers[1]->serverKind = c.kind;
    dlg->SetRange(c.start, c.end);
    const size_t before = Boxes().size();
    EXPECT_EQ(dlg->OnOK(), c.message ? 0 : clientkit::IDOK) << Text(c.end);
    if (c.message) {
      ASSERT_EQ(Boxes().size(), before + 1);
      EXPECT_EQ(Boxes().back(), std::string("MessageBox|Warning|") + c.message);
    }
  }
}

TEST_F(DateSearch, SelectAllOnlyInBrowseMode) {
  limit = 4;
  Select(20);
  // Outside browse mode the message is ignored, and camera 0 stays unchecked.
  browse = false;
  dlg->OnTimelineMessage(replon::kTlSelectAll, 0, 0);
  EXPECT_FALSE(dlg->CameraChecked(0));
  browse = true;
  Select(9);
  // With limit 4 this checks cameras 0 to 3, including 3, which has no flag. It drops 9, chosen
  // just before, but leaves 20 as it was.
  dlg->OnTimelineMessage(replon::kTlSelectAll, 0, 0);
  for (int n : {0, 1, 2, 3, 20}) EXPECT_TRUE(dlg->CameraChecked(n)) << n;
  for (int n : {4, 9}) EXPECT_FALSE(dlg->CameraChecked(n)) << n;
  EXPECT_TRUE(dlg->Timeline().Marked(3));
  dlg->OnTimelineMessage(replon::kTlDeselectAll, 0, 0);
  EXPECT_FALSE(dlg->CameraChecked(20));
  EXPECT_FALSE(dlg->Timeline().Marked(3));
}

// A failed load must leave the views empty with a day index of -1, and stepping through days from
// there must not move the index.
TEST_F(DateSearch, TheLocalMachineHasNoIndexAndReports218) {
  dlg->OnLocalMachine();
  EXPECT_EQ(current, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"MessageBox|Error|Fail to open file record database."}));
  EXPECT_TRUE(dlg->DayList().empty());
  EXPECT_EQ(dlg->DayIndex(), -1);
  EXPECT_EQ(dlg->CameraRows(), 0);
  EXPECT_EQ(logins, 0);
  // No login to try: the timer does not repeat the failure.
  dlg->OnTimer(CDateTime(2026, 5, 1, 10, 0, 0));
  // Six seconds later is past the five-second retry step that the recorder tests rely on, so a
  // timer that did retry would show a second box here.
  dlg->OnTimer(CDateTime(2026, 5, 1, 10, 0, 6));
  EXPECT_EQ(Boxes().size(), 1u);
  dlg->OnPreviousDay();
  dlg->OnNextDay();
  dlg->SelectDayItem(-1);
  EXPECT_EQ(dlg->DayIndex(), -1);
}

TEST_F(DateSearch, ARecorderThatDoesNotAnswerIsLoggedOutThenLoggedInAgain) {
  // Choosing the recorder reports 1 even though its connection then fails. The failure shows in
  // the box, the cleared loggedIn and the empty day list.
  EXPECT_EQ(dlg->SelectServer(1), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"MessageBox|Error|The connection is terminated or timeout. Please "
                                               "login again or change the server."}));
  EXPECT_EQ(servers[1]->loggedIn, 0);
  EXPECT_TRUE(dlg->DayList().empty());
  EXPECT_EQ(dlg->Caption(), "DateTime Search Dialog  [Site]");
  // The timer's reconnection asks for a login; a cancelled login keeps the
  // views as they were.
  dlg->OnTimer(CDateTime(2026, 5, 1, 10, 0, 0));
  // Services() sets no quietLogin, so the timer falls back on the ordinary login.
  EXPECT_EQ(logins, 1);
  dlg->OnTimer(CDateTime(2026, 5, 1, 10, 0, 3));
  EXPECT_EQ(logins, 1);
  // Attempts are at least five seconds apart: three seconds after the first is too early, exactly
  // five is enough.
  dlg->OnTimer(CDateTime(2026, 5, 1, 10, 0, 5));
  EXPECT_EQ(logins, 2);
  EXPECT_EQ(Boxes().size(), 1u);
}

// The timer's reconnection logs in with the known accounts only: the
// login that asks (a box over the fields being typed in) is the user's.
TEST_F(DateSearch, TheTimersReconnectionAsksForNoLogin) {
  int quiet = 0;
  replon::DateTimeSearchServices s = Services();
  s.quietLogin = [&](int) {
    ++quiet;
    return false;
  };
  dlg = std::make_unique<CDateTimeSearch>(s, nullptr);
  // Only a logged-out recorder makes the timer try to reconnect.
  servers[1]->loggedIn = 0;
  dlg->OnTimer(CDateTime(2026, 5, 1, 10, 0, 0));
  dlg->OnTimer(CDateTime(2026, 5, 1, 10, 0, 5));
  EXPECT_EQ(quiet, 2);
  EXPECT_EQ(logins, 0);
  // The source button asks.
  dlg->OnSourceButton();
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(quiet, 2);
}

TEST_F(DateSearch, TheServerMenuListsRemoteEntries) {
  servers.push_back(std::make_unique<ServerEntry>());
  servers[2]->name = "Lab";
  servers[2]->address = "10.0.0.9";
  servers[2]->remotePlayback = 0;
  // The list is read when the menu is asked for, so the entry added after the dialog was built is
  // considered too. Both entries with remotePlayback 0, the local machine and Lab, are left out.
  EXPECT_EQ(dlg->ServerMenu(), (std::vector<std::pair<int, std::string>>{{32774, "Site (127.0.0.1)"}}));
}

}  // namespace
