// app_pads_test.cpp -- saved pad assignments matched to the devices found.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_local.h"
#include "test_support.h"

namespace {

// Opens the input system on the devices an input script declares.
void OpenScriptedDevices(input::InputSystem& input, const std::string& script) {
  // The input system takes its devices from the file named by TKW4_INPUT_SCRIPT while it opens, so
  // the file is written first and the variable is set only around that open.
  test::WriteFile("devices.txt", script);
  setenv("TKW4_INPUT_SCRIPT", "devices.txt", 1);
  // A failed open returns only from this helper; the calling test goes on, and its later checks on
  // the input system fail instead.
  ASSERT_EQ(input.InitDirectInput(nullptr), 0);
  unsetenv("TKW4_INPUT_SCRIPT");
}

class PadMatching : public ::testing::Test {
 protected:
  // Each test starts from reset settings and an empty name for every slot, which matching treats
  // as a slot with no device found.
  void SetUp() override {
    core::ResetSettings(&settings);
    for (auto& name : names) name = "";
  }

  // A saved entry with a recognisable map and dead zones.
  void Save(int n, const char* name, int mark) {
    // snprintf cuts a name longer than the field and still ends it with a terminator.
    std::snprintf(settings.padName[n], sizeof settings.padName[n], "%s", name);
    // Every map byte and every dead zone of the entry gets the same mark. Any single value then
    // shows which saved entry ended up in a slot, e.g. mark 12 read at padMap[1][5] means "Flight
    // Stick".
    std::memset(settings.padMap[n], mark, sizeof settings.padMap[n]);
    for (int k = 0; k < core::kPadAxisCount; k++) settings.padFree[n][k] = mark;
  }

  void Match() { app::MatchPadEntries(&settings, names); }

  std::string Name(int n) const { return settings.padName[n]; }

  core::SettingsBlock settings;
  const char* names[core::kPadEntryCount];
};

TEST_F(PadMatching, NewKeyboardGetsTheDefaultMap) {
  names[0] = "Keyboard";
  Match();
  EXPECT_EQ(Name(0), "Keyboard");
  // Pairs of logical button and the code the default keyboard map gives it. Every other button
  // must stay 255 (unmapped), so the count of non-255 entries must equal the number of pairs.
  const int expected[][2] = {{0, 200}, {1, 208}, {2, 203}, {3, 205}, {8, 44},   {9, 45},
                             {12, 30}, {13, 31}, {65, 57}, {66, 157}, {67, 29}, {68, 59},
                             {80, 205}, {81, 203}, {82, 208}, {83, 200}, {84, 47}, {85, 46}};
  int mapped = 0;
  for (int b = 0; b < core::kLogicalButtonCount; b++)
    if (settings.padMap[0][b] != 255) mapped++;
  EXPECT_EQ(mapped, int(std::size(expected)));
  for (const auto& e : expected) EXPECT_EQ(settings.padMap[0][e[0]], e[1]) << e[0];
  const int32_t deadZones[] = {2, 2, 0, 2, 2, 2};
  for (int k = 0; k < core::kPadAxisCount; k++) EXPECT_EQ(settings.padFree[0][k], deadZones[k]);

  test::ScopedWorkFolder work;
  input::InputSystem input;
  OpenScriptedDevices(input, "keyboard\n");
  app::ApplyPadEntries(settings, input);
  // Button 0 applies as the 200 from the default map; button 14 has no pair above and reads 255.
  EXPECT_EQ(input.GetButtonMap(0, 0), 200);
  EXPECT_EQ(input.GetButtonMap(0, 14), 255);
  // Dead zones are scaled by 100 when applied: a stored 2 reads back as 200.
  for (int k = 0; k < core::kPadAxisCount; k++) EXPECT_EQ(input.GetDeadZone(0, k), deadZones[k] * 100);
}

TEST_F(PadMatching, NewControllerGetsThePadMap) {
  names[0] = "Keyboard";
  names[1] = "Joy Pad";
  Match();
  EXPECT_EQ(Name(1), "Joy Pad");
  const int expected[][2] = {{0, 67},  {1, 66},  {2, 65},  {3, 64},  {8, 0},   {9, 1},
                             {12, 2},  {13, 3},  {14, 11}, {65, 9},  {66, 8},  {68, 10},
                             {80, 64}, {81, 65}, {82, 66}, {83, 67}, {84, 5},  {85, 4},
                             {88, 72}, {89, 73}, {90, 74}, {91, 75}, {92, 76}, {93, 77}};
  for (const auto& e : expected) EXPECT_EQ(settings.padMap[1][e[0]], e[1]) << e[0];
  EXPECT_EQ(settings.padMap[1][67], 255);  // left Ctrl has no pad button
}

TEST_F(PadMatching, SavedEntryMovesDownToItsDeviceWithItsDeadZones) {
  Save(0, "Keyboard", 10);
  Save(1, "Old Pad", 11);
  Save(2, "Flight Stick", 12);
  names[0] = "Keyboard";
  names[1] = "Flight Stick";
  Match();
  EXPECT_EQ(Name(0), "Keyboard");
  EXPECT_EQ(Name(1), "Flight Stick");
  // Flight Stick's mark 12 is now at slot 1. Old Pad has no device, so its entry moves down rather
  // than being dropped.
  EXPECT_EQ(settings.padMap[1][5], 12);
  EXPECT_EQ(settings.padFree[1][3], 12);
  EXPECT_EQ(Name(2), "Old Pad");  // moved up one place
  EXPECT_EQ(settings.padFree[2][0], 11);
}

TEST_F(PadMatching, NewDevicePushesTheLastEntryOut) {
  // Every slot is filled, with marks 1 up to the entry count. A new device at slot 1 shifts each
  // later entry down one place, and the last entry falls off the end.
  for (int n = 0; n < core::kPadEntryCount; n++) Save(n, ("Pad " + std::to_string(n)).c_str(), n + 1);
  names[0] = "Pad 0";
  names[1] = "Brand New";
  Match();
  EXPECT_EQ(Name(0), "Pad 0");
  EXPECT_EQ(Name(1), "Brand New");
  for (int n = 2; n < core::kPadEntryCount; n++) EXPECT_EQ(Name(n), "Pad " + std::to_string(n - 1));
  // "Pad 7" is gone.
  for (int n = 0; n < core::kPadEntryCount; n++) EXPECT_NE(Name(n), "Pad 7");
}

TEST_F(PadMatching, TwoPadsOfOneNameKeepTheirOwnMaps) {
  // Three saved entries share one name. The two devices of that name take the first two entries in
  // order, so each device keeps its own map (21, then 22).
  Save(0, "Twin Pad", 21);
  Save(1, "Twin Pad", 22);
  Save(2, "Twin Pad", 23);  // a third saved entry with no device now
  names[0] = "Twin Pad";
  names[1] = "Twin Pad";
  Match();
  test::ScopedWorkFolder work;
  input::InputSystem input;
  OpenScriptedDevices(input, "pad \"Twin Pad\"\npad \"Twin Pad\"\n");
  app::ApplyPadEntries(settings, input);
  EXPECT_EQ(input.GetButtonMap(0, 8), 21);
  EXPECT_EQ(input.GetButtonMap(1, 8), 22);
  EXPECT_EQ(input.GetButtonMap(2, 8), 255);  // no device: no map
  // Dead zones follow position, device or not.
  EXPECT_EQ(input.GetDeadZone(0, 0), 2100);
  EXPECT_EQ(input.GetDeadZone(1, 0), 2200);
  EXPECT_EQ(input.GetDeadZone(2, 0), 2300);
  // A slot never saved keeps the reset dead zone, which applies as 0.
  EXPECT_EQ(input.GetDeadZone(7, 5), 0);
}

TEST_F(PadMatching, EmptySlotsLeaveEntriesAlone) {
  // With no device names, nothing moves: the entry stays at slot 3, and slot 0 keeps its empty
  // name.
  Save(3, "Keyboard", 5);
  Match();  // no devices at all
  EXPECT_EQ(Name(3), "Keyboard");
  EXPECT_EQ(Name(0), "");
}

}  // namespace
