// render_effect.cpp -- building the effect and feeding it: parameter
// handles, the directional light, fog, object colour, glare, the spot-light
// slots and the world's timed pool, shadow cascades and the mirror.

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "render/render_local.h"

namespace render {

using core::Sjis;
using namespace platform;

// The effect's source, embedded from resources/effect.glsl by the build.
extern const char kEffectSource[];
extern const unsigned kEffectSourceSize;

// ----------------------------------------------------------------------------
// The effect
// ----------------------------------------------------------------------------

int GraphicsSystem::CreateEffect(const char* header) {
  if (!device_) return 0;
  const GfxApi& g = *gfx_;
  // The header's "#define" lines go right after the "#version" line, which
  // GLSL wants first.
  std::string source(kEffectSource, kEffectSourceSize);
  // The header is spliced in after the first newline: for "#version 330\n…" the text becomes
  // "#version 330\n" + header + "\n" + the rest. A null header adds only the blank line. A source
  // with no newline at all is used as it stands and the header is dropped.
  size_t firstEnd = source.find('\n');
  std::string text = firstEnd == std::string::npos
                         ? source
                         : source.substr(0, firstEnd + 1) + (header ? header : "") + "\n" + source.substr(firstEnd + 1);
  // The old effect is released before the new one is compiled, so a failed compile leaves effect_
  // null rather than keeping the previous effect.
  if (effect_) {
    BeginScenePass(0, 0);
    g.ReleaseEffect(effect_);
    effect_ = nullptr;
  }
  std::string errors;
  GfxEffect* effect = nullptr;
  // An empty embedded source fails without calling the API. Then errors stays empty and the
  // message box shows the fixed not-found text instead of compiler output.
  bool empty = kEffectSourceSize == 0;
  if (empty || g.CreateEffect(device_, text.data(), int(text.size()), &effect, &errors) != kGfxOk) {
    const char* message = !errors.empty() ? errors.c_str() : Sjis("シェーダファイルが見つかりません。");
    ShowMessageBox(message, "Effect error", kMbOk | kMbIconError, window_);
    // Compiler output is also logged; the empty-source case only shows the box.
    if (!errors.empty()) Logf(log, core::kLogError, "%s\n", errors.c_str());
    effect_ = nullptr;
    // Handles are cleared so none refer to the released effect. quitProgram, when set, receives
    // -1, and the function still returns 0 afterwards.
    handles_ = EffectHandles{};
    if (quitProgram) quitProgram(-1);
    return 0;
  }
  effect_ = effect;
  g.SetTechnique(effect_, "GraphTech");
  // A new effect holds no textures: every slot's next binding must reach it.
  ForgetSlotCaches();
  // Taking the handles also resets the fog, spot-lit and spot-count caches. It resends the stored
  // light, the white object colour and the default flags to the new effect.
  GetEffectHandles();
  // The stored fog values are passed back in, so the new effect gets the same start, end and
  // colour as before.
  SetFog(fogStart_, fogEnd_, fogColor_);
  // The new effect's parameters start at zero while the stored glare rate
  // lives on; SetGlareRate skips equal values, so a caller sending the same
  // rate again would leave the new effect without glare unless it goes now.
  gfx_->SetFloat(effect_, handles_.glareRate, glareRate_);
  // Bump and specular slots start bound to defaults_.grey, so each map has a texture before any
  // model binds its own.
  BindTextureToEffect(kTexBumpSlot, &defaults_.grey);
  BindTextureToEffect(kTexSpecularSlot, &defaults_.grey);
  return 1;
}

void GraphicsSystem::GetEffectHandles() {
  // Every handle is cleared first; with no effect the function stops here and leaves them all
  // cleared.
  handles_ = EffectHandles{};
  if (!effect_) return;
  const GfxApi& g = *gfx_;
  auto get = [&](const char* name) { return g.GetParameterByName(effect_, name); };
  // 64 bytes hold the longest generated name, such as "g_shadow_texture2".
  char name[64];
  for (int i = 0; i < 5; i++) {
    std::snprintf(name, sizeof name, "g_world%d", i);
    handles_.world[i] = get(name);
  }
  handles_.view = get("g_view");
  handles_.proj = get("g_proj");
  for (int i = 0; i < 3; i++) {
    std::snprintf(name, sizeof name, "g_shadow_vproj%d", i);
    handles_.shadowVproj[i] = get(name);
  }
  handles_.objectColor = get("g_object_color");
  handles_.lightColor = get("g_light_color");
  handles_.refColor = get("g_ref_color");
  handles_.envColor = get("g_env_color");
  handles_.lightDir = get("g_light_dir");
  // The effect has eight spot lights: places 8 to 15 stay null.
  for (int i = 0; i < kEffectSpotLights; i++) {
    std::snprintf(name, sizeof name, "g_spot_color%d", i);
    handles_.spotColor[i] = get(name);
    std::snprintf(name, sizeof name, "g_spot_pos%d", i);
    handles_.spotPos[i] = get(name);
    std::snprintf(name, sizeof name, "g_spot_dir%d", i);
    handles_.spotDir[i] = get(name);
    std::snprintf(name, sizeof name, "g_spot_power%d", i);
    handles_.spotPower[i] = get(name);
    std::snprintf(name, sizeof name, "g_spot_size%d", i);
    handles_.spotSize[i] = get(name);
  }
  // The caches below mirror what the fresh effect holds. inFogSent_ false agrees with unfogged = 1
  // set further down. spotCountSent_ 0 agrees with a parameter that starts at zero, so the next
  // nonzero count is sent.
  handles_.spotCount = get("g_spot_count");
  handles_.unfogged = get("g_unfogged");
  inFogSent_ = false;
  for (bool& lit : spotLit_) lit = false;
  spotCountSent_ = 0;
  handles_.cameraPos = get("g_camera_pos");
  handles_.emphasis = get("g_emphasis");
  handles_.texture = get("g_texture");
  handles_.bumpTexture = get("g_bump_texture");
  handles_.specularTexture = get("g_specular_texture");
  handles_.lightTexture = get("g_light_texture");
  handles_.heatTexture = get("g_heat_texture");
  for (int i = 0; i < 3; i++) {
    std::snprintf(name, sizeof name, "g_shadow_texture%d", i);
    handles_.shadowTexture[i] = get(name);
  }
  handles_.shadowLayers = get("g_shadow_layers");
  handles_.shadowSplit = get("g_shadow_split");
  handles_.shadowDepth = get("g_shadow_depth");
  handles_.shadowSize = get("g_shadow_size");
  handles_.mirrorTexture = get("g_mirror_texture");
  // Glare texture names count from 1: with kGlareSumTextures of 4, glareTexture[0..2] map to
  // g_glare_texture1..g_glare_texture3.
  for (int i = 0; i < kGlareSumTextures - 1; i++) {
    std::snprintf(name, sizeof name, "g_glare_texture%d", i + 1);
    handles_.glareTexture[i] = get(name);
  }
  handles_.glareWeight[0] = get("g_glare_weight0");
  handles_.glareWeight[1] = get("g_glare_weight1");
  handles_.glareRest = get("g_glare_rest");
  handles_.mirrorOffset = get("g_mirror_offset");
  handles_.mirrorRate = get("g_mirror_rate");
  handles_.zSign = get("g_z_sign");
  handles_.mirrorHeight = get("g_mirror_height");
  handles_.mirrorViewDir = get("g_mirror_view_dir");
  handles_.mirrorViewUp = get("g_mirror_view_up");
  handles_.mirrorViewRight = get("g_mirror_view_right");
  handles_.fogStart = get("g_fog_start");
  handles_.fogEnd = get("g_fog_end");
  handles_.fogColor = get("g_fog_color");
  handles_.fogOn = get("g_fog_on");
  handles_.glareRate = get("g_glare_rate");
  handles_.pixelWidth = get("g_pixel_width");
  handles_.pixelHeight = get("g_pixel_height");
  handles_.envTexture = get("g_env_texture");
  handles_.bumpMap = get("g_bump_map");
  handles_.specularMap = get("g_specular_map");
  handles_.lightMap = get("g_light_map");
  // Until a slot is bound, the shader samples whatever its map holds.
  for (int flag : {handles_.bumpMap, handles_.specularMap, handles_.lightMap, handles_.shadowSplit})
    g.SetFloat(effect_, flag, 1.0f);

  // zSign, emphasis and unfogged start at 1; unfogged 1 matches the inFogSent_ false reset above.
  g.SetFloat(effect_, handles_.zSign, 1.0f);
  g.SetFloat(effect_, handles_.emphasis, 1.0f);
  g.SetFloat(effect_, handles_.unfogged, 1.0f);
  // Fog on follows the global kRenderFog flag as it stands when the handles are taken.
  g.SetFloat(effect_, handles_.fogOn, (RenderStateFlags & kRenderFog) ? 1.0f : 0.0f);
  // SetLight resends the stored direction and colours through the new handles.
  SetLight(lightDir_, lightDiffuse_, lightAmbient_);
  static const float kWhite[4] = {1, 1, 1, 1};
  g.SetVector(effect_, handles_.objectColor, kWhite, 4);
}

int GraphicsSystem::CommitEffectChanges() {
  // Changes are committed only while a pass is active (CurrentPass >= 0); otherwise nothing is
  // done. The result is always 1.
  if (effect_ && gfx_->CurrentPass(effect_) >= 0) gfx_->CommitChanges(effect_);
  return 1;
}

// ----------------------------------------------------------------------------
// Light, fog, colour, glare
// ----------------------------------------------------------------------------

void GraphicsSystem::SetLight(const Vec3& direction, const Vec3& diffuse, const Vec3& ambient) {
  // The values are stored before any device check, so GetEffectHandles can resend them to a later
  // effect.
  lightDir_ = direction;
  lightDiffuse_ = diffuse;
  lightAmbient_ = ambient;
  light_ = GfxLight{};
  light_.diffuse[0] = diffuse.x;
  light_.diffuse[1] = diffuse.y;
  light_.diffuse[2] = diffuse.z;
  light_.ambient[0] = ambient.x;
  light_.ambient[1] = ambient.y;
  light_.ambient[2] = ambient.z;
  light_.direction = direction;
  lightDirNormal_ = Vec3Normalize(direction);
  if (!device_) return;
  const GfxApi& g = *gfx_;
  if (effect_) {
    // The effect receives the negated, normalised direction with w = 1: a direction of (0, -2, 0)
    // is sent as (0, 1, 0, 1).
    float dir[4] = {-lightDirNormal_.x, -lightDirNormal_.y, -lightDirNormal_.z, 1.0f};
    float colour[4] = {diffuse.x, diffuse.y, diffuse.z, 1.0f};
    float env[4] = {ambient.x, ambient.y, ambient.z, 1.0f};
    g.SetVector(effect_, handles_.lightDir, dir, 4);
    g.SetVector(effect_, handles_.lightColor, colour, 4);
    // The reflection colour is sent the same diffuse colour.
    g.SetVector(effect_, handles_.refColor, colour, 4);
    g.SetVector(effect_, handles_.envColor, env, 4);
  } else {
    // Without an effect, the fixed-function light 0 gets the stored GfxLight instead.
    g.SetLight(device_, 0, light_);
  }
}

void GraphicsSystem::SetFog(float start, float end, const Vec3& colour) {
  // A negative start or end keeps the stored value, so SetFog(-1, -1, c) changes only the colour.
  if (start >= 0.0f) fogStart_ = start;
  if (end >= 0.0f) fogEnd_ = end;
  // The requested colour is stored even when black is what gets sent, so GetFog returns what the
  // caller asked for.
  fogColor_ = colour;
  if (!device_) return;
  const GfxApi& g = *gfx_;
  // Light added to the scene (additive) or taken from it (zero / inverse
  // source colour) fades to nothing in the fog, which is black: fogged
  // towards the fog colour, a distant explosion would paint its whole quad.
  const bool fadesToBlack = blendFlags_ & (kTexAdditive | kTexBlendZeroInvSrc);
  const Vec3 shown = fadesToBlack ? Vec3{0, 0, 0} : colour;
  if (effect_) {
    float c[4] = {shown.x, shown.y, shown.z, 1.0f};
    g.SetVector(effect_, handles_.fogColor, c, 4);
    g.SetFloat(effect_, handles_.fogStart, fogStart_);
    g.SetFloat(effect_, handles_.fogEnd, fogEnd_);
    return;
  }
  // Clamps a channel to 0..255 and truncates: 0.5 gives int(127.5) = 127.
  auto byte = [](float v) { return uint32_t(v <= 0.0f ? 0 : v >= 1.0f ? 255 : int(v * 255.0f)); };
  // Packed as opaque 0xAARRGGBB: a colour of (1, 0.5, 0) becomes 0xFF7F00 with alpha FF in front.
  g.SetRenderState(device_, kRsFogColor, 0xFF000000u | byte(shown.x) << 16 | byte(shown.y) << 8 | byte(shown.z));
  g.SetRenderState(device_, kRsFogTableMode, 3);
  g.SetRenderState(device_, kRsFogVertexMode, 0);
  uint32_t bits;
  // The fog start and end states take the float's bit pattern in a 32-bit value, hence memcpy
  // rather than a numeric conversion.
  std::memcpy(&bits, &fogStart_, 4);
  g.SetRenderState(device_, kRsFogStart, bits);
  std::memcpy(&bits, &fogEnd_, 4);
  g.SetRenderState(device_, kRsFogEnd, bits);
}

void GraphicsSystem::SetWhollyInFog(bool in) {
  in = in && fogCut_;
  if (in == inFogSent_ || !effect_) return;
  inFogSent_ = in;
  gfx_->SetFloat(effect_, handles_.unfogged, in ? 0.0f : 1.0f);
}

void GraphicsSystem::GetFog(float* start, float* end, Vec3* colour) const {
  // Null outputs are skipped, so a caller can ask for any subset of the three.
  if (start) *start = fogStart_;
  if (end) *end = fogEnd_;
  if (colour) *colour = fogColor_;
}

void GraphicsSystem::SetObjectColorParameter(float r, float g, float b, float a) {
  // The base colour is kept so SetSubsetColorParameter can multiply against it later.
  objectColor_[0] = r;
  objectColor_[1] = g;
  objectColor_[2] = b;
  objectColor_[3] = a;
  if (effect_) gfx_->SetVector(effect_, handles_.objectColor, objectColor_, 4);
}

void GraphicsSystem::SetSubsetColorParameter(const float* subset) {
  if (!effect_) return;
  // A null subset restores the base colour. Otherwise the channels multiply: a base of (1, 0.5, 1,
  // 1) times a subset of (0.5, 1, 1, 0.5) sends (0.5, 0.5, 1, 0.5).
  if (!subset) {
    gfx_->SetVector(effect_, handles_.objectColor, objectColor_, 4);
    return;
  }
  float c[4];
  for (int i = 0; i < 4; i++) c[i] = objectColor_[i] * subset[i];
  gfx_->SetVector(effect_, handles_.objectColor, c, 4);
}

float GraphicsSystem::SetGlareRate(float rate) {
  // Returns the previous rate, which equals rate when nothing changed. With no effect it returns 0
  // and stores nothing.
  if (!effect_) return 0.0f;
  if (rate == glareRate_) return rate;
  float previous = glareRate_;
  glareRate_ = rate;
  gfx_->SetFloat(effect_, handles_.glareRate, rate);
  return previous;
}

// ----------------------------------------------------------------------------
// Spot lights
// ----------------------------------------------------------------------------

int GraphicsSystem::SetSpotLight(int slot, const Vec3& position, const Vec3& direction, const Vec3& colour,
                                 float power, float cone) {
  // A slot whose colour handle is null, past the effect's lights, is refused with 0.
  if (!effect_ || slot < 0 || slot >= kSpotLightSlots || !handles_.spotColor[slot]) return 0;
  Vec3 dir = Vec3Normalize(direction);
  // A closed cone is the narrowest one a normal float can describe (the
  // smallest denormal would make 0.5 / cone overflow to infinity).
  if (cone <= 0.0f) cone = FLT_MIN;
  // The cone ends up in [FLT_MIN, 1], so spotSize_ = 0.5 / cone is at least 0.5: a cone of 0.25
  // gives a size of 2.
  if (cone > 1.0f) cone = 1.0f;
  float* pos = spotPos_[slot];
  float* d = spotDir_[slot];
  float* c = spotColor_[slot];
  pos[0] = position.x, pos[1] = position.y, pos[2] = position.z, pos[3] = 1.0f;
  // The direction has w = 0 and only three components are sent.
  d[0] = dir.x, d[1] = dir.y, d[2] = dir.z, d[3] = 0.0f;
  c[0] = colour.x, c[1] = colour.y, c[2] = colour.z, c[3] = 1.0f;
  spotPower_[slot] = power;
  spotSize_[slot] = 0.5f / cone;
  const GfxApi& g = *gfx_;
  g.SetVector(effect_, handles_.spotPos[slot], pos, 4);
  g.SetVector(effect_, handles_.spotDir[slot], d, 3);
  g.SetVector(effect_, handles_.spotColor[slot], c, 4);
  g.SetFloat(effect_, handles_.spotPower[slot], power);
  g.SetFloat(effect_, handles_.spotSize[slot], spotSize_[slot]);
  // A slot counts as lit only with a nonzero colour and a positive power; SendSpotCount trims by
  // this.
  spotLit_[slot] = (c[0] != 0.0f || c[1] != 0.0f || c[2] != 0.0f) && power > 0.0f;
  SendSpotCount();
  return 1;
}

void GraphicsSystem::SendSpotCount() {
  int count = 0;
  // The count is one past the highest counted slot, so unlit slots below it still count: lit slots
  // 0 and 3 give 4. With spotCountCut_ off, every slot with a handle counts. The loop stops at the
  // first null handle.
  for (int i = 0; i < kSpotLightSlots && handles_.spotColor[i]; i++)
    if (spotLit_[i] || !spotCountCut_) count = i + 1;
  if (count == spotCountSent_ || !effect_) return;
  spotCountSent_ = count;
  gfx_->SetFloat(effect_, handles_.spotCount, float(count));
}

void GraphicsSystem::SendSpotColours(bool lit) {
  static const float kBlack[4] = {0, 0, 0, 1};
  for (int i = 0; i < kSpotLightSlots && handles_.spotColor[i]; i++) {
    // With lit false every slot is sent black while spotColor_ keeps the stored colours, so a
    // later call with true restores them. spotLit_ follows what was actually sent.
    const float* c = lit ? spotColor_[i] : kBlack;
    gfx_->SetVector(effect_, handles_.spotColor[i], c, 4);
    spotLit_[i] = (c[0] != 0.0f || c[1] != 0.0f || c[2] != 0.0f) && spotPower_[i] > 0.0f;
  }
  SendSpotCount();
}

void GraphicsSystem::SubmitSpotLights(const SpotLightPool& pool) {
  // Lights are ranked against a point 100 units along the view direction from the eye.
  Vec3 reference = Vec3Add(eye_, Vec3Scale(direction_, 100.0f));
  float score[kSpotLightPoolSize];
  int order[kSpotLightPoolSize];
  for (int i = 0; i < kSpotLightPoolSize; i++) {
    order[i] = i;
    if (pool.lifetime[i] == 0) {
      // Free entries score -FLT_MAX, so they sort behind every live light.
      score[i] = -FLT_MAX;
      continue;
    }
    // Score = remaining fraction × power × 5 − distance. With power 10, lifetime 20 and age 10 the
    // first term is 0.5 × 50 = 25, so a light 30 units away scores −5.
    float remaining = float(pool.lifetime[i] - pool.age[i]);
    score[i] = remaining * (pool.power[i] * 5.0f) / float(pool.lifetime[i]) -
               Vec3Length(Vec3Subtract(pool.position[i], reference));
  }
  // Sixteen bubble passes carry the sixteen best to the front, best first;
  // equal scores keep the lower slot first.
  for (int pass = 0; pass < kSpotLightSlots; pass++)
    for (int k = kSpotLightPoolSize - 2; k >= 0; k--)
      if (score[order[k + 1]] > score[order[k]]) std::swap(order[k], order[k + 1]);
  // Each place takes the next best pool entry. Once only free entries remain, places get a black
  // light placed far away.
  for (int place = 0; place < kSpotLightSlots; place++) {
    int s = order[place];
    if (pool.lifetime[s] != 0) {
      // The fade adds 1 to the remaining time: with lifetime 10, age 0 gives 1.1 × power and age 9
      // gives 0.2 × power.
      float fade = float(pool.lifetime[s] - pool.age[s] + 1) / float(pool.lifetime[s]);
      SetSpotLight(place, pool.position[s], pool.direction[s], pool.colour[s], pool.power[s] * fade, pool.cone[s]);
    } else {
      // A zero colour leaves spotLit_ false for these places, so the trimmed count can end below
      // them.
      const float far = -3.4028235e38f;
      SetSpotLight(place, {far, far, far}, {0, 1, 0}, {0, 0, 0}, 0.00001f, 0.00001f);
    }
  }
}

int SpotLightPool::AddSpotLight(const Vec3& pos, const Vec3& dir, const Vec3& col, float pow, float con,
                                int32_t life) {
  // The first free entry (lifetime 0) takes the light, and its index is returned; a full pool
  // gives -1. A life of 0 leaves the entry still free.
  for (int i = 0; i < kSpotLightPoolSize; i++) {
    if (lifetime[i] != 0) continue;
    position[i] = pos;
    direction[i] = dir;
    colour[i] = col;
    power[i] = pow;
    cone[i] = con;
    lifetime[i] = life;
    age[i] = 0;
    return i;
  }
  return -1;
}

void SpotLightPool::AgeSpotLights() {
  for (int i = 0; i < kSpotLightPoolSize; i++) {
    if (lifetime[i] == 0) continue;
    // Each call ages every live light. At age == lifetime the entry is freed, so a light with
    // lifetime 3 is freed on the third call.
    if (++age[i] >= lifetime[i]) {
      lifetime[i] = 0;
      age[i] = 0;
    }
  }
}

// ----------------------------------------------------------------------------
// Passes, shadows, mirror
// ----------------------------------------------------------------------------

int GraphicsSystem::SetShadowedPasses(int on) {
  // Returns the previous setting; with no effect it returns 0 and stores nothing.
  if (!effect_) return 0;
  int previous = shadowedPasses_;
  shadowedPasses_ = on;
  return previous;
}

int GraphicsSystem::SetShadowCascade(int n) {
  // Only cascades 0 to 2 are accepted. The cascade takes whatever view and projection are current
  // when this is called.
  if (n < 0 || n > 2) return 0;
  if (effect_) gfx_->SetMatrix(effect_, handles_.shadowVproj[n], MatrixMultiply(GetViewMatrix(), projection_));
  return 1;
}

void GraphicsSystem::SetMirrorHeight(float h) {
  if (effect_) gfx_->SetFloat(effect_, handles_.mirrorHeight, h);
}

int GraphicsSystem::SetMirrorRate(float rate) {
  if (!effect_) return 0;
  // These are half-pixel offsets: a 640×480 target gives (0.5 + 1/1280, 0.5 − 1/960).
  float offset[2] = {0.5f + 1.0f / (2.0f * float(targetWidth_)), 0.5f - 1.0f / (2.0f * float(targetHeight_))};
  gfx_->SetVector(effect_, handles_.mirrorOffset, offset, 2);
  gfx_->SetFloat(effect_, handles_.mirrorRate, rate);
  return 1;
}

void GraphicsSystem::SetMirrorView() {
  if (!effect_) return;
  // The mirror basis uses the horizontal part of the view direction. Looking straight up or down
  // falls back to +z, so normalising never meets a zero vector.
  Vec3 view = {direction_.x, 0.0f, direction_.z};
  view = (view.x == 0.0f && view.z == 0.0f) ? Vec3{0, 0, 1} : Vec3Normalize(view);
  Vec3 up = {0, 1, 0};
  // right = up × view, completing the basis with the fixed world up.
  Vec3 right = Vec3Cross(up, view);
  float v[3] = {view.x, view.y, view.z}, u[3] = {up.x, up.y, up.z}, r[3] = {right.x, right.y, right.z};
  gfx_->SetVector(effect_, handles_.mirrorViewDir, v, 3);
  gfx_->SetVector(effect_, handles_.mirrorViewUp, u, 3);
  gfx_->SetVector(effect_, handles_.mirrorViewRight, r, 3);
}

int GraphicsSystem::SetAnaglyphEye(int eye) {
  if (!effect_) return 0;
  // Stores the eye and returns the previous one; with no effect it returns 0 and stores nothing.
  int previous = anaglyphEye_;
  anaglyphEye_ = eye;
  return previous;
}

}  // namespace render
