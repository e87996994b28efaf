// Identification of found cameras as in-process tables: the vendor rules,
// the model rules by brand, the description fields, the record lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamSearch/CameraIdentify.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"

namespace {

// Checks how a found camera is named and recorded, in process and without a network. Table rows
// are copied into an SsdpFields, the vendor or model rules change it in place, and the result is
// compared with the row; the older rule sets get tables of their own where they differ. Other
// tests parse device descriptions and addresses. The record tests point the shared search state at
// a temporary file and read the lines back. The Eneo maker texts outlast a call, so a test that
// sets them empties them again.
struct Fields {
  const char* vendor;
  const char* number;
  const char* name;
  const char* mac;
};

// Texts longer than a field are cut and stay terminated. Members without a column in the table
// keep the values SsdpFields starts with.
SsdpFields Make(const Fields& in) {
  SsdpFields f;
  snprintf(f.vendor, sizeof(f.vendor), "%s", in.vendor);
  snprintf(f.modelNumber, sizeof(f.modelNumber), "%s", in.number);
  snprintf(f.modelName, sizeof(f.modelName), "%s", in.name);
  snprintf(f.macText, sizeof(f.macText), "%s", in.mac);
  return f;
}

// Compares the four fields together, so a rule that also changes a field it should leave alone
// fails the row.
void ExpectFields(const Fields& want, const SsdpFields& got, const std::string& what) {
  EXPECT_STREQ(want.vendor, got.vendor) << what;
  EXPECT_STREQ(want.number, got.modelNumber) << what;
  EXPECT_STREQ(want.name, got.modelName) << what;
  EXPECT_STREQ(want.mac, got.macText) << what;
}

// The file a record is written to, read back.
class RecordFile {
 public:
  // Owns the temporary file and lends it to the search state, which must outlive this object
  // because a reference to it is kept.
  explicit RecordFile(SearchRecordState& state) : m_state(state), m_file(tmpfile()) { m_state.pSaveFile = m_file; }
  ~RecordFile() {
    // The pointer is cleared before the file is closed, so a later save finds no file instead of a
    // closed one.
    m_state.pSaveFile = nullptr;
    fclose(m_file);
  }
  std::string Text() {
    std::string text;
    // A stream that was just written must be repositioned before it is read; rewind also flushes
    // the pending text. Reading to the end leaves the position there, so later records would be
    // appended.
    rewind(m_file);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), m_file)) > 0) text.append(buf, n);
    return text;
  }

 private:
  SearchRecordState& m_state;
  FILE* m_file;
};

// Rows come in pairs that show where a rule stops. Vendor "VT" with the name "GLS-2104 cam"
// becomes Eneo: the number 00AABB moves to the MAC, and "GLS-2104" without the rest replaces both
// number and name. With "NLD-1401" just the vendor changes, and with "other" nothing does.
TEST(CameraRules, VendorRules) {
  // The text is searched for inside the vendor: "The Eneo Maker Inc" contains it, so the vendor
  // becomes "Eneo" and the name NXD-880 is copied over the number.
  SetEneoManufacturerTexts("Eneo Maker Inc", "");
  struct Case {
    Fields in, out;
  } const cases[] = {
      {{"Digital Data Communications Asia Co.", "WCS-2010", "n", "m"}, {"LevelOne", "WCS-2010", "n", "m"}},
      {{"Tolmo Ltd", "TC-127", "n", "m"}, {"Tolmo", "TC-127", "n", "m"}},
      {{"VIVOTEK INC.", "IP8161", "n", "m"}, {"Vivotek", "IP8161", "n", "m"}},
      {{"by vivotek", "IP8161", "n", "m"}, {"Vivotek", "IP8161", "n", "m"}},
      {{"The Eneo Maker Inc", "x", "NXD-880", "m"}, {"Eneo", "NXD-880", "NXD-880", "m"}},
      {{"ACTi Corporation", "ACM-1", "n", "m"}, {"ACTi", "ACM-1", "n", "N/A"}},
      {{"HIKVISION DIGITAL", "x", "n", "m"}, {"HIKVISION DIGITAL", "x", "n", "N/A"}},
      {{"Brickcom Corporation", "x", "n", "m"}, {"Brickcom", "x", "n", "m"}},
      {{"SANTEC GmbH", "x", "n", "m"}, {"SANTEC", "x", "n", "m"}},
      {{"VT", "00AABB", "GLS-2104 cam", "m"}, {"Eneo", "GLS-2104", "GLS-2104", "00AABB"}},
      {{"VT", "x", "NLD-1401", "m"}, {"Eneo", "x", "NLD-1401", "m"}},
      {{"VT", "x", "other", "m"}, {"VT", "x", "other", "m"}},
      {{"Truen Corporation", "x", "n", "m"}, {"Truen", "x", "n", "m"}},
      {{"CAP", "x", "n", "m"}, {"UDP", "x", "n", "m"}},
      {{"Acme", "x", "n", "m"}, {"Acme", "x", "n", "m"}},
      {{"", "x", "NXC-1402M", "m"}, {"Eneo", "NXC-1402M", "NXC-1402M", "m"}},
      {{"", "0011AA", "MPEG4 VIDEO SERVER", "m"}, {"Eneo", "GLC-1701/IR", "GLC-1701/IR", "0011AA"}},
      {{"", "NV102", "n", "m"}, {"DynaColor", "V1-B", "n", "m"}},
      {{"", "NA222", "n", "m"}, {"DynaColor", "V2-B", "n", "m"}},
      {{"", "NZ999", "n", "m"}, {"", "NZ999", "n", "m"}},
  };
  for (const Case& c : cases) {
    SsdpFields f = Make(c.in);
    ApplyVendorRules(f);
    ExpectFields(c.out, f, std::string(c.in.vendor) + "/" + c.in.name);
  }
  // An empty maker text matches nothing, not every vendor.
  SetEneoManufacturerTexts("", "");
  SsdpFields f = Make({"Acme", "x", "y", "m"});
  ApplyVendorRules(f);
  EXPECT_STREQ("Acme", f.vendor);
}

// The texts are loaded twice, first without and then with a settings file below the test root, to
// show that a missing file is no error and that the second key counts as much as the first.
TEST(CameraRules, EneoMakerTextsFromSettings) {
  vigiltest::CTestRoot root;
  SsdpFields f = Make({"Eneo Maker GmbH", "x", "NXD-880", "m"});
  LoadEneoManufacturerTexts();  // no settings file: nothing matches
  ApplyVendorRules(f);
  EXPECT_STREQ("Eneo Maker GmbH", f.vendor);
  ASSERT_TRUE(vigiltest::WriteFile(root.Path("/etc/nvr/camerasearch.ini"),
                                   "[Eneo]\nManufacturer1=Other\nManufacturer2=Eneo Maker\n"));
  LoadEneoManufacturerTexts();
  // The same fields can be used again because the first pass left them unchanged. "Eneo Maker"
  // from Manufacturer2 is now found in "Eneo Maker GmbH".
  ApplyVendorRules(f);
  EXPECT_STREQ("Eneo", f.vendor);
  EXPECT_STREQ("NXD-880", f.modelNumber);
  // Emptied for the tests that run later in the same process.
  SetEneoManufacturerTexts("", "");
}

// Holds the older rules to their own results: SANTEC loses its MAC to "N/A" where the newer rules
// keep it, AM9660M-2 is renamed already at this stage, and "VT", "CAP" and an empty vendor with
// NV102 stay as they are. The ACTi row gives the same in both sets.
TEST(CameraRules, OlderVendorRulesDiffer) {
  struct Case {
    Fields in, out;
  } const cases[] = {
      {{"SANTEC GmbH", "x", "n", "m"}, {"SANTEC", "x", "n", "N/A"}},
      {{"Videosec", "AM9660M-2", "n", "m"}, {"Videosec", "IBF-211", "n", "m"}},
      {{"VT", "00AABB", "GLS-2104", "m"}, {"VT", "00AABB", "GLS-2104", "m"}},
      {{"CAP", "x", "n", "m"}, {"CAP", "x", "n", "m"}},
      {{"", "NV102", "n", "m"}, {"", "NV102", "n", "m"}},
      {{"ACTi Corporation", "ACM-1", "n", "m"}, {"ACTi", "ACM-1", "n", "N/A"}},
  };
  for (const Case& c : cases) {
    SsdpFields f = Make(c.in);
    ApplyVendorRulesOld(f);
    ExpectFields(c.out, f, c.in.vendor);
  }
}

// Near misses stand beside the matches. "P1344-V" loses its ending while "P3301-V" keeps it;
// "FCS-4020" becomes "FCS-4x00" while "FCS-4010" and the longer "FCS-40200" stay; "P600E " with a
// trailing space is shortened while "P600e" is not. For Brickcom and Truen the number is taken
// from the name, and for Hikvision the name is corrected as well.
TEST(CameraRules, ModelRulesByBrand) {
  struct Case {
    LITE_BRAND brand;
    const char* number;
    const char* name;
    const char* wantNumber;
    const char* wantName;
  } const cases[] = {
      {LITE_BRAND_AXIS, "216FD-V", "n", "216FD-V", "n"},
      {LITE_BRAND_AXIS, "P1344-V", "n", "P1344", "n"},
      {LITE_BRAND_AXIS, "P3301-V", "n", "P3301-V", "n"},
      {LITE_BRAND_AXIS, "231D+ Network", "n", "231D", "n"},
      {LITE_BRAND_AXIS, "M3114", "n", "M3114-R", "n"},
      {LITE_BRAND_TOLMO, "TC-127", "n", "TC-126 Bx", "n"},
      {LITE_BRAND_TOLMO, "TC-126 rev2", "n", "TC-126", "n"},
      {LITE_BRAND_PANASONIC, "BB-HCM511A ", "n", "BB-HCM511", "n"},
      {LITE_BRAND_PANASONIC, "BL-C131CN", "n", "BL-C131", "n"},
      {LITE_BRAND_HIKVISION, "x", "DS2CD852", "DS-2CD852", "DS-2CD852"},
      {LITE_BRAND_BRICKCOM, "x", "WCB-100Ap", "WCB-100A", "WCB-100Ap"},
      {LITE_BRAND_BRICKCOM, "x", "FB-100Ae", "FB-100Ae", "FB-100Ae"},
      {LITE_BRAND_BRICKCOM, "x", "WFB-100Ae-2", "WFB-100Ae", "WFB-100Ae-2"},
      {LITE_BRAND_NETWORKCAMERA, "x", "GP-100-CB", "GP-100-CB", "GP-100-CB"},
      {LITE_BRAND_FORENIX, "x", "GE-100-VS", "GE-100-VS", "GE-100-VS"},
      {LITE_BRAND_FORENIX, "x", "GE-100", "x", "GE-100"},
      {LITE_BRAND_LEVELONE, "FCS-4020", "n", "FCS-4x00", "n"},
      {LITE_BRAND_LEVELONE, "FCS-4010", "n", "FCS-4010", "n"},
      {LITE_BRAND_LEVELONE, "FCS-40200", "n", "FCS-40200", "n"},
      {LITE_BRAND_TOSHIBA, "IK-WD01A-X", "n", "IK-WD01A", "n"},
      {LITE_BRAND_VIDEOSEC, "AM9060M", "n", "IDA-210", "n"},
      {LITE_BRAND_VIDEOSEC, "AM6221", "n", "IS-240", "n"},
      {LITE_BRAND_PIXORD, "P600E ", "n", "P600", "n"},
      {LITE_BRAND_PIXORD, "P600e", "n", "P600e", "n"},
      {LITE_BRAND_TRUEN, "x", "Truen TCAM-3xx", "TCAM-3xx", "Truen TCAM-3xx"},
      {LITE_BRAND_UDP, "x", "NC-1", "NC-1", "NC-1"},
      // The Pixord rule is not reached behind a generic one.
      {LITE_BRAND_PIXORD, "IK-WD01AE", "n", "IK-WD01A", "n"},
  };
  for (const Case& c : cases) {
    // Vendor and MAC are fillers here: the brand goes in as an argument of its own, so the vendor
    // text need not agree with it.
    SsdpFields f = Make({"v", c.number, c.name, "m"});
    ApplyModelRules(c.brand, f);
    EXPECT_STREQ(c.wantNumber, f.modelNumber) << c.brand << " " << c.number << " " << c.name;
    EXPECT_STREQ(c.wantName, f.modelName) << c.brand << " " << c.number << " " << c.name;
  }
}

// The older set has fewer and looser rules: M3114 gets no "-R", a UDP name is not copied to the
// number, and "FCS-4020" is rewritten even for Tolmo. Just the number is compared.
TEST(CameraRules, OlderModelRulesDiffer) {
  struct Case {
    LITE_BRAND brand;
    const char* number;
    const char* name;
    const char* wantNumber;
  } const cases[] = {
      {LITE_BRAND_AXIS, "M3114", "n", "M3114"},          {LITE_BRAND_AXIS, "P1344-V", "n", "P1344"},
      {LITE_BRAND_TOLMO, "TC-127", "n", "TC-127"},       {LITE_BRAND_BRICKCOM, "x", "WCB-100Ap", "WCB-100A"},
      {LITE_BRAND_BRICKCOM, "x", "FD-100Ae", "FD-100A"}, {LITE_BRAND_VIDEOSEC, "AM9060M", "n", "AM9060M"},
      {LITE_BRAND_VIDEOSEC, "AM9660M", "n", "IBF-211"},  {LITE_BRAND_UDP, "x", "NC-1", "x"},
      {LITE_BRAND_TOLMO, "FCS-4020", "n", "FCS-4x00"},
  };
  for (const Case& c : cases) {
    SsdpFields f = Make({"v", c.number, c.name, "m"});
    ApplyModelRulesOld(c.brand, f);
    EXPECT_STREQ(c.wantNumber, f.modelNumber) << c.brand << " " << c.number << " " << c.name;
  }
}

// The MAC is read backwards from "</UDN>". The newer reader collects 12 hex digits and skips other
// characters; the older one takes 12 characters as they stand. From "00:11:22:AA:BB:CC" the older
// form therefore keeps ":22:AA:BB:CC" and cuts it into pairs, which gives ":2-2:-AA-:B-B:-CC".
TEST(CameraRules, DescriptionFields) {
  const std::string base =
      "<root><device><manufacturer>Tolmo</manufacturer><modelNumber>TC-127</modelNumber>"
      "<modelName>Cam</modelName><presentationURL>http://10.0.0.9/</presentationURL>";
  struct Case {
    std::string body;
    const char* mac;
    const char* oldMac;
  } const cases[] = {
      {base + "<UDN>uuid:Upnp-IPCamera-1_0-001122aabbcc</UDN>", "00-11-22-aa-bb-cc", "00-11-22-aa-bb-cc"},
      {base + "<UDN>uuid:0x-00:11:22:AA:BB:CC</UDN>", "00-11-22-AA-BB-CC", ":2-2:-AA-:B-B:-CC"},
      {base + "<UDN>uuid:001122aabbcc \n</UDN>", "00-11-22-aa-bb-cc", "00-11-22-aa-bb-cc"},
      {base, "", ""},
      {base + "<UDN>uuid:001122aabbcc", "N/A", ""},
      // Fewer than 12 digits in the identifier: the walk goes on before "<UDN>"
      // (the older form takes any 12 characters).
      {base + "<UDN>uuid:ab</UDN>", "10-00-9e-ea-Dd-ab", "<U-DN->u-ui-d:-ab"},
  };
  for (const Case& c : cases) {
    SsdpFields f, old;
    ReadDescription(c.body.c_str(), f);
    ReadDescriptionOld(c.body.c_str(), old);
    EXPECT_STREQ(c.mac, f.macText) << c.body;
    EXPECT_STREQ(c.oldMac, old.macText) << c.body;
    EXPECT_STREQ("Tolmo", f.vendor);
    EXPECT_STREQ("TC-127", f.modelNumber);
    EXPECT_STREQ("Cam", f.modelName);
    EXPECT_STREQ("http://10.0.0.9/", f.presentation);
  }

  SsdpFields crossed;
  // A closing tag that stands before its opening tag, or is absent, leaves the field empty; the
  // reader does not take the rest of the text instead.
  ReadDescription("</modelNumber><modelNumber>X1<modelName>N", crossed);
  EXPECT_STREQ("", crossed.modelNumber);
  EXPECT_STREQ("", crossed.modelName);
  SsdpFields hik;
  // For this friendly name the address behind "HIKVISION " replaces the presentation URL, which
  // here holds no host.
  ReadDescription("<friendlyName>HIKVISION 10.0.0.7</friendlyName><presentationURL>/x</presentationURL>", hik);
  EXPECT_STREQ("10.0.0.7", hik.presentation);
  SsdpFields longText;
  ReadDescription(("<modelName>" + std::string(300, 'M') + "</modelName>").c_str(), longText);
  // 300 characters are cut to 254, and the result is still terminated.
  EXPECT_EQ(254u, strlen(longText.modelName));
}

TEST(CameraRules, PresentationAddress) {
  struct Case {
    const char* presentation;
    const char* address;
    int port;
  } const cases[] = {
      {"http://192.168.0.20:8080/index.html", "192.168.0.20", 8080},
      {"http://192.168.0.20/", "192.168.0.20", 80},
      {"http://192.168.0.20", "192.168.0.20", 80},
      {"http://192.168.0.20:0/", "192.168.0.20", 80},
      {"/", "/", 80},
      {"10.0.0.7", "10.0.0.7", 80},
  };
  for (const Case& c : cases) {
    std::string address;
    // Starts at a value that no row expects, so a port left unset is noticed.
    int port = -1;
    SplitPresentation(c.presentation, address, port);
    EXPECT_EQ(c.address, address) << c.presentation;
    EXPECT_EQ(c.port, port) << c.presentation;
  }
}

// A save returns 1 for a line written and 0 for none: the call with LITE_MANUFACTORER_NONE adds
// nothing, so the expected text holds two records. SaveResult2 marks its line with a Method
// element and leaves out the default login. The five XML special characters must come out as
// entities, in the address as well as in the model.
TEST(CameraRules, RecordLines) {
  RecordFile file(CurrentSearchState());
  EXPECT_EQ(
      1, SaveResult(LITE_BRAND_TOLMO, LITE_MANUFACTORER_VIVOTEK, "TC-126 Bx", "10.0.0.5", 8080, "00-11-22-aa-bb-cc"));
  EXPECT_EQ(0, SaveResult(LITE_BRAND_TOLMO, LITE_MANUFACTORER_NONE, "TC-126", "10.0.0.5", 80, "x"));
  EXPECT_EQ(1, SaveResult2(LITE_BRAND_TOLMO, LITE_MANUFACTORER_VIVOTEK, "A<&>\"'", "10.0.0.<6>", 80, "N/A"));
  EXPECT_EQ(
      "<IPCamera><ipaddr>10.0.0.5</ipaddr><port>8080</port><vendor>Tolmo</vendor><vendorID>5</vendorID>"
      "<model>TC-126 Bx</model><mac>00-11-22-aa-bb-cc</mac><defaultProtocol>TCP</defaultProtocol>"
      "<videochannel>1</videochannel><defaultUsername>admin</defaultUsername><defaultPassword></defaultPassword>"
      "</IPCamera>\n"
      "<IPCamera><Method>by brand</Method><ipaddr>10.0.0.&lt;6&gt;</ipaddr><port>80</port><vendor>Tolmo</vendor>"
      "<vendorID>5</vendorID><model>A&lt;&amp;&gt;&quot;&apos;</model><mac>N/A</mac>"
      "<defaultProtocol>None</defaultProtocol><videochannel>-1</videochannel></IPCamera>\n",
      file.Text());
}

TEST(CameraRules, NoFileNoRecord) {
  CurrentSearchState().pSaveFile = nullptr;
  EXPECT_EQ(0, SaveResult(LITE_BRAND_TOLMO, LITE_MANUFACTORER_VIVOTEK, "TC-126", "10.0.0.5", 80, "m"));
}

// Two of the six calls must leave a record. A found camera needs an address, a brand that is given
// and enabled, and a model that the rules know.
TEST(CameraRules, SearcherCameras) {
  RecordFile file(CurrentSearchState());
  DataProcess2(0, "10.0.0.8", 80, "000D0A1B2CFF", "Tolmo", "TC-126");
  DataProcess2(0, "10.0.0.9", 81, "0D0A1", "tolmo", "TC-126");          // brand case ignored; odd digit count
  DataProcess2(0, "10.0.0.10", 80, "000D0A1B2CFF", "Sony", "SNC-1");    // brand not enabled
  DataProcess2(0, "10.0.0.11", 80, "000D0A1B2CFF", "Tolmo", "TC-999");  // model no family knows
  DataProcess2(0, nullptr, 80, "000D0A1B2CFF", "Tolmo", "TC-126");
  DataProcess2(0, "10.0.0.12", 80, "000D0A1B2CFF", nullptr, "TC-126");
  const std::string text = file.Text();
  EXPECT_NE(std::string::npos, text.find("<ipaddr>10.0.0.8</ipaddr><port>80</port><vendor>Tolmo</vendor><vendorID>5"
                                         "</vendorID><model>TC-126</model><mac>00-0D-0A-1B-2C-FF</mac>"))
      << text;
  EXPECT_NE(std::string::npos, text.find("<ipaddr>10.0.0.9</ipaddr><port>81</port>")) << text;
  // The digits are grouped in twos from the left, so "0D0A1" ends in a single digit and becomes
  // 0D-0A-1.
  EXPECT_NE(std::string::npos, text.find("<mac>0D-0A-1</mac>")) << text;
  // A record ends in one line break, so two of them prove that the four refused cameras wrote
  // nothing.
  EXPECT_EQ(2, std::count(text.begin(), text.end(), '\n')) << text;
}

}  // namespace
