// The text-session client against a scripted recorder end: every push
// with its exact bytes, the client's exact answers, what reaches the
// viewer's window and the event callback.
#include <gtest/gtest.h>

#include <mutex>

#include "ModelTestSupport.h"
#include "Vistel/model/TextSessionClient.h"

using namespace modeltest;
using vistel::CTextSessionClient;

namespace {

// A method the client does not know, so it is refused with WRONGMETHOD. That answer marks the
// point in the stream up to which all bytes have been handled.
const std::string kSentinel = Push("NOPE", "");
const std::string kSentinelAck = Ack(false, "WRONGMETHOD");

// A posted record prints as "msg {serverKey,id,value}", a plain message as "msg w=.. l=..". The
// two forms differ, so a message posted the wrong way fails the comparison even when its numbers
// agree.
std::string Describe(const Posted& p) {
  if (p.hasRecord)
    return std::to_string(p.msg) + " {" + std::to_string(p.record.serverKey) + "," + std::to_string(p.record.id) + "," +
           std::to_string(p.record.value) + "}";
  return std::to_string(p.msg) + " w=" + std::to_string(p.wParam) + " l=" + std::to_string(p.lParam);
}

class TextSession : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTranslator();
    Start();
  }
  // The client holds a pointer to this fixture for its callback. It goes here, while everything is
  // still whole; left to the destructor, mu and events, declared after session, would be destroyed
  // before it.
  void TearDown() override { session.reset(); }
  void Start() {
    // All settings are made before Create, so the session starts with them in place. The server
    // key 7 comes back in the expected records, kicks and events.
    session.reset(new CTextSessionClient);
    session->SetServerKey(7);
    session->SetNotifyWindow(window.hwnd);
    session->SetEventCallBack(&TextSession::OnEvent, this);
    session->Assign(peer.ClientEnd());
    session->SetHasTextSession(1);
    ASSERT_TRUE(session->Create());
    // Create may return before the session is running, so the tests start from a state that has
    // been waited for.
    ASSERT_TRUE(WaitUntil([&] { return session->IsRunning(); }));
  }
  // A static function, because the client takes a plain function with a user pointer; that pointer
  // is the fixture given in Start. The lock guards events against TakeEvents, which the test calls
  // while the session runs. The entry reads type|enable|text|key|device.
  static void OnEvent(int type, int enable, const QvString& text, int key, DWORD device, void* user) {
    auto* t = static_cast<TextSession*>(user);
    std::lock_guard<std::mutex> g(t->mu);
    t->events.push_back(std::to_string(type) + "|" + std::to_string(enable) + "|" + text.c_str() + "|" +
                        std::to_string(key) + "|" + std::to_string(device));
  }
  // Sends bytes and the sentinel; returns what the client answered before
  // the sentinel's answer (everything before it has been handled then).
  std::string Exchange(const std::string& bytes) {
    // Both go out in one send, so the sentinel follows the bytes directly. For a refused
    // TEXTOSDINFO the client's output is that refusal plus the WRONGMETHOD refusal, and cutting
    // the second off leaves the first. An empty result therefore means the client said nothing to
    // the bytes.
    peer.Send(bytes + kSentinel);
    std::string got = peer.ReadUntil(kSentinelAck);
    EXPECT_GE(got.size(), kSentinelAck.size()) << got;
    // When the sentinel's answer did not arrive in full, the size difference would wrap around as
    // an unsigned number, so the text is returned whole for the failure message.
    return got.size() >= kSentinelAck.size() ? got.substr(0, got.size() - kSentinelAck.size()) : got;
  }
  std::vector<std::string> TakePosts() {
    std::vector<std::string> out;
    for (const Posted& p : window.Take()) out.push_back(Describe(p));
    return out;
  }
  // The swap empties the list under the lock, so each call returns just what came since the
  // previous one.
  std::vector<std::string> TakeEvents() {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }

  // Clock, peer and window are declared before the client, so they exist before it and outlive it.
  CClockScope clock;
  CScriptedTextPeer peer;
  CPostWindow window;
  std::unique_ptr<CTextSessionClient> session;
  std::mutex mu;
  std::vector<std::string> events;
};

// The event's keys travel in the body, the third argument of Push, and the header keys stay empty.
// KickReason is sent the same way, while CameraID and the font keys are header keys.
std::string Event(const std::string& keys) { return Push("EVENTACTIONINFO", "", keys); }

}  // namespace

TEST_F(TextSession, EveryPushIsAnsweredAndDeliveredExactly) {
  // What one push must cause: reply holds the client's bytes back to the recorder, posts the
  // window messages as Describe prints them, and events the callbacks as OnEvent writes them.
  // Empty means that nothing may come.
  struct Case {
    const char* name;
    std::string push;
    std::string reply;
    std::vector<std::string> posts;
    std::vector<std::string> events;
  };
  // Worth noting among the cases: "3_4" becomes "In:3, Out:4" when the event is on, but is passed
  // on raw when it is off. A digital input calls back either way, yet posts 2029 from device 50000
  // on and not for 49999. Motion without a text gets the name "General Motion", while a text of
  // its own is kept. The refused and ignored pushes must also leave the stream in step, or the
  // sentinel after them would not be recognised.
  const Case cases[] = {
      {"transaction", Push("TEXTTRANSACTION", "PosID:3\r\nCameraID:9\r\n", "L1\r\nL2"), "", {}, {}},
      {"osd of 200 points refused",
       Push("TEXTOSDINFO", "Font-Name:Arial\r\nFont-Size:200\r\nFont-Color:255\r\nBG-Color:65280\r\nBG-Opacity:77\r\n"),
       Ack(false, "TEXTOSDINFO"),
       {},
       {}},
      {"osd accepted",
       Push("TEXTOSDINFO", "Font-Name:Arial Black\r\nFont-Size:12\r\nIs-Bold:1\r\n"),
       Ack(true, "TEXTOSDINFO"),
       {},
       {}},
      {"system event", Event("EventType:101\r\nEventEnable:1\r\n"), "", {"2025 w=101 l=7"}, {}},
      {"system event off", Event("EventType:101\r\nEventEnable:0\r\n"), "", {}, {}},
      {"signal lost",
       Event("EventType:50\r\nEventEnable:1\r\nDeviceID:4\r\n"),
       "",
       {"2030 {7,4,0}", "2029 {7,4,1}"},
       {}},
      {"in and out counts",
       Event("EventType:60\r\nEventEnable:1\r\nEventMsg:3_4\r\nDeviceID:2\r\n"),
       "",
       {},
       {"60|1|In:3, Out:4|7|2"}},
      {"counts off pass as they are",
       Event("EventType:60\r\nEventEnable:0\r\nEventMsg:3_4\r\nDeviceID:2\r\n"),
       "",
       {},
       {"60|0|3_4|7|2"}},
      {"motion named",
       Event("EventType:0\r\nEventEnable:1\r\nDeviceID:5\r\n"),
       "",
       {"2029 {7,5,1}"},
       {"0|1|General Motion|7|5"}},
      {"own text kept",
       Event("EventType:1\r\nEventEnable:1\r\nEventMsg:door\r\nDeviceID:5\r\n"),
       "",
       {},
       {"1|1|door|7|5"}},
      {"input below 50000",
       Event("EventType:200\r\nEventEnable:1\r\nDeviceID:49999\r\n"),
       "",
       {},
       {"200|1|Digital Input|7|49999"}},
      {"input at 50000",
       Event("EventType:200\r\nEventEnable:1\r\nDeviceID:50000\r\n"),
       "",
       {"2029 {7,50000,1}"},
       {"200|1|Digital Input|7|50000"}},
      {"wrong protocol",
       Push("TEXTTRANSACTION", "CameraID:1\r\n", "x", "QVTEXTSESSION/2.0"),
       Ack(false, "WRONGPROTOCOLVERSION"),
       {},
       {}},
      {"first line without a blank",
       "KEEPALIVE\r\nContent-Length:0\r\n\r\n",
       Ack(false, "WRONGPROTOCOLVERSION"),
       {},
       {}},
      {"no length read and ignored", "TEXTTRANSACTION QVTEXTSESSION/1.0\r\nCameraID:1\r\n\r\n", "", {}, {}},
      {"negative length ignored", "KICKBYSERVER QVTEXTSESSION/1.0\r\nContent-Length:-5\r\n\r\n", "", {}, {}},
      {"kick", Push("KICKBYSERVER", "", "KickReason:2\r\n"), "", {"2026 w=7 l=2"}, {}},
      {"kick without reason", Push("KICKBYSERVER", ""), "", {"2026 w=7 l=0"}, {}},
      {"lens position", Push("IMVCAMERAPOSITION", "CameraID:12\r\nCameraPosition:1\r\n"), "", {"2028 {7,12,1}"}, {}},
      {"lens position absent", Push("IMVCAMERAPOSITION", ""), "", {"2028 {7,0,-1}"}, {}},
      {"e-map pop-up", Push("POPUPEMAP", ""), "", {"2036 w=0 l=0"}, {}},
      {"manual recording", Push("MANUALRECORDING", "ManualRecording-State:1\r\n"), "", {"2037 w=1 l=0"}, {}},
      {"acknowledgement of a keep-alive", Ack(true, "KEEPALIVE"), "", {}, {}},
  };
  // All cases share one session, so their order matters: the checks after the loop read the state
  // the whole row has left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exchange(c.push), c.reply);
    // No waiting is needed here, since the sentinel's answer has already shown that the push was
    // handled.
    EXPECT_EQ(TakePosts(), c.posts);
    EXPECT_EQ(TakeEvents(), c.events);
  }
  EXPECT_TRUE(session->IsAlive());
  // Camera 9 is the one in the first case. Its body "L1\r\nL2" has one line break and so counts as
  // two lines.
  const ETextDataForDraw d = session->GetDrawText(9);
  EXPECT_EQ(d.sData, "L1\r\nL2");
  EXPECT_EQ(d.dwPosID, 3u);
  EXPECT_EQ(d.iTotalLineNum, 2);
  EXPECT_TRUE(d.bNewTransaction) << "new when the key is absent";
  EXPECT_TRUE(d.bUseDefaultRect);
  EXPECT_FALSE(d.bComplete);
  const vistel::SOsdLook look = session->GetOsdLook();
  EXPECT_EQ(look.faceName, "Arial") << "the face is one word";
  EXPECT_EQ(look.pointSize, 12);
  EXPECT_EQ(look.bold, 1);
  // Two TEXTOSDINFO pushes came in the loop, one refused and one accepted, and the serial stands
  // at 2, so the refused one counts as well.
  EXPECT_EQ(look.serial, 2u);
  // The refused push had carried colour 255. The accepted one names no colour, and that sets it
  // back to 0 rather than keeping the earlier value.
  EXPECT_EQ(look.fontColor, 0u) << "the accepted push's absent colours";
  EXPECT_EQ(session->GetLastAck(), "KEEPALIVE 200");
}

// Looks at the state right after a refusal, on a session of its own, before an accepted push can
// replace it. Face and size are not taken, but the refusal does not undo the colours and the
// opacity.
TEST_F(TextSession, RefusedFontKeepsTheColoursItCarries) {
  EXPECT_EQ(Exchange(Push("TEXTOSDINFO",
                          "Font-Name:Arial\r\nFont-Size:200\r\nFont-Color:255\r\nBG-Color:65280\r\nBG-Opacity:77\r\n")),
            Ack(false, "TEXTOSDINFO"));
  const vistel::SOsdLook look = session->GetOsdLook();
  EXPECT_EQ(look.faceName, "") << "no font taken";
  EXPECT_EQ(look.fontColor, 255u);
  EXPECT_EQ(look.backgroundColor, 65280u);
  EXPECT_EQ(look.backgroundOpacity, 77);
}

TEST_F(TextSession, ConnectRequestsAndTheirAcknowledgements) {
  struct Case {
    bool test;
    std::string ack;
    int result;
  };
  // A refused connect reads 2, but a refused test connect reads 0, the same value as one still
  // waiting. The last case sends a test answer to a plain connect, whose result must not move.
  const Case cases[] = {
      {false, Ack(true, "TEXTCONNECT"), 1},     {false, Ack(false, "TEXTCONNECT"), 2},
      {true, Ack(true, "TEXTTESTCONNECT"), 1},  {true, Ack(false, "TEXTTESTCONNECT"), 0},
      {false, Ack(true, "TEXTTESTCONNECT"), 0},  // another method's answer leaves it waiting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ack);
    const std::string method = c.test ? "TEXTTESTCONNECT" : "TEXTCONNECT";
    ASSERT_TRUE(c.test ? session->SendTextTestConnect("SB1", "10.0.0.5", 4001)
                       : session->SendTextConnect("SB1", "10.0.0.5", 4001));
    const std::string want = method +
                             " QVTEXTSESSION/1.0\r\nIP:10.0.0.5\r\nPort:4001\r\nSerialBox-Type:SB1\r\n"
                             "Content-Length:0\r\n\r\n";
    // The request is read off first; otherwise it would turn up in what Exchange returns.
    EXPECT_EQ(peer.ReadUntil("\r\n\r\n"), want);
    // The session is reused, so this also shows that a new request clears the old result: the
    // second case starts at 0 although the first ended at 1.
    EXPECT_EQ(c.test ? session->GetTestConnectResult() : session->GetConnectResult(), 0);
    EXPECT_EQ(Exchange(c.ack), "");
    EXPECT_EQ(c.test ? session->GetTestConnectResult() : session->GetConnectResult(), c.result);
  }
  ASSERT_TRUE(session->SendTextDisconnect());
  EXPECT_EQ(peer.ReadUntil("\r\n\r\n"), "TEXTDISCONNECT QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n");
  ASSERT_TRUE(session->SendLogout());
  EXPECT_EQ(peer.ReadUntil("\r\n\r\n"), "USERLOGOUT QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n");
  EXPECT_EQ(session->GetState(), CTextSessionClient::kIdle);
  EXPECT_EQ(peer.ReadFor(200), "") << "the connection is closed";
}

TEST_F(TextSession, KeepAliveAfterMoreThan59SecondsThenEvery60) {
  // The age is compared in whole seconds: 59999 ms count as 59, which is not more than 59, and one
  // millisecond later 60 is.
  clock.clock.Advance(59999);
  EXPECT_EQ(Exchange(""), "") << "59 whole seconds are not enough";
  clock.clock.Advance(1);
  // The keep-alive's first line has a blank before the line end, which the client's other requests
  // do not have. The comparison is byte for byte, so it must stay.
  const std::string keepAlive = "KEEPALIVE QVTEXTSESSION/1.0 \r\nContent-Length:0\r\n\r\n";
  EXPECT_EQ(peer.ReadUntil(keepAlive), keepAlive);
  // Counted from the last keep-alive, not from the last traffic: the exchange at 59999 ms did not
  // put off the one at 60000, and this one does not put off the next.
  clock.clock.Advance(59000);
  EXPECT_EQ(Exchange(""), "");
  clock.clock.Advance(1000);
  EXPECT_EQ(peer.ReadUntil(keepAlive), keepAlive);
  EXPECT_TRUE(TakePosts().empty());
}

// With an answer wait, a quiet recorder is asked at once; one that answers
// keeps the session, one that stays silent as long again ends it.
TEST_F(TextSession, AQuietRecorderIsAskedAndEndsWhenItLeavesTheKeepAliveUnanswered) {
  session->SetAnswerWait(3000);
  const std::string keepAlive = "KEEPALIVE QVTEXTSESSION/1.0 \r\nContent-Length:0\r\n\r\n";
  clock.clock.Advance(2999);
  EXPECT_EQ(Exchange(""), "") << "not quiet long enough";
  // 5998 ms have passed in all, but only 2999 since the sentinel was received. With an answer
  // wait, any received bytes start the quiet time again.
  clock.clock.Advance(2999);
  EXPECT_EQ(Exchange(""), "") << "the sentinel was heard";
  clock.clock.Advance(3000);
  EXPECT_EQ(peer.ReadUntil(keepAlive), keepAlive);
  EXPECT_EQ(Exchange(Ack(true, "KEEPALIVE")), "") << "answered";
  EXPECT_TRUE(session->IsRunning());
  clock.clock.Advance(3000);
  EXPECT_EQ(peer.ReadUntil(keepAlive), keepAlive);
  clock.clock.Advance(2999);
  // ReadFor and not Exchange: a sentinel would count as a sign of life and start the wait over.
  EXPECT_EQ(peer.ReadFor(200), "");
  EXPECT_TRUE(session->IsRunning()) << "the answer may take 3 s";
  clock.clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return session->IsEnded(); }));
  EXPECT_FALSE(session->SendTextDisconnect()) << "nothing more goes to a lost recorder";
  EXPECT_TRUE(TakePosts().empty()) << "the owner tells the loss";
}

TEST_F(TextSession, FailedKeepAlivePostsAKickWithReason3AndEnds) {
  // Closes the sending direction alone. The client sees no end of stream from the peer, so the
  // loss shows when the keep-alive cannot be sent.
  ASSERT_EQ(shutdown(peer.ClientEnd(), SHUT_WR), 0);  // the client's sends fail from now on
  clock.clock.Advance(60000);
  ASSERT_TRUE(WaitUntil([&] { return session->IsEnded(); }));
  // One kick message with server key 7 and reason 3. A keep-alive that is sent but stays
  // unanswered posts nothing, as the test above shows.
  EXPECT_EQ(TakePosts(), std::vector<std::string>{"2026 w=7 l=3"});
  EXPECT_FALSE(session->IsAlive());
  EXPECT_FALSE(session->SendTextDisconnect()) << "a broken channel sends nothing";
}

TEST_F(TextSession, DrawTextsUpdateAndExpireOnTheClock) {
  // Both pushes for camera 1 land in one draw text: "b" replaces "a", and the absent
  // NewTransaction key turns the earlier 0 back to true.
  Exchange(Push("TEXTTRANSACTION", "CameraID:1\r\nNewTransaction:0\r\n", "a") +
           Push("TEXTTRANSACTION", "CameraID:1\r\nCompleteTransaction:1\r\nDisplayTimeout:5\r\n", "b") +
           Push("TEXTTRANSACTION",
                "CameraID:2\r\nCompleteTransaction:1\r\nDisplayTimeout:0\r\nUseDefaultRect:0\r\n"
                "Top:100\r\nBottom:900\r\nLeft:10\r\nRight:20\r\nCodepage:950\r\n",
                "c"));
  {
    // DrawTexts gives access to the list itself, so its lock is held while the size is read and
    // released at the end of the block.
    clientkit::CCritSecLock lock(session->LinesLock());
    ASSERT_EQ(session->DrawTexts().size(), 2u) << "one draw text per camera";
  }
  EXPECT_EQ(session->GetDrawText(1).sData, "b");
  EXPECT_TRUE(session->GetDrawText(1).bNewTransaction);
  const ETextDataForDraw two = session->GetDrawText(2);
  EXPECT_EQ(two.dwCodepage, 950u);
  EXPECT_EQ(two.iTop, 100);
  EXPECT_EQ(two.iRight, 20);
  EXPECT_FALSE(two.bUseDefaultRect);
  EXPECT_EQ(session->GetDrawText(3).dwCameraID, 0u) << "the default draw text";

  // The time-out is in seconds and must be exceeded: 5 is not more than 5, but the 6 reached below
  // is, and then the text is emptied.
  clock.clock.Advance(5000);
  Exchange("");
  Exchange("");
  EXPECT_EQ(session->GetDrawText(1).sData, "b") << "5 whole seconds are not past the time-out";
  clock.clock.Advance(1000);
  EXPECT_TRUE(WaitUntil([&] { return session->GetDrawText(1).sData.empty(); }));
  clock.clock.Advance(3600 * 1000);
  Exchange("");
  Exchange("");
  EXPECT_EQ(session->GetDrawText(2).sData, "c") << "a time-out of 0 never expires";
}

// Input the recorder would never send ends the session as a broken
// connection would, without overrunning or waiting past the read waits.
TEST(TextSessionBadInput, EndsTheSessionWithinTheWaits) {
  struct Case {
    const char* name;
    std::string bytes;
    // True closes the peer's end after sending, so the client meets the end of the stream. False
    // leaves it open and silent, so an incomplete read has to run into its time-out.
    bool closePeer;
  };
  const std::string big(64 * 1024, 'a');
  // The lengths sit just past a limit: 2147483648 is one more than a signed 32-bit number holds,
  // and 1048577 is 1024 * 1024 + 1. A body of 100 with "short" sent lacks 95 bytes.
  const Case cases[] = {
      {"header block of 64 KiB", "TEXTTRANSACTION QVTEXTSESSION/1.0\r\nX:" + big + "\r\n\r\n", false},
      {"first line of 64 KiB", "TEXTTRANSACTION" + big, false},
      {"length of 2^31", "TEXTTRANSACTION QVTEXTSESSION/1.0\r\nContent-Length:2147483648\r\n\r\n", false},
      {"length above 1 MiB", "TEXTTRANSACTION QVTEXTSESSION/1.0\r\nContent-Length:1048577\r\n\r\n", false},
      {"body cut short, peer waits", "TEXTTRANSACTION QVTEXTSESSION/1.0\r\nContent-Length:100\r\n\r\nshort", false},
      {"body cut short, peer gone", "TEXTTRANSACTION QVTEXTSESSION/1.0\r\nContent-Length:100\r\n\r\nshort", true},
      {"header cut short, peer waits", "TEXTTRANSACTION QVTEXTSESSION/1.0\r\nCameraID:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends its session, so clock, peer and client are made anew. The client is declared
    // last and goes first.
    CClockScope clock;
    CScriptedTextPeer peer;
    CTextSessionClient session;
    session.Assign(peer.ClientEnd());
    ASSERT_TRUE(session.Create());
    ASSERT_TRUE(WaitUntil([&] { return session.IsRunning(); }));
    peer.Send(c.bytes);
    if (c.closePeer) peer.ClosePeer();
    // The read waits 5000 ms of the clock for each next byte.
    EXPECT_TRUE(WaitUntil(
        [&] {
          // The clock moves with each poll, so ten polls cover a 5000 ms wait without spending
          // that time for real.
          clock.clock.Advance(500);
          return session.IsEnded();
        },
        10000));
    // Measured on the real clock, as the scripted one no longer moves: Close must return promptly
    // even after bad input.
    const auto start = std::chrono::steady_clock::now();
    session.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(session.GetState(), CTextSessionClient::kIdle);
  }
}

// No scripted clock here, so the send deadline runs in real time. The peer never reads, and the
// owner's own sending has to notice it.
TEST(TextSessionBadInput, APeerThatStopsReadingEndsTheSessionOfAnOwnerSending) {
  CScriptedTextPeer peer;
  // Unread bytes pile up in the peer's receive buffer and then in the client's send buffer. Both
  // are made small so that a modest number of requests fills them.
  int small = 4096;
  setsockopt(peer.PeerEnd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(peer.ClientEnd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  CTextSessionClient session;
  session.Assign(peer.ClientEnd());
  ASSERT_TRUE(session.Create());
  ASSERT_TRUE(WaitUntil([&] { return session.IsRunning(); }));
  const auto start = std::chrono::steady_clock::now();
  // The count is a stop for the loop: reaching 100000 would mean that sending never failed, and
  // the check below reports it.
  int sent = 0;
  while (session.SendTextConnect("SB1", "10.0.0.5", 4001) && sent < 100000) ++sent;
  EXPECT_LT(sent, 100000);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(CTextSessionClient::kSendDeadlineMs + 3000));
  // The failed send ends the whole session, not just that request, and a later request is refused.
  EXPECT_TRUE(WaitUntil([&] { return session.IsEnded(); }));
  EXPECT_FALSE(session.SendTextDisconnect());
}
