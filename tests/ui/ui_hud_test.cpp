// ui_hud_test.cpp -- the flight HUD: its texts and tapes, the radar zoom,
// the unit markers, the alarm sounds, what DrawHud draws in which view, and
// its pixels over a rendered scene.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/sound_public.h"
#include "test_support.h"
#include "ui/ui_public.h"
#include "units/units_services.h"
#include "world/world_render_fixture.h"
#include "world/world_test_files.h"
#include "units/units_record.h"

namespace {

using world::Vec3;
using worldtest::Picture;
using worldtest::Rgb;

// [SECTION] Pure helpers

TEST(HudTextTest, ClockTapeAndAmmunitionFormats) {
  struct {
    int32_t steps;
    const char* text;
  } clocks[] = {{-1, "00:00"}, {-100000, "00:00"}, {0, "00:00"}, {59, "00:00"}, {3725, "01:02"},
                {216000, "60:00"}};
  for (const auto& c : clocks) EXPECT_EQ(ui::FormatHudClock(c.steps), c.text) << c.steps;

  struct {
    float in, out;
  } tapes[] = {{0, 0}, {-5, 0}, {100, 100}, {240, 240}, {240.5f, 240}, {345.6f, 345}, {400, 240}, {401, 241},
               {1000, 360}};
  for (const auto& t : tapes) EXPECT_FLOAT_EQ(ui::WrapTapeOffset(t.in), t.out) << t.in;

  struct {
    int32_t ammo;
    const char* text;
  } ammo[] = {{0, " 00"}, {7, " 07"}, {99, " 99"}, {100, "100"}, {123, "123"}, {1234, "1234"}};
  for (const auto& a : ammo) EXPECT_EQ(ui::FormatAmmo(a.ammo), a.text) << a.ammo;
}

TEST(HudRadarZoomTest, AWishMovesTheRangeOnItsThirdStepOnly) {
  using ui::RadarWish;
  int32_t index = 1, counter = 0;
  // Out for two steps, then stay: nothing changes and the count restarts.
  ui::StepRadarZoom(RadarWish::Out, &index, &counter);
  ui::StepRadarZoom(RadarWish::Out, &index, &counter);
  ui::StepRadarZoom(RadarWish::Stay, &index, &counter);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(counter, 0);
  // Three steps of "out" move it once.
  for (int i = 0; i < 3; i++) ui::StepRadarZoom(RadarWish::Out, &index, &counter);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(counter, 0);
  // The ends hold.
  index = 3;
  for (int i = 0; i < 9; i++) ui::StepRadarZoom(RadarWish::Out, &index, &counter);
  EXPECT_EQ(index, 3);
  index = 0;
  for (int i = 0; i < 9; i++) ui::StepRadarZoom(RadarWish::In, &index, &counter);
  EXPECT_EQ(index, 0);
}

// A new run starts the radar at its widest range with no zoom under way,
// whatever range and count the last run left.
TEST(HudRadarZoomTest, ANewRunStartsAtTheWidestRange) {
  ui::FlightHud hud;
  hud.radarIndex = 1;
  hud.zoomCounter = 2;
  hud.ResetHudForRun();
  EXPECT_EQ(hud.radarIndex, 3);
  EXPECT_EQ(hud.zoomCounter, 0);
}

// [SECTION] A world with a renderer and the HUD's images

// Solid test images under the HUD folder, big enough for every rectangle the
// HUD cuts from them.
void WriteHudImages(uint32_t rgb) {
  struct Size {
    const char* name;
    int w, h;
  } sizes[] = {{"hud_level", 1024, 256}, {"arrow", 32, 32},         {"hud_speedbar", 32, 1024},
               {"hud_cnt", 256, 128},    {"hud_gun", 256, 128},      {"hud_bomb", 128, 128},
               {"hud_radar_plate", 512, 512}, {"hud_compass_plate", 128, 128}, {"hud_compass", 128, 128},
               {"hud_weapon_plate", 256, 128}, {"hud_weapon_slot", 256, 128}, {"hud_gunheat_plate", 256, 32},
               {"hud_gunheat", 256, 32}, {"hud_damage_plate", 256, 64}, {"hud_damage", 256, 128},
               {"hud_msg_plate", 256, 64}, {"hud_msg", 256, 576},   {"hud_map_plate", 256, 256},
               {"timer", 512, 64}};
  std::filesystem::create_directories("ZadAzorad/Hud");
  for (const Size& s : sizes)
    test::WriteFile(std::string("ZadAzorad/Hud/") + s.name + ".png",
                    rendertest::MakeBmp(s.w, s.h, std::vector<uint32_t>(size_t(s.w * s.h), rgb)));
}

class HudWorldTest : public worldtest::WorldFrameFixture {
 protected:
  ui::FlightHud hud;
  units::UnitType playerType, enemyType;
  units::UnitRecord* player = nullptr;

  void SetUp() override { SetUpAt(256, 192); }
  // The world on a screen of w x h pixels, the HUD built for its shape.
  void SetUpAt(int w, int h) {
    StartWorld(w, h);
    WriteHudImages(0xFFFFFF);
    PlainSky(0x202020);
    hud.world = &world;
    ASSERT_EQ(hud.BuildHudSprites(), 1);
    world.camera.mode = 0;
    // The player flies without a model of its own at the eye.
    player = Record(world::GetUnitSlot(world, 1));
    player->type = &playerType;
    player->hp = player->maxHp = 100;
    player->team.Set("blue");
    player->printedTeam.Set("blue");
    player->unitId = 1;
    world.playerUnit = player;
    enemyType.hudNameFile = "enemy.png";
    enemyType.defense = 100;
  }
  void TearDown() override {
    hud.ReleaseHudImages();  // back to the renderer while the world holds it
    hud.world = nullptr;     // the slot sprites go with the fixture's world first
    for (int slot = 0; slot < world::CountUnitSlots(world); slot++)
      for (int k = 0; k < 6; k++)
        if (render::DisplayObject* sprite = world::GetSlotHudSprite(world, slot, k)) sprite->SetObjectParent(nullptr);
    world.hudMap.SetObjectParent(nullptr);
    world.playerUnit = nullptr;
    WorldFrameFixture::TearDown();
  }

  // The player still at `from` in the last step's cache, now at `to`.
  void Move(Vec3 from, Vec3 to) {
    player->SetObjectPosition(from.x, from.y, from.z);
    player->CacheObjectWorld();
    player->SetObjectPosition(to.x, to.y, to.z);
  }
  struct Rect {
    float x0, y0, x1, y1;
  };
  static Rect RectOf(const render::DisplayObject& o) {
    Rect r{};
    EXPECT_EQ(o.GetObjectSurfacePixelRect(&r.x0, &r.y0, &r.x1, &r.y1), 1);
    return r;
  }
  static std::string TextOf(const render::DisplayObject& o) { return o.text ? o.text : "<none>"; }
  // A named enemy unit with a model at `at`.
  units::UnitRecord* Enemy(int slot, Vec3 at, const char* team = "red") {
    units::UnitRecord* u = Record(Place(slot, red, at));
    u->type = &enemyType;
    u->hp = u->maxHp = 100;
    u->unitId = slot;
    u->team.Set(team);
    u->printedTeam.Set(team);
    return u;
  }
  // A type of the database with a name image and a white radar symbol
  // (type images load for the database's own types).
  units::UnitType& AddRadarType() {
    test::WriteFile("radar.png", rendertest::MakeBmp(8, 8, std::vector<uint32_t>(64, 0xFFFFFF)));
    world.unitDatabase->graphics = &gs;
    world.unitDatabase->types.push_back(std::make_unique<units::UnitType>());
    units::UnitType& type = *world.unitDatabase->types.back();
    type.hudNameFile = "enemy.png";
    type.hudRadarFile = "radar.png";
    return type;
  }
};

TEST_F(HudWorldTest, EveryImageLoadsAndAMissingOneLeavesItsSpritesBare) {
  for (int i = 0; i < ui::kHudImageCount; i++) EXPECT_TRUE(hud.imageLoaded[i]) << ui::kHudImages[i].file;
  EXPECT_TRUE(hud.block[ui::kSpeedTape].GetObjectSurface());

  ASSERT_EQ(std::remove((work.Path() + "/ZadAzorad/Hud/hud_speedbar.png").c_str()), 0);
  ASSERT_EQ(hud.BuildHudSprites(), 1);
  EXPECT_FALSE(hud.imageLoaded[ui::kImgSpeedbar]);
  EXPECT_EQ(hud.block[ui::kSpeedTape].GetObjectSurface(), nullptr);
  EXPECT_TRUE(hud.block[ui::kSpeedBox].GetObjectSurface());
  // The update and the draw go on without it.
  hud.UpdateFlightHud();
  EXPECT_EQ(Frame(), 1);
  hud.DrawHud();
}

TEST_F(HudWorldTest, SpeedDigitsAndTapeFollowTheDistanceMovedThisStep) {
  Move({0, 0, 0}, {0, 0, 0});
  hud.UpdateFlightHud();
  EXPECT_EQ(TextOf(hud.block[ui::kSpeedDigits]), "  0");
  Rect r = RectOf(hud.block[ui::kSpeedTape]);
  EXPECT_FLOAT_EQ(r.y0, 400);
  EXPECT_FLOAT_EQ(r.y1, 880);
  EXPECT_FLOAT_EQ(r.x0, 0);
  EXPECT_FLOAT_EQ(r.x1, 32);

  // One unit a step is 216 km/h; its tape offset 345.6 wraps to 345.
  Move({0, 0, 0}, {0, 0, 1});
  hud.UpdateFlightHud();
  EXPECT_EQ(TextOf(hud.block[ui::kSpeedDigits]), "216");
  r = RectOf(hud.block[ui::kSpeedTape]);
  EXPECT_FLOAT_EQ(r.y0, 400 - 345);
  EXPECT_FLOAT_EQ(r.y1, 880 - 345);
}

// Where a sprite lies on the HUD frame, in the frame's units: its texel
// rectangle moved by its pivot, scaled and placed; a text spans its cells.
struct FrameBox {
  float x0, y0, x1, y1;
};
FrameBox OnFrame(const render::DisplayObject& o, int cells = 1) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  o.GetObjectSurfacePixelRect(&x0, &y0, &x1, &y1);
  const Vec3 pivot = o.GetObjectPivot(), scale = o.GetObjectScale(), at = o.GetObjectPosition();
  const float w = (x1 - x0) * float(cells), h = y1 - y0;
  float ax = (0 - pivot.x) * scale.x + at.x, bx = (w - pivot.x) * scale.x + at.x;
  float ay = (0 - pivot.y) * scale.y + at.y, by = (h - pivot.y) * scale.y + at.y;
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// The speed and altitude digits are read inside their boxes (the digits'
// whole row, three and four cells), clear of the tapes' pointers below.
TEST_F(HudWorldTest, SpeedAndAltitudeDigitsSitInsideTheirBoxes) {
  struct Case {
    int digits, box, bracket, cells;
  } cases[] = {{ui::kSpeedDigits, ui::kSpeedBox, ui::kSpeedBracket, 3},
               {ui::kAltitudeDigits, ui::kAltitudeBox, ui::kAltitudeBracket, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    ASSERT_EQ(hud.block[c.digits].GetObjectParent(), hud.block[c.box].GetObjectParent());
    const FrameBox d = OnFrame(hud.block[c.digits], c.cells), b = OnFrame(hud.block[c.box]);
    const FrameBox p = OnFrame(hud.block[c.bracket]);
    EXPECT_GE(d.x0, b.x0);
    EXPECT_LE(d.x1, b.x1);
    EXPECT_GE(d.y0, b.y0);
    EXPECT_LE(d.y1, b.y1);
    // Centred on the box's middle line, and nowhere over the pointer.
    EXPECT_FLOAT_EQ((d.y0 + d.y1) / 2, (b.y0 + b.y1) / 2);
    EXPECT_TRUE(d.y1 <= p.y0 || d.y0 >= p.y1) << d.y0 << ".." << d.y1 << " over " << p.y0 << ".." << p.y1;
  }
}

// Where a sprite shows on the screen, from -1 to 1 across and down: its
// surface's corners carried to the world and projected by the camera; a
// text of `cells` characters spans that many of its cells to the right.
FrameBox OnScreen(render::GraphicsSystem& gs, render::DisplayObject& o, int cells = 1) {
  FrameBox r{1e9f, 1e9f, -1e9f, -1e9f};
  float left = 1e9f, right = -1e9f;
  for (int i = 0; i < o.vertexCount; i++) {
    left = std::min(left, o.vertices[i].x);
    right = std::max(right, o.vertices[i].x);
  }
  for (int i = 0; i < o.vertexCount; i++)
    for (int k = 0; k < cells; k++) {
      const render::SurfaceVertex& v = o.vertices[i];
      const Vec3 p = gs.ProjectPoint(o.TransformPointToWorld({v.x + float(k) * (right - left), v.y, v.z}));
      r.x0 = std::min(r.x0, p.x);
      r.x1 = std::max(r.x1, p.x);
      r.y0 = std::min(r.y0, -p.y);
      r.y1 = std::max(r.y1, -p.y);
    }
  return r;
}

// The HUD's fixed pieces (the readout boxes, the plates, the message plate
// in both of its places, the clock and the map plate) lie apart and on the
// screen, whatever its shape: 4:3, 16:10, 16:9 and 5:4.
class HudLayoutTest : public HudWorldTest, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override { SetUpAt(GetParam().first, GetParam().second); }
};

TEST_P(HudLayoutTest, TheFixedPiecesLieApartOnTheScreen) {
  world.hudMapShown = 1;
  Frame();
  hud.UpdateFlightHud();
  ASSERT_TRUE(world.hudMap.IsObjectShown());
  // The message plate at its widest row, in each phase's place.
  hud.msgPlate.BuildSurfaceGeometry(gs, 0, 0, 256, 64);
  hud.msgPlate.AlignObjectSurface(0);
  hud.missionClock.SetObjectText("00:00");
  struct Piece {
    const char* name;
    FrameBox at;
  };
  std::vector<Piece> pieces = {
      {"speed box", OnScreen(gs, hud.block[ui::kSpeedBox])},
      {"altitude box", OnScreen(gs, hud.block[ui::kAltitudeBox])},
      {"radar plate", OnScreen(gs, hud.radarPlate)},
      {"compass plate", OnScreen(gs, hud.compassPlate)},
      {"weapon plate", OnScreen(gs, hud.weaponPlate)},
      {"damage plate", OnScreen(gs, hud.damagePlate)},
      {"clock", OnScreen(gs, hud.missionClock, 5)},
      {"map plate", OnScreen(gs, world.hudMap)},
  };
  for (float y : {30.0f, -30.0f}) {
    hud.msgPlate.SetObjectPosition(0, y, 0);
    pieces.push_back({y > 0 ? "message plate, low" : "message plate, high", OnScreen(gs, hud.msgPlate)});
  }
  for (size_t i = 0; i < pieces.size(); i++) {
    const FrameBox& a = pieces[i].at;
    EXPECT_GT(a.x1 - a.x0, 0.01f) << pieces[i].name;
    EXPECT_TRUE(a.x0 >= -1 && a.x1 <= 1 && a.y0 >= -1 && a.y1 <= 1)
        << pieces[i].name << " off the screen: " << a.x0 << ".." << a.x1 << ", " << a.y0 << ".." << a.y1;
    for (size_t j = i + 1; j < pieces.size(); j++) {
      const FrameBox& b = pieces[j].at;
      if (std::string(pieces[i].name).rfind("message", 0) == 0 && std::string(pieces[j].name).rfind("message", 0) == 0)
        continue;  // one place or the other, never both
      EXPECT_TRUE(a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0)
          << pieces[i].name << " " << a.x0 << ".." << a.x1 << ", " << a.y0 << ".." << a.y1 << " covers "
          << pieces[j].name << " " << b.x0 << ".." << b.x1 << ", " << b.y0 << ".." << b.y1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenShapes, HudLayoutTest,
                         ::testing::Values(std::pair{256, 192}, std::pair{320, 200}, std::pair{320, 180},
                                           std::pair{320, 256}));

TEST_F(HudWorldTest, AltitudeShowsFeetAndANegativeHeightFlipsTheTape) {
  struct Case {
    float y;
    int32_t offset;
    const char* digits;
    float scaleY;
    float tapeTop;
  } cases[] = {
      {304.85f, 0, "1000", 0.6f, 400 - 240},   // 400 feet of tape wrap to 240
      {-30.48f, 0, "-100", -0.6f, 400 - 40},   // below zero: flipped, a minus
      {0.0f, 0, "   0", -0.6f, 400},           // zero counts as not above
      {10.0f, 20, "  98", 0.6f, 400 - 39.0f},  // the height offset is added
  };
  for (const Case& c : cases) {
    world.heightOffset = c.offset;
    Move({0, c.y, 0}, {0, c.y, 0});
    hud.UpdateFlightHud();
    EXPECT_EQ(TextOf(hud.block[ui::kAltitudeDigits]), c.digits) << c.y;
    EXPECT_FLOAT_EQ(hud.block[ui::kAltitudeTape].GetObjectScale().y, c.scaleY) << c.y;
    EXPECT_NEAR(RectOf(hud.block[ui::kAltitudeTape]).y0, c.tapeTop, 1.0f) << c.y;
  }
}

TEST_F(HudWorldTest, AmmunitionClockDamageAndSlotName) {
  player->currentWeaponSlot = 3;
  player->ammo[3][0] = 7;
  world.gameTime = 3725;
  hud.UpdateFlightHud();
  EXPECT_EQ(TextOf(hud.ammoDigits), " 07");
  EXPECT_EQ(TextOf(hud.missionClock), "01:02");
  // Slot 3: column 1, row 1 of the slot names.
  const Rect name = RectOf(hud.slotName);
  EXPECT_FLOAT_EQ(name.x0, 128);
  EXPECT_FLOAT_EQ(name.y0, 96);
  EXPECT_FLOAT_EQ(name.x1, 256);
  EXPECT_FLOAT_EQ(name.y1, 128);

  player->ammo[3][0] = 123;
  world.gameTime = -40;
  player->hp = 50;
  hud.UpdateFlightHud();
  EXPECT_EQ(TextOf(hud.ammoDigits), "123");
  EXPECT_EQ(TextOf(hud.missionClock), "00:00");
  EXPECT_EQ(TextOf(hud.damageDigits), "050");
  EXPECT_FLOAT_EQ(RectOf(hud.damageBar).x0, 128);
}

TEST_F(HudWorldTest, WithoutATargetTheRadarWidensToItsLastRange) {
  std::vector<int> seen;
  for (int step = 0; step < 10; step++) {
    hud.UpdateFlightHud();
    seen.push_back(hud.radarIndex);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3}));
  // The plate shows the range's quarter of the image.
  const Rect r = RectOf(hud.radarPlate);
  EXPECT_FLOAT_EQ(r.x0, 256);
  EXPECT_FLOAT_EQ(r.y0, 256);

  // A target 100 ahead with a radar symbol asks for the nearest range.
  enemyType.hudRadarFile = "radar.png";
  player->target = Enemy(2, {0, 0, 100});
  for (int step = 0; step < 12; step++) hud.UpdateFlightHud();
  EXPECT_EQ(hud.radarIndex, 0);
}

TEST_F(HudWorldTest, TheLadderShowsTheBarsWithinTwelveDegreesOfTheCameraPitch) {
  struct Case {
    Vec3 direction;
    std::vector<int> shown;  // bar indices: 0 is +90, 18 the horizon
  } cases[] = {
      {{0, 0, 1}, {16, 17, 18, 19, 20}},
      {{0, 1, 1}, {7, 8, 9, 10, 11}},  // 45 degrees up
      {{0, -1, 0.0001f}, {34, 35, 36}},  // straight down
  };
  for (const Case& c : cases) {
    gs.SetCamera3D({0, 5, 0}, platform::Vec3Normalize(c.direction), {0, 1, 0}, 1.5707964f);
    hud.UpdateFlightHud();
    std::vector<int> shown;
    for (int i = 0; i < ui::kLadderBars; i++) {
      if (!hud.block[i].IsObjectShown()) continue;
      shown.push_back(i);
      EXPECT_TRUE(hud.block[ui::kLeftLabels + i].IsObjectShown()) << i;
      EXPECT_TRUE(hud.block[ui::kRightLabels + i].IsObjectShown()) << i;
      EXPECT_FLOAT_EQ(hud.block[i].GetObjectPosition().y, 5) << "the ladder stands at the eye";
      EXPECT_FLOAT_EQ(hud.block[i].GetObjectAngles().z, 0) << "and stays level";
    }
    EXPECT_EQ(shown, c.shown) << c.direction.y;
  }
  EXPECT_EQ(TextOf(hud.block[ui::kLeftLabels + 36]), "-90");
}

TEST_F(HudWorldTest, RadarBlipsTurnWithThePlayerAndFadeAtTheEdge) {
  units::UnitType& radarType = AddRadarType();
  hud.blinkOff = 1;
  // The player faces +x; the radar turns with it.
  player->SetObjectLookAt({1, 0, 0}, nullptr);
  units::UnitRecord* ahead = Enemy(2, {300, 0, 0});
  units::UnitRecord* behind = Enemy(3, {-700, 0, 0});
  units::UnitRecord* far = Enemy(4, {0, 0, 2000});
  for (units::UnitRecord* u : {ahead, behind, far}) u->type = &radarType;
  ahead->flags |= units::kUnitTarget;
  player->target = ahead;
  hud.UpdateFlightHud();
  ASSERT_EQ(hud.radarIndex, 0);

  auto blip = [&](units::UnitRecord* u) { return world::GetSlotHudSprite(world, u->unitId, ui::kSlotRadar); };
  ASSERT_EQ(blip(ahead)->GetObjectParent(), &hud.radarPlate);
  ASSERT_TRUE(blip(ahead)->IsObjectShown());
  Vec3 at = blip(ahead)->GetObjectPosition();
  EXPECT_NEAR(at.x, 0, 0.01f);
  EXPECT_NEAR(at.y, -64, 0.01f) << "300 of 600 ahead: half way up the plate";
  float colour[4];
  blip(ahead)->GetObjectColor(colour);
  EXPECT_FLOAT_EQ(colour[0], 1);
  EXPECT_FLOAT_EQ(colour[1], 0.25f);
  EXPECT_FLOAT_EQ(colour[3], 0.75f);
  // Behind, past the plate's edge: clamped to it.
  ASSERT_TRUE(blip(behind)->IsObjectShown());
  at = blip(behind)->GetObjectPosition();
  EXPECT_NEAR(at.y, 120, 0.01f);
  blip(behind)->GetObjectColor(colour);
  EXPECT_FLOAT_EQ(colour[1], 1) << "an enemy that is no TARGET is yellow";
  EXPECT_FLOAT_EQ(colour[3], 0.5f) << "at two thirds of the alpha";
  EXPECT_FALSE(blip(far)->IsObjectShown()) << "beyond the radar's circle";
  // The reference unit's blip blinks unless the blink is off.
  hud.blinkOff = 0;
  for (int step : {0, 1, 3}) {
    world.stepCounter = step;
    hud.UpdateFlightHud();
    blip(ahead)->GetObjectColor(colour);
    EXPECT_FLOAT_EQ(colour[3], step % 3 == 0 ? 0.0f : 0.75f) << step;
  }
  // The map, once its keys show it: blips at an eighth of a third of the
  // distance from the map centre.
  auto mapBlip = [&](units::UnitRecord* u) { return world::GetSlotHudSprite(world, u->unitId, ui::kSlotMap); };
  EXPECT_FALSE(mapBlip(ahead)->IsObjectShown());
  world.hudMapShown = 1;
  hud.mapCentre = {-300, 0, 0};
  hud.UpdateFlightHud();
  ASSERT_TRUE(world.hudMap.IsObjectShown());
  ASSERT_TRUE(mapBlip(ahead)->IsObjectShown());
  EXPECT_NEAR(mapBlip(ahead)->GetObjectPosition().x, 600.0f / 24.0f, 0.01f);
  EXPECT_NEAR(mapBlip(far)->GetObjectPosition().y, -2000.0f / 24.0f, 0.01f);
  mapBlip(ahead)->GetObjectColor(colour);
  EXPECT_FLOAT_EQ(colour[3], 0.75f);
  // A dead unit leaves the radar.
  ahead->hp = 0;
  hud.UpdateFlightHud();
  EXPECT_FALSE(blip(ahead)->IsObjectShown());
}

// A jammed radar turns by a random angle from the game's generator: one
// number a step, drawn whether or not a renderer draws the HUD, so a run
// without one keeps the game's sequence. Unjammed, nothing is drawn.
TEST_F(HudWorldTest, AJammedRadarDrawsOneNumberAStepWithOrWithoutARenderer) {
  world::GameWorld bare;
  units::UnitRecord barePlayer;
  ui::FlightHud bareHud;
  barePlayer.type = &playerType;
  bare.playerUnit = &barePlayer;
  bareHud.world = &bare;
  struct Case {
    uint32_t level, flags;
    int draws;
  } cases[] = {{2, 1, 1}, {2, 3, 1}, {0, 1, 0}, {2, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " flags " << c.flags);
    for (units::UnitRecord* u : {player, &barePlayer}) {
      u->flightWords[3] = c.level;
      u->flightWords[4] = c.flags;
    }
    world.random.Seed(11);
    bare.random.Seed(11);
    core::RandomGenerator expected;
    expected.Seed(11);
    for (int step = 0; step < 3; step++) {
      hud.UpdateFlightHud();
      bareHud.UpdateFlightHud();
      for (int n = 0; n < c.draws; n++) expected.Next();
      EXPECT_EQ(world.random.seed, expected.seed) << "with the renderer, step " << step;
      EXPECT_EQ(bare.random.seed, expected.seed) << "without one, step " << step;
    }
  }
  bare.playerUnit = nullptr;
  bareHud.world = nullptr;
}

TEST_F(HudWorldTest, MarkersBoxNamedUnitsInViewAndTagTargets) {
  units::UnitRecord* ahead = Enemy(2, {0, 0, 100});
  ahead->flags |= units::kUnitTarget;
  units::UnitRecord* behind = Enemy(3, {0, 0, -100});
  units::UnitRecord* far = Enemy(4, {0, 0, 2500});
  units::UnitRecord* friendTarget = Enemy(5, {0, 20, 100}, "blue");  // clear of the readout boxes
  friendTarget->flags |= units::kUnitTarget;
  player->target = ahead;
  Frame();
  hud.UpdateFlightHud();

  auto sprite = [&](int slot, int k) { return world::GetSlotHudSprite(world, slot, k); };
  ASSERT_TRUE(sprite(2, ui::kSlotMarker)->IsObjectShown());
  const Vec3 at = sprite(2, ui::kSlotMarker)->GetObjectPosition();
  EXPECT_FLOAT_EQ(at.z, 100);
  EXPECT_FLOAT_EQ(hud.markerPositions[2].z, 100) << "the view position is kept for the slot";
  // Beyond lock-on range: the plain box.
  EXPECT_FLOAT_EQ(RectOf(*sprite(2, ui::kSlotMarker)).x0, 0);
  // An enemy TARGET: the red tag; the player's target: its distance.
  ASSERT_TRUE(sprite(2, ui::kSlotTag)->IsObjectShown());
  float colour[4];
  sprite(2, ui::kSlotTag)->GetObjectColor(colour);
  EXPECT_FLOAT_EQ(colour[0], 1);
  EXPECT_FLOAT_EQ(colour[1], 0);
  EXPECT_TRUE(sprite(2, ui::kSlotDistance)->IsObjectShown());
  EXPECT_EQ(TextOf(*sprite(2, ui::kSlotDistance)), "100");
  // A friendly TARGET: the green tag, no distance.
  ASSERT_TRUE(sprite(5, ui::kSlotTag)->IsObjectShown());
  sprite(5, ui::kSlotTag)->GetObjectColor(colour);
  EXPECT_FLOAT_EQ(colour[0], 0.5f);
  EXPECT_FALSE(sprite(5, ui::kSlotDistance)->IsObjectShown());
  // Behind the camera, or beyond 2000: nothing.
  for (int slot : {3, 4}) {
    EXPECT_FALSE(sprite(slot, ui::kSlotMarker)->IsObjectShown()) << slot;
    EXPECT_FLOAT_EQ(hud.markerPositions[size_t(slot)].z, 0) << slot;
  }
  // An important unit is marked past 2000 too, and its place kept.
  units::SetUnitImportant(*far, true);
  hud.UpdateFlightHud();
  EXPECT_TRUE(sprite(4, ui::kSlotMarker)->IsObjectShown());
  EXPECT_FLOAT_EQ(hud.markerPositions[4].z, 2500);
  units::SetUnitImportant(*far, false);
  // The editor's pass takes every named unit in view, the far one too.
  hud.UpdateHudMarkers(nullptr, 0);
  EXPECT_TRUE(sprite(4, ui::kSlotMarker)->IsObjectShown());
  EXPECT_FALSE(sprite(3, ui::kSlotMarker)->IsObjectShown());
  (void)behind;
}

// The bomb sight marks where the bomb on the pylon lands if dropped now: a
// carrier 100 up flying (0, 0, 2) over flat ground drops it to land some
// 444 ahead, not where the hanging bomb's own velocity (its facing, at 1)
// would take it.
// An allied TARGET whose marker would lie over the speed or the altitude
// box is left out while it would (its tag sat over the speed box); away
// from them its box and tag show, and outside the full HUD nothing is left
// out.
TEST_F(HudWorldTest, AMarkerOverTheSpeedOrAltitudeBoxIsLeftOut) {
  units::UnitRecord* ally = Enemy(2, {0, 0, 60}, "blue");
  ally->flags |= units::kUnitTarget;
  Frame();
  hud.UpdateFlightHud();
  auto shown = [&](int k) { return world::GetSlotHudSprite(world, 2, k)->IsObjectShown() != 0; };
  ASSERT_TRUE(shown(ui::kSlotMarker));
  ASSERT_TRUE(shown(ui::kSlotTag));
  // The unit's head moved to where the box's middle shows, 60 ahead.
  const float depth = 60.0f, t = std::tan(gs.GetCameraFov() / 2.0f), aspect = 256.0f / 192.0f;
  for (int box : {ui::kSpeedBox, ui::kAltitudeBox}) {
    SCOPED_TRACE(box);
    const FrameBox b = OnScreen(gs, hud.block[box]);
    const Vec3 head = units::GetUnitHeadPos(*ally), at = ally->GetObjectPosition();
    const Vec3 want = {(b.x0 + b.x1) / 2 * t * aspect * depth, -(b.y0 + b.y1) / 2 * t * depth, depth};
    ally->SetObjectPosition(want.x - (head.x - at.x), want.y - (head.y - at.y), want.z - (head.z - at.z));
    hud.UpdateFlightHud();
    for (int k : {ui::kSlotMarker, ui::kSlotName, ui::kSlotTag}) EXPECT_FALSE(shown(k)) << k;
    world.camera.mode = 2;  // only the markers are drawn: none is left out
    hud.UpdateFlightHud();
    EXPECT_TRUE(shown(ui::kSlotMarker));
    world.camera.mode = 0;
  }
  ally->SetObjectPosition(0, 0, 60);
  hud.UpdateFlightHud();
  EXPECT_TRUE(shown(ui::kSlotMarker));
  EXPECT_TRUE(shown(ui::kSlotTag));
}

TEST_F(HudWorldTest, TheBombSightMarksWhereABombDroppedNowLands) {
  units::UnitType bombType;
  bombType.typeValue = units::kTypeBomb;
  bombType.attributes = units::kAttrWeapon | units::kAttrBomb;
  bombType.reloadTime = 1;
  playerType.payload[0] = 1;
  playerType.weaponPos[0][0] = {0, -1, 0};
  player->SetObjectPosition(0, 100, 0);
  player->velocity = {0, 0, 2};
  units::SetWeapon(world, *player, 0, &bombType);
  units::SpawnWeaponSlot(world, *player, 0, 0);
  ASSERT_NE(units::ReadUnitCockpit(*player).weaponChildren[0][0], nullptr);
  // The ground: a large flat unit whose top is y = 0.
  type.attributes |= units::kAttrLarge;
  Place(3, white, {0, -1, 0}, {5000, 1, 5000});
  world::NoteUnitSlotLive(world, 3);  // walked by the segment tests
  Frame();
  hud.UpdateFlightHud();
  ASSERT_TRUE(hud.bombSight.IsObjectShown());
  const Vec3 at = hud.bombSight.GetObjectPosition();
  EXPECT_NEAR(at.x, 0.0f, 1e-3f);
  EXPECT_NEAR(at.y, 0.0f, 1e-3f);
  EXPECT_NEAR(at.z, 444.0f, 3.0f);
  EXPECT_TRUE(hud.bombLine.IsObjectShown());
  units::ReleaseWeaponChildren(world, *player, -1);
}

TEST_F(HudWorldTest, TheMessageRowFollowsTheAlertWordsAndThePhase) {
  struct Case {
    int step;  // frame rate 60: (30 x step / 60) bit 0 is the phase
    uint32_t missile, warning, caution, area;
    int16_t hit;
    int row;
  } cases[] = {
      {0, 2, 1, 1, 0, 0, 0},  {0, 0, 1, 1, 0, 0, 1},  {0, 0, 0, 1, 0, 0, 2},
      {0, 0, 0, 0, 0, 0, -1}, {2, 2, 0, 0, 1, 0, 4},  {3, 0, 0, 0, 0, 60, 7},
      {2, 0, 0, 0, 0, 0, -1}, {4, 2, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    world.stepCounter = c.step;
    player->flightWords[2] = c.missile;
    player->flightWords[1] = c.warning;
    player->flightWords[0] = c.caution;
    player->flightWords[5] = c.area;
    player->hitMark = c.hit;
    hud.UpdateFlightHud();
    EXPECT_EQ(hud.messageRow, c.row) << "step " << c.step << " missile " << c.missile << " hit " << c.hit;
    if (c.row >= 0) {
      EXPECT_FLOAT_EQ(RectOf(hud.msgText).y0, 64.0f * float(c.row));
    }
  }
  // The missile warning turns the HUD red.
  player->flightWords[2] = 2;
  hud.UpdateFlightHud();
  float colour[4];
  hud.block[ui::kSpeedBox].GetObjectColor(colour);
  EXPECT_FLOAT_EQ(colour[0], 1);
  EXPECT_FLOAT_EQ(colour[1], 0.25f);
}

// [SECTION] Drawing

class HudDrawTest : public HudWorldTest {
 protected:
  void SetUp() override {
    HudWorldTest::SetUp();
    world.host.user = &hud;
    world.host.drawHud = [](void* user) { static_cast<ui::FlightHud*>(user)->DrawHud(); };
  }
  void TearDown() override {
    world.host.drawHud = nullptr;
    HudWorldTest::TearDown();
  }
  // A frame of the scene with the HUD placed for the camera of the last one.
  Picture Draw() {
    Frame();
    hud.UpdateFlightHud();
    Frame();
    return Scene();
  }
  static int CountGreen(const Picture& p) {
    int n = 0;
    for (const Rgb& c : p.pixels) n += c.g >= 150 && c.g > c.r + 60 ? 1 : 0;
    return n;
  }
  void SaveShot(const char* name) {
    // TKW4_HUD_SHOTS names a folder for the pictures (looked at by hand).
    if (const char* folder = std::getenv("TKW4_HUD_SHOTS"))
      world.renderTargets.scene[0].SaveTexture(gs, (std::string(folder) + "/" + name).c_str());
  }
};

TEST_F(HudDrawTest, TheCockpitViewShowsHudGreenOverTheScene) {
  units::UnitRecord* enemy = Enemy(2, {0, 0, 60});
  enemy->flags |= units::kUnitTarget;
  player->target = enemy;
  const Picture hudOn = Draw();
  SaveShot("hud_cockpit.bmp");
  EXPECT_GE(CountGreen(hudOn), 200) << "ladder, boxes, tapes and plates";

  world.host.drawHud = nullptr;
  const Picture hudOff = Draw();
  EXPECT_LE(CountGreen(hudOff), 5);
  EXPECT_GE(hudOn.CountDifferences(hudOff), 200);

  // The behind view draws the same set.
  world.host.drawHud = [](void* user) { static_cast<ui::FlightHud*>(user)->DrawHud(); };
  world.camera.mode = 1;
  const Picture behind = Draw();
  SaveShot("hud_behind.bmp");
  EXPECT_GE(CountGreen(behind), 200);
}

TEST_F(HudDrawTest, OutsideTheCockpitAndBehindViewsOnlyMarkersAndOnlyWithTheFlag) {
  units::UnitRecord* enemy = Enemy(2, {0, 0, 60});
  enemy->flags |= units::kUnitTarget;
  world.host.drawHud = nullptr;
  const Picture plain = Draw();
  world.host.drawHud = [](void* user) { static_cast<ui::FlightHud*>(user)->DrawHud(); };

  world.camera.mode = 2;
  hud.markerFlag = 0;
  EXPECT_LE(Draw().CountDifferences(plain), 0) << "mode 2 without the marker flag draws nothing";

  hud.markerFlag = 1;
  const Picture markers = Draw();
  const int changed = markers.CountDifferences(plain);
  EXPECT_GT(changed, 0) << "the marker box";
  world.camera.mode = 0;
  EXPECT_GT(Draw().CountDifferences(plain), changed + 200) << "the whole set in the cockpit";

  // No player unit: nothing at all.
  world.playerUnit = nullptr;
  EXPECT_LE(Draw().CountDifferences(plain), 0);
  world.playerUnit = player;
}

// The HUD skips the slot sprites its record holds hidden, in the update and
// in the draw: through units turning, dying, becoming targets, leaving the
// radar, the map shown and hidden and the unit markers drawn from the other
// views, every slot sprite is shown or hidden, and every frame drawn, as
// when each one is hidden and drawn through the sprite itself.
TEST_F(HudDrawTest, SkippingTheHiddenSlotSpritesShowsAndDrawsAsThePlainWay) {
  units::UnitType& radarType = AddRadarType();
  radarType.defense = 100;
  hud.blinkOff = 1;
  constexpr int kFirst = 2, kCount = 8, kSteps = 36;
  // Ahead near, ahead far off the radar and past 2000, behind, beside.
  const Vec3 places[] = {{0, 0, 80}, {30, 10, 400}, {0, 0, 2500}, {0, 0, -120}, {150, 0, 60}, {-40, -20, 200}};
  std::vector<units::UnitRecord*> enemies;
  for (int i = 0; i < kCount; i++) enemies.push_back(Enemy(kFirst + i, places[i % 6], i % 3 ? "red" : "blue"));
  struct Step {
    std::vector<int32_t> shown;
    Picture picture;
  };
  auto run = [&](bool plain) {
    hud.plainSlotSprites = plain;
    std::vector<Step> steps;
    for (int step = 0; step < kSteps; step++) {
      for (int i = 0; i < kCount; i++) {
        units::UnitRecord* u = enemies[size_t(i)];
        const Vec3 at = places[size_t(step * (i + 1) + i) % 6];
        u->SetObjectPosition(at.x, at.y, at.z);
        u->type = (step + i) % 4 ? &radarType : &enemyType;
        u->hp = (step * 3 + i) % 7 == 0 ? 0 : 100;
        if ((step + i) % 3 == 0) u->flags |= units::kUnitTarget;
        else u->flags &= ~units::kUnitTarget;
      }
      player->target = enemies[size_t(step % kCount)];
      world.hudMapShown = (step / 5) % 2;
      world.camera.mode = step % 9 == 8 ? 2 : 0;
      hud.markerFlag = step % 2;
      Step s;
      s.picture = Draw();
      for (int slot = 0; slot < world::CountUnitSlots(world); slot++)
        for (int k = 0; k < 6; k++)
          if (const render::DisplayObject* o = world::GetSlotHudSprite(world, slot, k)) s.shown.push_back(o->shown);
      steps.push_back(std::move(s));
    }
    return steps;
  };
  const std::vector<Step> plain = run(true);
  const std::vector<Step> skipping = run(false);
  int shownSeen = 0;
  for (int step = 0; step < kSteps; step++) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    EXPECT_EQ(skipping[size_t(step)].shown, plain[size_t(step)].shown);
    EXPECT_EQ(skipping[size_t(step)].picture.CountDifferences(plain[size_t(step)].picture, 0), 0);
    for (int32_t on : plain[size_t(step)].shown) shownSeen += on;
  }
  EXPECT_GT(shownSeen, kSteps) << "the run shows sprites to hide";
}

// The editor's test run starts from a start file of its own, and a new
// start file frees every unit type's images; the scene's units come back of
// the same types in the same slots. Their radar blips load their symbols
// again; a symbol that no longer loads leaves its blip undrawn, as for a
// type that names none, never drawn bare (a plain square).
TEST_F(HudDrawTest, BlipsLoadTheirSymbolsAgainWhenTheTypesImagesWereReleased) {
  units::UnitType& radarType = AddRadarType();
  radarType.defense = 100;
  hud.blinkOff = 1;
  units::UnitRecord* enemy = Enemy(2, {0, 0, 60});
  render::DisplayObject* blip = world::GetSlotHudSprite(world, 2, ui::kSlotRadar);
  auto symbolLoaded = [&] { return blip->GetObjectSurface() && blip->GetObjectSurface()->texture; };
  // The draws of the HUD over a frame of the scene.
  auto hudDraws = [&] {
    Draw();
    gs.Gfx().ResetFrameStats(gs.GetDevice());
    hud.DrawHud();
    return gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls;
  };
  enemy->type = &enemyType;  // names no radar symbol
  const uint32_t none = hudDraws();
  enemy->type = &radarType;
  ASSERT_EQ(hudDraws(), none + 1) << "the blip";
  ASSERT_TRUE(blip->IsObjectShown());
  ASSERT_TRUE(symbolLoaded());

  units::ReleaseUnitTypeResources(*world.unitDatabase, nullptr);
  EXPECT_EQ(hudDraws(), none + 1);
  EXPECT_TRUE(symbolLoaded()) << "loaded again";

  ASSERT_EQ(std::remove((work.Path() + "/radar.png").c_str()), 0);
  units::ReleaseUnitTypeResources(*world.unitDatabase, nullptr);
  EXPECT_EQ(hudDraws(), none) << "no symbol, nothing drawn";
}

TEST_F(HudDrawTest, DepthTestIsOnAfterDrawHudAndDrawUnitMarkersRestoresIt) {
  hud.UpdateFlightHud();
  gs.ClearRenderFlags(render::kRenderDepthTest);
  hud.DrawHud();
  EXPECT_TRUE(gs.GetRenderFlags() & render::kRenderDepthTest);

  gs.ClearRenderFlags(render::kRenderDepthTest);
  hud.DrawUnitMarkers(1);
  EXPECT_FALSE(gs.GetRenderFlags() & render::kRenderDepthTest);
  gs.SetRenderFlags(render::kRenderDepthTest);
  hud.DrawUnitMarkers(0);
  EXPECT_TRUE(gs.GetRenderFlags() & render::kRenderDepthTest);
}

TEST_F(HudDrawTest, ToggleHudSpritesSwitchesTheAdditiveFlagOfTheNonPlateImages) {
  hud.ToggleHudSprites(0);
  EXPECT_FALSE(hud.images[ui::kImgLevel].flags & render::kTexAdditive);
  EXPECT_FALSE(hud.images[ui::kImgTimer].flags & render::kTexAdditive);
  hud.ToggleHudSprites(1);
  for (int i = 0; i < ui::kHudImageCount; i++)
    EXPECT_EQ((hud.images[i].flags & render::kTexAdditive) != 0, ui::kHudImages[i].toggled) << i;
  // The damage plate keeps its mirror addressing and never turns additive.
  EXPECT_TRUE(hud.images[ui::kImgDamagePlate].flags & render::kTexAddressMirror);
}

// [SECTION] Alarms

class HudAlarmTest : public ::testing::Test {
 protected:
  test::ScopedWorkFolder work;
  core::LogSystem log{"system.log", 0};
  core::FilePackageTable packages;
  sound::SoundSystem sound;
  world::GameWorld world;
  units::UnitRecord player;
  ui::FlightHud hud;

  void SetUp() override {
    packages.log = &log;
    sound.log = &log;
    sound.packages = &packages;
    sound.driver = platform::AudioDriver::Null;
    ASSERT_EQ(sound.InitDirectSound(nullptr), 0);
    test::WriteFile("beep.wav", worldtest::TinyWav(80000));
    for (int slot : {16, 17, 18}) ASSERT_GE(sound.LoadSoundEffect({slot}, "beep.wav", 2, 0), 0);
    world.log = &log;
    world.sound = &sound;
    world.playerUnit = &player;
    hud.world = &world;
    player.viewWord = 1;
  }
  void TearDown() override {
    world.playerUnit = nullptr;
    world.sound = nullptr;
    hud.world = nullptr;
  }
  bool Playing(int slot) { return (sound.GetSoundStatus({slot}, sound::kAllCopies) & sound::kStatusPlaying) != 0; }
};

TEST_F(HudAlarmTest, ABeepCountOfTenPlaysFourBeepsOneAfterTheOther) {
  player.damageLevel = 10;
  int beeps = 0;
  for (int frame = 0; frame < 12; frame++) {
    const bool before = Playing(18);
    hud.UpdateHudAlarms();
    if (!before && Playing(18)) beeps++;
    hud.UpdateHudAlarms();  // a beep still sounding holds the next one back
    sound.StopSoundSlot({18}, sound::kAllCopies);  // the beep ends
  }
  EXPECT_EQ(beeps, 4);
  EXPECT_EQ(player.damageLevel, 0);
}

TEST_F(HudAlarmTest, StateNineHundredNinetyNineKeepsTheBeepAndNineHundredNinetyEightSilencesIt) {
  player.damageLevel = 2;
  hud.UpdateHudAlarms();
  ASSERT_TRUE(Playing(18));
  EXPECT_EQ(player.damageLevel, 1);
  // Destroyed, out of the cockpit and behind views: nothing changes.
  player.state = units::kUnitStateDestroyed;
  player.viewWord = 0;
  hud.UpdateHudAlarms();
  EXPECT_TRUE(Playing(18));
  EXPECT_EQ(player.damageLevel, 1);
  // Another state without the flag: stopped and forgotten.
  player.state = 0;
  hud.UpdateHudAlarms();
  EXPECT_FALSE(Playing(18));
  EXPECT_EQ(player.damageLevel, 0);
  // State 998 silences at once, flag or not.
  player.viewWord = 1;
  player.damageLevel = 3;
  hud.UpdateHudAlarms();
  ASSERT_TRUE(Playing(18));
  player.state = units::kUnitStateFinal;
  hud.UpdateHudAlarms();
  EXPECT_FALSE(Playing(18));
  EXPECT_EQ(player.damageLevel, 0);
}

TEST_F(HudAlarmTest, TheWarningLoopsFollowTheAlertWordsWhileTheViewHearsThem) {
  struct Case {
    uint32_t missile, warning;
    int32_t view;
    bool slot16, slot17;
  } cases[] = {
      {2, 0, 1, false, true}, {0, 5, 1, true, false}, {2, 5, 1, true, true},
      {2, 5, 0, false, false}, {0, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    player.flightWords[2] = c.missile;
    player.flightWords[1] = c.warning;
    player.viewWord = c.view;
    hud.UpdateHudAlarms();
    EXPECT_EQ(Playing(16), c.slot16) << c.missile << " " << c.warning << " " << c.view;
    EXPECT_EQ(Playing(17), c.slot17) << c.missile << " " << c.warning << " " << c.view;
  }
  // Without a player unit nothing changes.
  player.flightWords[2] = 2;
  hud.UpdateHudAlarms();
  ASSERT_TRUE(Playing(17));
  world.playerUnit = nullptr;
  player.flightWords[2] = 0;
  hud.UpdateHudAlarms();
  EXPECT_TRUE(Playing(17));
}

}  // namespace
