// The button table: its defaults, the old registry source, the list it is
// set from, the hand-over to the settings, the function names and the
// parameter texts; the identity's text form.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Vistel/joystick/JoystickFunctionMapping.h"
#include "clientkit/platform/FileRegistry.h"
#include "Vistel/tests/joystick/PrivateMachineHive.h"

using namespace vistel;
namespace ck = clientkit;

namespace {

// The tests write below this key in the machine hive, so each one that does so creates a
// CPrivateMachineHive first. The buttons have subkeys of their own, numbered from Button00.
const char kKey[] = "SOFTWARE\\Maker\\Vistel\\Joystick";

// Buttons 1-4 presets 1-4, 5 previous camera, 6 next camera, 7 single
// view, 8 full screen, 9 layout switch, the rest N/A.
const std::vector<JoystickButtonMap> kDefault12 = {{1, 0},  {1, 1},  {1, 2},  {1, 3},  {3, -1}, {4, -1},
                                                   {6, -1}, {7, -1}, {5, -1}, {0, -1}, {0, -1}, {0, -1}};

}  // namespace

TEST(JoystickMapping, WithoutTheRegistryTheTableIsTheDefaultOne) {
  vistel_test::CPrivateMachineHive hive;
  for (const bool withKey : {false, true}) {
    SCOPED_TRACE(withKey);
    CJoystickFunctionMapping m;
    if (withKey) {
      m.SetRegistryKey(kKey);  // the key is there, "ButtonCount" not
      ck::CFileRegistry::SetString(ck::RegHive::LocalMachine, kKey, "ActiveJoystick", "x");
    }
    m.Reset(12);
    EXPECT_EQ(m.GetButtonCount(), 12);
    EXPECT_EQ(m.Table(), kDefault12);
  }
}

// ButtonCount says 3, yet the fourth button is taken from Button03 as well. The count only has to
// be there and not be 0; how many buttons are read comes from Reset.
TEST(JoystickMapping, TheRegistryTableIsReadButtonByButton) {
  vistel_test::CPrivateMachineHive hive;
  ck::CFileRegistry::SetDword(ck::RegHive::LocalMachine, kKey, "ButtonCount", 3);
  ck::CFileRegistry::SetDword(ck::RegHive::LocalMachine, std::string(kKey) + "\\Button00", "Function", 13);
  // The registry value is an unsigned double word, so a parameter of -1 is stored as 0xFFFFFFFF
  // and has to come back as -1.
  ck::CFileRegistry::SetDword(ck::RegHive::LocalMachine, std::string(kKey) + "\\Button00", "Parameter", 0xFFFFFFFF);
  // Button01 missing; Button02 with a parameter of the wrong type: both defaults.
  ck::CFileRegistry::SetDword(ck::RegHive::LocalMachine, std::string(kKey) + "\\Button02", "Function", 2);
  // One unusable value discards the whole pair: function 2 is not kept, and the button gets its
  // default 1, 2.
  ck::CFileRegistry::SetString(ck::RegHive::LocalMachine, std::string(kKey) + "\\Button02", "Parameter", "5");
  ck::CFileRegistry::SetDword(ck::RegHive::LocalMachine, std::string(kKey) + "\\Button03", "Function", 12);
  ck::CFileRegistry::SetDword(ck::RegHive::LocalMachine, std::string(kKey) + "\\Button03", "Parameter", 0xFFFFFFFF);
  CJoystickFunctionMapping m;
  m.SetRegistryKey(kKey);
  m.Reset(4);
  EXPECT_EQ(m.Table(), (std::vector<JoystickButtonMap>{{13, -1}, {1, 1}, {1, 2}, {12, -1}}));

  // A count of 0 is no table.
  ck::CFileRegistry::SetDword(ck::RegHive::LocalMachine, kKey, "ButtonCount", 0);
  EXPECT_FALSE(m.ReadRegistry());
}

TEST(JoystickMapping, TheActiveControllerOfTheRegistry) {
  vistel_test::CPrivateMachineHive hive;
  CJoystickFunctionMapping m;
  m.SetRegistryKey(kKey);
  // With no value stored the identity is null, the same answer the unreadable texts below give.
  EXPECT_TRUE(m.ReadActiveJoystickGuid().IsNull());
  const struct {
    const char* text;
    bool read;
  } rows[] = {{"{6f1d2b61-d5a0-11cf-bfc7-444553540000}", true},
              {"6F1D2B61-D5A0-11CF-BFC7-444553540000", true},
              {"{6f1d2b61-d5a0-11cf-bfc7-4445535400}", false},
              {"{6f1d2b61-d5a0-11cf-bfc7-444553540000}                  ", false},  // over 50 bytes
              {"not a guid at all", false}};
  // Braces are optional and letter case does not matter on reading. The same mapping object is
  // used for all rows, so each call has to read the registry afresh.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    ck::CFileRegistry::SetString(ck::RegHive::LocalMachine, kKey, "ActiveJoystick", r.text);
    const JoystickInstanceGuid g = m.ReadActiveJoystickGuid();
    EXPECT_EQ(!g.IsNull(), r.read);
    if (r.read) {
      // Both accepted spellings come out as one text, with braces and with the single capital C in
      // bfC7.
      EXPECT_EQ(InstanceGuidText(g), "{6f1d2b61-d5a0-11cf-bfC7-444553540000}");
    }
  }
}

TEST(JoystickMapping, TheIdentityTextRoundTripsInTheSettingsForm) {
  JoystickInstanceGuid g;
  ASSERT_TRUE(ParseInstanceGuid("{6f1d2b61-d5a0-11cf-bfc7-444553540000}", g));
  // Data1 little-endian in the bytes, as SDL and Windows keep them.
  EXPECT_EQ(g.bytes[0], 0x61);
  EXPECT_EQ(g.bytes[3], 0x6f);
  // The second group is turned round like the first, so d5a0 starts with a0. The fourth group
  // keeps its written order and starts with bf.
  EXPECT_EQ(g.bytes[4], 0xa0);
  EXPECT_EQ(g.bytes[8], 0xbf);
  // The settings file's letter cases.
  EXPECT_EQ(InstanceGuidText(g), "{6f1d2b61-d5a0-11cf-bfC7-444553540000}");
  JoystickInstanceGuid back;
  ASSERT_TRUE(ParseInstanceGuid(InstanceGuidText(g), back));
  EXPECT_EQ(back, g);
  // A failed parse must leave the target as it was, so it starts out with a real identity and not
  // a null one.
  JoystickInstanceGuid untouched = g;
  EXPECT_FALSE(ParseInstanceGuid("{6f1d2b61+d5a0-11cf-bfc7-444553540000}", untouched));
  EXPECT_EQ(untouched, g);
}

// A button past the end of the list gets the default of its own position, not the first default:
// with two entries given, the third button becomes 1, 2.
TEST(JoystickMapping, SetFromListFillsThePastItsEndWithDefaultsAndGetSetStayInRange) {
  CJoystickFunctionMapping m;
  const std::vector<JoystickButtonMap> list = {{13, -1}, {2, 5}};
  m.SetFromList(6, &list);
  EXPECT_EQ(m.Table(), (std::vector<JoystickButtonMap>{{13, -1}, {2, 5}, {1, 2}, {1, 3}, {3, -1}, {4, -1}}));
  // Without a list all buttons get defaults, and the table shrinks from 6 entries to 3 with
  // nothing kept from the earlier call.
  m.SetFromList(3, nullptr);
  EXPECT_EQ(m.Table(), (std::vector<JoystickButtonMap>{{1, 0}, {1, 1}, {1, 2}}));
  // 99 is no value from the table, so it shows whether a refused Get has written to its outputs.
  int f = 99, p = 99;
  EXPECT_FALSE(m.Get(3, f, p));
  EXPECT_FALSE(m.Get(-1, f, p));
  EXPECT_EQ(f, 99);
  m.Set(3, 12, -1);  // out of range: ignored
  m.Set(2, 12, -1);
  EXPECT_EQ(m.Table(), (std::vector<JoystickButtonMap>{{1, 0}, {1, 1}, {12, -1}}));
  ASSERT_TRUE(m.Get(2, f, p));
  EXPECT_EQ(f, 12);
}

TEST(JoystickMapping, SaveHandsTheIdentityTextAndTheTableToTheSettings) {
  CJoystickFunctionMapping m;
  m.SetFromList(2, nullptr);
  JoystickInstanceGuid g;
  // The text is given without braces here, while the settings must receive it with them.
  ASSERT_TRUE(ParseInstanceGuid("03000000-5e04-0000-8e02-000010010000", g));
  std::string guid;
  std::vector<std::pair<int, int>> buttons;
  // The callback fills locals by reference and they are checked right after, so Save has to call
  // it before returning.
  EXPECT_TRUE(m.Save(g, [&](const std::string& t, const std::vector<std::pair<int, int>>& b) {
    guid = t;
    buttons = b;
    return true;
  }));
  EXPECT_EQ(guid, "{03000000-5e04-0000-8e02-000010010000}");
  // Each pair is function first, then parameter, in button order.
  EXPECT_EQ(buttons, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}}));
}

TEST(JoystickMapping, FunctionNamesAndParameterTexts) {
  const struct {
    int function;
    const char* name;
    bool offered;
  } rows[] = {{0, "N/A", true},
              {1, "Goto Preset Point", true},
              {2, "Goto View", true},
              {7, "Toggle Full Screen", true},
              {8, "N/A", false},
              {9, "N/A", false},
              {10, "N/A", false},
              {11, "Zoom Wide", true},
              {13, "Start/Stop Patrol", true},
              {14, "N/A", false},
              {15, "N/A", false},
              {-1, "N/A", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.function);
    EXPECT_EQ(CJoystickFunctionMapping::GetFunctionName(r.function), r.name);
    EXPECT_EQ(CJoystickFunctionMapping::IsFunctionOffered(r.function), r.offered);
  }
  // The count covers ids that are not offered too, so it is larger than the list of 11 below. That
  // list skips 8 to 10, so a position in it is not a function id: position 8 holds function 11.
  EXPECT_EQ(CJoystickFunctionMapping::GetFunctionCount(), 15);
  EXPECT_EQ(CJoystickFunctionMapping::OfferedFunctions(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13}));

  // Presets are stored from 0 and shown from 1, so 3 reads "4". -2 is the home position, and the
  // other negative values have no text.
  EXPECT_EQ(CJoystickFunctionMapping::GetParameterText(-2), "Home");
  EXPECT_EQ(CJoystickFunctionMapping::GetParameterText(3), "4");
  EXPECT_EQ(CJoystickFunctionMapping::GetParameterText(0), "1");
  EXPECT_EQ(CJoystickFunctionMapping::GetParameterText(-1), "");
  EXPECT_EQ(CJoystickFunctionMapping::GetParameterText(-3), "");
  EXPECT_EQ(CJoystickFunctionMapping::ParameterFromIndex(0), -2);
  // Index 0 is Home and the presets follow, so the step from index to parameter is not constant:
  // -1 is left out, and index 3 gives 2 where subtracting two would give 1.
  EXPECT_EQ(CJoystickFunctionMapping::ParameterFromIndex(3), 2);

  // Names and "Home" come through the module's strings.
  CJoystickFunctionMapping::SetTextSource([](unsigned id, const char* english) {
    return id == 65 ? std::string("Accueil") : id == 33963 ? std::string("S/O") : std::string(english);
  });
  EXPECT_EQ(CJoystickFunctionMapping::GetParameterText(-2), "Accueil");
  // A function that is not offered still gets its name through the source.
  EXPECT_EQ(CJoystickFunctionMapping::GetFunctionName(9), "S/O");
  // The source is static and would outlive this test, and later tests in the same process would
  // then read the replaced names.
  CJoystickFunctionMapping::SetTextSource(nullptr);
}
