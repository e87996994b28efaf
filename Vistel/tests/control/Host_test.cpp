// vistel-host through its JSON-lines channel: members by name and DISPID,
// the events, and one error reply for every line it cannot use, after
// which it goes on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HostProcess.h"

using controltest::CHostProcess;

// Starts a real host process per test, waits for a known line (the creation event, a status event
// or the socket's path) and then sends requests or closes the input. Replies are compared as whole
// strings, so key order and spacing of the JSON count. Events and replies share one stream, which
// is why some steps skip ahead with ReadUntil while others demand the very next line. A run ends
// through LeavePage or end of input, and the refused command lines end by themselves with exit
// code 2.
TEST(VistelHost, RequestsRepliesAndErrors) {
  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "LoginFromParam=0", "--page", "http://x/"}));
  // ReadLine, not ReadUntil: the creation event has to be the very first line. With a settings
  // file for this recorder, layout and login button events would come before it.
  EXPECT_EQ(host.ReadLine(), "{\"event\":\"CreateComplete\",\"dispid\":3,\"args\":[]}");
  // One host serves all the rows, so their order matters: "Port" reads 5150, the put stores 5151,
  // and DISPID 1 then reads 5151 back. Good rows after bad ones show that an error ends nothing.
  // The reply echoes the id as sent, number or string; it is null where the line as a whole gave
  // no request object, even if an id stands in its text, as in the row with trailing text.
  const struct {
    // Strings rather than char pointers, because one request is built at run time: 1200 * 1024 =
    // 1,228,800 characters, past the limit of 1,048,576.
    std::string request, reply;
  } cases[] = {
      {R"({"id":1,"member":"view2x2"})", R"({"id":1,"ok":true,"result":null})"},
      {R"({"id":2,"dispid":15})", R"({"id":2,"ok":true,"result":null})"},
      {R"({"id":"p","member":"Port"})", R"({"id":"p","ok":true,"result":5150})"},
      {R"({"id":3,"member":"port","put":true,"args":[5151]})", R"({"id":3,"ok":true,"result":null})"},
      {R"({"id":4,"dispid":1})", R"({"id":4,"ok":true,"result":5151})"},
      {R"({"id":5,"member":"VC2005Check","args":[0]})", R"({"id":5,"ok":true,"result":"2005!"})"},
      {R"({"id":6,"member":"GetCameraName","args":[1]})", R"({"id":6,"ok":true,"result":"Error 2"})"},
      {R"({"id":7,"member":"SendWebCmd","args":["View1x1"]})",
       R"j({"id":7,"ok":false,"error":"SendWebCmd: unknown command \"View1x1\""})j"},
      {R"({"id":8,"member":"PTZUp","args":[true]})", R"({"id":8,"ok":true,"result":null})"},
      {"not json", R"({"id":null,"ok":false,"error":"not JSON: not JSON"})"},
      {R"({"id":9,"member":"nosuch"})", R"({"id":9,"ok":false,"error":"unknown member"})"},
      {R"({"id":10,"dispid":99})", R"({"id":10,"ok":false,"error":"unknown member"})"},
      {R"([1,2])", R"({"id":null,"ok":false,"error":"a request is an object"})"},
      {R"({"id":11})",
       R"j({"id":11,"ok":false,"error":"a request names a \"member\" (string) or a \"dispid\" (number)"})j"},
      {R"({"id":12,"member":"PTZUp","args":["1"]})",
       R"({"id":12,"ok":false,"error":"PTZUp: argument 1 must be a number"})"},
      {R"({"id":13,"member":"SendWebCmd","args":[1.5]})",
       R"({"id":13,"ok":false,"error":"arguments are strings, booleans or 32-bit integers"})"},
      {R"({"id":14,"member":"View1x1","args":[1]})",
       R"j({"id":14,"ok":false,"error":"View1x1: expects 0 argument(s)"})j"},
      {R"({"id":15,"member":"UserName","put":true,"args":[3]})",
       R"({"id":15,"ok":false,"error":"UserName: argument 1 must be a string"})"},
      {R"({"id":16,"member":"View1x1","args":"x"})", R"({"id":16,"ok":false,"error":"\"args\" is an array"})"},
      {R"({"id":17,"member":"View1x1"} trailing)",
       R"({"id":null,"ok":false,"error":"not JSON: text after the value"})"},
      {std::string(1200 * 1024, 'x'), R"({"id":null,"ok":false,"error":"line longer than 1 MiB"})"},
      {R"({"id":18,"member":"GetCameraModel","args":[0]})", R"({"id":18,"ok":true,"result":""})"},
      {R"({"id":"v1","verb":"Properties"})", R"({"id":"v1","ok":true,"result":null})"},
      {R"({"id":"v2","verb":"Open"})", R"({"id":"v2","ok":false,"error":"Open: unknown verb"})"},
      {R"({"id":"v3","verb":3})", R"({"id":"v3","ok":false,"error":"\"verb\" is a string"})"},
  };
  for (const auto& c : cases) {
    // A request that cannot be sent ends the test, since the rows after it depend on the same
    // host.
    ASSERT_TRUE(host.Send(c.request));
    // A layout switch raises the page's button events before its reply.
    EXPECT_EQ(host.ReadUntil("{\"id\""), c.reply) << c.request.substr(0, 80);
  }
  ASSERT_TRUE(host.Send(R"({"id":19,"member":"LeavePage"})"));
  // The reply must be the next line, so the last rows may leave no event waiting in the stream.
  EXPECT_EQ(host.ReadLine(), R"({"id":19,"ok":true,"result":null})");
  // Starts as -1 so that a code which was not filled in cannot pass for a clean exit.
  int code = -1;
  EXPECT_TRUE(host.WaitExit(30000, &code));
  EXPECT_EQ(code, 0);
}

// The status line is a state: the channel carries it when it changes, not
// on every tick of the viewer (two seconds are four of them).
TEST(VistelHost, TheStatusLineComesOnlyWhenItChanged) {
  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "LoginFromParam=0"}));
  // The first state, however long the start takes; then two seconds more.
  std::vector<std::string> status = {host.ReadUntil(R"("event":"StatusWndChanged")", nullptr, 120000)};
  // An empty string means that no status event came within the two minutes; there would be nothing
  // to compare with.
  ASSERT_FALSE(status[0].empty());
  // The time is checked between reads, and a read waits 200 ms at most, so the loop ends shortly
  // after the two seconds even if the host stays silent.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  while (std::chrono::steady_clock::now() < end) {
    const std::string line = host.ReadLine(200);
    if (line.find(R"("event":"StatusWndChanged")") != std::string::npos) status.push_back(line);
  }
  // Compares neighbours, not all pairs: A, B, A is allowed, A, A is not. A host whose state does
  // not change leaves one entry and no comparison.
  for (size_t i = 1; i < status.size(); ++i) EXPECT_NE(status[i], status[i - 1]);
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"LeavePage"})"));
  // A status event may still stand before the reply, so lines are skipped up to the first one that
  // begins with an id.
  EXPECT_EQ(host.ReadUntil("{\"id\""), R"({"id":1,"ok":true,"result":null})");
}

// Idle, the host sleeps until something is due: its timers and threads
// wake it 20 times a second at most (a 33 ms poll alone would be 30).
TEST(VistelHost, IdleItWakesTwentyTimesASecondAtMost) {
  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "LoginFromParam=0"}));
  // Counting before the first status event would include the work of starting up, which is far
  // busier than the idle state measured here.
  ASSERT_FALSE(host.ReadUntil(R"("event":"StatusWndChanged")", nullptr, 120000).empty());
  // Its start over (the first status event, a pacing period), one window.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const long wakeUps = host.WakeUpsWithin(4000);
  // A negative count means the wake-ups could not be read; without this check it would pass the
  // upper limit below.
  ASSERT_GE(wakeUps, 0) << host.State();
  // Without a sanitizer allowance the limit is 20 * 4 = 80 wake-ups; a 33 ms poll would make about
  // 121 in the same 4 seconds.
  EXPECT_LE(wakeUps, (20 + clienttest::kSanitizerWakeUpsPerSecond) * 4) << "wake-ups in 4 s";
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil("{\"id\""), R"({"id":1,"ok":true,"result":null})");
}

// No LeavePage is sent: a caller that just goes away must lead to the same orderly exit, with code
// 0.
TEST(VistelHost, EndOfInputLeavesThePage) {
  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "LoginFromParam=0"}));
  // A settings file read at creation reports its layout and login buttons first.
  EXPECT_NE(host.ReadUntil("CreateComplete").find("CreateComplete"), std::string::npos);
  host.CloseInput();
  int code = -1;
  EXPECT_TRUE(host.WaitExit(30000, &code));
  EXPECT_EQ(code, 0);
}

// The host must give up by itself, with no request sent and no input closed. The rows cover a
// ProgID it does not host, a known parameter with an unusable value, an unknown parameter and an
// unknown option.
TEST(VistelHost, RefusesWhatItCannotMake) {
  const std::vector<std::vector<std::string>> lines = {
      {"--progid", "Vistel.VistelPropPage.1"},
      {"--progid", "Nope.Nope.1"},
      {"--param", "Port=abc"},
      {"--param", "NoSuch=1"},
      {"--bogus"},
  };
  for (const auto& args : lines) {
    CHostProcess host;
    ASSERT_TRUE(host.Start(args));
    int code = -1;
    EXPECT_TRUE(host.WaitExit(30000, &code)) << args[0];
    // Exit code 2 tells a refusal from a normal end (0) and from a code that was not filled in
    // (-1).
    EXPECT_EQ(code, 2) << args.back();
  }
}

// With --socket the first output line carries the socket's path in place of an event, and requests
// then go through that socket instead of the standard input.
TEST(VistelHost, OwnerOnlySocket) {
  CHostProcess host;
  ASSERT_TRUE(host.Start({"--socket", "--param", "IP=127.0.0.1", "--param", "LoginFromParam=0"}));
  const std::string first = host.ReadLine();
  const std::string prefix = "{\"socket\":\"";
  ASSERT_EQ(first.compare(0, prefix.size(), prefix), 0) << first;
  // Cuts the 11 characters of the prefix and the closing quote and brace. For a path of 6
  // characters the line has 19, and 19 - 11 - 2 = 6 are kept.
  const std::string path = first.substr(prefix.size(), first.size() - prefix.size() - 2);
  // Position 0 means that the path begins with the runtime directory, not that it merely contains
  // it.
  EXPECT_EQ(path.find(std::getenv("XDG_RUNTIME_DIR")), 0u) << path;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The length is bounded by the address field; a longer path would be cut short and the connect
  // below would then fail.
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The newline is part of the request: the host acts on complete lines.
  const std::string request = "{\"id\":1,\"member\":\"VC2005Check\",\"args\":[0]}\n";
  ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string reply;
  // Read one byte at a time, so the loop stops exactly at the end of the first reply; a closed
  // connection or an error ends it too.
  char c;
  while (reply.find('\n') == std::string::npos && read(fd, &c, 1) == 1) reply += c;
  EXPECT_EQ(reply, "{\"id\":1,\"ok\":true,\"result\":\"2005!\"}\n");
  // Leaving the page through the socket ends the whole process, not just this connection.
  const std::string leave = "{\"id\":2,\"member\":\"LeavePage\"}\n";
  ASSERT_EQ(write(fd, leave.data(), leave.size()), static_cast<ssize_t>(leave.size()));
  int code = -1;
  EXPECT_TRUE(host.WaitExit(30000, &code));
  EXPECT_EQ(code, 0);
  close(fd);
  // The call must fail now: the host has to take its socket file away before it exits. st is just
  // a buffer here.
  EXPECT_NE(stat(path.c_str(), &st), 0) << "removed";
}
