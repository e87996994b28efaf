// SSDP answers turned into result lines: the description is fetched from
// the peer's side of the namespace pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamSearch/CameraIdentify.h"
#include "LanPeer.h"
#include "core/IPCamInfo.h"

namespace {

using searchtest::Description;
using searchtest::Js;
using searchtest::SsdpAnswer;

// The last twelve digits return in the result lines as 00-11-22-aa-bb-cc.
const std::string kUdn = "<UDN>uuid:Upnp-IPCamera-1_0-001122aabbcc</UDN>";

// The whole line expected for an enabled Tolmo camera, newline included. Nothing is escaped here,
// so a caller passes an address with special characters in its escaped form.
std::string Line(const std::string& ip, int port, const std::string& model, const std::string& mac) {
  return "<IPCamera><ipaddr>" + ip + "</ipaddr><port>" + std::to_string(port) +
         "</port><vendor>Tolmo</vendor><vendorID>5</vendorID><model>" + model + "</model><mac>" + mac +
         "</mac><defaultProtocol>TCP</defaultProtocol><videochannel>1</videochannel><defaultUsername>admin"
         "</defaultUsername><defaultPassword></defaultPassword></IPCamera>\n";
}

class IdentifyTest : public searchtest::LanTest {
 protected:
  void SetUp() override {
    LanTest::SetUp();
    // The skip in the base method returns from that method alone; without this check the peer
    // would be started without a namespace pair.
    if (IsSkipped()) return;
    // The number given is TC-127, but the line expected for this page says "TC-126 Bx". The older
    // handler keeps TC-127 and records nothing.
    const std::string tolmo = Description("Tolmo Inc.", "TC-127", "Tolmo Cam", "http://10.77.0.2/", kUdn);
    std::string big = Description("Tolmo Inc.", "TC-127", "Tolmo Cam", "http://10.77.0.2:81/", kUdn);
    // Seven is the length of "</root>", so the blanks go in just before the closing tag and behind
    // all the fields.
    big.insert(big.size() - 7, std::string(5000, ' '));  // the fields stay within the first 4095 bytes
    std::string udnLate = Description("Tolmo Inc.", "TC-127", "Tolmo Cam", "http://10.77.0.2/", "");
    // The 4100 blanks push the UDN past the first 4095 bytes, so this page must give the same
    // result as one without a UDN.
    udnLate.insert(udnLate.size() - 7, std::string(4100, ' ') + kUdn);
    // The pages differ in what can be read from them: openudn never closes its UDN, crossed has
    // its closing tags in the wrong places, and numberless carries the model in the name instead
    // of the number.
    struct Page {
      const char* path;
      std::string body;
    } const pages[] = {
        {"/tolmo.xml", tolmo},
        {"/big.xml", big},
        {"/udnlate.xml", udnLate},
        {"/noudn.xml", Description("Tolmo", "TC-126", "n", "http://10.77.0.2/", "")},
        {"/openudn.xml", Description("Tolmo", "TC-126", "n", "http://10.77.0.2:82/", "<UDN>uuid:1")},
        {"/crossed.xml",
         "<root></manufacturer><manufacturer>Tolmo</modelNumber><modelNumber>TC-126"
         "<presentationURL>http://10.77.0.2/</presentationURL>" +
             kUdn + "</root>"},
        {"/numberless.xml", Description("Tolmo", "", "TC-126", "http://10.77.0.2:83/", kUdn)},
        {"/nopresentation.xml", Description("Tolmo", "TC-126", "n", "", kUdn)},
        {"/sony.xml", Description("Sony Corporation", "SNC-1", "n", "http://10.77.0.2/", kUdn)},
        {"/unknown.xml", Description("Tolmo", "TC-999", "n", "http://10.77.0.2/", kUdn)},
        {"/levelone.xml", Description("Digital Data Communications Asia", "WCS-2010", "n", "http://10.77.0.2/", kUdn)},
        {"/levelone2.xml", Description("Digital Data Communications Asia", "WCS-2040", "n", "http://10.77.0.2/", kUdn)},
        {"/relative.xml", Description("Tolmo", "TC-126", "n", "/", kUdn)},
        {"/escape.xml", Description("Tolmo", "TC-126", "n", "http://10.77.0.2<&>/", kUdn)},
    };
    std::string json = "{\"http\": {";
    // The text ends in '{' only before the first page, so each later entry gets its comma in
    // front.
    for (const Page& p : pages) json += std::string(json.back() == '{' ? "" : ", ") + Js(p.path) + ": " + Js(p.body);
    ASSERT_TRUE(StartPeer(json + "}}"));
    file = tmpfile();
    // The handler writes its lines to this shared pointer, so it has to be set before the first
    // call of Answer.
    CurrentSearchState().pSaveFile = file;
  }
  void TearDown() override {
    // Cleared before the file is closed, so the shared state does not keep a pointer to a closed
    // file. The file is null when SetUp left early.
    CurrentSearchState().pSaveFile = nullptr;
    if (file) fclose(file);
  }
  // The lines written for one SSDP answer from sender.
  std::string Answer(const std::string& datagram, const std::string& sender = "10.77.0.2") {
    vigiltest::CNetnsScope in(pair.Recorder());
    // Earlier answers stay in the file. Output begins at this position, and the position after the
    // call minus this one is the length of the new text.
    const long start = ftell(file);
    std::string bytes = datagram;
    DataProcess(0, reinterpret_cast<BYTE*>(&bytes[0]), static_cast<int>(bytes.size()), sender.c_str());
    std::string text(static_cast<size_t>(ftell(file) - start), '\0');
    // C requires a seek between writing and reading on the same stream; the seek to the end below
    // does the same for the next write.
    fseek(file, start, SEEK_SET);
    if (!text.empty() && fread(&text[0], 1, text.size(), file) != text.size()) text.clear();
    fseek(file, 0, SEEK_END);
    return text;
  }

  FILE* file = nullptr;
};

TEST_F(IdentifyTest, RecordsWhatTheFamiliesKnow) {
  struct Case {
    const char* location;
    std::string line;
  } const cases[] = {
      {"http://10.77.0.2:8080/tolmo.xml", Line("10.77.0.2", 80, "TC-126 Bx", "00-11-22-aa-bb-cc")},
      {" http://10.77.0.2:8080/big.xml", Line("10.77.0.2", 81, "TC-126 Bx", "00-11-22-aa-bb-cc")},
      {"http://10.77.0.2:8080/udnlate.xml", ""},
      {"http://10.77.0.2:8080/noudn.xml", ""},
      {"http://10.77.0.2:8080/openudn.xml", Line("10.77.0.2", 82, "TC-126", "N/A")},
      {"http://10.77.0.2:8080/crossed.xml", ""},
      {"http://10.77.0.2:8080/numberless.xml", Line("10.77.0.2", 83, "TC-126", "00-11-22-aa-bb-cc")},
      {"http://10.77.0.2:8080/nopresentation.xml", ""},
      {"http://10.77.0.2:8080/sony.xml", ""},      // brand not enabled
      {"http://10.77.0.2:8080/unknown.xml", ""},   // no family knows the model
      {"http://10.77.0.2:8080/levelone.xml", ""},  // LevelOne not enabled
      {"http://10.77.0.2:8080/relative.xml", Line("/", 80, "TC-126", "00-11-22-aa-bb-cc")},
      {"http://10.77.0.2:8080/escape.xml", Line("10.77.0.2&lt;&amp;&gt;", 80, "TC-126", "00-11-22-aa-bb-cc")},
      {"http://10.77.0.2:8080/missing.xml", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, Answer(SsdpAnswer(c.location))) << c.location;
}

TEST_F(IdentifyTest, UnusableLocationsAreNotFetched) {
  // Taken as a difference, so the check does not depend on what the peer logged before.
  const size_t fetched = peer->Count("FETCH ");
  const char* const answers[] = {
      "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n",                 // no LOCATION
      "HTTP/1.1 200 OK\r\nLOCATION: 10.77.0.2:8080/tolmo.xml\r\n\r\n",  // no "http://"
      "HTTP/1.1 200 OK\r\nLOCATION: http://169.254.3.4:8080/x.xml\r\n\r\n",
      "HTTP/1.1 200 OK\r\nLOCATION: http://10.77.0.3:8080/tolmo.xml\r\n\r\n",  // not the sender
      "HTTP/1.1 200 OK\r\nLOCATION: http://10.77.0.2:8080\r\n\r\n",            // port but no path
      "HTTP/1.1 200 OK\r\nLOCATION: http://10.77.0.2\r\n\r\n",
  };
  for (const char* a : answers) EXPECT_EQ("", Answer(a)) << a;
  EXPECT_EQ(fetched, peer->Count("FETCH "));
  // The header is found in any case; the fetch is an HTTP/1.1 GET of the path.
  EXPECT_EQ(Line("10.77.0.2", 80, "TC-126 Bx", "00-11-22-aa-bb-cc"),
            Answer("HTTP/1.1 200 OK\r\nlocation:http://10.77.0.2:8080/tolmo.xml"));
  // The peer's line of a fetch it served may come a moment later; it comes
  // after the lines of any fetch before it, so none of the above was made.
  EXPECT_TRUE(peer->WaitFor("FETCH /tolmo.xml 10.77.0.1", 5000));
  EXPECT_EQ(1u, peer->Count("FETCH /tolmo.xml 10.77.0.1"));
  // One more than at the start: the successful fetch, and none for the six answers in the loop.
  EXPECT_EQ(fetched + 1, peer->Count("FETCH "));
}

// A family check that rejects every brand and model, so a line recorded with it in place cannot
// come from a family.
LITE_MANUFACTURER KnowsNothing(LITE_BRAND, const char*) { return LITE_MANUFACTORER_NONE; }

TEST_F(IdentifyTest, EnabledRowsAndTheLevelOneRule) {
  BrandList brands[LITE_BRAND_LAST];
  // Works on a copy of the shipped table, so the other rows keep their settings. The copy is
  // declared before the override and so outlives it.
  memcpy(brands, sm_brand_list, sizeof(brands));
  brands[LITE_BRAND_LEVELONE].enabled = TRUE;
  CBrandListOverride use(brands);
  // The shipped family knows the model under LevelOne once the row is on.
  EXPECT_NE(std::string::npos, Answer(SsdpAnswer("http://10.77.0.2:8080/levelone.xml"))
                                   .find("<vendor>LevelOne</vendor><vendorID>6</vendorID><model>WCS-2010</model>"));
  // A family that knows none of them: the rule still records the three
  // LevelOne models of the Vivotek family.
  IPCamInfoItem row;
  // Zeroes the fields that are not set below, so none holds a random value or pointer.
  memset(&row, 0, sizeof(row));
  row.enabled = TRUE;
  row.manufactor = LITE_MANUFACTORER_VIVOTEK;
  row.checkManufacturerFunc = KnowsNothing;
  CIPCamInfoListOverride registry(&row, 1);
  // With no family to supply them, the protocol is None, the channel -1 and the account empty,
  // unlike in a line from a family that knows the model.
  EXPECT_EQ(
      "<IPCamera><ipaddr>10.77.0.2</ipaddr><port>80</port><vendor>LevelOne</vendor><vendorID>6</vendorID>"
      "<model>WCS-2010</model><mac>00-11-22-aa-bb-cc</mac><defaultProtocol>None</defaultProtocol>"
      "<videochannel>-1</videochannel><defaultUsername></defaultUsername><defaultPassword></defaultPassword>"
      "</IPCamera>\n",
      Answer(SsdpAnswer("http://10.77.0.2:8080/levelone.xml")));
  // The same maker, but WCS-2040 is not among the models of the rule, so nothing is written.
  EXPECT_EQ("", Answer(SsdpAnswer("http://10.77.0.2:8080/levelone2.xml")));
}

TEST_F(IdentifyTest, DatagramTimeIsNotedFirst) {
  CurrentSearchState().new_device_time = 0;
  // This datagram has no LOCATION and leads to no line, yet its arrival must set the time.
  Answer("NOTIFY * HTTP/1.1\r\n\r\n");
  EXPECT_NE(0u, CurrentSearchState().new_device_time.load());
}

TEST_F(IdentifyTest, OlderHandlerRecords) {
  FILE* older = tmpfile();
  // The older handler has a state and a file of its own, so its lines do not mix with those in the
  // fixture's file.
  OlderSearchState().pSaveFile = older;
  {
    vigiltest::CNetnsScope in(pair.Recorder());
    // Of these three pages, relative.xml alone yields a line, so the text compared below also
    // shows that the other two wrote nothing.
    for (const char* path : {"/tolmo.xml", "/openudn.xml", "/relative.xml"}) {
      std::string bytes = SsdpAnswer(std::string("http://10.77.0.2:8080") + path);
      DataProcessOld(0, reinterpret_cast<BYTE*>(&bytes[0]), static_cast<int>(bytes.size()), "10.77.0.2");
    }
  }
  OlderSearchState().pSaveFile = nullptr;
  // Besides going to the start, this is the repositioning C requires between writing a stream and
  // reading it.
  rewind(older);
  char buf[4096] = "";
  // Reads one byte less than the buffer holds, so the zero from its initialisation stays at the
  // end.
  const size_t n = fread(buf, 1, sizeof(buf) - 1, older);
  fclose(older);
  // The older rules keep "TC-127", which no family knows; the open UDN gives
  // no MAC text; the rest is recorded without the default account.
  EXPECT_EQ(
      "<IPCamera><ipaddr>/</ipaddr><port>80</port><vendor>Tolmo</vendor><vendorID>5</vendorID><model>TC-126</model>"
      "<mac>00-11-22-aa-bb-cc</mac><defaultProtocol>TCP</defaultProtocol><videochannel>1</videochannel></IPCamera>\n",
      std::string(buf, n));
  // The newer handler, writing to the fixture's file again, still records nothing for a page the
  // peer does not have.
  EXPECT_EQ("", Answer(SsdpAnswer("http://10.77.0.2:8080/missing.xml")));
}

}  // namespace
