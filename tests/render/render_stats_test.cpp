// render_stats_test.cpp -- the device's frame counters: draws, primitives,
// objects and the state changes that reached GL, on both pipelines.

#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "model_fixture.h"
#include "render_fixture.h"

#include "core/core_public.h"

namespace {

using namespace platform;
using rendertest::MeshVertex;
using rendertest::RenderFixture;
using TextureHolder = render::TextureHolder;

class RenderStats : public RenderFixture, public ::testing::WithParamInterface<int> {
 protected:
  GfxFrameStats Stats() { return gs.Gfx().GetFrameStats(gs.GetDevice()); }
  void Reset() { gs.Gfx().ResetFrameStats(gs.GetDevice()); }

  struct Alone {
    std::vector<uint8_t> bgr;
    size_t lit = 0;      // bytes not 0
    uint64_t culls = 0;  // draws left out
  };
  // One object drawn alone into the square target of `side` pixels under
  // the forward camera (as the mirror image's or not), with the sub-pixel
  // cull on or off and the culling reversed or not.
  Alone DrawAlone(render::DisplayObject& object, int side, bool cull, int reversed = 0, bool mirror = false) {
    gs.SetSubPixelCull(cull);
    gs.SetMirrorMode(mirror ? 1 : 0);
    EXPECT_EQ(gs.SetRenderTarget(&target, 0, 1), 0);
    gs.SetDrawMode(0);
    gs.SetDepthRange(1.0f, 1000.0f);
    gs.SetCullReversed(reversed);
    LookForward();
    gs.ResetSubPixelCulls();
    object.DrawObject(gs);
    gs.BeginScenePass(0, 0);
    Alone a;
    a.bgr.resize(size_t(side) * size_t(side) * 3);
    EXPECT_EQ(target.ReadTexturePixels(gs, a.bgr.data(), 0, 0, side, side), side * side * 3);
    for (uint8_t b : a.bgr) a.lit += b != 0;
    a.culls = gs.SubPixelCulls();
    gs.SetMirrorMode(0);
    gs.SetCullReversed(0);
    gs.SetSubPixelCull(true);
    return a;
  }
};

TEST_P(RenderStats, AQuadIsOneDrawOfTwoTrianglesAndARepeatSendsNoProgramOrTexture) {
  Start(GetParam());
  UseTarget(32, 32);
  Reset();
  GfxFrameStats zero = Stats();
  EXPECT_EQ(zero.drawCalls, 0u);
  EXPECT_EQ(zero.StateChanges(), 0u);

  TextureHolder* white = gs.GetWhiteTexture();
  DrawQuad2D(0, 0, 4, 4, white->texture);
  GfxFrameStats first = Stats();
  EXPECT_EQ(first.drawCalls, 1u);
  EXPECT_EQ(first.primitives, 2u);
  EXPECT_EQ(first.singlePrimitiveDraws, 0u);
  EXPECT_EQ(first.objects, 1u);
  EXPECT_EQ(first.maxDrawsPerObject, 1u);
  EXPECT_EQ(first.vertexArrayBinds, 1u);
  EXPECT_GE(first.uniformUploads, 1u);

  // The same quad again: program and texture are bound already; the world
  // matrix set again makes it an object of its own.
  Reset();
  DrawQuad2D(0, 0, 4, 4, white->texture);
  GfxFrameStats again = Stats();
  EXPECT_EQ(again.drawCalls, 1u);
  EXPECT_EQ(again.objects, 1u);
  EXPECT_EQ(again.programBinds, 0u);
  EXPECT_EQ(again.textureBinds, 0u);
  EXPECT_EQ(again.framebufferChanges, 0u);
  EXPECT_EQ(again.StateChanges(), again.uniformUploads + again.vertexArrayBinds + again.renderStates +
                                      again.samplerStates + again.viewports);
}

// A model's subsets that follow each other in its index table with the
// same texture and colour are drawn by one call, with the same pixels as one
// call a subset. The box fixture with four materials on its six faces: two
// untextured red ones in a row, one with the black texture, one untextured;
// seen turned (three faces in view) and face on. Made green, the second
// draws apart where the colour goes with the draw (the effect), not where
// the vertices carry it.
TEST_P(RenderStats, ModelSubsetsInARowWithOneTextureAreOneDrawWithTheSamePixels) {
  Start(GetParam());
  UseTarget(32, 32);
  std::string text = rendertest::Fixture("box.x");
  const size_t list = text.find(" MeshMaterialList {");
  ASSERT_NE(list, std::string::npos);
  text.resize(list);
  text += " MeshMaterialList {\n  4;\n  6;\n  0,0,1,1,2,3;\n";
  for (const char* colour : {"1.0;0.0;0.0;1.0;;", "1.0;0.0;0.0;1.0;;", "0.0;0.0;1.0;1.0;;", "1.0;1.0;1.0;1.0;;"})
    text += std::string("  Material {\n   ") + colour + "\n   10.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n";
  text += " }\n}\n";
  render::CMesh mesh;
  ASSERT_EQ(rendertest::Build(gs, mesh, text, 0), 1);
  ASSERT_EQ(mesh.SetMeshTexture(0, 2, gs.GetBlackTexture()), 1);
  render::DisplayObject box;
  box.SetObjectModel(&mesh);
  box.SetObjectPosition(0, 0, 3.5f);
  LookForward();
  auto draw = [&](bool merge, platform::Vec3 angles, bool cull) {
    gs.SetSubsetMerge(merge);
    gs.SetSubPixelCull(cull);
    box.SetObjectAngles(angles.x, angles.y, angles.z);
    EXPECT_EQ(gs.SetRenderTarget(&target, 0, 1), 0);
    Reset();
    EXPECT_EQ(box.DrawObject(gs), 1);
    gs.BeginScenePass(0, 0);
    const uint32_t draws = Stats().drawCalls;
    std::vector<uint8_t> bgr(32 * 32 * 3);
    EXPECT_EQ(target.ReadTexturePixels(gs, bgr.data(), 0, 0, 32, 32), 32 * 32 * 3);
    return std::make_pair(bgr, draws);
  };
  for (platform::Vec3 angles : {platform::Vec3{0.5f, 0.7f, 0.2f}, platform::Vec3{-0.6f, 2.5f, 0.0f},
                                platform::Vec3{0.0f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << "angles " << angles.x << " " << angles.y << " " << angles.z);
    // Every subset drawn, the faces the device culls too.
    const auto [plain, plainDraws] = draw(false, angles, false);
    const auto [merged, mergedDraws] = draw(true, angles, false);
    EXPECT_TRUE(merged == plain) << "the same pixels";
    EXPECT_EQ(plainDraws, 4u) << "a draw a subset";
    EXPECT_EQ(mergedDraws, 3u) << "the two untextured subsets in a row as one";
    size_t lit = 0;
    for (uint8_t b : plain) lit += b != 0;
    EXPECT_GT(lit, 60u) << "the box is in view";
    // A subset draw whose faces the device all culls or sees edge on is
    // left out: face on, only the near face's draw is left.
    const auto [culled, culledDraws] = draw(true, angles, true);
    EXPECT_TRUE(culled == plain) << "the same pixels";
    if (angles.x == 0.0f && angles.y == 0.0f) EXPECT_EQ(culledDraws, 1u);
    else EXPECT_LE(culledDraws, mergedDraws);
  }
  mesh.materials[0][1].diffuse[0] = 0.0f;
  mesh.materials[0][1].diffuse[1] = 1.0f;
  mesh.ApplyVertexColours();
  const platform::Vec3 turned{0.5f, 0.7f, 0.2f};
  const auto [plain, plainDraws] = draw(false, turned, false);
  const auto [merged, mergedDraws] = draw(true, turned, false);
  EXPECT_TRUE(merged == plain) << "the same pixels";
  EXPECT_EQ(mergedDraws, GetParam() == 1 ? 4u : 3u);
  gs.SetSubPixelCull(true);
  gs.SetSubsetMerge(true);
  box.SetObjectModel(nullptr);
}

// Boxes from a twentieth of a pixel to a few pixels across, some long and
// thin, scattered over and just past a target of odd size, drawn once with
// every container drawn and once leaving out those whose projected box,
// or each of whose triangles, holds no pixel centre: the same pixels to the byte, fewer draws; and
// with a box drawn in part sending only its faces that may draw, and with
// every face taking the full test, the same pixels again. Under
// a perspective camera (with and without a stereo shift), the mirror's
// right-handed one, and a shadow camera's orthographic one into a shadow
// map, near the origin and thousands of units out (where the device's
// float transforms round most); boxes astride the eye's plane and
// wireframe boxes are drawn.
TEST_P(RenderStats, ContainersThatHoldNoPixelCentreAreLeftOutWithTheSamePixels) {
  Start(GetParam());
  constexpr int kW = 47, kH = 33;
  UseTarget(kW, kH);
  render::CMesh mesh;
  ASSERT_EQ(rendertest::Build(gs, mesh, rendertest::Fixture("box.x"), 0), 1);
  ASSERT_EQ(mesh.SetMeshTexture(0, 0, gs.GetWhiteTexture()), 1);
  constexpr int kBoxes = 400;
  std::vector<render::DisplayObject> boxes(kBoxes);
  for (render::DisplayObject& box : boxes) box.SetObjectModel(&mesh);

  uint32_t seed = 12345u;
  auto random = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  };
  struct Case {
    const char* what;
    bool mirror, shadow;
    float stereoShift;
    platform::Vec3 at;  // the camera's place, and the boxes' with it
  } cases[] = {
      {"perspective", false, false, 0.0f, {0, 0, 0}},
      {"perspective, stereo shift", false, false, 3.3f, {0, 0, 0}},
      {"mirror image", true, false, 0.0f, {0, 0, 0}},
      {"shadow map", false, true, 0.0f, {0, 0, 0}},
      {"perspective far out", false, false, 0.0f, {6000.5f, 1300.25f, -4100.75f}},
      {"shadow map far out", false, true, 0.0f, {-5100.25f, 700.5f, 6300.75f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.shadow && GetParam() == 0) continue;  // shadow maps are the effect's
    // Each box: its centre's pixel (u, v), its half size in pixels, long
    // and thin one time in four, turned, and its depth.
    for (int i = 0; i < kBoxes; i++) {
      render::DisplayObject& box = boxes[size_t(i)];
      const float u = random(-3.0f, kW + 3.0f), v = random(-3.0f, kH + 3.0f);
      const float half = random(0.0f, 1.0f) < 0.7f ? random(0.03f, 0.7f) : random(0.5f, 3.0f);
      const float stretch = i % 4 == 0 ? random(3.0f, 10.0f) : 1.0f;
      const float depth = random(20.0f, 60.0f);
      float x = 0, y = 0, z = 0, perPixel = 0;
      if (c.shadow) {
        // Shadow camera above, looking down, 40 units of map height.
        perPixel = 40.0f / kH;
        x = (u - kW / 2.0f) * perPixel;
        z = (kH / 2.0f - v) * perPixel;
        y = depth * 0.5f;
      } else {
        const float aspect = float(kW) / float(kH);
        perPixel = 2.0f * depth / kH;
        x = (2.0f * u / kW - 1.0f) * depth * aspect;
        y = (1.0f - 2.0f * v / kH) * depth;
        z = depth;
        if (c.mirror) x = -x;
      }
      if (i == 7) z = 0.5f;  // astride the eye's plane
      box.SetObjectPosition(c.at.x + x, c.at.y + y, c.at.z + z);
      box.SetObjectScale(half * perPixel * stretch, half * perPixel, half * perPixel);
      box.SetObjectAngles(random(-0.3f, 0.3f), random(-0.3f, 0.3f), random(-1.5f, 1.5f));
      box.flags = (box.flags & ~uint32_t(render::kObjectWireframe)) |
                  (i % 37 == 5 ? uint32_t(render::kObjectWireframe) : 0u);
    }
    struct Drawn {
      std::vector<uint8_t> bgr;
      uint32_t draws = 0, primitives = 0;
      uint64_t culls = 0;
    };
    auto draw = [&](bool cull, bool runs = true, bool cellLook = true) {
      gs.SetSubPixelCull(cull);
      gs.SetFaceRuns(runs);
      gs.SetFaceCellLook(cellLook);
      gs.SetMirrorMode(c.mirror ? 1 : 0);
      gs.SetCullReversed(c.mirror ? 1 : 0);
      gs.SetStereoShift(c.stereoShift);
      target.ClearTextureFlags(render::kTargetShadowMap);
      if (c.shadow) target.SetTextureFlags(render::kTargetShadowMap);
      EXPECT_EQ(gs.SetRenderTarget(&target, 0, 1), 0);
      gs.SetDrawMode(0);
      if (c.shadow) {
        gs.SetDepthRange(1.0f, 200.0f);
        gs.SetShadowCamera({c.at.x, c.at.y + 100, c.at.z}, {0, -1, 0}, {0, 0, 1}, 40.0f);
      } else {
        gs.SetDepthRange(1.0f, 1000.0f);
        gs.SetCamera3D(c.at, {0, 0, 1}, {0, 1, 0}, 3.14159265f / 2);
      }
      Reset();
      gs.ResetSubPixelCulls();
      for (render::DisplayObject& box : boxes) box.DrawObject(gs);
      gs.BeginScenePass(0, 0);
      Drawn d;
      d.draws = Stats().drawCalls;
      d.primitives = Stats().primitives;
      d.culls = gs.SubPixelCulls();
      d.bgr.resize(kW * kH * 3);
      EXPECT_EQ(target.ReadTexturePixels(gs, d.bgr.data(), 0, 0, kW, kH), kW * kH * 3);
      gs.SetFaceRuns(true);
      gs.SetFaceCellLook(true);
      return d;
    };
    const Drawn plainDrawn = draw(false), culledDrawn = draw(true);
    const std::vector<uint8_t>& plain = plainDrawn.bgr;
    const std::vector<uint8_t>& culled = culledDrawn.bgr;
    const uint64_t culls = culledDrawn.culls;
    EXPECT_TRUE(culled == plain) << "the same pixels";
    EXPECT_EQ(plainDrawn.culls, 0u);
    EXPECT_GT(culls, uint64_t(kBoxes / 10)) << "many boxes hold no pixel centre";
    EXPECT_EQ(culledDrawn.draws + culls, plainDrawn.draws) << "a box is one draw";
    // A box drawn in part sends only the runs of its faces that may make a
    // fragment: the same draws and pixels as its every face sent, fewer
    // triangles.
    const Drawn whole = draw(true, false);
    EXPECT_TRUE(whole.bgr == plain) << "the same pixels";
    EXPECT_EQ(whole.draws, culledDrawn.draws);
    EXPECT_EQ(whole.culls, culls);
    EXPECT_LT(culledDrawn.primitives, whole.primitives) << "some boxes drawn in part";
    // The first look at the faces' cells leaves out the faces the full test
    // does, no more and no fewer: the same draws of the same triangles.
    const Drawn fullTest = draw(true, true, false);
    EXPECT_TRUE(fullTest.bgr == plain) << "the same pixels";
    EXPECT_EQ(fullTest.draws, culledDrawn.draws);
    EXPECT_EQ(fullTest.primitives, culledDrawn.primitives);
    EXPECT_EQ(fullTest.culls, culls);
    size_t lit = 0;
    for (size_t i = 0; i < plain.size(); i += 3) lit += plain[i] || plain[i + 1] || plain[i + 2];
    EXPECT_GT(lit, size_t(kW * kH / 8)) << "the boxes are in view";
    size_t mismatched = 0;
    for (size_t i = 0; i < plain.size(); i++) mismatched += plain[i] != culled[i];
    EXPECT_EQ(mismatched, 0u);
  }
  gs.SetSubPixelCull(true);
  gs.SetMirrorMode(0);
  gs.SetCullReversed(0);
  gs.SetStereoShift(0.0f);
  for (render::DisplayObject& box : boxes) box.SetObjectModel(nullptr);
}

// A sliver six pixels long and a twenty-fifth of a pixel thick, turned a
// quarter of a right angle across the pixel grid: its box and each of its
// triangles' rectangles hold centres. Passing a quarter pixel (along u)
// from the nearest ones it is left out, and draws nothing when drawn;
// through centres it is drawn and lights them.
TEST_P(RenderStats, ASliverBetweenPixelCentresIsLeftOutAndOneThroughThemIsDrawn) {
  Start(GetParam());
  constexpr int kSide = 21;
  UseTarget(kSide, kSide);
  render::CMesh mesh;
  ASSERT_EQ(rendertest::Build(gs, mesh, rendertest::Fixture("box.x"), 0), 1);
  ASSERT_EQ(mesh.SetMeshTexture(0, 0, gs.GetWhiteTexture()), 1);
  render::DisplayObject sliver;
  sliver.SetObjectModel(&mesh);
  const float depth = 30.0f, perPixel = 2.0f * depth / kSide;
  for (float turn : {0.7853982f, -0.7853982f}) {
    for (bool through : {false, true}) {
      SCOPED_TRACE(testing::Message() << "turn " << turn << (through ? ", through centres" : ", between them"));
      const float u = through ? 10.0f : 10.25f, v = 10.0f;
      sliver.SetObjectPosition((2.0f * u / kSide - 1.0f) * depth, (1.0f - 2.0f * v / kSide) * depth, depth);
      sliver.SetObjectScale(3.0f * perPixel, 0.02f * perPixel, 0.02f * perPixel);
      sliver.SetObjectAngles(0.0f, 0.0f, turn);
      const Alone plain = DrawAlone(sliver, kSide, false), culled = DrawAlone(sliver, kSide, true);
      EXPECT_TRUE(culled.bgr == plain.bgr) << "the same pixels";
      if (through) {
        EXPECT_GT(plain.lit, 0u);
        EXPECT_EQ(culled.culls, 0u);
      } else {
        EXPECT_EQ(plain.lit, 0u);
        EXPECT_EQ(culled.culls, 1u);
      }
    }
  }
  sliver.SetObjectModel(nullptr);
}

// A one-sided square a pixel and a half across over a pixel centre: drawn
// while it faces the way the device keeps (lighting the centre), left out
// while it faces the way the device culls (drawing nothing either way),
// under both culling modes, in the eye's picture and the mirror's.
TEST_P(RenderStats, ATinyFaceTheDeviceCullsIsLeftOut) {
  Start(GetParam());
  constexpr int kSide = 21;
  UseTarget(kSide, kSide);
  static const char kQuad[] = R"(xof 0303txt 0032
Mesh Quad {
 4;
 -1.0;-1.0;0.0;,
 1.0;-1.0;0.0;,
 1.0;1.0;0.0;,
 -1.0;1.0;0.0;;
 1;
 4;3,2,1,0;;
 MeshNormals {
  1;
  0.0;0.0;-1.0;;
  1;
  4;0,0,0,0;;
 }
 MeshMaterialList {
  1;
  1;
  0;;
  Material White {
   1.0;1.0;1.0;1.0;;
   10.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
  }
 }
}
)";
  render::CMesh mesh;
  ASSERT_EQ(rendertest::Build(gs, mesh, std::string(kQuad, sizeof kQuad - 1), 0), 1);
  ASSERT_EQ(mesh.SetMeshTexture(0, 0, gs.GetWhiteTexture()), 1);
  render::DisplayObject face;
  face.SetObjectModel(&mesh);
  const float depth = 30.0f, perPixel = 2.0f * depth / kSide;
  face.SetObjectPosition(0.0f, 0.0f, depth);  // over the centre (10, 10)
  face.SetObjectScale(0.75f * perPixel, 0.75f * perPixel, 1.0f);
  // The mirror image turns the picture over, and so each face's winding.
  for (bool mirror : {false, true})
    for (int reversed : {0, 1})
      for (bool turned : {false, true}) {
        SCOPED_TRACE(testing::Message() << (mirror ? "mirror image, " : "")
                                        << (reversed ? "culling reversed" : "culling as usual")
                                        << (turned ? ", turned away" : ", facing the camera"));
        face.SetObjectAngles(0.0f, turned ? 3.14159265f : 0.0f, 0.0f);
        const Alone plain = DrawAlone(face, kSide, false, reversed, mirror);
        const Alone culled = DrawAlone(face, kSide, true, reversed, mirror);
        EXPECT_TRUE(culled.bgr == plain.bgr) << "the same pixels";
        const bool kept = turned == ((reversed != 0) != mirror);
        EXPECT_EQ(plain.lit > 0, kept);
        EXPECT_EQ(culled.culls, kept ? 0u : 1u);
      }
  face.SetObjectModel(nullptr);
}

INSTANTIATE_TEST_SUITE_P(EffectAndFixed, RenderStats, ::testing::Values(1, 0));

TEST_F(RenderStats, SubsetsUnderOneTransformAreOneObjectAndALoneTriangleIsCounted) {
  Start(1);
  UseTarget(32, 32);
  const GfxApi& api = gs.Gfx();
  GfxDevice* dev = gs.GetDevice();
  // A strip of four quads, drawn as three subsets of 2, 4 and 1 triangles
  // and then as a second model under another world matrix.
  std::vector<MeshVertex> v;
  std::vector<uint16_t> idx;
  for (int q = 0; q < 4; q++) {
    uint16_t base = uint16_t(v.size());
    for (int k = 0; k < 4; k++)
      v.push_back({float(q + (k & 1)), float(k >> 1), 5, 0, 0, -1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0});
    for (int k : {0, 1, 2, 2, 1, 3}) idx.push_back(uint16_t(base + k));
  }
  GfxBuffer* vb = nullptr;
  GfxBuffer* ib = nullptr;
  ASSERT_EQ(api.CreateVertexBuffer(dev, int(v.size() * sizeof(MeshVertex)), &vb), 0u);
  ASSERT_EQ(api.CreateIndexBuffer(dev, int(idx.size() * 2), &ib), 0u);
  std::memcpy(api.LockBuffer(vb), v.data(), v.size() * sizeof(MeshVertex));
  api.UnlockBuffer(vb);
  std::memcpy(api.LockBuffer(ib), idx.data(), idx.size() * 2);
  api.UnlockBuffer(ib);
  LookForward();
  gs.SetDrawMode(0);
  api.SetStreamSource(dev, vb);
  api.SetIndices(dev, ib);
  Reset();

  api.SetMatrix(gs.GetEffect(), gs.Handles().world[0], MatrixIdentity());
  gs.BeginScenePass(1, render::SHADER_PASS_3DMESH);
  api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, 0, 2);
  api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, 6, 4);
  api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, 18, 1);
  api.SetMatrix(gs.GetEffect(), gs.Handles().world[0], MatrixTranslation(0, 1, 0));
  gs.BeginScenePass(1, render::SHADER_PASS_3DMESH);
  api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, 0, 8);
  gs.BeginScenePass(0, 0);

  GfxFrameStats s = Stats();
  EXPECT_EQ(s.drawCalls, 4u);
  EXPECT_EQ(s.primitives, 15u);
  EXPECT_EQ(s.singlePrimitiveDraws, 1u);
  EXPECT_EQ(s.objects, 2u);
  EXPECT_EQ(s.maxDrawsPerObject, 3u);

  // Another vertex buffer under the same transform starts an object too.
  GfxBuffer* vb2 = nullptr;
  ASSERT_EQ(api.CreateVertexBuffer(dev, int(v.size() * sizeof(MeshVertex)), &vb2), 0u);
  std::memcpy(api.LockBuffer(vb2), v.data(), v.size() * sizeof(MeshVertex));
  api.UnlockBuffer(vb2);
  Reset();
  gs.BeginScenePass(1, render::SHADER_PASS_3DMESH);
  api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, 0, 2);
  api.SetStreamSource(dev, vb2);
  api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, 0, 2);
  gs.BeginScenePass(0, 0);
  EXPECT_EQ(Stats().objects, 2u);
  EXPECT_EQ(Stats().maxDrawsPerObject, 1u);

  // Runs of the index list drawn by one call: the same pixels as a draw a
  // run, one draw of the runs' triangles; a run of none adds nothing.
  auto drawn = [&](const std::function<void()>& draws) {
    EXPECT_EQ(gs.SetRenderTarget(&target, 0, 1), 0);
    api.SetStreamSource(dev, vb);
    api.SetMatrix(gs.GetEffect(), gs.Handles().world[0], MatrixTranslation(-2.0f, -1.0f, 0.0f));
    // Unlit and white, both windings: every triangle drawn shows.
    gs.BindTextureToEffect(0, gs.GetWhiteTexture());
    gs.BeginScenePass(1, render::SHADER_PASS_3DSPRITE);
    api.SetRenderState(dev, kRsCullMode, kCullNone);
    Reset();
    draws();
    const GfxFrameStats stats = Stats();
    gs.BeginScenePass(0, 0);
    std::vector<uint8_t> bgr(32 * 32 * 3);
    EXPECT_EQ(target.ReadTexturePixels(gs, bgr.data(), 0, 0, 32, 32), 32 * 32 * 3);
    return std::make_pair(bgr, stats);
  };
  const int starts[] = {0, 9, 12, 21}, counts[] = {1, 0, 2, 1};
  const auto [oneByOne, oneByOneStats] = drawn([&] {
    for (int i = 0; i < 4; i++)
      if (counts[i]) api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, starts[i], counts[i]);
  });
  const auto [runs, runStats] = drawn([&] { api.DrawIndexedRuns(dev, 0, starts, counts, 4); });
  EXPECT_TRUE(runs == oneByOne) << "the same pixels";
  EXPECT_EQ(oneByOneStats.drawCalls, 3u);
  EXPECT_EQ(runStats.drawCalls, 1u);
  EXPECT_EQ(runStats.primitives, 4u);
  size_t lit = 0;
  for (uint8_t b : runs) lit += b != 0;
  EXPECT_GT(lit, 30u) << "the runs are in view";
  const auto [one, oneStats] = drawn([&] { api.DrawIndexedRuns(dev, 0, starts + 2, counts + 2, 1); });
  const auto [plainOne, plainOneStats] = drawn([&] { api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, 12, 2); });
  EXPECT_TRUE(one == plainOne) << "a lone run is a plain draw";
  EXPECT_EQ(oneStats.primitives, 2u);

  api.SetStreamSource(dev, nullptr);
  api.SetIndices(dev, nullptr);
  api.ReleaseBuffer(vb);
  api.ReleaseBuffer(vb2);
  api.ReleaseBuffer(ib);
}

// A parameter set again to the values it holds, bit for bit, sends nothing
// at the next draw; any other bits are sent, and a pass that was not the
// current one when they changed catches up when it is.
TEST_F(RenderStats, AParameterSetToTheValuesItHoldsSendsNothingAndOtherBitsAreSent) {
  Start(1);
  UseTarget(32, 32);
  const GfxApi& api = gs.Gfx();
  GfxEffect* effect = gs.GetEffect();
  ASSERT_NE(effect, nullptr);
  const int colour = gs.Handles().objectColor;
  ASSERT_GT(colour, 0);
  TextureHolder* white = gs.GetWhiteTexture();
  const float kNegativeZero = -0.0f;
  struct Case {
    float rgba[4];
    bool sent;
    std::vector<int> pixel;
  } cases[] = {
      {{1, 1, 1, 1}, true, {255, 255, 255}},
      {{1, 1, 1, 1}, false, {255, 255, 255}},
      {{1, 0, 1, 1}, true, {255, 0, 255}},
      {{1, 0, 1, 1}, false, {255, 0, 255}},
      {{1, kNegativeZero, 1, 1}, true, {255, 0, 255}},  // the same number, other bits
      {{1, kNegativeZero, 0, 1}, true, {255, 0, 0}},    // the third of four
      {{0, kNegativeZero, 0, 1}, true, {0, 0, 0}},      // the first
  };
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  api.SetVector(effect, colour, grey, 4);
  DrawQuad2D(0, 0, 32, 32, white->texture);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rgba[0] << " " << c.rgba[1] << " " << c.rgba[2]);
    Reset();
    api.SetVector(effect, colour, c.rgba, 4);
    DrawQuad2D(0, 0, 32, 32, white->texture);  // its world matrix the same each time
    EXPECT_EQ(Stats().uniformUploads, c.sent ? 1u : 0u);
    EXPECT_EQ(Pixel(16, 16), c.pixel);
  }
  // Green through the sprite pass, then set again: the 3D sprite pass,
  // which has not drawn since the colour was grey, still gets green.
  const float green[4] = {0, 1, 0, 1};
  api.SetVector(effect, colour, green, 4);
  DrawQuad2D(0, 0, 32, 32, white->texture);
  EXPECT_EQ(Pixel(16, 16), (std::vector<int>{0, 255, 0}));
  api.SetVector(effect, colour, green, 4);
  Reset();
  DrawQuad2D(0, 0, 32, 32, white->texture, 1, 1, 1, 1, render::SHADER_PASS_3DSPRITE);
  EXPECT_GE(Stats().uniformUploads, 1u);
  EXPECT_EQ(Pixel(16, 16), (std::vector<int>{0, 255, 0}));
}

TEST_F(RenderStats, OnlyStatesThatReachGlAreCounted) {
  Start(1);
  UseTarget(32, 32);
  const GfxApi& api = gs.Gfx();
  GfxDevice* dev = gs.GetDevice();
  Reset();
  struct Case {
    uint32_t state, value;
    uint32_t renderStates;  // after the call, counted from the reset
  } cases[] = {
      {kRsCullMode, api.GetRenderState(dev, kRsCullMode), 0},  // unchanged
      {kRsCullMode, api.GetRenderState(dev, kRsCullMode) == kCullNone ? kCullCW : kCullNone, 1},
      {kRsAlphaBlendEnable, api.GetRenderState(dev, kRsAlphaBlendEnable) ? 0u : 1u, 2},
      {kRsZWriteEnable, api.GetRenderState(dev, kRsZWriteEnable) ? 0u : 1u, 3},
      {kRsFogColor, 0xFF00FF00u, 3},  // read by the fixed program's uniforms only
      {kRsShadeMode, kShadeFlat, 3},  // picks a program at the next draw
  };
  for (const Case& c : cases) {
    api.SetRenderState(dev, c.state, c.value);
    EXPECT_EQ(Stats().renderStates, c.renderStates) << "state " << c.state;
  }
  api.SetSamplerState(dev, 0, kSampAddressU, kAddressClamp);
  api.SetSamplerState(dev, 0, kSampAddressU, kAddressClamp);
  EXPECT_EQ(Stats().samplerStates, 1u);

  // A target change re-attaches the framebuffer at the next clear or draw;
  // the clear is counted apart from the states.
  Reset();
  render::TextureHolder other;
  ASSERT_EQ(other.CreateRenderTarget(gs, 16, 16, kFmtA8R8G8B8), 0u);
  ASSERT_EQ(gs.SetRenderTarget(&other, 0, 1), 0);
  GfxFrameStats s = Stats();
  EXPECT_EQ(s.framebufferChanges, 1u);
  EXPECT_EQ(s.clears, 1u);
  EXPECT_GE(s.viewports, 1u);
  other.ReleaseTexture(gs);

  // Text is one batched draw for the string and one for its shadow, each
  // an object of its own, however many letters it has.
  gs.PresentFrame();  // fonts are made once the device has presented
  ASSERT_EQ(gs.SetRenderTarget(&target, 0, 0), 0);
  ASSERT_NE(gs.SetFont(core::Sjis("ＭＳ ゴシック"), 16, 0xFFFFFFFFu, 1), 0);
  Reset();
  ASSERT_EQ(gs.DrawText(0, 0, "frames", 0), 1);
  s = Stats();
  EXPECT_EQ(s.drawCalls, 2u);
  EXPECT_EQ(s.objects, 2u);
  EXPECT_EQ(s.primitives, 2u * 2u * 6u);
  EXPECT_EQ(s.renderStates, 4u);

  GfxFrameStats none = api.GetFrameStats(nullptr);
  EXPECT_EQ(none.drawCalls, 0u);
  api.ResetFrameStats(nullptr);
}

}  // namespace
