// render_effect_test.cpp -- the effect's passes and parameters, light, fog,
// spot lights, shadows and the path without shaders.

#include <cfloat>
#include <cmath>
#include <cstring>

#include "render_fixture.h"
#include "test_support.h"

#include "core/core_public.h"
#include "render/render_drawables.h"

namespace {

using namespace platform;
using render::TextureHolder;
using rendertest::RenderFixture;

class Effect : public RenderFixture {
 protected:
  std::vector<float> Param(int handle) {
    float v[16] = {};
    int n = gs.Gfx().GetParameterValue(gs.GetEffect(), handle, v);
    return std::vector<float>(v, v + n);
  }

  // One triangle over the whole target through `pass` of `fx`, with depth
  // test and culling off; its corners grey at the levels `grey` (flat
  // shading keeps the first corner's).
  void DrawOverTarget(GfxEffect* fx, int pass, const float (&grey)[3]) {
    const GfxApi& api = gs.Gfx();
    GfxDevice* dev = gs.GetDevice();
    gs.SetRenderTarget(&target, 0, 1);
    api.SetRenderState(dev, kRsZEnable, 0);
    api.SetRenderState(dev, kRsCullMode, kCullNone);
    api.SetVertexLayout(dev, kLayoutMesh);
    rendertest::MeshVertex v[3] = {};
    const float pts[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
    for (int i = 0; i < 3; i++) {
      const float c = grey[i];
      v[i] = {pts[i][0], pts[i][1], 0.5f, 0, 0, -1, c, c, c, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0};
    }
    api.Begin(fx, nullptr);
    api.BeginPass(fx, pass);
    api.DrawPrimitiveUP(dev, kPrimTriangleList, 1, v, sizeof v[0]);
    api.EndPass(fx);
    api.End(fx);
  }
};

TEST_F(Effect, SpritePassMultipliesVertexAndObjectColour) {
  Start(1);
  UseTarget(64, 768);
  gs.SetObjectColorParameter(0.5f, 0.5f, 0.5f, 1.0f);
  DrawQuad2D(0, 0, 1, 1, gs.GetWhiteTexture()->texture, 0.5f, 0, 0, 1);
  EXPECT_EQ(Pixel(32, 384), (std::vector<int>{64, 0, 0}));
}

TEST_F(Effect, AnaglyphEyesUseTheirColourMatrices) {
  Start(1);
  UseTarget(64, 768);
  struct Case {
    int eye;
    float r, g, b;
    std::vector<int> expect;
  } cases[] = {
      {1, 1, 0, 0, {106, 0, 0}},    // 0.4155
      {1, 0, 1, 0, {120, 0, 0}},    // 0.4710
      {1, 0, 0, 1, {43, 0, 3}},     // 0.1670, -0.0258, 0.0128
      {2, 1, 0, 0, {0, 96, 0}},     // -0.0109, 0.3756, -0.0651
      {2, 0, 1, 0, {0, 187, 0}},    // 0.7333
      {2, 0, 0, 1, {0, 3, 255}},    // 1.2968 saturates
      {0, 0.2f, 0.4f, 0.6f, {51, 102, 153}},
  };
  for (const Case& c : cases) {
    gs.SetAnaglyphEye(c.eye);
    DrawQuad2D(0, 0, 1, 1, gs.GetWhiteTexture()->texture, c.r, c.g, c.b, 1);
    EXPECT_EQ(gs.Gfx().CurrentPass(gs.GetEffect()), c.eye == 0 ? 0 : c.eye);
    std::vector<int> got = Pixel(32, 384);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[size_t(i)], c.expect[size_t(i)], 1) << "eye " << c.eye << " " << i;
  }
}

TEST_F(Effect, PassesAreRemappedForShadowsAndEyes) {
  Start(1);
  const GfxApi& api = gs.Gfx();
  gs.SetShadowedPasses(1);
  gs.BeginScenePass(1, render::SHADER_PASS_3DMESH);
  EXPECT_EQ(api.CurrentPass(gs.GetEffect()), render::SHADER_PASS_3DMESH_SHADOW);
  gs.BeginScenePass(1, render::SHADER_PASS_3DMESH_MIRROR);
  EXPECT_EQ(api.CurrentPass(gs.GetEffect()), render::SHADER_PASS_3DMESH_SHADOW_MIRROR);
  gs.SetShadowedPasses(0);
  gs.BeginScenePass(1, render::SHADER_PASS_3DMESH);
  EXPECT_EQ(api.CurrentPass(gs.GetEffect()), render::SHADER_PASS_3DMESH);
  gs.BeginScenePass(0, 0);
  EXPECT_EQ(api.CurrentPass(gs.GetEffect()), -1);
  int passes = 0;
  api.Begin(gs.GetEffect(), &passes);
  EXPECT_EQ(passes, render::SHADER_PASS_GLARE_SUM + 1);
}

class FogBothPaths : public Effect, public ::testing::WithParamInterface<int> {};

TEST_P(FogBothPaths, FogAtHalfRangeBlendsHalfway) {
  Start(GetParam());
  UseTarget(16, 16);
  LookForward();
  gs.SetFog(10.0f, 30.0f, {1, 1, 1});
  DrawMeshSquare(20.0f, 100.0f, 0, 0, 0, false);
  std::vector<int> p = Pixel(8, 8);
  for (int c : p) EXPECT_NEAR(c, 128, 1);
  gs.SetRenderTarget(&target, 0, 1);
  DrawMeshSquare(35.0f, 100.0f, 0, 0, 0, false);
  EXPECT_EQ(Pixel(8, 8), (std::vector<int>{255, 255, 255}));
}

// The fog flag alone says whether a draw is fogged, on both paths: every 3D
// mode turns it on for a range, and a draw after it is cleared shows its own
// colour past the fog's end. Billboards fade into the fog as meshes do,
// added light to nothing.
TEST_P(FogBothPaths, TheFogFlagAloneDecidesWhetherFarDrawsAreFogged) {
  Start(GetParam());
  UseTarget(16, 16);
  LookForward();
  TextureHolder additive;
  ASSERT_EQ(additive.CreateFilledTexture(gs, 4, 4, 0xFFFFFFFFu, render::kTexAdditive), 0u);
  gs.SetFog(10.0f, 30.0f, {1, 1, 1});
  enum Kind { kMesh, kBillboard, kAddedLight };
  auto billboard = [&](TextureHolder* holder) {
    render::SurfaceVertex v[4];
    const float corners[4][2] = {{-50, 50}, {50, 50}, {50, -50}, {-50, -50}};
    for (int i = 0; i < 4; i++) v[i] = {corners[i][0], corners[i][1], 35.0f, 0xFFFF0000u, 0, 0, 1, 0, 0, 1};
    render::DisplayObject::DrawSurface(gs, holder, nullptr, v, render::kSurfaceSprite, 4);
  };
  struct Case {
    const char* what;
    Kind kind;
    bool fog;
    std::vector<int> shown;
  } cases[] = {
      {"mesh past the fog's end, fog on", kMesh, true, {255, 255, 255}},
      {"mesh past the fog's end, fog off", kMesh, false, {0, 0, 0}},
      {"billboard past the fog's end, fog on", kBillboard, true, {255, 255, 255}},
      {"billboard past the fog's end, fog off", kBillboard, false, {255, 0, 0}},
      {"added light past the fog's end, fog on", kAddedLight, true, {0, 0, 0}},
      {"added light past the fog's end, fog off", kAddedLight, false, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gs.SetRenderTarget(&target, 0, 1);
    gs.SetDrawMode(c.kind == kMesh ? 0 : 1);
    EXPECT_TRUE(gs.GetRenderFlags() & render::kRenderFog) << "a 3D mode fogs a range";
    if (!c.fog) gs.ClearRenderFlags(render::kRenderFog);
    if (c.kind == kMesh) DrawMeshSquare(35.0f, 100.0f, 0, 0, 0, false);
    else billboard(c.kind == kAddedLight ? &additive : gs.GetWhiteTexture());
    EXPECT_EQ(Pixel(8, 8), c.shown);
  }
  additive.ReleaseTexture(gs);
}

INSTANTIATE_TEST_SUITE_P(EffectAndFixed, FogBothPaths, ::testing::Values(1, 0));

TEST_F(Effect, EmptyFogRangeAndFreeSpotSlotsShadeCleanly) {
  Start(1);
  ASSERT_TRUE(gs.CreateEffect("#define MULTI\n"));
  UseTarget(16, 16);
  LookForward();
  gs.SetLight({0, 0, 1}, {0, 0, 0}, {1, 1, 1});
  gs.SetFog(10.0f, 10.0f, {1, 0, 0});
  render::SpotLightPool pool;
  gs.SubmitSpotLights(pool);  // every place free: far away, nearly no power
  DrawMeshSquare(20.0f, 100.0f, 0.5f, 0.5f, 0.5f);
  std::vector<int> p = Pixel(8, 8);
  for (int c : p) EXPECT_NEAR(c, 128, 1);
}

TEST_F(Effect, ASpotLightLightsWhatItPointsAt) {
  Start(1);
  ASSERT_TRUE(gs.CreateEffect("#define MULTI\n"));
  UseTarget(16, 16);
  LookForward();
  gs.SetLight({0, 0, 1}, {0, 0, 0}, {0, 0, 0});
  render::SpotLightPool pool;
  ASSERT_EQ(pool.AddSpotLight({0, 0, 10}, {0, 0, 1}, {1, 0, 0}, 20.0f, 0.5f, 100), 0);
  gs.SubmitSpotLights(pool);
  DrawMeshSquare(20.0f, 100.0f, 1, 1, 1);
  std::vector<int> p = Pixel(8, 8);
  EXPECT_GT(p[0], 200);
  EXPECT_LE(p[1], 2);  // a trace of the default fog
}

TEST_F(Effect, SpotLightConesAndSlots) {
  Start(1);
  ASSERT_EQ(gs.SetSpotLight(0, {1, 2, 3}, {0, 0, 2}, {1, 1, 1}, 5.0f, 0.0f), 1);
  std::vector<float> size = Param(gs.Handles().spotSize[0]);
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0], 0.5f / FLT_MIN);
  EXPECT_TRUE(std::isfinite(size[0]));
  EXPECT_EQ(Param(gs.Handles().spotDir[0]), (std::vector<float>{0, 0, 1}));
  gs.SetSpotLight(1, {0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 5.0f, 2.0f);
  EXPECT_EQ(Param(gs.Handles().spotSize[1]), std::vector<float>{0.5f});
  EXPECT_EQ(gs.SetSpotLight(8, {0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 5.0f, 1.0f), 0);  // no handle
  EXPECT_EQ(gs.SetSpotLight(16, {0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 5.0f, 1.0f), 0);
}

TEST_F(Effect, SpotLightsNearestTheViewGoFirstAndFade) {
  Start(1);
  gs.SetCamera3D({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f);
  render::SpotLightPool pool;
  // Twenty equal lights at growing distances from the point 100 ahead,
  // added farthest first so that slot order is not distance order.
  for (int i = 19; i >= 0; i--)
    EXPECT_GE(pool.AddSpotLight({float(i * 10), 0, 100}, {0, -1, 0}, {1, 1, 1}, 10.0f, 1.0f, 50), 0);
  gs.SubmitSpotLights(pool);
  for (int place = 0; place < render::kEffectSpotLights; place++) {
    std::vector<float> pos = Param(gs.Handles().spotPos[place]);
    EXPECT_EQ(pos[0], float(place * 10)) << place;
  }
  // Power fades with age: (lifetime - age + 1) / lifetime.
  EXPECT_EQ(Param(gs.Handles().spotPower[0]), std::vector<float>{10.0f * 51 / 50});
  // A light of one step is gone after one ageing; a full pool refuses.
  render::SpotLightPool small;
  int slot = small.AddSpotLight({0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 1, 1, 1);
  small.AgeSpotLights();
  EXPECT_EQ(small.lifetime[slot], 0);
  for (int i = 0; i < render::kSpotLightPoolSize; i++) small.AddSpotLight({0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 1, 1, 9);
  EXPECT_EQ(small.AddSpotLight({0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 1, 1, 9), -1);
  // An empty pool sends every place black and out of reach.
  gs.SubmitSpotLights(render::SpotLightPool());
  EXPECT_EQ(Param(gs.Handles().spotColor[3]), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(Param(gs.Handles().spotPos[3])[0], -3.4028235e38f);
}

// The shader's spot loop stops after the last lit slot; every arrangement
// must shade exactly as the plain loop over all eight slots does, and the
// count must reach past a dark slot to a lit one behind it.
TEST_F(Effect, TheSpotLoopStopsAfterTheLastLitSlotAndShadesAsTheFullLoop) {
  Start(1);
  ASSERT_TRUE(gs.CreateEffect("#define MULTI\n"));
  UseTarget(16, 16);
  LookForward();
  gs.SetLight({0, 0, 1}, {0.2f, 0.2f, 0.2f}, {0.1f, 0.1f, 0.1f});
  struct Lit {
    int slot;
    Vec3 pos, colour;
  };
  struct Case {
    const char* name;
    std::vector<Lit> lit;
    bool lightingOff;
    float count;
  } cases[] = {
      {"none", {}, false, 0},
      {"slot 0", {{0, {-3, 0, 10}, {1, 0, 0}}}, false, 1},
      {"slot 2 behind two dark", {{2, {3, 0, 10}, {0, 1, 0}}}, false, 3},
      {"0, 3 and 7", {{0, {-3, 0, 10}, {1, 0, 0}}, {3, {0, 3, 10}, {0, 0, 1}}, {7, {3, -3, 10}, {0, 1, 1}}}, false, 8},
      {"lit but lighting off", {{1, {0, 0, 10}, {1, 1, 1}}}, true, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> images[2];
    for (int plain = 0; plain < 2; plain++) {
      gs.SetSpotCountCut(plain == 0);
      gs.SetRenderFlags(render::kRenderLighting);
      for (int i = 0; i < render::kEffectSpotLights; i++)
        gs.SetSpotLight(i, {-3.4028235e38f, 0, 0}, {0, 1, 0}, {0, 0, 0}, 0.00001f, 0.00001f);
      for (const Lit& l : c.lit) gs.SetSpotLight(l.slot, l.pos, {0, 0, 1}, l.colour, 20.0f, 0.5f);
      if (c.lightingOff) gs.ClearRenderFlags(render::kRenderLighting);
      EXPECT_EQ(Param(gs.Handles().spotCount), std::vector<float>{plain ? 8.0f : c.count}) << c.name;
      ASSERT_EQ(gs.SetRenderTarget(&target, 0, 1), 0);
      DrawMeshSquare(20.0f, 100.0f, 0.5f, 0.5f, 0.5f);
      images[plain].resize(16 * 16 * 3);
      ASSERT_EQ(target.ReadTexturePixels(gs, images[plain].data(), 0, 0, 16, 16), 16 * 16 * 3);
    }
    EXPECT_EQ(images[0], images[1]) << c.name;
  }
  gs.SetSpotCountCut(true);
}

TEST_F(Effect, LightFogColourAndEmphasisReachTheirParameters) {
  Start(1);
  gs.SetLight({0, -2, 0}, {0.5f, 0.6f, 0.7f}, {0.1f, 0.2f, 0.3f});
  EXPECT_EQ(Param(gs.Handles().lightDir), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(Param(gs.Handles().lightColor), (std::vector<float>{0.5f, 0.6f, 0.7f, 1}));
  EXPECT_EQ(Param(gs.Handles().envColor), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
  Vec3 dir;
  gs.GetLightDirection(&dir);
  EXPECT_EQ(dir.y, -1.0f);
  // Lighting off blacks the lights out and the ambient goes white; back on
  // restores them.
  gs.ClearRenderFlags(render::kRenderLighting);
  EXPECT_EQ(Param(gs.Handles().lightColor), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(Param(gs.Handles().envColor), (std::vector<float>{1, 1, 1, 1}));
  gs.SetRenderFlags(render::kRenderLighting);
  EXPECT_EQ(Param(gs.Handles().envColor), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));

  gs.SetFog(20, 400, {0.25f, 0.5f, 1});
  gs.SetFog(-1, 500, {1, 0, 0});
  float start, end;
  Vec3 colour;
  gs.GetFog(&start, &end, &colour);
  EXPECT_EQ(start, 20);
  EXPECT_EQ(end, 500);
  EXPECT_EQ(Param(gs.Handles().fogColor), (std::vector<float>{1, 0, 0, 1}));

  gs.SetRenderFlags(render::kRenderColorX2);
  EXPECT_EQ(Param(gs.Handles().emphasis), std::vector<float>{2});
  gs.SetRenderFlags(render::kRenderColorX4);
  EXPECT_EQ(Param(gs.Handles().emphasis), std::vector<float>{4});
  gs.ClearRenderFlags(render::kRenderColorX4);
  EXPECT_EQ(Param(gs.Handles().emphasis), std::vector<float>{2});

  EXPECT_EQ(gs.SetGlareRate(0.3f), 0.0f);
  EXPECT_EQ(gs.SetGlareRate(0.3f), 0.3f);
  gs.SetMirrorMode(1);
  EXPECT_EQ(Param(gs.Handles().zSign), std::vector<float>{-1});
  gs.SetMirrorMode(0);
  EXPECT_EQ(gs.Handles().envTexture, 0);  // the effect has no such parameter
  EXPECT_EQ(gs.Handles().spotColor[8], 0);
}

TEST_F(Effect, ShadowCascadesTakeTheCurrentCamera) {
  Start(1);
  gs.SetDrawMode(0);
  std::vector<float> before = Param(gs.Handles().shadowVproj[0]);
  EXPECT_EQ(gs.SetShadowCascade(3), 0);
  EXPECT_EQ(Param(gs.Handles().shadowVproj[0]), before);
  gs.SetShadowCamera({0, 100, 0}, {0, -1, 0}, {0, 0, 1}, 50.0f);
  EXPECT_EQ(gs.SetShadowCascade(1), 1);
  Matrix vp = MatrixMultiply(gs.GetViewMatrix(), gs.GetProjection());
  std::vector<float> got = Param(gs.Handles().shadowVproj[1]);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(got[size_t(i)], vp.m[i / 4][i % 4]);

  TextureHolder map;
  ASSERT_EQ(map.CreateRenderTarget(gs, 32, 32, kFmtR16F), 0u);
  EXPECT_EQ(gs.BindShadowMap(0, &map), 0);  // not a shadow map kind
  map.SetTextureFlags(render::kTargetShadowMap);
  EXPECT_EQ(gs.BindShadowMap(0, &map), 1);
  EXPECT_EQ(Param(gs.Handles().shadowSize), std::vector<float>{0.5f / 32});
  EXPECT_EQ(gs.Gfx().GetEffectTexture(gs.GetEffect(), gs.Handles().shadowTexture[0]), map.texture);
  EXPECT_EQ(gs.BindShadowTexture(3, map.texture), 0);
  map.ReleaseTexture(gs);
}

TEST_F(Effect, ACasterShadowsTheReceiver) {
  Start(1);
  ASSERT_TRUE(gs.CreateEffect("#define SHADOW\n"));
  // The caster: a small square at height 10 seen from a light straight above.
  TextureHolder map;
  ASSERT_EQ(map.CreateRenderTarget(gs, 64, 64, kFmtR16F), 0u);
  map.SetTextureFlags(render::kTargetShadowMap);
  ASSERT_EQ(gs.SetRenderTarget(&map, 0, 1), 0);
  gs.SetDepthRange(1.0f, 200.0f);  // depth to spare between caster and ground
  gs.SetDrawMode(0);
  gs.SetCamera3D({0, 100, 0}, {0, -1, 0}, {0, 0, 1}, -40.0f);
  gs.SetShadowCascade(0);
  const GfxApi& api = gs.Gfx();
  rendertest::MeshVertex quad[4];
  float c[4][2] = {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}};
  for (int i = 0; i < 4; i++) quad[i] = {c[i][0], 10, c[i][1], 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  api.SetMatrix(gs.GetEffect(), gs.Handles().world[0], MatrixIdentity());
  gs.ClearRenderFlags(render::kRenderCull);
  gs.BindTexture(nullptr);
  gs.BeginScenePass(1, render::SHADER_PASS_3DMESH_SHADOWMAP);
  api.DrawPrimitiveUP(gs.GetDevice(), kPrimTriangleFan, 2, quad, sizeof quad[0]);
  // The receiver: the ground, looked at from above by the scene camera.
  UseTarget(32, 32);
  gs.SetDrawMode(0);
  gs.ClearRenderFlags(render::kRenderCull);
  gs.SetCamera3D({0, 50, 0}, {0, -1, 0}, {0, 0, 1}, 1.2f);
  gs.SetLight({0, -1, 0}, {1, 1, 1}, {0, 0, 0});
  gs.BindShadowMap(0, &map);
  gs.SetShadowedPasses(1);
  for (int i = 0; i < 4; i++) {
    quad[i].y = 0;
    quad[i].x *= 8;
    quad[i].z *= 8;
  }
  gs.BeginScenePass(1, render::SHADER_PASS_3DMESH);
  api.DrawPrimitiveUP(gs.GetDevice(), kPrimTriangleFan, 2, quad, sizeof quad[0]);
  EXPECT_LT(Pixel(16, 16)[0], 40);   // under the caster
  EXPECT_GT(Pixel(1, 1)[0], 200);    // out in the light
  gs.SetShadowedPasses(0);
  gs.SetRenderTarget(nullptr, 0, 0);
  map.ReleaseTexture(gs);
}

// A receiver for the mesh passes: an n x n grid over x, z in -40..40 at
// height 0 (seen from above), its normals turning from -120 to +120 degrees
// about z across x and leaning a little along z, texture coordinates 0..1,
// so that light, specular, bump and shadow vary from pixel to pixel.
void DrawTurningGround(render::GraphicsSystem& gs, int pass) {
  constexpr int n = 12;
  std::vector<rendertest::MeshVertex> v;
  auto vertex = [&](int i, int k) {
    const float x = -40.0f + 80.0f * float(i) / n, z = -40.0f + 80.0f * float(k) / n;
    const float a = x / 40.0f * 2.0943951f;
    const float lean = z / 40.0f * 0.3f;
    rendertest::MeshVertex m = {x, 0, z, std::sin(a), std::cos(a), lean, 0.9f, 0.8f, 0.7f, 1, float(i) / n,
                                float(k) / n, std::cos(a), -std::sin(a), 0, 0, 0, 1, 1, 0, 0, 0};
    v.push_back(m);
  };
  for (int i = 0; i < n; i++)
    for (int k = 0; k < n; k++) {
      vertex(i, k), vertex(i + 1, k), vertex(i + 1, k + 1);
      vertex(i, k), vertex(i + 1, k + 1), vertex(i, k + 1);
    }
  const GfxApi& api = gs.Gfx();
  gs.SetDrawMode(0);
  gs.ClearRenderFlags(render::kRenderCull);
  api.SetMatrix(gs.GetEffect(), gs.Handles().world[0], MatrixIdentity());
  gs.BeginScenePass(1, pass);
  api.DrawPrimitiveUP(gs.GetDevice(), kPrimTriangleList, int(v.size() / 3), v.data(), sizeof v[0]);
}

// A model without a bump, specular or light map of its own draws with the
// renderer's constant stand-ins; with the cut on, the shader uses the
// constants in their place, and must shade exactly as it does sampling
// them. A model's own map, even a one-colour one, keeps its flag 1.
TEST_F(Effect, ConstantStandInsShadeAsTheSampledStandIns) {
  Start(1);
  ASSERT_TRUE(gs.CreateEffect("#define BUMP\n#define GLARE\n#define MULTI\n#define MIRROR\n"));
  TextureHolder own;
  ASSERT_EQ(own.CreateFilledTexture(gs, 1, 1, 0xFF60A0C0u, 0), 0u);
  TextureHolder glare;
  ASSERT_EQ(glare.CreateRenderTarget(gs, 48, 48, kFmtA8R8G8B8), 0u);
  struct Case {
    const char* name;
    bool bump, specular, light;  // the model's own map bound
  } cases[] = {
      {"stand-ins only", false, false, false},
      {"own bump", true, false, false},
      {"own specular", false, true, false},
      {"own light", false, false, true},
  };
  for (const Case& c : cases) {
    for (int pass : {render::SHADER_PASS_3DMESH, render::SHADER_PASS_3DMESH_MIRROR}) {
      std::vector<uint8_t> scene[2], glow[2];
      for (int cut = 0; cut < 2; cut++) {
        gs.SetStandInCut(cut == 1);
        UseTarget(48, 48);
        ASSERT_EQ(gs.SetRenderTarget(&glare, 1, 1), 0);
        gs.SetCamera3D({0, 60, 0}, {0, -1, 0}, {0, 0, 1}, 1.4f);
        gs.SetLight({-0.3f, -1, 0.2f}, {0.9f, 0.9f, 0.8f}, {0.2f, 0.2f, 0.3f});
        gs.SetGlareRate(0.4f);
        gs.BindBumpTexture(c.bump ? own.texture : nullptr);
        gs.BindSpecularTexture(c.specular ? own.texture : nullptr);
        gs.BindLightTexture(c.light ? own.texture : gs.GetBlackTexture()->texture);
        EXPECT_EQ(Param(gs.Handles().bumpMap), std::vector<float>{c.bump || !cut ? 1.0f : 0.0f}) << c.name;
        EXPECT_EQ(Param(gs.Handles().specularMap), std::vector<float>{c.specular || !cut ? 1.0f : 0.0f}) << c.name;
        EXPECT_EQ(Param(gs.Handles().lightMap), std::vector<float>{c.light || !cut ? 1.0f : 0.0f}) << c.name;
        DrawTurningGround(gs, pass);
        gs.SetRenderTarget(nullptr, 1, 0);
        scene[cut].resize(48 * 48 * 3);
        glow[cut].resize(48 * 48 * 3);
        ASSERT_EQ(target.ReadTexturePixels(gs, scene[cut].data(), 0, 0, 48, 48), 48 * 48 * 3);
        ASSERT_EQ(glare.ReadTexturePixels(gs, glow[cut].data(), 0, 0, 48, 48), 48 * 48 * 3);
      }
      EXPECT_EQ(scene[0], scene[1]) << c.name << ", pass " << pass;
      EXPECT_EQ(glow[0], glow[1]) << c.name << ", pass " << pass;
    }
  }
  // The light slot's other stand-in, the clear texture (no texture given).
  gs.BindLightTexture(nullptr);
  EXPECT_EQ(Param(gs.Handles().lightMap), std::vector<float>{0.0f});
  gs.SetStandInCut(true);
  gs.SetRenderTarget(nullptr, 0, 0);
  own.ReleaseTexture(gs);
  glare.ReleaseTexture(gs);
}

// Pixels facing away from the light take no shadow taps, and the taps
// name the maps' one level; they must shade as the plain path
// (PLAIN_SHADOW) that takes them everywhere through the sampler's level
// choice, with a shadow that reaches across the turn from lit to unlit.
TEST_F(Effect, ShadowTapsShadeAsThePlainPath) {
  std::vector<uint8_t> images[2];
  for (int plain = 0; plain < 2; plain++) {
    Start(1);
    ASSERT_TRUE(gs.CreateEffect(plain ? "#define SHADOW\n#define BUMP\n#define PLAIN_SHADOW\n"
                                      : "#define SHADOW\n#define BUMP\n"));
    // The caster: a strip across the turn at height 10, the light straight
    // above (as ACasterShadowsTheReceiver).
    TextureHolder map;
    ASSERT_EQ(map.CreateRenderTarget(gs, 64, 64, kFmtR16F), 0u);
    map.SetTextureFlags(render::kTargetShadowMap);
    ASSERT_EQ(gs.SetRenderTarget(&map, 0, 1), 0);
    gs.SetDepthRange(1.0f, 200.0f);
    gs.SetDrawMode(0);
    gs.SetCamera3D({0, 100, 0}, {0, -1, 0}, {0, 0, 1}, -90.0f);
    gs.SetShadowCascade(0);
    const GfxApi& api = gs.Gfx();
    rendertest::MeshVertex quad[4];
    float c[4][2] = {{-36, -8}, {-36, 8}, {36, 8}, {36, -8}};
    for (int i = 0; i < 4; i++)
      quad[i] = {c[i][0], 10, c[i][1], 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    api.SetMatrix(gs.GetEffect(), gs.Handles().world[0], MatrixIdentity());
    gs.ClearRenderFlags(render::kRenderCull);
    gs.BindTexture(nullptr);
    gs.BeginScenePass(1, render::SHADER_PASS_3DMESH_SHADOWMAP);
    api.DrawPrimitiveUP(gs.GetDevice(), kPrimTriangleFan, 2, quad, sizeof quad[0]);
    UseTarget(64, 64);
    gs.SetCamera3D({0, 60, 0}, {0, -1, 0}, {0, 0, 1}, 1.4f);
    gs.SetLight({0, -1, 0}, {1, 1, 1}, {0.1f, 0.1f, 0.1f});
    gs.BindShadowMap(0, &map);
    gs.SetShadowedPasses(1);
    DrawTurningGround(gs, render::SHADER_PASS_3DMESH);
    images[plain].resize(64 * 64 * 3);
    ASSERT_EQ(target.ReadTexturePixels(gs, images[plain].data(), 0, 0, 64, 64), 64 * 64 * 3);
    // The strip's shadow shows in the lit middle: darker under it than
    // beside it.
    EXPECT_LT(Pixel(32, 32)[0] + 100, Pixel(32, 16)[0]) << plain;
    gs.SetShadowedPasses(0);
    gs.SetRenderTarget(nullptr, 0, 0);
    map.ReleaseTexture(gs);
    target.ReleaseTexture(gs);
  }
  EXPECT_EQ(images[0], images[1]);
}

// A "zero" parameter gives the passes that read it lean twins, drawn while
// it is 0, smooth and flat alike; a pass that does not read it keeps its
// one program whatever the value.
TEST_F(Effect, LeanTwinsDrawWhileTheirParameterIsZero) {
  Start(1);
  UseTarget(8, 8);
  static const char kSource[] = R"(#version 330 core
//! technique T
//! pass READS vertex=Vs fragment=PsReads
//! pass IGNORES vertex=Vs fragment=PsIgnores
//! zero g_count
uniform float g_count;
COLOR_VARYING vec4 vColor;
#ifdef TKW_VERTEX
void Vs() { vColor = aColor; gl_Position = vec4(aPosition, 1.0); }
#endif
#ifdef TKW_FRAGMENT
#ifdef TKW_ZERO_g_count
void PsReads() { oColor0 = vec4(1.0, 0.0, 0.0, 1.0) * vColor; }
void PsIgnores() { oColor0 = vec4(1.0, 0.0, 0.0, 1.0); }
#else
void PsReads() { oColor0 = vec4(0.0, 1.0, g_count > 1.5 ? 1.0 : 0.0, 1.0) * vColor; }
void PsIgnores() { oColor0 = vec4(0.0, 0.0, 1.0, 1.0); }
#endif
#endif
)";
  const GfxApi& api = gs.Gfx();
  GfxDevice* dev = gs.GetDevice();
  GfxEffect* fx = nullptr;
  std::string errors;
  ASSERT_EQ(api.CreateEffect(dev, kSource, int(sizeof kSource - 1), &fx, &errors), kGfxOk) << errors;
  const int count = api.GetParameterByName(fx, "g_count");
  ASSERT_NE(count, 0);
  // One triangle over the whole target; the first vertex white, the others
  // grey, so flat and smooth colours differ.
  auto draw = [&](int pass, float value, bool flat) {
    api.SetRenderState(dev, kRsShadeMode, flat ? kShadeFlat : kShadeGouraud);
    api.SetFloat(fx, count, value);
    DrawOverTarget(fx, pass, {1.0f, 0.5f, 0.5f});
    api.SetRenderState(dev, kRsShadeMode, kShadeGouraud);
    return Pixel(6, 6);
  };
  // Full pass at 2 (blue on), lean at 0, full again at 1 (blue off): the
  // choice follows the value at each draw.
  EXPECT_EQ(draw(0, 2.0f, true), (std::vector<int>{0, 255, 255}));
  EXPECT_EQ(draw(0, 0.0f, true), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(draw(0, 1.0f, true), (std::vector<int>{0, 255, 0}));
  // Smooth colours in the lean twin: grey away from the white corner.
  std::vector<int> smooth = draw(0, 0.0f, false);
  EXPECT_GT(smooth[0], 100);
  EXPECT_LT(smooth[0], 250);
  EXPECT_EQ(smooth[2], 0);
  // The pass that never reads the parameter has no twin.
  EXPECT_EQ(draw(1, 0.0f, false), (std::vector<int>{0, 0, 255}));
  api.ReleaseEffect(fx);
  // A zero line naming no float parameter leaves every pass as it is.
  std::string other = kSource;
  other.replace(other.find("//! zero g_count"), 16, "//! zero g_none ");
  ASSERT_EQ(api.CreateEffect(dev, other.c_str(), int(other.size()), &fx, &errors), kGfxOk) << errors;
  EXPECT_EQ(draw(0, 0.0f, true), (std::vector<int>{0, 255, 0}));
  api.ReleaseEffect(fx);
}

// An array parameter is one parameter an element (NAME0, NAME1, ...), each
// reaching its own element whatever index the shader reads it by; an
// array declaration that is not "NAME[count]" of a value type is none.
TEST_F(Effect, ArrayElementsAreParametersOfTheirOwn) {
  Start(1);
  UseTarget(8, 8);
  static const char kSource[] = R"(#version 330 core
//! technique T
//! pass P vertex=Vs fragment=Ps
uniform vec4 g_colour[3];
uniform float g_pick;
uniform float g_bad[x];
uniform float g_empty[];
uniform sampler2D g_maps[2];
COLOR_VARYING vec4 vColor;
#ifdef TKW_VERTEX
void Vs() { vColor = aColor; gl_Position = vec4(aPosition, 1.0); }
#endif
#ifdef TKW_FRAGMENT
void Ps() {
  vec4 c = vec4(0.0);
  for (int i = 0; i < 3; i++) c = i == int(g_pick) ? g_colour[i] : c;
  oColor0 = c;
}
#endif
)";
  // The broken declarations are the shader compiler's to refuse: only the
  // scan is tested here, on a source without them.
  std::string source = kSource;
  for (const char* line : {"uniform float g_bad[x];\n", "uniform float g_empty[];\n", "uniform sampler2D g_maps[2];\n"})
    source.erase(source.find(line), std::strlen(line));
  const GfxApi& api = gs.Gfx();
  GfxDevice* dev = gs.GetDevice();
  GfxEffect* fx = nullptr;
  std::string errors;
  ASSERT_EQ(api.CreateEffect(dev, source.c_str(), int(source.size()), &fx, &errors), kGfxOk) << errors;
  const int pick = api.GetParameterByName(fx, "g_pick");
  int colour[3];
  for (int k = 0; k < 3; k++) {
    colour[k] = api.GetParameterByName(fx, ("g_colour" + std::to_string(k)).c_str());
    ASSERT_NE(colour[k], 0) << k;
  }
  for (const char* none : {"g_colour", "g_colour3", "g_colour[0]"})
    EXPECT_EQ(api.GetParameterByName(fx, none), 0) << none;
  const float values[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int k = 0; k < 3; k++) api.SetVector(fx, colour[k], values[k], 4);
  for (int k = 0; k < 3; k++) {
    api.SetFloat(fx, pick, float(k));
    DrawOverTarget(fx, 0, {1.0f, 1.0f, 1.0f});
    std::vector<int> expected = {k == 0 ? 255 : 0, k == 1 ? 255 : 0, k == 2 ? 255 : 0};
    EXPECT_EQ(Pixel(4, 4), expected) << k;
  }
  api.ReleaseEffect(fx);
  // With the broken declarations the scan skips them (reading no count
  // from "x" or ""); the compiler refuses the source and says so.
  EXPECT_NE(api.CreateEffect(dev, kSource, int(sizeof kSource - 1), &fx, &errors), kGfxOk);
  EXPECT_FALSE(errors.empty());
}

// Several zero parameters: each draw takes the twin for the set of them
// that are 0 and that the pass is affected by, reading a parameter or an
// ALSO one; a twin that will not build leaves the full pass drawing.
TEST_F(Effect, EachDrawTakesTheTwinForItsZeroParameters) {
  Start(1);
  UseTarget(8, 8);
  static const char kSource[] = R"(#version 330 core
//! technique T
//! pass BOTH vertex=Vs fragment=PsBoth
//! pass TEXTURE_ONLY vertex=Vs fragment=PsTexture
//! pass BROKEN vertex=Vs fragment=PsBroken
//! zero g_a
//! zero g_b g_map
//! zero g_c
uniform float g_a;
uniform float g_b;
uniform float g_c;
uniform sampler2D g_map;
COLOR_VARYING vec4 vColor;
#ifdef TKW_VERTEX
void Vs() { vColor = aColor; gl_Position = vec4(aPosition, 1.0); }
#endif
#ifdef TKW_FRAGMENT
float A() {
#ifdef TKW_ZERO_g_a
  return 0.25;
#else
  return g_a > 0.5 ? 1.0 : 0.75;
#endif
}
float B() {
#ifdef TKW_ZERO_g_b
  return 0.5;
#else
  return g_b > 0.5 ? 1.0 : 0.75;
#endif
}
void PsBoth() { oColor0 = vec4(A(), B(), 0.0, 1.0); }
void PsTexture() {
#ifdef TKW_ZERO_g_b
  oColor0 = vec4(0.0, 0.0, 0.5, 1.0);
#else
  oColor0 = vec4(0.0, 0.0, texture(g_map, vec2(0.5)).a, 1.0);
#endif
}
#ifdef TKW_ZERO_g_c
void PsBroken() { oColor0 = vec4(not a value); }
#else
void PsBroken() { oColor0 = vec4(0.0, g_c > 0.5 ? 0.5 : 1.0, 0.0, 1.0); }
#endif
#endif
)";
  const GfxApi& api = gs.Gfx();
  GfxDevice* dev = gs.GetDevice();
  GfxEffect* fx = nullptr;
  std::string errors;
  ASSERT_EQ(api.CreateEffect(dev, kSource, int(sizeof kSource - 1), &fx, &errors), kGfxOk) << errors;
  const int a = api.GetParameterByName(fx, "g_a"), b = api.GetParameterByName(fx, "g_b");
  const int cHandle = api.GetParameterByName(fx, "g_c");
  TextureHolder white;
  ASSERT_EQ(white.CreateFilledTexture(gs, 1, 1, 0xFFFFFFFFu, 0), 0u);
  api.SetEffectTexture(fx, api.GetParameterByName(fx, "g_map"), white.texture);
  auto draw = [&](int pass, float va, float vb) {
    api.SetFloat(fx, a, va);
    api.SetFloat(fx, b, vb);
    api.SetFloat(fx, cHandle, pass == 2 ? va : 1.0f);
    DrawOverTarget(fx, pass, {1.0f, 1.0f, 1.0f});
    return Pixel(4, 4);
  };
  struct Case {
    int pass;
    float a, b;
    std::vector<int> expect;
  } cases[] = {
      {0, 1, 1, {255, 255, 0}},
      {0, 0, 1, {64, 255, 0}},
      {0, 1, 0, {255, 128, 0}},
      {0, 0, 0, {64, 128, 0}},
      {0, 2, 0, {255, 128, 0}},  // back to a twin built before
      {1, 1, 1, {0, 0, 255}},    // the pass samples the texture g_b stands for
      {1, 0, 0, {0, 0, 128}},    // affected through g_map only, not by g_a
      {2, 0, 1, {0, 255, 0}},    // g_c 0: the twin does not build, the full pass
      {2, 0, 1, {0, 255, 0}},    // draws, and it is not tried again
      {2, 1, 1, {0, 128, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int> got = draw(c.pass, c.a, c.b);
    for (int i = 0; i < 3; i++)
      EXPECT_NEAR(got[size_t(i)], c.expect[size_t(i)], 1) << "pass " << c.pass << " a " << c.a << " b " << c.b;
  }
  api.ReleaseEffect(fx);
  white.ReleaseTexture(gs);
}

TEST_F(Effect, RebuildingTheEffectForgetsWhatSlotsHeld) {
  Start(1);
  TextureHolder tex;
  ASSERT_EQ(tex.CreateFilledTexture(gs, 1, 1, 0xFF00FF00u, 0), 0u);
  const GfxApi& api = gs.Gfx();
  gs.BindTexture(tex.texture);
  gs.BindLightTexture(tex.texture);
  ASSERT_TRUE(gs.CreateEffect("#define GLARE\n"));
  gs.BindTexture(tex.texture);
  gs.BindLightTexture(tex.texture);
  EXPECT_EQ(api.GetEffectTexture(gs.GetEffect(), gs.Handles().texture), tex.texture);
  EXPECT_EQ(api.GetEffectTexture(gs.GetEffect(), gs.Handles().lightTexture), tex.texture);
  // The defaults stand in for missing slots; effect-made holders only.
  gs.BindBumpTexture(nullptr);
  EXPECT_EQ(api.GetEffectTexture(gs.GetEffect(), gs.Handles().bumpTexture), gs.GetGreyTexture()->texture);
  TextureHolder fixedMade = tex;
  fixedMade.HolderUsesEffect = 0;
  EXPECT_EQ(gs.BindTextureToEffect(render::kTexSpecularSlot, &fixedMade), 0);
  EXPECT_EQ(gs.BindTextureToEffect(0, &fixedMade), 1);
  tex.ReleaseTexture(gs);
}

TEST_F(Effect, ABrokenShaderShowsTheEffectErrorBoxAndQuits) {
  test::MessageBoxRecorder boxes;
  Start(1);
  int quitCode = 0;
  static int* seen;
  seen = &quitCode;
  gs.quitProgram = [](int code) { *seen = code; };
  EXPECT_EQ(gs.CreateEffect("#error this header breaks the build\n"), 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "Effect error");
  EXPECT_NE(boxes.Boxes()[0].text.find("this header breaks the build"), std::string::npos);
  EXPECT_EQ(quitCode, -1);
  EXPECT_EQ(gs.GetEffect(), nullptr);
}

TEST_F(Effect, TheFixedPipelineLightsWithTheDirectionalLight) {
  Start(0);
  UseTarget(16, 16);
  LookForward();
  gs.SetFog(0, 0, {0, 0, 0});
  gs.SetDrawMode(2);
  gs.SetDrawMode(0);
  // Facing the light (the normal points back at the camera, the light
  // shines away from it): half grey diffuse, no ambient light.
  gs.SetLight({0, 0, 1}, {1, 1, 1}, {0, 0, 0});
  gs.Gfx().SetRenderState(gs.GetDevice(), kRsAmbient, 0);
  DrawMeshSquare(20.0f, 100.0f, 0.5f, 0.5f, 0.5f);
  for (int c : Pixel(8, 8)) EXPECT_NEAR(c, 128, 1);
  gs.SetRenderTarget(&target, 0, 1);
  gs.SetDrawMode(0);
  gs.SetLight({0, 0, -1}, {1, 1, 1}, {0, 0, 0});  // from behind: dark
  DrawMeshSquare(20.0f, 100.0f, 0.5f, 0.5f, 0.5f);
  for (int c : Pixel(8, 8)) EXPECT_LE(c, 1);
}

}  // namespace

namespace {

using namespace platform;

class EffectHeaders : public rendertest::RenderFixture {};

TEST_F(EffectHeaders, EverySwitchCombinationBuilds) {
  test::MessageBoxRecorder boxes;
  Start(1);
  const char* headers[] = {
      "",
      "#define BLOOM\n",
      "#define GLARE\n",
      "#define BLOOM\n#define GLARE\n",
      "#define MIRROR\n",
      "#define MULTI\n#define BUMP\n",
      "#define SHADOW\n",
      "#define SHADOW\n#define ALLSHADOW\n",
      "#define HEAT\n",
      "#define BLOOM\n#define GLARE\n#define MIRROR\n#define MULTI\n#define BUMP\n#define SHADOW\n#define ALLSHADOW\n",
  };
  for (const char* header : headers) {
    EXPECT_EQ(gs.CreateEffect(header), 1) << header;
    int passes = 0;
    gs.Gfx().Begin(gs.GetEffect(), &passes);
    EXPECT_EQ(passes, render::SHADER_PASS_GLARE_SUM + 1);
    // The parameters are the same whatever the switches.
    EXPECT_NE(gs.Handles().mirrorHeight, 0);
    EXPECT_NE(gs.Handles().shadowVproj[2], 0);
    EXPECT_NE(gs.Handles().spotSize[7], 0);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(EffectHeaders, MirrorParametersFollowTheTargetAndCamera) {
  Start(1, 64, 48);
  EXPECT_EQ(gs.SetMirrorRate(0.75f), 1);
  float v[16];
  const GfxApi& api = gs.Gfx();
  ASSERT_EQ(api.GetParameterValue(gs.GetEffect(), gs.Handles().mirrorOffset, v), 2);
  EXPECT_FLOAT_EQ(v[0], 0.5f + 1.0f / 128);
  EXPECT_FLOAT_EQ(v[1], 0.5f - 1.0f / 96);
  gs.SetCamera3D({0, 0, 0}, {0, -1, 0}, {0, 0, 1}, 1.0f);  // straight down
  gs.SetMirrorView();
  ASSERT_EQ(api.GetParameterValue(gs.GetEffect(), gs.Handles().mirrorViewDir, v), 3);
  EXPECT_EQ(v[2], 1.0f);
  gs.SetCamera3D({0, 0, 0}, {3, 1, 0}, {0, 1, 0}, 1.0f);
  gs.SetMirrorView();
  api.GetParameterValue(gs.GetEffect(), gs.Handles().mirrorViewRight, v);
  EXPECT_FLOAT_EQ(v[2], -1.0f);  // up x (1, 0, 0)
  gs.SetMirrorHeight(12.5f);
  api.GetParameterValue(gs.GetEffect(), gs.Handles().mirrorHeight, v);
  EXPECT_EQ(v[0], 12.5f);
}

// Zeroing the pool frees every slot and clears every field of it, however
// the slots were used.
TEST(SpotLightPool, ZeroingLeavesEveryFieldOfEverySlotZero) {
  render::SpotLightPool pool;
  for (int i = 0; i < render::kSpotLightPoolSize; i++)
    ASSERT_EQ(pool.AddSpotLight({1, 2, 3}, {0, -1, 0}, {1, 0.5f, 0.25f}, 4.0f, 0.5f, 3 + i % 2), i);
  pool.AgeSpotLights();
  pool.AgeSpotLights();
  pool.ZeroSpotLightPool();
  const render::SpotLightPool fresh;
  auto zero = [](const auto& array) {
    static const char zeros[sizeof array] = {};
    return std::memcmp(&array, zeros, sizeof array) == 0;
  };
  EXPECT_TRUE(zero(pool.position));
  EXPECT_TRUE(zero(pool.direction));
  EXPECT_TRUE(zero(pool.colour));
  EXPECT_TRUE(zero(pool.power));
  EXPECT_TRUE(zero(pool.cone));
  EXPECT_TRUE(zero(pool.lifetime));
  EXPECT_TRUE(zero(pool.age));
  EXPECT_TRUE(zero(fresh.position) && zero(fresh.lifetime) && zero(fresh.age));
  EXPECT_EQ(pool.AddSpotLight({0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 1, 1, 9), 0);
}

}  // namespace
