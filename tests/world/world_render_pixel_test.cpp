// world_render_pixel_test.cpp -- the pixels of small scenes drawn whole by
// RenderFrame: sky and fog, light and shadow, the mirror, glare, the screen
// fade, red-cyan stereo, and every shader switch of the settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "world/world_render_fixture.h"
#include "world/world_services.h"
#include "units/units_record.h"

namespace {

using worldtest::Picture;
using worldtest::Rgb;
using worldtest::WorldFrameFixture;
using world::Vec3;

constexpr float kQuarterTurn = 1.57079633f;

// The largest step in brightness between two rows of column x, with the
// column's colours spelt out for the failure message.
int SharpestStep(const Picture& p, int x, std::string* column) {
  int sharpest = 0;
  for (int y = 0; y < p.h; y++) {
    const Rgb c = p.At(x, y);
    *column += std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + " ";
    if (y > 0) sharpest = std::max(sharpest, std::abs(c.Sum() - p.At(x, y - 1).Sum()));
  }
  return sharpest;
}

class PixelFrameTest : public WorldFrameFixture {
 protected:
  void SetUp() override { StartWorld(); }

  // The settings changed: the next frame rebuilds, then draws.
  Picture RebuildAndDraw() {
    world.renderRebuild = 1;
    EXPECT_EQ(Frame(), 1);
    return Scene();
  }
  // The same, read from the back buffer: the picture on the screen, which
  // alone takes the glare once the composite adds it.
  Picture RebuildAndShow() {
    world.renderRebuild = 1;
    EXPECT_EQ(Frame(), 1);
    return BackBuffer();
  }
  // Two runs' pictures, as many and each the same to the byte.
  static void ExpectSamePictures(const std::vector<Picture>& got, const std::vector<Picture>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i].CountDifferences(want[i], 0), 0) << "picture " << i;
  }
  // The settings changed: a frame rebuilds, then a second is counted alone.
  platform::GfxFrameStats RebuildAndCountNextFrame() {
    world.renderRebuild = 1;
    EXPECT_EQ(Frame(), 1);
    gs.Gfx().ResetFrameStats(gs.GetDevice());
    EXPECT_EQ(Frame(), 1);
    return gs.Gfx().GetFrameStats(gs.GetDevice());
  }
  // A draw cull checked against drawing everything. `show(cull, shown)`
  // turns the cull on or off and shows the objects `shown` names. All
  // together and each alone, the culled frame is the plain one to the byte;
  // an object alone puts green pixels in the frame exactly where `shows`
  // says so, and the cull draws less for it exactly where it does not.
  // Returns the draws the cull leaves out with every object shown.
  uint32_t ExpectCullKeepsTheFrame(const std::vector<bool>& shows,
                                   const std::function<void(bool, const std::vector<bool>&)>& show) {
    auto run = [&](bool cull, const std::vector<bool>& shown) {
      show(cull, shown);
      gs.Gfx().ResetFrameStats(gs.GetDevice());
      EXPECT_EQ(Frame(), 1);
      return std::make_pair(Scene(), gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls);
    };
    auto greenPixels = [](const Picture& p) {
      int n = 0;
      for (const Rgb& c : p.pixels) n += c.g >= 150 && c.r <= 80;
      return n;
    };
    const auto [plain, plainDraws] = run(false, std::vector<bool>(shows.size(), true));
    const auto [culled, culledDraws] = run(true, std::vector<bool>(shows.size(), true));
    EXPECT_EQ(culled.CountDifferences(plain, 0), 0);
    for (size_t i = 0; i < shows.size(); i++) {
      SCOPED_TRACE(testing::Message() << "object " << i << " alone");
      std::vector<bool> one(shows.size(), false);
      one[i] = true;
      const auto [alone, aloneDraws] = run(false, one);
      const auto [aloneCulled, aloneCulledDraws] = run(true, one);
      EXPECT_EQ(aloneCulled.CountDifferences(alone, 0), 0);
      EXPECT_EQ(greenPixels(alone) > 0, shows[i]);
      EXPECT_EQ(aloneCulledDraws < aloneDraws, !shows[i]);
    }
    return plainDraws - culledDraws;
  }

  // Three white discs of the effect pool, of three sizes and glare rates,
  // facing the eye: strong glare from small bright discs. `white8` holds
  // their texture until the test releases it.
  void PlaceGlareDiscs(render::TextureHolder& white8) {
    ASSERT_EQ(white8.CreateFilledTexture(gs, 8, 8, 0xFFFFFFFF, 0), 0u);
    white8.SetTextureFlags(render::kTexAdditive);
    struct Disc {
      float x, y, z, size, glare;
    } discs[] = {{0, -2, 4, 10, 0.5f}, {-2.5f, 1, 5, 4, 1.0f}, {2, 1.5f, 6, 2, 0.2f}};
    for (int i = 0; i < 3; i++) {
      world::EffectObject* disc = world.effectPool[size_t(i)];
      disc->SetObjectSurface(gs, &white8, render::kSurfaceDisc, discs[i].size);
      disc->SetObjectPosition(discs[i].x, discs[i].y, discs[i].z);
      disc->SetObjectAngles(2 * kQuarterTurn, 0, 0);
      disc->SetObjectGlareRate(discs[i].glare);
      disc->SetObjectVisible(1);
    }
  }

  // The sky down to the haze, looking level where nothing else is drawn;
  // the editor's picture keeps its black ground under its grid.
  void ExpectTheSkyRunsDownIntoTheHaze() {
    test::WriteFile("sky.bmp", rendertest::MakeBmp(8, 8, std::vector<uint32_t>(64, 0x707478)));
    world.environment.SetSkyEntry(0, "sky.bmp", "sky.bmp", 0);
    world.environment.SetFogEntry(0, 1200.0f, 4500.0f, {0.66f, 0.75f, 0.88f});
    world::SetupSkyLayers(world);
    gs.SetCamera3D({0, 2, 0}, {0, 0, 1}, {0, 1, 0}, 35.0f * 3.14159265f / 180.0f);
    ASSERT_EQ(Frame(), 1);
    const Picture p = Scene();
    const Rgb haze{168, 191, 224};
    for (int x : {2, p.w / 2, p.w - 3}) {
      SCOPED_TRACE(testing::Message() << "column " << x);
      std::string column;
      const int sharpest = SharpestStep(p, x, &column);
      EXPECT_LE(sharpest, 60) << column;
      const Rgb bottom = p.At(x, p.h - 1);
      EXPECT_NEAR(bottom.r, haze.r, 6) << column;
      EXPECT_NEAR(bottom.g, haze.g, 6) << column;
      EXPECT_NEAR(bottom.b, haze.b, 6) << column;
      EXPECT_LE(p.At(x, 0).Sum(), haze.Sum() - 60) << "the sky overhead shows its own colour: " << column;
    }
    world.state = world::WorldState::Edit;
    ASSERT_EQ(Frame(), 1);
    EXPECT_LE(Scene().At(p.w / 2, p.h - 1).Sum(), 6);
  }

  // The glare tests' single disc: white, additive, 10 across, 2 below the
  // eye and 4 ahead with its face turned up to it, half of its light given
  // to the glare. Null when its texture cannot be made.
  world::EffectObject* PlaceGlareDisc(render::TextureHolder& white8) {
    if (white8.CreateFilledTexture(gs, 8, 8, 0xFFFFFFFF, 0) != 0u) return nullptr;
    white8.SetTextureFlags(render::kTexAdditive);
    world::EffectObject* disc = world.effectPool[0];
    disc->SetObjectSurface(gs, &white8, render::kSurfaceDisc, 10);
    disc->SetObjectPosition(0, -2, 4);
    disc->SetObjectAngles(2 * kQuarterTurn, 0, 0);
    disc->SetObjectGlareRate(0.5f);
    disc->SetObjectVisible(1);
    return disc;
  }

  // The disc's second row from its top and the first bright pixel of that
  // row: false when no bright pixel is drawn.
  static bool FindDiscEdge(const Picture& p, int* row, int* left) {
    *row = *left = -1;
    for (int y = 0; y < p.h && *row < 0; y++)
      for (int x = 0; x < p.w; x++)
        if (p.At(x, y).Sum() >= 600) {
          *row = y + 1;
          break;
        }
    for (int x = 0; *row >= 0 && *row < p.h && x < p.w && *left < 0; x++)
      if (p.At(x, *row).Sum() >= 600) *left = x;
    return *row >= 0 && *left >= 0;
  }

  // Puts the discs' effect objects back and releases their texture.
  void RemoveGlareDiscs(render::TextureHolder& white8) {
    for (int i = 0; i < 3; i++) world::ResetEffectObject(*world.effectPool[size_t(i)]);
    white8.ReleaseTexture(gs);
  }

  // A blue sky, an orange fog from 5 to 40 ahead, a sun from above, shadows.
  void FogFromFiveToForty() {
    PlainSky(0x2040C0);
    world.environment.SetFogEntry(0, 5.0f, 40.0f, {0.8f, 0.6f, 0.2f});
    world.environment.SetLightEntry(0, {0.6f, -1, 0.3f}, {1, 1, 1}, {0.2f, 0.2f, 0.2f});
    world.environment.SetShadowEntry(0, 1);
    world.camera.worldScale = 0.01f;
  }

  // The frame with the fog cut off, then on (each the second after a
  // rebuild), and the program binds of each: the cut's twin binds more.
  void FramesWithoutAndWithFogCut(Picture frames[2], uint32_t programs[2]) {
    for (int cut = 0; cut < 2; cut++) {
      gs.SetFogCut(cut == 1);
      programs[cut] = RebuildAndCountNextFrame().programBinds;
      frames[cut] = BackBuffer();
    }
  }
};

// The frames with the settings' shader switch off: the fixed pipeline.
class FixedPipelineFrameTest : public PixelFrameTest {
 protected:
  void SetUp() override { StartWorld(kWidth, kHeight, 0); }
};

// [SECTION] Sky, fog and light

TEST_F(PixelFrameTest, TheSkyShowsAtTheTopAndFogTakesTheFarBoxMoreThanTheNearOne) {
  PlainSky(0x2040C0);
  ASSERT_EQ(Frame(), 1);
  const Rgb sky = Scene().At(32, 0);
  EXPECT_NEAR(sky.r, 0x20, 24);
  EXPECT_NEAR(sky.g, 0x40, 24);
  EXPECT_NEAR(sky.b, 0xC0, 24);

  // Yellow fog from 5 to 40: a red box 6 ahead on the left, one 12 ahead
  // on the right.
  world.environment.SetFogEntry(0, 5.0f, 40.0f, {1, 1, 0});
  Place(1, red, {-3, 0, 6});
  Place(2, red, {3, 0, 12});
  ASSERT_EQ(Frame(), 1);
  const Picture p = Scene();
  const Rgb nearBox = p.At(20, 24), farBox = p.At(38, 24), top = p.At(32, 0);
  EXPECT_GE(nearBox.r, 200);
  EXPECT_GE(farBox.r, 200);
  EXPECT_GE(farBox.g - nearBox.g, 30) << "the far box takes more of the fog's yellow";
  EXPECT_LE(farBox.b, 40) << "the fog's colour, not a grey";
  // The sky far beyond the fog is the fog's colour.
  EXPECT_GE(top.r, 230);
  EXPECT_GE(top.g, 230);
  EXPECT_LE(top.b, 30);
}

// The sky layers hang over the viewer and end some 7 degrees above the
// horizon. Looking level over a world that draws nothing else, the sky runs
// down into the haze: no row of the view is left black and no step between
// two rows is sharper than the haze's own fall.
TEST_F(PixelFrameTest, TheSkyRunsDownIntoTheHazeWhereNothingElseIsDrawn) { ExpectTheSkyRunsDownIntoTheHaze(); }

// The same with the settings' shader switch off: the fixed pipeline fades
// the sheets into the fog as the effect does, so they do not end in a hard
// line across the haze.
TEST_F(FixedPipelineFrameTest, TheSkyRunsDownIntoTheHazeWhereNothingElseIsDrawn) {
  ASSERT_EQ(gs.GetEffect(), nullptr);
  ExpectTheSkyRunsDownIntoTheHaze();
}

// The Demo's horizon walls, far out in the haze, stay under the sky's rim:
// seen from the runway the sky runs down over them into the haze without a
// hard edge along their tops.
TEST_F(PixelFrameTest, TheDemosHorizonLeavesTheSkyWhole) {
  const char* source = std::getenv("TKW4_SOURCE_DIR");
  std::filesystem::create_directory_symlink(std::filesystem::path(source ? source : ".") / "games" / "Demo", "Demo");
  test::WriteFile("sky.bmp", rendertest::MakeBmp(8, 8, std::vector<uint32_t>(64, 0x707478)));
  world.environment.SetSkyEntry(0, "sky.bmp", "sky.bmp", 0);
  world.environment.SetFogEntry(0, 1200.0f, 4500.0f, {0.66f, 0.75f, 0.88f});
  LoadMap("{HORIZON:{MODEL_FILE:\"Demo\\\\Map\\\\horizon.x\",TEXTURE_LARGE_FILE:\"Demo\\\\Map\\\\wall.bmp\"}}",
          "[{ID:\"HORIZON\",POS:{x:0,y:0,z:0}}]");
  // The Falcon's view down the runway, a little raised.
  gs.SetCamera3D({0, 2, -899}, {0, 0.05f, 1}, {0, 1, 0}, 35.0f * 3.14159265f / 180.0f);
  ASSERT_EQ(Frame(), 1);
  const Picture p = Scene();
  for (int x : {2, p.w / 2, p.w - 3}) {
    std::string column;
    const int sharpest = SharpestStep(p, x, &column);
    EXPECT_LE(sharpest, 60) << "column " << x << ": " << column;
  }
}

// The haze behind the sky sheets, cleared to the fog colour where its face
// would show that colour alone, gives the frames of drawing the face to the
// byte: the scene, the screen and the glare levels, under the switches that
// add outputs to the sky's pass, for haze colours that fall between two
// byte values, on a byte's half step and at the ends of the range, looking
// level, up, rolled and down at a box, with glaring discs in view. The face
// is a draw fewer a frame. A fog ending past the face, or the mirror image
// (which clips its sky at the water), still draw it or nothing as before.
TEST_F(PixelFrameTest, TheHazeClearedUnderTheSkyDrawsTheFramesOfItsFace) {
  test::WriteFile("sky.bmp", rendertest::MakeBmp(8, 8, std::vector<uint32_t>(64, 0x707478)));
  world.environment.SetSkyEntry(0, "sky.bmp", "sky.bmp", 0);
  world::SetupSkyLayers(world);
  render::TextureHolder white8;
  ASSERT_NO_FATAL_FAILURE(PlaceGlareDiscs(white8));
  Place(1, red, {1, -1, 8});
  const Vec3 hazes[] = {{0.66f, 0.75f, 0.88f}, {100.5f / 255.0f, 0.0f, 1.0f}, {0.0019f, 0.9981f, 127.5f / 255.0f}};
  struct View {
    Vec3 direction, up;
  } views[] = {{{0, 0, 1}, {0, 1, 0}}, {{0, 0.4f, 1}, {0, 1, 0}}, {{0, 0.1f, 1}, {0.5f, 1, 0}}, {{0, -0.3f, 1}, {0, 1, 0}}};
  struct Switches {
    int glare, bloom;
  } cases[] = {{0, 0}, {1, 0}, {1, 1}};
  for (const Switches& c : cases) {
    settings.glare = c.glare;
    settings.bloom = c.bloom;
    for (const Vec3& haze : hazes) {
      SCOPED_TRACE(testing::Message() << "glare " << c.glare << ", bloom " << c.bloom << ", haze " << haze.x << " "
                                      << haze.y << " " << haze.z);
      world.environment.SetFogEntry(0, 1200.0f, 4500.0f, haze);
      std::vector<Picture> frames[2];
      uint32_t draws[2] = {};
      for (int cleared = 0; cleared < 2; cleared++) {
        world.renderTargets.clearSkyBackdrop = cleared == 1;
        world.renderRebuild = 1;
        for (const View& v : views) {
          gs.SetCamera3D({0, 2, 0}, v.direction, v.up, 35.0f * 3.14159265f / 180.0f);
          gs.Gfx().ResetFrameStats(gs.GetDevice());
          ASSERT_EQ(Frame(), 1);
          draws[cleared] += gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls;
          frames[cleared].push_back(Scene());
          frames[cleared].push_back(BackBuffer());
          for (int level = 0; level < world::kGlareLevels && world.renderTargets.glare[level].texture; level++)
            frames[cleared].push_back(ReadHolder(world.renderTargets.glare[level]));
          if (world.renderTargets.bloom.texture) frames[cleared].push_back(ReadHolder(world.renderTargets.bloom));
        }
      }
      ExpectSamePictures(frames[1], frames[0]);
      EXPECT_EQ(draws[1] + 4, draws[0]) << "the face is one draw a frame";
    }
  }
  // The fog ends past the face: it is neither drawn nor cleared, and the
  // sheets' rims end on the clear's black.
  world.environment.SetFogEntry(0, 90000.0f, 95000.0f, {0.66f, 0.75f, 0.88f});
  gs.SetCamera3D({0, 2, 0}, {0, 0, 1}, {0, 1, 0}, 35.0f * 3.14159265f / 180.0f);
  std::vector<Picture> frames;
  uint32_t draws[2] = {};
  for (int cleared = 0; cleared < 2; cleared++) {
    world.renderTargets.clearSkyBackdrop = cleared == 1;
    gs.Gfx().ResetFrameStats(gs.GetDevice());
    ASSERT_EQ(Frame(), 1);
    draws[cleared] = gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls;
    frames.push_back(Scene());
  }
  EXPECT_EQ(draws[1], draws[0]);
  EXPECT_EQ(frames[1].CountDifferences(frames[0], 0), 0);
  EXPECT_LE(frames[1].At(0, kHeight - 1).Sum(), 6) << "below the rims, the clear's black";
  RemoveGlareDiscs(white8);
}

// A wall wholly past the fog's end (near enough to be drawn: the draw
// range goes by its middle), one astride the end, a box before it and a
// long wall from behind the eye that shows only near the end: the frames
// with the unlit draw for meshes wholly in the fog are the same to the
// byte as with every mesh lit, under every switch that changes the mesh
// passes, and the wall past the end shows the fog's colour alone.
TEST_F(PixelFrameTest, MeshesWhollyInTheFogDrawTheSameFramesUnlit) {
  FogFromFiveToForty();
  Place(1, red, {-4, -1, 8});
  Place(2, green, {0, 6, 45}, {40, 3, 1});   // 44 to 46 ahead: wholly past the end
  Place(3, blue, {10, -4, 40}, {6, 2, 1});   // 39 to 41 ahead: astride it
  Place(4, white, {-40, 0, 0}, {1, 4, 100});  // beside the eye, seen from 30 ahead on
  gs.SetCamera3D({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, kQuarterTurn);
  struct Case {
    const char* name;
    int shadow, mirror, bump, glare, bloom, multi;
  } cases[] = {
      {"all off", 0, 0, 0, 0, 0, 0},
      {"fresh installation", 2, 1, 1, 1, 0, 1},
      {"all on", 3, 1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.shadow = c.shadow, settings.mirror = c.mirror, settings.bump = c.bump;
    settings.glare = c.glare, settings.bloom = c.bloom, settings.multiLight = c.multi;
    Picture frames[2];
    uint32_t programs[2] = {};
    FramesWithoutAndWithFogCut(frames, programs);
    if (HasFatalFailure()) return;
    EXPECT_EQ(frames[1].CountDifferences(frames[0], 0), 0);
    EXPECT_GT(programs[1], programs[0]) << "the wall past the end takes the unlit twin";
    const Rgb past = frames[1].At(32, 20), astride = frames[1].At(38, 26), before = frames[1].At(20, 27);
    if (!c.glare && !c.bloom) {
      EXPECT_EQ(past.r, 204);
      EXPECT_EQ(past.g, 153);
      EXPECT_EQ(past.b, 51);
    }
    EXPECT_GT(astride.b, past.b) << "the wall astride the end keeps some of its blue";
    EXPECT_GT(before.r, before.g) << "the near box keeps its red";
  }
  gs.SetFogCut(true);
}

// A model of two boxes (centres and half sizes), one green material: its
// box spans all between them, its triangles only the two boxes.
std::string TwoBoxesText(Vec3 c0, Vec3 h0, Vec3 c1, Vec3 h1) {
  std::string t = "xof 0303txt 0032\nMesh Parts {\n 16;\n";
  char line[128];
  for (int b = 0; b < 2; b++) {
    const Vec3 c = b ? c1 : c0, h = b ? h1 : h0;
    for (int i = 0; i < 8; i++) {
      const float x = (i == 1 || i == 2 || i == 5 || i == 6) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f;
      std::snprintf(line, sizeof line, " %f;%f;%f;%s\n", c.x + x * h.x, c.y + y * h.y, c.z + (i >= 4 ? h.z : -h.z),
                    b == 1 && i == 7 ? ";" : ",");
      t += line;
    }
  }
  static const int kFaces[6][4] = {{3, 2, 1, 0}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
  t += " 12;\n";
  for (int b = 0; b < 2; b++) {
    for (int f = 0; f < 6; f++) {
      const int o = b * 8;
      std::snprintf(line, sizeof line, " 4;%d,%d,%d,%d;%s\n", kFaces[f][0] + o, kFaces[f][1] + o, kFaces[f][2] + o,
                    kFaces[f][3] + o, b == 1 && f == 5 ? ";" : ",");
      t += line;
    }
  }
  t += " MeshNormals {\n  6;\n  0;0;-1;,\n  0;0;1;,\n  -1;0;0;,\n  1;0;0;,\n  0;1;0;,\n  0;-1;0;;\n  12;\n";
  for (int k = 0; k < 12; k++) {
    std::snprintf(line, sizeof line, "  4;%d,%d,%d,%d;%s\n", k % 6, k % 6, k % 6, k % 6, k == 11 ? ";" : ",");
    t += line;
  }
  t += " }\n MeshMaterialList {\n  1;\n  12;\n  0,0,0,0,0,0,0,0,0,0,0,0;\n"
       "  Material Green {\n   0;1;0;1;;\n   10;\n   0;0;0;;\n   0;0;0;;\n  }\n }\n}\n";
  return t;
}

// One model whose box takes in the eye, its triangles a box behind the
// eye and a wall past the fog's end (the horizon of a map, round the
// whole field): its triangles are searched one by one, and it draws unlit,
// to the byte as lit.
TEST_F(PixelFrameTest, AModelInPartsBehindTheEyeAndPastTheFogDrawsUnlit) {
  FogFromFiveToForty();
  render::CMesh parts;
  ASSERT_EQ(rendertest::Build(gs, parts, TwoBoxesText({0, 0, -15}, {3, 3, 3}, {0, 6, 45}, {40, 3, 1}), 0), 1);
  Place(1, parts, {0, 0, 0});
  gs.SetCamera3D({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, kQuarterTurn);
  settings.shadow = 2, settings.mirror = 1, settings.bump = 1, settings.glare = 0, settings.multiLight = 1;
  Picture frames[2];
  uint32_t programs[2] = {};
  FramesWithoutAndWithFogCut(frames, programs);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(frames[1].CountDifferences(frames[0], 0), 0);
  EXPECT_GT(programs[1], programs[0]) << "the model takes the unlit twin";
  const Rgb wall = frames[1].At(32, 20);
  EXPECT_EQ(wall.r, 204);
  EXPECT_EQ(wall.g, 153);
  EXPECT_EQ(wall.b, 51);
  gs.SetFogCut(true);
  world::ClearUnitSlots(world);
  parts.ReleaseMesh();
}

TEST_F(PixelFrameTest, ALitBoxIsBrighterOnItsSunnySide) {
  // A white box turned an eighth round shows two faces, left and right.
  units::UnitRecord* box = Record(Place(1, white, {0, 0, 5}));
  box->SetObjectAngles(0, kQuarterTurn / 2, 0);
  struct Case {
    Vec3 light;
    bool leftLit;
  } cases[] = {{{1, 0, 0}, true}, {{-1, 0, 0}, false}};
  for (const Case& c : cases) {
    world.environment.SetLightEntry(0, c.light, {1, 1, 1}, {0.2f, 0.2f, 0.2f});
    ASSERT_EQ(Frame(), 1);
    const Picture p = Scene();
    const Rgb left = p.At(29, 24), right = p.At(35, 24);
    const Rgb& lit = c.leftLit ? left : right;
    const Rgb& unlit = c.leftLit ? right : left;
    EXPECT_GE(lit.Sum(), 600) << "light " << c.light.x;
    EXPECT_GE(unlit.Sum(), 90) << "the ambient light still reaches the shadowed side";
    EXPECT_LE(unlit.Sum(), 240) << "light " << c.light.x;
  }
}

// [SECTION] Engine flames

// A unit's engine flame hangs behind it, turns with it and shows while its
// engine burns: a red box ahead, its green "flame" 3 behind its tail point
// swung out to the side when the unit turns a quarter round.
TEST_F(PixelFrameTest, AnEngineFlameDrawsBehindItsUnitWhileTheEngineBurns) {
  type.enginePos[0] = {0, 0, -3};
  units::UnitRecord* unit = Record(Place(1, red, {0, 0, 10}, {0.5f, 0.5f, 0.5f}));
  unit->SetObjectScale(1, 1, 1);
  unit->hp = unit->maxHp = 10;
  unit->unitId = 1;
  render::DisplayObject& flame = world::MakeSlotSprites(world, 1)->flames[0];
  flame.SetObjectModel(&green);
  flame.SetObjectParent(unit);
  flame.SetObjectPosition(0, 0, -3);
  auto greenAt = [](const Picture& p, int x, int y) {
    Rgb c = p.At(x, y);
    return c.g >= 150 && c.r <= 80;
  };
  // The engine stopped: no flame, only the unit.
  units::SetUnitEngineRpm(*unit, 0.0f);
  world::HideEngineFlames(world, 1);
  world::LightEngineFlames(world, *unit);
  ASSERT_EQ(Frame(), 1);
  Picture off = Scene();
  EXPECT_GE(off.At(32, 24).r, 150);
  // Burning, turned a quarter round: the flame stands off to the side the
  // unit's tail now points to.
  unit->SetObjectAngles(0, -kQuarterTurn, 0);
  const bool tailRight = unit->TransformPointToWorld({0, 0, -3}).x > 0.0f;
  units::SetUnitEngineRpm(*unit, 2.5f);  // scale z 1: the box's own length
  world::HideEngineFlames(world, 1);
  world::LightEngineFlames(world, *unit);
  ASSERT_TRUE(flame.IsObjectShown());
  ASSERT_EQ(Frame(), 1);
  Picture on = Scene();
  int tailSide = 0, noseSide = 0;
  for (int y = 0; y < on.h; y++)
    for (int x = 0; x < on.w; x++) {
      if (!greenAt(on, x, y)) continue;
      ((x > 32) == tailRight ? tailSide : noseSide)++;
    }
  EXPECT_GT(tailSide, 20) << "on the tail's side";
  EXPECT_EQ(noseSide, 0) << "on the nose's side";
  for (int y = 0; y < off.h; y++)
    for (int x = 0; x < off.w; x++) ASSERT_FALSE(greenAt(off, x, y)) << x << "," << y;
}

// Flames are drawn only where their boxes may reach the view: the same
// frame to the byte as drawing every lit flame, fewer draws. Each unit is a
// red box with its green flame 3 behind it (under the unit's scale). A
// flame out to the side, one below the frame and one behind the eye; and
// one whose unit is stretched 8 times across, so
// that the flame's box reaches into the view from a place its own radius
// would call outside (a unit of its own scale would show no green there).
TEST_F(PixelFrameTest, FlamesOutOfViewAreLeftOutWithTheSameFrame) {
  gs.SetSubPixelCull(false);  // it would leave out the same draws
  type.enginePos[0] = {0, 0, -3};
  struct Case {
    Vec3 at, scale;
    bool shows;  // green pixels of the flame in the frame
  } cases[] = {
      {{0, 0, 10}, {0.5f, 0.5f, 0.5f}, true},    // ahead
      {{-60, 0, 10}, {1, 1, 1}, false},          // out to the left
      {{0, 0, -10}, {1, 1, 1}, false},           // behind the eye
      {{0, -40, 10}, {1, 1, 1}, false},          // below the frame
      {{-13, -3, 10}, {8, 1, 1}, true},          // stretched into view from the left
  };
  std::vector<render::DisplayObject*> flames;
  int slot = 1;
  for (const Case& c : cases) {
    units::UnitRecord* unit = Record(Place(slot, red, c.at, c.scale));
    unit->hp = unit->maxHp = 10;
    unit->unitId = slot;
    render::DisplayObject& flame = world::MakeSlotSprites(world, slot)->flames[0];
    flame.SetObjectModel(&green);
    flame.SetObjectParent(unit);
    flame.SetObjectPosition(0, 0, -3);
    units::SetUnitEngineRpm(*unit, 2.5f);  // scale z 1: the box's own length
    world::HideEngineFlames(world, slot);
    world::LightEngineFlames(world, *unit);
    ASSERT_TRUE(flame.IsObjectShown());
    flames.push_back(&flame);
    slot++;
  }
  std::vector<bool> shows;
  for (const Case& c : cases) shows.push_back(c.shows);
  const uint32_t left = ExpectCullKeepsTheFrame(shows, [&](bool cull, const std::vector<bool>& lit) {
    world.renderTargets.cullFlames = cull;
    for (size_t i = 0; i < flames.size(); i++) flames[i]->SetObjectVisible(lit[i] ? 1 : 0);
  });
  EXPECT_GT(left, 0u);
}

// Effect object `i` of the pool as a camera-facing quad 1.6 a side of the
// texture `green`, at `at`, facing the eye.
void PutGreenQuad(render::GraphicsSystem& gs, world::GameWorld& world, render::TextureHolder* green, size_t i,
                  Vec3 at) {
  world::EffectObject* quad = world.effectPool[i];
  quad->SetObjectSurface(gs, green, render::kSurfaceSprite, 4);
  quad->SetObjectScale(0.2f, 0.2f, 0.2f);
  quad->SetObjectPosition(at.x, at.y, at.z);
  quad->SetObjectAngles(2 * kQuarterTurn, 0, 0);
}

// A camera-facing quad (an effect sprite: smoke, a cloud) wholly past one
// side of the view is not drawn: the same frame to the byte as drawing
// every quad, fewer draws. Green quads 1.6 a side, each within the loose
// sphere test that lets it through: one ahead, one out to the left, one
// below the frame, one behind the eye, and one whose centre lies past the
// left edge while its edge reaches a pixel's centre in.
TEST_F(PixelFrameTest, QuadsOutOfViewAreLeftOutWithTheSameFrame) {
  gs.SetSubPixelCull(false);
  render::TextureHolder green8;
  ASSERT_EQ(green8.CreateFilledTexture(gs, 8, 8, 0xFF00FF00, 0), 0u);
  struct Case {
    Vec3 at;
    bool shows;  // green pixels of the quad in the frame
  } cases[] = {
      {{0, 0, 8}, true},       // ahead
      {{-17, 0, 10}, false},   // out to the left
      {{0, -11, 10}, false},   // below the frame
      {{0, 0, -3}, false},     // behind the eye
      {{-13.8f, 0, 10}, true},  // centre outside, an edge in the view
  };
  for (size_t i = 0; i < std::size(cases); i++) PutGreenQuad(gs, world, &green8, i, cases[i].at);
  std::vector<bool> shows;
  for (const Case& c : cases) shows.push_back(c.shows);
  const uint32_t left = ExpectCullKeepsTheFrame(shows, [&](bool cull, const std::vector<bool>& shown) {
    gs.SetOffViewQuadCull(cull);
    for (size_t i = 0; i < shown.size(); i++) world.effectPool[i]->SetObjectVisible(shown[i] ? 1 : 0);
  });
  EXPECT_EQ(left, 3u);
  for (size_t i = 0; i < std::size(cases); i++) world::ResetEffectObject(*world.effectPool[i]);
  green8.ReleaseTexture(gs);
}

// [SECTION] Shadows

// A green box 0.5 over a white ground, seen from above and in front, the
// sun above and to the left: its shadow falls on the ground to its right.
class ShadowPixelTest : public PixelFrameTest {
 protected:
  void SetUp() override {
    PixelFrameTest::SetUp();
    world.camera.worldScale = 0.01f;  // the cascades of 8 and 30 units
    world.environment.SetLightEntry(0, {0.6f, -1, 0.3f}, {1, 1, 1}, {0.2f, 0.2f, 0.2f});
    Place(1, white, {0, -0.1f, 0}, {20, 0.1f, 20});
    Place(2, green, {0, 1.5f, 0});
    gs.SetCamera3D({0, 4, -4}, platform::Vec3Normalize({0, -1, 1}), platform::Vec3Normalize({0, 1, 1}),
                   kQuarterTurn);
  }
  Picture Draw(int shadowSetting, int shadowState) {
    settings.shadow = shadowSetting;
    world.environment.SetShadowEntry(0, shadowState);
    return RebuildAndDraw();
  }
  // Map objects for the static shadow maps: a white ground and a red tower
  // standing on it.
  void LoadGroundAndTower() {
    test::WriteFile("ground.x", BoxText("1.000000;1.000000;1.000000;1.000000;;"));
    test::WriteFile("tower.x", BoxText("1.000000;0.000000;0.000000;1.000000;;"));
    LoadMap("{GROUND:{MODEL_FILE:\"ground.x\",SCALE:{x:20,y:0.05,z:20}},"
            "TOWER:{MODEL_FILE:\"tower.x\",SCALE:{x:0.5,y:2,z:0.5}}}",
            "[{ID:\"GROUND\",POS:{x:0,y:-0.25,z:0}},{ID:\"TOWER\",POS:{x:-2,y:1,z:1}}]");
  }
  // The frame after a rebuild at SHADOW `shadow` (the first draws the
  // static maps): its draw calls and culled draws, the scene and the far
  // cascades' dynamic maps.
  struct ShadowFrame {
    std::vector<Picture> pictures;
    uint32_t draws = 0;
    uint64_t culls = 0;
  };
  ShadowFrame SecondFrameAt(int shadow) {
    ShadowFrame r;
    settings.shadow = shadow;
    world.environment.SetShadowEntry(0, 1);
    world.renderRebuild = 1;
    EXPECT_EQ(Frame(), 1);
    gs.Gfx().ResetFrameStats(gs.GetDevice());
    gs.ResetSubPixelCulls();
    EXPECT_EQ(Frame(), 1);
    r.draws = gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls;
    r.culls = gs.SubPixelCulls();
    r.pictures.push_back(Scene());
    for (int e = 1; e < world::kShadowCascades; e++)
      if (world.renderTargets.shadow[e][0].texture) r.pictures.push_back(ReadHolder(world.renderTargets.shadow[e][0]));
    return r;
  }
  // Ground pixels (white without shadows) at least `by` darker in `shaded`.
  static std::vector<int> Darkened(const Picture& plain, const Picture& shaded, int by) {
    std::vector<int> xs;
    for (int y = 0; y < plain.h; y++) {
      for (int x = 0; x < plain.w; x++) {
        const Rgb a = plain.At(x, y), b = shaded.At(x, y);
        if (a.Sum() >= 700 && a.Sum() - b.Sum() >= by) xs.push_back(x);
      }
    }
    return xs;
  }
};

TEST_F(ShadowPixelTest, TheBoxShadowsTheGroundBesideIt) {
  const Picture plain = Draw(0, 1);
  const Picture shaded = Draw(2, 1);
  const std::vector<int> xs = Darkened(plain, shaded, 300);
  ASSERT_GE(xs.size(), 3u) << "a shadow darker than the ground beside it";
  // The box covers columns 25 to 39; its shadow reaches past its right
  // side, away from the sun, and nowhere past its left.
  int rightmost = 0, leftmost = plain.w;
  for (int x : xs) rightmost = std::max(rightmost, x), leftmost = std::min(leftmost, x);
  EXPECT_GE(rightmost, 41);
  EXPECT_GE(leftmost, 25);
  // The rest of the ground keeps its light.
  EXPECT_EQ(plain.At(4, 44).Sum(), shaded.At(4, 44).Sum());
}

TEST_F(ShadowPixelTest, NoShadowWithoutTheSettingOrWithoutTheEnvironmentsShadowState) {
  const Picture plain = Draw(0, 1);
  struct Case {
    int setting, state;
  } cases[] = {{0, 1}, {2, 0}, {3, 0}, {1, 0}};
  for (const Case& c : cases) {
    const Picture p = Draw(c.setting, c.state);
    EXPECT_EQ(p.CountDifferences(plain, 2), 0) << "SHADOW " << c.setting << " state " << c.state;
  }
  // The screenshot frame turns every cascade on, but not against state 0.
  settings.shadow = 2;
  world.environment.SetShadowEntry(0, 0);
  world.renderRebuild = 1;
  ASSERT_EQ(Frame(), 1);
  world.screenshotRequest = 1;
  ASSERT_EQ(Frame(), 1);
  for (const world::ShadowCascadeRecord& record : world.cascades)
    EXPECT_EQ(record.eye.x, 999999.0f) << "no static map was rendered";
}

// The static maps are cached: drawn on the first frame, again only once the
// light's eye moved a tenth of the cascade's extent, or after a camera mode
// change.
TEST_F(ShadowPixelTest, StaticShadowMapsAreRedrawnOnlyWhenTheLightEyeMovesFarEnough) {
  Draw(2, 1);
  const Vec3 first[3] = {world.cascades[0].eye, world.cascades[1].eye, world.cascades[2].eye};
  for (const Vec3& eye : first) EXPECT_NE(eye.x, 999999.0f);
  auto eyeNow = [&](int e) { return world.cascades[e].eye; };
  auto same = [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // Cascade 1 has an extent of 8: a step of 0.5 keeps its map, 1.0 does not.
  // Cascade 2 (30) keeps its map through both.
  gs.SetCamera3D({0.5f, 4, -4}, platform::Vec3Normalize({0, -1, 1}), platform::Vec3Normalize({0, 1, 1}),
                 kQuarterTurn);
  ASSERT_EQ(Frame(), 1);
  EXPECT_TRUE(same(eyeNow(1), first[1]));
  EXPECT_TRUE(same(eyeNow(2), first[2]));
  gs.SetCamera3D({1.0f, 4, -4}, platform::Vec3Normalize({0, -1, 1}), platform::Vec3Normalize({0, 1, 1}),
                 kQuarterTurn);
  ASSERT_EQ(Frame(), 1);
  EXPECT_FALSE(same(eyeNow(1), first[1]));
  EXPECT_NEAR(eyeNow(1).x, first[1].x + 1.0f, 1e-3f);
  EXPECT_TRUE(same(eyeNow(2), first[2]));
  // A camera mode change makes every cascade render anew at the next frame.
  const Vec3 before = eyeNow(2);
  world::SetCameraMode(world, 2);
  EXPECT_EQ(eyeNow(2).y, before.y - 10000.0f);
  ASSERT_EQ(Frame(), 1);
  // Cascade 2 kept its first eye through the small moves; now it takes the
  // camera's present one.
  EXPECT_NEAR(eyeNow(2).x, first[2].x + 1.0f, 1e-3f);
  EXPECT_NEAR(eyeNow(2).y, first[2].y, 1e-3f);
  EXPECT_NEAR(eyeNow(1).y, first[1].y, 1e-3f);
  // A full fade draws no shadow pass: the records stay as they are.
  world::SetCameraMode(world, 2);
  const float lowered = eyeNow(2).y;
  world.fade.value = 1.0f;
  ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(eyeNow(2).y, lowered);
}

// The near cascade's static map never takes a map object: leaving out its
// clear and its copy into the dynamic map draws the same frames to the byte,
// one draw fewer, whether the light's eyes moved (a rebuild, a step of the
// camera) or not, with the camera's shadow unit or without. The far
// cascades' static maps, which take the map objects (a ground and a tall
// box), keep their clears, draws and copies.
TEST_F(ShadowPixelTest, LeavingOutTheNearCascadesBlankStaticMapDrawsTheSameFrames) {
  LoadGroundAndTower();
  const platform::Vec3 down = platform::Vec3Normalize({0, -1, 1}), up = platform::Vec3Normalize({0, 1, 1});
  // Frames after a rebuild: the first eye, a step too small to move the
  // static maps, one that moves the middle one, and a standstill.
  const float xs[] = {0.0f, 0.05f, 1.0f, 1.0f};
  struct Run {
    std::vector<Picture> frames;
    std::vector<uint32_t> draws;
  };
  auto run = [&](int shadow, bool skip) {
    Run r;
    world.renderTargets.skipBlankStaticShadow = skip;
    world.renderTargets.copyStaticShadow = false;  // the copy a draw, to count
    settings.shadow = shadow;
    world.environment.SetShadowEntry(0, 1);
    world.renderRebuild = 1;
    for (float x : xs) {
      gs.SetCamera3D({x, 4, -4}, down, up, kQuarterTurn);
      gs.Gfx().ResetFrameStats(gs.GetDevice());
      EXPECT_EQ(Frame(), 1);
      r.draws.push_back(gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls);
      r.frames.push_back(Scene());
    }
    return r;
  };
  world.environment.SetShadowEntry(0, 1);
  settings.shadow = 0;
  const Picture unshaded = RebuildAndDraw();
  for (bool withUnit : {false, true}) {
    world.camera.shadowUnit = withUnit ? world::GetUnitAt(world, 2) : nullptr;
    for (int shadow : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "SHADOW " << shadow << (withUnit ? " with" : " without") << " the unit");
      const Run plain = run(shadow, false), lean = run(shadow, true);
      for (size_t i = 0; i < std::size(xs); i++) {
        EXPECT_EQ(lean.frames[i].CountDifferences(plain.frames[i], 0), 0) << "frame " << i;
        EXPECT_EQ(lean.draws[i] + 1, plain.draws[i]) << "frame " << i;
      }
      // Under SHADOW 1 without a shadow unit no caster reaches the one cascade.
      if (shadow >= 2 || withUnit) {
        EXPECT_GE(Darkened(unshaded, plain.frames[0], 150).size(), 3u) << "shadows";
      }
    }
  }
  world.camera.shadowUnit = nullptr;
}

// Casters drawn into a cascade only when they reach the map's own box:
// a row of boxes across the scene, in, near and far past the cascades'
// maps. The frames and the far cascades' dynamic maps are the same to the
// byte as with every caster the loose test lets through, and some draws
// are left out.
TEST_F(ShadowPixelTest, CastersOutsideACascadesMapAreLeftOutWithTheSameFramesAndMaps) {
  gs.SetSubPixelCull(false);  // it would leave out the same draws
  for (int i = 0; i < 24; i++) Place(3 + i, green, {-46.0f + 4.0f * float(i), 0.5f, 2.0f});
  auto run = [&](int shadow, bool tight) {
    world.renderTargets.tightShadowCasters = tight;
    return SecondFrameAt(shadow);
  };
  settings.shadow = 0;
  const Picture unshaded = RebuildAndDraw();
  for (int shadow : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "SHADOW " << shadow);
    const ShadowFrame loose = run(shadow, false), tight = run(shadow, true);
    ExpectSamePictures(tight.pictures, loose.pictures);
    if (shadow >= 2) {
      EXPECT_LT(tight.draws, loose.draws) << "casters left out";
      EXPECT_GE(Darkened(unshaded, tight.pictures[0], 150).size(), 3u) << "shadows";
    }
  }
}

// Tiny far units (a hundredth of a pixel to a few pixels across, turned),
// some of which hold no pixel centre of the scene or no texel centre of a
// cascade's map: leaving out the draws that hold none draws the same
// frames and far cascades' dynamic maps to the byte, with fewer draws.
TEST_F(ShadowPixelTest, UnitsAndCastersThatHoldNoSampleAreLeftOutWithTheSameFramesAndMaps) {
  uint32_t seed = 777u;
  auto random = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  };
  for (int i = 0; i < 120; i++) {
    const float size = random(0.0f, 1.0f) < 0.6f ? random(0.003f, 0.05f) : random(0.05f, 0.6f);
    units::Unit* unit = Place(3 + i, i % 2 ? green : white, {random(-20, 20), random(0.2f, 6), random(2, 28)},
                              {size * random(1, 4), size, size});
    unit->SetObjectAngles(random(-1, 1), random(-3, 3), random(-1, 1));
  }
  auto run = [&](int shadow, bool cull) {
    gs.SetSubPixelCull(cull);
    return SecondFrameAt(shadow);
  };
  settings.shadow = 0;
  const Picture unshaded = RebuildAndDraw();
  for (int shadow : {0, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "SHADOW " << shadow);
    const ShadowFrame plain = run(shadow, false), lean = run(shadow, true);
    ExpectSamePictures(lean.pictures, plain.pictures);
    EXPECT_EQ(plain.culls, 0u);
    EXPECT_GT(lean.culls, 20u);
    EXPECT_EQ(lean.draws + lean.culls, plain.draws) << "a box is one draw";
    int tinted = 0;  // pixels the small green boxes show
    for (const Rgb& p : plain.pictures[0].pixels) tinted += p.g - p.r >= 8;
    EXPECT_GT(tinted, 0);
    if (shadow >= 2) {
      EXPECT_GE(Darkened(unshaded, lean.pictures[0], 150).size(), 3u) << "shadows";
    }
  }
  gs.SetSubPixelCull(true);
}

// The far cascades' dynamic maps start as the device's copy of their static
// maps instead of a quad drawn through the sprite pass: the same maps and
// frames to the byte, under each shadow setting, with the light's eyes moved
// or not, with casters and without any (the map objects' shadows alone).
// Without a caster after the quad, the quad's 2D camera once stood in for
// the cascade's matrix and the map objects cast no shadow.
TEST_F(ShadowPixelTest, CopiedStaticShadowMapsDrawTheSameFramesAsTheQuad) {
  LoadGroundAndTower();
  const platform::Vec3 down = platform::Vec3Normalize({0, -1, 1}), up = platform::Vec3Normalize({0, 1, 1});
  const float xs[] = {0.0f, 0.05f, 1.0f, 1.0f};
  auto run = [&](int shadow, bool copy) {
    std::vector<Picture> pictures;
    world.renderTargets.copyStaticShadow = copy;
    settings.shadow = shadow;
    world.environment.SetShadowEntry(0, 1);
    world.renderRebuild = 1;
    for (float x : xs) {
      gs.SetCamera3D({x, 4, -4}, down, up, kQuarterTurn);
      EXPECT_EQ(Frame(), 1);
      pictures.push_back(Scene());
      for (int e = 1; e < world::kShadowCascades; e++)
        if (world.renderTargets.shadow[e][0].texture) pictures.push_back(ReadHolder(world.renderTargets.shadow[e][0]));
    }
    return pictures;
  };
  settings.shadow = 0;
  const Picture unshaded = RebuildAndDraw();
  render::CMesh* models[2] = {world::GetUnitAt(world, 1)->model, world::GetUnitAt(world, 2)->model};
  for (bool casters : {true, false}) {
    for (int slot : {1, 2}) world::GetUnitAt(world, slot)->SetObjectModel(casters ? models[slot - 1] : nullptr);
    for (int shadow : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "SHADOW " << shadow << (casters ? " with" : " without") << " casters");
      const std::vector<Picture> quad = run(shadow, false), copied = run(shadow, true);
      ASSERT_EQ(quad.size(), copied.size());
      // Maps twice the scene's height (SHADOW 3) take the quad's texels a
      // shade off the static map's at the odd edge texel; the copy's are
      // the static map's own.
      const int tolerance = shadow == 3 ? 8 : 0;
      for (size_t i = 0; i < quad.size(); i++) {
        EXPECT_EQ(copied[i].CountDifferences(quad[i], tolerance), 0) << "picture " << i;
        if (shadow == 3) {
          EXPECT_LE(copied[i].CountDifferences(quad[i], 0), 8) << "picture " << i;
        }
      }
      if (shadow >= 2) {
        EXPECT_GE(Darkened(unshaded, quad[0], 150).size(), 3u) << "the tower's shadow";
      }
    }
  }
}

// The three cascades' dynamic maps as the layers of one array, sampled ten
// taps a pixel: the same frames and maps to the byte as the maps bound one
// by one, for every shadow setting, from eyes
// that see the near cascade (the shadow unit's), the middle and far ones
// across the ground and their edges, and shadows off the screen; casters
// in a row through every cascade and past the far one, and the map
// objects' shadows.
TEST_F(ShadowPixelTest, LayeredShadowMapsDrawTheSameFramesAsMapsBoundOneByOne) {
  LoadGroundAndTower();
  for (int i = 0; i < 24; i++) Place(3 + i, green, {-46.0f + 4.0f * float(i), 0.5f, 2.0f + float(i % 5)});
  struct Eye {
    platform::Vec3 at, ahead, up;
  } eyes[] = {
      {{0, 4, -4}, platform::Vec3Normalize({0, -1, 1}), platform::Vec3Normalize({0, 1, 1})},
      {{0, 1, -12}, platform::Vec3Normalize({0.3f, -0.1f, 1}), {0, 1, 0}},
      {{-20, 12, -25}, platform::Vec3Normalize({1, -0.5f, 1}), {0, 1, 0}},
      {{0, 3, -4}, platform::Vec3Normalize({0, 0.2f, -1}), {0, 1, 0}},
  };
  const platform::GfxApi& g = gs.Gfx();
  auto run = [&](int shadow, bool layers) {
    std::vector<Picture> pictures;
    gs.SetShadowLayers(layers);
    settings.shadow = shadow;
    world.environment.SetShadowEntry(0, 1);
    world.renderRebuild = 1;
    for (const Eye& eye : eyes) {
      gs.SetCamera3D(eye.at, eye.ahead, eye.up, kQuarterTurn);
      EXPECT_EQ(Frame(), 1);
      pictures.push_back(Scene());
      for (int e = 0; e < world::kShadowCascades; e++)
        if (world.renderTargets.shadow[e][0].texture) pictures.push_back(ReadHolder(world.renderTargets.shadow[e][0]));
      // The maps are layers where all three cascades are drawn.
      platform::GfxTexture* array = nullptr;
      const int layer = world.renderTargets.shadow[0][0].texture
                            ? g.GetTextureLayer(world.renderTargets.shadow[0][0].texture, &array)
                            : -1;
      EXPECT_EQ(layer, layers && shadow >= 2 ? 0 : -1);
    }
    return pictures;
  };
  settings.shadow = 0;
  gs.SetCamera3D(eyes[0].at, eyes[0].ahead, eyes[0].up, kQuarterTurn);
  const Picture unshaded = RebuildAndDraw();
  for (bool withUnit : {false, true}) {
    world.camera.shadowUnit = withUnit ? world::GetUnitAt(world, 2) : nullptr;
    for (int shadow : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "SHADOW " << shadow << (withUnit ? " with" : " without") << " the unit");
      const std::vector<Picture> apart = run(shadow, false), layered = run(shadow, true);
      ExpectSamePictures(layered, apart);
      if (shadow >= 2) {
        EXPECT_GE(Darkened(unshaded, layered[0], 150).size(), 3u) << "shadows";
      }
    }
  }
  world.camera.shadowUnit = nullptr;
  gs.SetShadowLayers(true);
}

// [SECTION] The mirror

// A white MIRROR_MAP plane one below the eye, a green box over it and a red
// one over that, 16 ahead. The plane mixes the mirror image into its colour
// by its Fresnel term, so the reflections show as tints of the grey water.
class MirrorPixelTest : public PixelFrameTest {
 protected:
  void SetUp() override {
    PixelFrameTest::SetUp();
    world.environment.SetLightEntry(0, {0, -1, 0.2f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f});
    test::WriteFile("water.x", BoxText("1.000000;1.000000;1.000000;1.000000;;"));
    LoadMap("{WATER:{MODEL_FILE:\"water.x\",SCALE:{x:30,y:0.01,z:30},ATTRIBUTE:[\"MIRROR_MAP\"]}}",
            "[{ID:\"WATER\",POS:{x:0,y:-1,z:10}}]");
    Place(1, green, {0, 0.5f, 16}, {3, 1, 1});
    Place(2, red, {0, 2.5f, 16}, {3, 1, 1});
    gs.SetCamera3D({0, 1, 0}, {0, 0, 1}, {0, 1, 0}, kQuarterTurn);
  }
  // The first row from `y0` down of column x tinted green (g - r) or red
  // (r - g) by at least 4 (the water is a pure grey); -1 when none.
  static int FirstTinted(const Picture& p, int x, int y0, bool green) {
    for (int y = y0; y < p.h; y++) {
      const Rgb c = p.At(x, y);
      if ((green ? c.g - c.r : c.r - c.g) >= 4) return y;
    }
    return -1;
  }
};

TEST_F(MirrorPixelTest, TheWaterShowsTheObjectsAboveItUpsideDown) {
  settings.mirror = 1;
  const Picture on = RebuildAndDraw();
  // The boxes themselves: red above green over the horizon (row 24).
  const int redBox = FirstTinted(on, 32, 0, false), greenBox = FirstTinted(on, 32, 0, true);
  ASSERT_GE(redBox, 0);
  ASSERT_GE(greenBox, 0);
  EXPECT_LT(redBox, greenBox);
  // Their reflections in the water below: green nearer the horizon, red
  // under it.
  const int water = 28;
  const int greenImage = FirstTinted(on, 32, water, true), redImage = FirstTinted(on, 32, water, false);
  ASSERT_GT(greenImage, 0) << "a green reflection";
  ASSERT_GT(redImage, 0) << "a red reflection";
  EXPECT_LT(greenImage, redImage) << "the reflection is flipped";
  // Away from the boxes the water shows nothing of them.
  EXPECT_EQ(FirstTinted(on, 4, water, true), -1);
  EXPECT_EQ(FirstTinted(on, 4, water, false), -1);

  // Without the mirror switch the water is plain.
  settings.mirror = 0;
  const Picture off = RebuildAndDraw();
  EXPECT_EQ(FirstTinted(off, 32, water, true), -1);
  EXPECT_EQ(FirstTinted(off, 32, water, false), -1);
  EXPECT_EQ(off.At(32, 10).Sum(), on.At(32, 10).Sum()) << "the sky is no mirror";
}

// The mirror image is left out only for frames whose view no mirror surface
// reaches: looking ahead over the water, up into the sky (the water behind
// the near plane), aside past the water's edge, and ahead again, each frame
// the picture of the plain path to the byte, with the mirror image's draws
// left out only looking up or aside. A unit with a reflecting model keeps
// the mirror image wherever the eye looks.
TEST_F(MirrorPixelTest, TheMirrorImageIsLeftOutOnlyWhileNoMirrorSurfaceCanShow) {
  PlainSky(0x2040C0);
  settings.mirror = 1;
  struct View {
    Vec3 eye, direction, up;
    bool waterShows;
  };
  const View views[] = {
      {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}, true},
      {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, false},
      {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, false},
      {{40, 1, 10}, {1, 0, 0}, {0, 1, 0}, false},
      {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}, true},
      {{40, 1, 10}, {-1, 0, 0}, {0, 1, 0}, true},
  };
  auto run = [&](bool skip, std::vector<uint32_t>* draws) {
    std::vector<Picture> frames;
    world.renderTargets.skipHiddenMirror = skip;
    world.renderRebuild = 1;
    for (const View& v : views) {
      gs.SetCamera3D(v.eye, v.direction, v.up, kQuarterTurn);
      gs.Gfx().ResetFrameStats(gs.GetDevice());
      EXPECT_EQ(Frame(), 1);
      draws->push_back(gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls);
      frames.push_back(Scene());
    }
    return frames;
  };
  for (bool reflectingUnit : {false, true}) {
    SCOPED_TRACE(reflectingUnit ? "with a reflecting unit" : "only the water reflects");
    if (reflectingUnit) green.SetMeshFlags(render::kMeshMirror);
    std::vector<uint32_t> plainDraws, leanDraws;
    const std::vector<Picture> plain = run(false, &plainDraws), lean = run(true, &leanDraws);
    for (size_t i = 0; i < std::size(views); i++) {
      EXPECT_EQ(lean[i].CountDifferences(plain[i], 0), 0) << "frame " << i;
      if (views[i].waterShows || reflectingUnit)
        EXPECT_EQ(leanDraws[i], plainDraws[i]) << "frame " << i;
      else
        EXPECT_LT(leanDraws[i], plainDraws[i]) << "frame " << i;
    }
    // The water and its reflections do show where the eye looks at them.
    EXPECT_GE(FirstTinted(plain[0], 32, 28, true), 0);
  }
  green.ClearMeshFlags(render::kMeshMirror);
}

// Tiny units above the water, reflected in it: leaving out the draws that
// hold no pixel centre draws the same frames to the byte, the mirror image
// included, with fewer draws.
TEST_F(MirrorPixelTest, UnitsThatHoldNoPixelCentreAreLeftOutOfSceneAndMirrorWithTheSameFrames) {
  settings.mirror = 1;
  uint32_t seed = 4242u;
  auto random = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  };
  for (int i = 0; i < 80; i++) {
    const float size = random(0.0f, 1.0f) < 0.6f ? random(0.003f, 0.04f) : random(0.04f, 0.3f);
    Place(3 + i, i % 2 ? green : red, {random(-12, 12), random(-0.5f, 3), random(8, 24)}, {size, size, size})
        ->SetObjectAngles(random(-1, 1), random(-3, 3), random(-1, 1));
  }
  Picture frames[2];
  uint32_t draws[2] = {};
  uint64_t culls[2] = {};
  for (int cull = 0; cull < 2; cull++) {
    gs.SetSubPixelCull(cull == 1);
    world.renderRebuild = 1;
    ASSERT_EQ(Frame(), 1);
    gs.Gfx().ResetFrameStats(gs.GetDevice());
    gs.ResetSubPixelCulls();
    ASSERT_EQ(Frame(), 1);
    draws[cull] = gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls;
    culls[cull] = gs.SubPixelCulls();
    frames[cull] = Scene();
  }
  gs.SetSubPixelCull(true);
  EXPECT_EQ(frames[1].CountDifferences(frames[0], 0), 0);
  EXPECT_EQ(culls[0], 0u);
  EXPECT_GT(culls[1], 20u);
  EXPECT_EQ(draws[1] + culls[1], draws[0]);
  EXPECT_GE(FirstTinted(frames[0], 32, 28, true), 0) << "the big boxes' reflections";
}

// Camera-facing quads over the water are culled in the mirror image as in
// the eye's scene: one that no plane of the mirror camera's view lets in is
// not drawn there. Green quads 1.6 a side: one ahead (in both, its
// reflection in the water), one high up (in the eye's view, past the top of
// the mirror camera's, which looks up from under the water), one out to the
// left and one behind the eye (in neither). Each alone and all together,
// the mirror image and the scene are the same to the byte culled or not,
// and each pass leaves out the draws of the quads it cannot show.
TEST_F(MirrorPixelTest, QuadsOutOfTheMirrorViewAreLeftOutOfItWithTheSameFrames) {
  settings.mirror = 1;
  render::TextureHolder green8;
  ASSERT_EQ(green8.CreateFilledTexture(gs, 8, 8, 0xFF00FF00, 0), 0u);
  struct Case {
    Vec3 at;
    int unseenBy;  // the passes (eye's scene, mirror image) that cannot show it
  } cases[] = {
      {{0, 0.5f, 12}, 0},   // ahead
      {{0, 9, 10}, 1},      // high up: the mirror camera's view ends below it
      {{-17, 0, 10}, 2},    // out to the left
      {{0, 0, -3}, 2},      // behind the eye
  };
  for (size_t i = 0; i < std::size(cases); i++) PutGreenQuad(gs, world, &green8, i, cases[i].at);
  struct Run {
    Picture scene, mirror;
    uint32_t draws;
  };
  auto run = [&](bool cull, const std::vector<bool>& shown) {
    gs.SetOffViewQuadCull(cull);
    for (size_t i = 0; i < shown.size(); i++) world.effectPool[i]->SetObjectVisible(shown[i] ? 1 : 0);
    world.renderRebuild = 1;
    EXPECT_EQ(Frame(), 1);
    gs.Gfx().ResetFrameStats(gs.GetDevice());
    EXPECT_EQ(Frame(), 1);
    return Run{Scene(), ReadHolder(world.renderTargets.mirror), gs.Gfx().GetFrameStats(gs.GetDevice()).drawCalls};
  };
  auto greenPixels = [](const Picture& p) {
    int n = 0;
    for (const Rgb& c : p.pixels) n += c.g >= 150 && c.r <= 80;
    return n;
  };
  std::vector<bool> all(std::size(cases), true);
  const Run plain = run(false, all), culled = run(true, all);
  EXPECT_EQ(culled.scene.CountDifferences(plain.scene, 0), 0);
  EXPECT_EQ(culled.mirror.CountDifferences(plain.mirror, 0), 0);
  EXPECT_EQ(culled.draws + 5, plain.draws);
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(testing::Message() << "quad " << i);
    std::vector<bool> one(std::size(cases), false);
    one[i] = true;
    const Run alone = run(false, one), aloneCulled = run(true, one);
    EXPECT_EQ(aloneCulled.scene.CountDifferences(alone.scene, 0), 0);
    EXPECT_EQ(aloneCulled.mirror.CountDifferences(alone.mirror, 0), 0);
    EXPECT_EQ(aloneCulled.draws + uint32_t(cases[i].unseenBy), alone.draws);
    EXPECT_EQ(greenPixels(alone.scene) > 0, cases[i].unseenBy < 2);
    EXPECT_EQ(greenPixels(alone.mirror) > 0, cases[i].unseenBy == 0);
  }
  gs.SetOffViewQuadCull(true);
  for (size_t i = 0; i < std::size(cases); i++) world::ResetEffectObject(*world.effectPool[i]);
  green8.ReleaseTexture(gs);
}

// [SECTION] Glare

TEST_F(PixelFrameTest, GlareBrightensThePixelsAroundABrightSprite) {
  PlainSky(0x101010);
  render::TextureHolder white8;
  world::EffectObject* disc = PlaceGlareDisc(white8);
  ASSERT_NE(disc, nullptr);

  settings.glare = 0;
  const Picture plain = RebuildAndShow();
  // The disc's row and its left edge.
  int row = -1, left = -1;
  ASSERT_TRUE(FindDiscEdge(plain, &row, &left)) << "the disc is drawn";
  ASSERT_GE(left, 3);
  settings.glare = 1;
  const Picture glare = RebuildAndShow();
  const Rgb beside = glare.At(left - 2, row), before = plain.At(left - 2, row);
  EXPECT_LE(before.Sum(), 3 * 0x10 + 30) << "the dark sky beside the disc";
  EXPECT_GE(beside.Sum(), before.Sum() + 30) << "the glare spreads past the disc";
  // The glare fades with the distance: the far corner gains less.
  const int nearGain = beside.Sum() - before.Sum();
  const int farGain = glare.At(2, 2).Sum() - plain.At(2, 2).Sum();
  EXPECT_GT(nearGain, farGain + 20);
  world::ResetEffectObject(*disc);
  white8.ReleaseTexture(gs);
}

// A sprite glares with its alpha, as it shows: a disc at a quarter of its
// alpha brightens the dark sky beside it about a quarter as much, and none
// when it is hidden.
TEST_F(PixelFrameTest, ASpriteGlaresAsFaintlyAsItShows) {
  PlainSky(0x101010);
  render::TextureHolder white8;
  world::EffectObject* disc = PlaceGlareDisc(white8);
  ASSERT_NE(disc, nullptr);
  settings.glare = 1;
  // A point of the sky two pixels left of the disc's widest row.
  const Picture full = RebuildAndShow();
  int row = -1, left = -1;
  ASSERT_TRUE(FindDiscEdge(full, &row, &left)) << "the disc is drawn";
  ASSERT_GE(left, 3);
  disc->alpha = 64;
  const Picture quarter = RebuildAndShow();
  disc->SetObjectVisible(0);
  const Picture none = RebuildAndShow();
  const int base = none.At(left - 2, row).Sum();
  const int fullGain = full.At(left - 2, row).Sum() - base;
  const int quarterGain = quarter.At(left - 2, row).Sum() - base;
  EXPECT_GE(fullGain, 40);
  EXPECT_GT(quarterGain, 0);
  EXPECT_NEAR(quarterGain, fullGain / 4, fullGain / 8 + 3) << "full " << fullGain;
  world::ResetEffectObject(*disc);
  white8.ReleaseTexture(gs);
}

// The glare levels summed at level 1's size and added to the scene in one
// draw give the picture that adding each level on its own gives, to a
// level or two (the scene rounds once instead of once a level), with a
// disc bright enough for its glare to saturate the scene as well: strong
// glare from small bright discs, the hardest case for the sum.
TEST_F(PixelFrameTest, SummedGlareLevelsDrawTheSameGlareAsOneDrawALevel) {
  PlainSky(0x101010);
  render::TextureHolder white8;
  ASSERT_NO_FATAL_FAILURE(PlaceGlareDiscs(white8));
  settings.glare = 0;
  const Picture none = RebuildAndShow();
  settings.glare = 1;
  world.renderTargets.foldGlareLevels = false;
  const Picture each = RebuildAndShow();
  EXPECT_FALSE(world.renderTargets.glareSum.texture);
  world.renderTargets.foldGlareLevels = true;
  const Picture summed = RebuildAndShow();
  EXPECT_TRUE(world.renderTargets.glareSum.texture);
  EXPECT_GE(each.CountDifferences(none, 8), 20) << "the glare shows";
  int saturated = 0;
  for (const Rgb& c : each.pixels) saturated += c.r == 255 && c.g == 255 && c.b == 255;
  EXPECT_GE(saturated, 10);
  // Most pixels within 2 levels; the steepest edges of the smallest levels,
  // magnified twice instead of once, within the pixel tests' tolerance and
  // one more.
  EXPECT_LE(summed.CountDifferences(each, 2), int(each.pixels.size()) / 16);
  EXPECT_EQ(summed.CountDifferences(each, 9), 0);
  RemoveGlareDiscs(white8);
}

// The glare levels summed up to eight a draw by the glare-sum pass give the
// sum of a blended draw a level, to a level (the sum rounded to a half float
// once a draw instead of once a level), and the picture of adding each level
// to the scene on its own within the summed test's bounds: on a 256x192
// window at its own size (six levels below level 0) and at four times its
// sides (eight levels), one draw each. The glare sum's draws fall from one a
// level to one for eight.
class WideGlareTest : public PixelFrameTest {
 protected:
  void SetUp() override { StartWorld(256, 192); }
};

TEST_F(WideGlareTest, GlareLevelsSummedInOnePassDrawTheSumOfADrawALevel) {
  PlainSky(0x101010);
  render::TextureHolder white8;
  ASSERT_NO_FATAL_FAILURE(PlaceGlareDiscs(white8));
  settings.glare = 1;
  // Size code 0: the render target as the window; 3: four times its sides.
  for (int size : {0, 3}) {
    SCOPED_TRACE(testing::Message() << "size code " << size);
    settings.highDef = size;
    Picture pictures[3];
    uint32_t draws[3] = {};
    // 0: a draw a level onto the scene, 1: a draw a level into the sum, 2:
    // eight levels a draw into the sum.
    for (int path = 0; path < 3; path++) {
      world.renderTargets.foldGlareLevels = path >= 1;
      world.renderTargets.sumGlareInOnePass = path == 2;
      draws[path] = RebuildAndCountNextFrame().drawCalls;
      pictures[path] = BackBuffer();
    }
    int levels = 0;
    while (levels + 1 < world::kGlareLevels && world.renderTargets.glare[levels + 1].texture) levels++;
    ASSERT_EQ(levels, size == 0 ? 6 : 8);
    const int groups = (levels + render::kGlareSumTextures - 1) / render::kGlareSumTextures;
    EXPECT_EQ(draws[1] - draws[2], uint32_t(levels - groups));
    const Picture& each = pictures[0];
    settings.glare = 0;
    const Picture none = RebuildAndShow();
    settings.glare = 1;
    EXPECT_GE(each.CountDifferences(none, 8), int(each.pixels.size()) / 20) << "the glare shows";
    EXPECT_LE(pictures[2].CountDifferences(pictures[1], 1), int(each.pixels.size()) / 200);
    EXPECT_EQ(pictures[2].CountDifferences(pictures[1], 2), 0);
    EXPECT_LE(pictures[2].CountDifferences(each, 2), int(each.pixels.size()) / 16);
    EXPECT_EQ(pictures[2].CountDifferences(each, 9), 0);
  }
  settings.highDef = 0;
  world.renderTargets.foldGlareLevels = true;
  world.renderTargets.sumGlareInOnePass = true;
  RemoveGlareDiscs(white8);
}

// The glare sum added in the composite draws the screen of adding it to the
// scene first, to a level (the pass sums in floats where the blend added
// the sum rounded to the scene's bytes), with one draw fewer; where the scene
// target is read as it stands (a scene larger than the window, the stereo
// modes) the frame keeps the old path, scene and screen to the byte.
TEST_F(WideGlareTest, GlareAddedInTheCompositeDrawsTheScreenOfAddingItToTheScene) {
  PlainSky(0x101010);
  render::TextureHolder white8;
  ASSERT_NO_FATAL_FAILURE(PlaceGlareDiscs(white8));
  struct Case {
    const char* name;
    int highDef, stereo, inches, bloom, mirror;
    bool inComposite;
  } cases[] = {
      {"one eye", 0, core::kStereoNone, 0, 0, 0, true},
      {"one eye, bloom and mirror", 0, core::kStereoNone, 0, 1, 1, true},
      {"shutter glasses (the driver's own stereo)", 0, core::kStereoShutter, 0, 0, 0, true},
      {"scene twice the window", 1, core::kStereoNone, 0, 0, 0, false},
      {"scene half the window", 2, core::kStereoNone, 0, 0, 0, false},
      {"red-cyan", 0, core::kStereoColour, 20, 0, 0, false},
      {"side by side", 0, core::kStereoSideBySide, 20, 1, 0, false},
  };
  settings.glare = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.highDef = c.highDef, settings.stereoType = c.stereo, settings.displayInch = c.inches;
    settings.bloom = c.bloom, settings.mirror = c.mirror;
    Picture screen[2], scene[2];
    uint32_t draws[2] = {};
    for (int late = 0; late < 2; late++) {
      world.renderTargets.glareInComposite = late == 1;
      draws[late] = RebuildAndCountNextFrame().drawCalls;
      screen[late] = BackBuffer();
      scene[late] = Scene();
    }
    EXPECT_EQ(screen[1].CountDifferences(screen[0], 1), 0);
    if (c.inComposite) {
      EXPECT_LE(screen[1].CountDifferences(screen[0], 0), int(screen[0].pixels.size()) / 100);
      EXPECT_EQ(draws[1] + 1, draws[0]);
      EXPECT_GE(screen[1].CountDifferences(scene[1], 8), int(screen[0].pixels.size()) / 20)
          << "the scene target holds the frame without its glare";
    } else {
      EXPECT_EQ(screen[1].CountDifferences(screen[0], 0), 0);
      EXPECT_EQ(scene[1].CountDifferences(scene[0], 0), 0);
      EXPECT_EQ(draws[1], draws[0]);
    }
  }
  settings.highDef = 0, settings.stereoType = core::kStereoNone, settings.displayInch = 0;
  settings.bloom = 0, settings.mirror = 0;
  world.renderTargets.glareInComposite = true;
  RemoveGlareDiscs(white8);
}

// The scene's targets cleared once instead of at each bind and the glare
// levels left uncleared before their copies draw the frames of clearing at
// every bind to the byte: the scene, the back buffer and every glare level,
// under glare alone, with bloom and with the mirror image (its own chain),
// over two frames whose bright discs move between them, so that a pixel a
// copy left out would keep the first frame's glare. Each frame makes fewer
// clears.
TEST_F(MirrorPixelTest, ClearingOnceDrawsTheFramesOfClearingAtEveryBind) {
  PlainSky(0x101010);
  render::TextureHolder white8;
  ASSERT_EQ(white8.CreateFilledTexture(gs, 8, 8, 0xFFFFFFFF, 0), 0u);
  white8.SetTextureFlags(render::kTexAdditive);
  struct Disc {
    float x, y, z, size, glare;
  } discs[] = {{0, 0, 4, 6, 0.5f}, {-2.5f, 1, 5, 4, 1.0f}, {2, 1.5f, 6, 2, 0.2f}};
  auto placeDiscs = [&](float shift) {
    for (int i = 0; i < 3; i++) {
      world::EffectObject* disc = world.effectPool[size_t(i)];
      disc->SetObjectSurface(gs, &white8, render::kSurfaceDisc, discs[i].size);
      disc->SetObjectPosition(discs[i].x + shift, discs[i].y - shift, discs[i].z);
      disc->SetObjectAngles(2 * kQuarterTurn, 0, 0);
      disc->SetObjectGlareRate(discs[i].glare);
      disc->SetObjectVisible(1);
    }
  };
  struct Switches {
    int bloom, mirror;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Switches& c : cases) {
    SCOPED_TRACE(testing::Message() << "bloom " << c.bloom << ", mirror " << c.mirror);
    settings.glare = 1;
    settings.bloom = c.bloom;
    settings.mirror = c.mirror;
    std::vector<Picture> frames[2];
    uint32_t clears[2] = {};
    for (int once = 0; once < 2; once++) {
      world.renderTargets.clearOnce = once == 1;
      world.renderRebuild = 1;
      for (float shift : {0.0f, 1.5f}) {
        placeDiscs(shift);
        gs.Gfx().ResetFrameStats(gs.GetDevice());
        ASSERT_EQ(Frame(), 1);
        clears[once] = gs.Gfx().GetFrameStats(gs.GetDevice()).clears;
        frames[once].push_back(Scene());
        frames[once].push_back(BackBuffer());
        for (int level = 1; level < world::kGlareLevels && world.renderTargets.glare[level].texture; level++)
          frames[once].push_back(ReadHolder(world.renderTargets.glare[level]));
        for (int level = 1; level < world::kGlareLevels && world.renderTargets.mirrorGlare[level].texture; level++)
          frames[once].push_back(ReadHolder(world.renderTargets.mirrorGlare[level]));
      }
    }
    ASSERT_GE(frames[0].size(), size_t(2 * 2 + 8));
    ExpectSamePictures(frames[1], frames[0]);
    EXPECT_GT(frames[0][0].CountDifferences(frames[0][frames[0].size() / 2], 8), 0)
        << "the discs moved";
    EXPECT_LT(clears[1], clears[0]);
  }
  world.renderTargets.clearOnce = true;
  for (int i = 0; i < 3; i++) world::ResetEffectObject(*world.effectPool[size_t(i)]);
  white8.ReleaseTexture(gs);
}

// [SECTION] The hit effect's wide glow

// A hit on the unit a follow camera trails lands 5 units before the eye;
// the hit effect's wide glow (a 6-unit quad, additive) then spans the whole
// view. A flash, not a white screen: the frame keeps its picture while the
// glow still shows, and the same glow far off draws at its own strength.
TEST_F(PixelFrameTest, TheHitGlowRightBeforeTheEyeFlashesWithoutWhiteningTheFrame) {
  PlainSky(0x304860);
  Place(1, red, {-1.5f, 0, 12});
  settings.glare = 1;
  // The follow camera's field of view.
  gs.SetCamera3D({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 35.0f * 3.14159265f / 180.0f);
  const Picture plain = RebuildAndShow();
  // Only the glow's own picture is loaded: the other parts of the hit take
  // objects from the pool but have nothing to draw.
  const char* source = std::getenv("TKW4_SOURCE_DIR");
  std::filesystem::create_directory_symlink(std::filesystem::path(source ? source : ".") / "games" / "ZadAzorad",
                                            "ZadAzorad");
  render::TextureHolder& glow = world.weather->textures.hit[3];
  ASSERT_TRUE(glow.LoadTextureFile(gs, "ZadAzorad\\Effect\\Hit4.png", 0x8002));
  auto hitGlowAt = [&](float z) -> world::EffectObject* {
    for (world::EffectObject* e : world.effectPool)
      if (e && world::EffectIsLive(*e)) world::ResetEffectObject(*e);
    world::CreateHitEffect(world, {0, 0, z}, {0, 0, -1});
    for (world::EffectObject* e : world.effectPool)
      if (e && world::EffectIsLive(*e) && e->type == 27) {
        e->SetObjectAngles(0, 0, 0);  // its face to the eye: the worst case
        return e;
      }
    return nullptr;
  };

  world::EffectObject* nearGlow = hitGlowAt(5.0f);
  ASSERT_NE(nearGlow, nullptr);
  const Picture flash = RebuildAndShow();
  // The light the glow adds, a pixel on average (red, green and blue
  // summed): at full strength it is some 430, most pixels clipped to
  // yellow-white.
  long gain = 0;
  for (size_t i = 0; i < flash.pixels.size(); i++) gain += flash.pixels[i].Sum() - plain.pixels[i].Sum();
  const long meanGain = gain / long(flash.pixels.size());
  EXPECT_GE(meanGain, 60) << "the flash shows";
  EXPECT_LE(meanGain, 300) << "the frame is not washed out";
  const Rgb box = flash.At(flash.w / 2 - 8, flash.h / 2);
  EXPECT_GE(plain.At(flash.w / 2 - 8, flash.h / 2).r, 150) << "the red box";
  EXPECT_GE(box.r - std::max(box.g, box.b), 60) << "the red box still reads red";

  // Far off, the glow keeps the alpha its step gives it.
  world::EffectObject* farGlow = hitGlowAt(60.0f);
  ASSERT_NE(farGlow, nullptr);
  RebuildAndShow();
  EXPECT_EQ(farGlow->color[3], 1.0f);
  for (world::EffectObject* e : world.effectPool)
    if (e && world::EffectIsLive(*e)) world::ResetEffectObject(*e);
  glow.ReleaseTexture(gs);
}

// [SECTION] The screen fade

TEST_F(PixelFrameTest, TheFadeCoversTheFrameInItsColour) {
  Place(1, green, {0, 0, 5});
  ASSERT_EQ(Frame(), 1);
  const Picture clear = Scene();
  world::set_fade_color(world, 1, 0, 0, 1);
  // Full: red everywhere, the green box gone.
  world.fade.value = 1.0f;
  ASSERT_EQ(Frame(), 1);
  const Picture full = Scene();
  int red = 0;
  for (const Rgb& c : full.pixels) red += c.r >= 245 && c.g <= 10 && c.b <= 10;
  EXPECT_EQ(red, full.w * full.h);
  // Half: the scene shows through by half.
  world.fade.value = 0.5f;
  ASSERT_EQ(Frame(), 1);
  const Picture half = Scene();
  for (const auto& [x, y] : {std::pair{32, 24}, std::pair{32, 2}, std::pair{4, 44}}) {
    const Rgb was = clear.At(x, y), now = half.At(x, y);
    EXPECT_NEAR(now.r, (was.r + 255) / 2, 4) << x << "," << y;
    EXPECT_NEAR(now.g, was.g / 2, 4) << x << "," << y;
    EXPECT_NEAR(now.b, was.b / 2, 4) << x << "," << y;
  }
  EXPECT_GE(clear.At(32, 24).g, 150) << "the green box under the fade";
  // No fade: the frame as it was.
  world.fade.value = 0.0f;
  ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(Scene().CountDifferences(clear, 0), 0);
}

// [SECTION] Red-cyan stereo

TEST_F(PixelFrameTest, RedCyanStereoPutsTheEyesIntoTheirOwnChannels) {
  // A white box off the centre, close: the eyes see it in different places.
  Place(1, white, {1.5f, 0, 4});
  world.environment.SetLightEntry(0, {0, 0, 1}, {1, 1, 1}, {0.2f, 0.2f, 0.2f});
  struct Case {
    int flag, stereo, inches;
    bool separated;
  } cases[] = {
      {1, core::kStereoColour, 20, true},  // the effect's eye passes
      {0, core::kStereoColour, 20, true},  // the fixed pipeline's tints
      {1, core::kStereoColour, 0, false},  // no display size: one plain eye
      {1, core::kStereoNone, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag << " stereo " << c.stereo << " inches " << c.inches);
    settings.shaderFlag = c.flag;
    settings.stereoType = c.stereo;
    settings.displayInch = c.inches;
    world.renderRebuild = 1;
    ASSERT_EQ(Frame(), 1);
    const Picture back = BackBuffer();
    int redOnly = 0, cyanOnly = 0, redX = 0, cyanX = 0;
    for (int y = 0; y < back.h; y++) {
      for (int x = 0; x < back.w; x++) {
        const Rgb p = back.At(x, y);
        if (p.r >= 180 && p.g <= 80 && p.b <= 80) redOnly++, redX += x;
        if (p.r <= 80 && p.g >= 180 && p.b >= 180) cyanOnly++, cyanX += x;
      }
    }
    if (!c.separated) {
      EXPECT_EQ(redOnly, 0);
      EXPECT_EQ(cyanOnly, 0);
      continue;
    }
    ASSERT_GT(redOnly, 0) << "eye 0 alone in the red channel";
    ASSERT_GT(cyanOnly, 0) << "eye 1 alone in green and blue";
    EXPECT_GE(std::abs(redX / redOnly - cyanX / cyanOnly), 4) << "the box is shifted between the eyes";
    // The sky, seen by both eyes alike, is white again.
    const Rgb sky = back.At(2, 2);
    EXPECT_GE(sky.r, 200);
    EXPECT_GE(sky.g, 200);
    EXPECT_GE(sky.b, 200);
  }
}

// [SECTION] The shader switches

// One scene with something for every switch: a white MIRROR_MAP ground, a
// green box over it (the camera's shadow unit, with a bump map), a blue
// spot light on the box and a bright disc above the eye. Every switch alone
// must draw a whole frame that differs from the one with all switches off.
TEST_F(PixelFrameTest, EveryShaderSwitchChangesTheFrameAndNoneBreaksIt) {
  PlainSky(0x101030);
  world.environment.SetLightEntry(0, {0.6f, -1, 0.3f}, {0.7f, 0.7f, 0.7f}, {0.2f, 0.2f, 0.2f});
  world.environment.SetShadowEntry(0, 1);
  world.camera.worldScale = 0.01f;
  test::WriteFile("ground.x", BoxText("1.000000;1.000000;1.000000;1.000000;;"));
  LoadMap("{GROUND:{MODEL_FILE:\"ground.x\",SCALE:{x:20,y:0.05,z:20},ATTRIBUTE:[\"MIRROR_MAP\"]}}",
          "[{ID:\"GROUND\",POS:{x:0,y:-0.05,z:0}}]");
  PlainSky(0x101030);
  world.camera.shadowUnit = Place(2, green, {0, 1.5f, 0});
  // The box's maps: a bump map that tilts every normal, a light map that
  // glows (into the bloom target under BLOOM).
  render::TextureHolder bump, glow;
  ASSERT_EQ(bump.CreateFilledTexture(gs, 8, 8, 0xFFE0E080, 0), 0u);
  ASSERT_EQ(glow.CreateFilledTexture(gs, 8, 8, 0xFF808080, 0), 0u);
  green.SetMeshBumpTexture(-1, -1, &bump);
  green.SetMeshLightTexture(-1, -1, &glow);
  world.spotLights.AddSpotLight({0, 1.5f, -3}, {0, 0, 1}, {0, 0, 1}, 30.0f, 1.0f, 100000);
  render::TextureHolder white8;
  ASSERT_EQ(white8.CreateFilledTexture(gs, 8, 8, 0xFFFFFFFF, 0), 0u);
  white8.SetTextureFlags(render::kTexAdditive);
  world::EffectObject* disc = world.effectPool[0];
  disc->SetObjectSurface(gs, &white8, render::kSurfaceDisc, 10);
  disc->SetObjectPosition(2.5f, 0.5f, 1.0f);
  disc->SetObjectAngles(2 * kQuarterTurn, 0, 0);  // its face up, toward the eye
  disc->SetObjectGlareRate(0.5f);
  disc->SetObjectVisible(1);
  gs.SetCamera3D({0, 4, -4}, platform::Vec3Normalize({0, -1, 1}), platform::Vec3Normalize({0, 1, 1}), kQuarterTurn);

  struct Case {
    const char* name;
    int flag, shadow, mirror, bump, glare, bloom, multi;
  } cases[] = {
      {"SHADOW 1", 1, 1, 0, 0, 0, 0, 0}, {"SHADOW 2", 1, 2, 0, 0, 0, 0, 0},
      {"SHADOW 3", 1, 3, 0, 0, 0, 0, 0}, {"MIRROR", 1, 0, 1, 0, 0, 0, 0},  {"BUMP", 1, 0, 0, 1, 0, 0, 0},
      {"GLARE", 1, 0, 0, 0, 1, 0, 0},    {"BLOOM", 1, 0, 0, 0, 0, 1, 0},   {"MULTI_LIGHT", 1, 0, 0, 0, 0, 0, 1},
      {"all on", 1, 3, 1, 1, 1, 1, 1},
  };
  auto apply = [&](const Case& c) {
    settings.shaderFlag = c.flag, settings.shadow = c.shadow, settings.mirror = c.mirror, settings.bump = c.bump;
    settings.glare = c.glare, settings.bloom = c.bloom, settings.multiLight = c.multi;
  };
  apply({"off", 1, 0, 0, 0, 0, 0, 0});
  const Picture off = RebuildAndShow();
  ASSERT_GE(off.CountColours(), 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apply(c);
    const Picture p = RebuildAndShow();
    EXPECT_GE(p.CountColours(), 4) << "a whole frame, not a blank one";
    int bright = 0;
    for (const Rgb& px : p.pixels) bright += px.Sum() >= 120;
    EXPECT_GE(bright, p.w * p.h / 4) << "the lit ground fills the lower frame";
    EXPECT_GE(p.CountDifferences(off), 3) << "the switch shows in the frame";
  }
  // SHADER.FLAG 0 drops every extra pass and target whatever the other
  // switches say. The device keeps the pipeline it was started with and the
  // effect is not rebuilt, so after a frame with every switch off the frame
  // stays the same.
  apply({"off", 1, 0, 0, 0, 0, 0, 0});
  RebuildAndShow();
  apply({"FLAG 0", 0, 3, 1, 1, 1, 1, 1});
  const Picture fixed = RebuildAndShow();
  EXPECT_EQ(fixed.CountDifferences(off, 2), 0);
  EXPECT_FALSE(world.renderTargets.glare[0].texture);
  EXPECT_FALSE(world.renderTargets.shadow[0][0].texture);
  EXPECT_EQ(Log().find("rror"), std::string::npos) << "no effect or device error was logged";
  green.SetMeshBumpTexture(-1, -1, nullptr);
  green.SetMeshLightTexture(-1, -1, nullptr);
  glow.ReleaseTexture(gs);
  world.camera.shadowUnit = nullptr;
  world::ResetEffectObject(*disc);
  bump.ReleaseTexture(gs);
  white8.ReleaseTexture(gs);
}

}  // namespace
