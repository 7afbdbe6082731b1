// world_render.h -- one displayed frame of the world: its render targets,
// the shadow cascades, the mirror image, the eyes of the stereo modes, the
// post passes, the composite onto the back buffer, the overlays and the
// screenshots.
#pragma once

#include <cstdint>
#include <string>

#include "core/core_public.h"
#include "platform/platform_public.h"
#include "render/render_public.h"

namespace world {

class GameWorld;

constexpr int kGlareLevels = 12;
constexpr int kShadowCascades = 3;

// The world's render targets. Holders that the settings do not ask for stay
// empty; every pass that walks a chain stops at its first empty level.
struct WorldRenderTargets {
  render::TextureHolder scene[2];                   // eye 0, eye 1 (headset only)
  render::TextureHolder bloom;
  render::TextureHolder glare[kGlareLevels];        // level 0 full size, halving
  render::TextureHolder shadow[kShadowCascades][2]; // dynamic map, static map
  render::TextureHolder mirror;                     // half size
  render::TextureHolder mirrorBloom;
  render::TextureHolder mirrorGlare[kGlareLevels];
  // The glare levels 1 and up summed at level 1's size in half floats, then
  // added to the scene in one full-size draw instead of one a level; the
  // scene takes the sum rounded once, where it took each level rounded
  // (within a level or two of it). Empty when `foldGlareLevels` is off or
  // there is no glare: each level is added to the scene on its own.
  render::TextureHolder glareSum;
  render::TextureHolder mirrorGlareSum;
  bool foldGlareLevels = true;
  // The near cascade's static map never takes a map object, so it stays as
  // cleared, the same as the dynamic map's own clear: its clear and its copy
  // into the dynamic map are left out. Off: both drawn every frame.
  bool skipBlankStaticShadow = true;
  // A far cascade's dynamic map starts as the device's copy of the static
  // map's texels instead of a full-size quad drawn through the sprite pass
  // (the same texels). Off, or a device without the copy: the quad.
  bool copyStaticShadow = true;
  // The mirror image is drawn only for an eye whose view a mirror surface
  // may reach (a MIRROR_MAP object's box in the view volume, or a unit or
  // effect with a reflecting model); only mirror surfaces sample it. Off:
  // drawn for every eye.
  bool skipHiddenMirror = true;
  // A caster is drawn into a cascade's map only when its sphere reaches the
  // map's own box across the light (the on-screen test takes twice the
  // box). A unit draws only its own model, which its radius bounds around
  // its place at its own scale (its children are drawn as units of their
  // own); a unit with a parent keeps the loose test, as the parent's scale
  // may stretch it past its radius. Off: the loose test alone.
  bool tightShadowCasters = true;
  // An engine flame is drawn only when the sphere round its model's box, as
  // the draw places it, reaches the view volume (no far limit: flames were
  // never cut by the draw range). Off: every lit flame is drawn.
  bool cullFlames = true;
  // The scene's targets (the scene, bloom and glare level 0) cleared by one
  // clear after all are bound, instead of a clear at each bind; the glare
  // levels below level 0 not cleared before the copy that writes each of
  // their pixels. Off: every bind clears.
  bool clearOnce = true;
  // The glare levels summed into `glareSum` up to eight a draw by the
  // glare-sum pass (in single floats, rounded to a half float once a draw)
  // instead of one blended draw a level. Off: a draw a level.
  bool sumGlareInOnePass = true;
  // With one eye on the screen (no two-eye stereo, no headset, no
  // screenshot) and the scene the back buffer's size, the glare sum is
  // added in the composite, the back buffer drawn as scene + sum by the
  // glare-sum pass, instead of blended onto the scene first and the scene
  // then copied: the scene target holds the frame without its glare. Off:
  // onto the scene.
  bool glareInComposite = true;
  // The haze behind the sky sheets, where it would show the fog colour
  // alone over the whole view of an eye's freshly cleared scene, is a clear
  // of the scene target to that colour instead of a face drawn across the
  // view (the same bytes). Off: the face is drawn.
  bool clearSkyBackdrop = true;
};

// Where a cascade's static shadow map was last rendered from. A light eye
// far away (999999 on every axis) makes the next frame render it anew.
struct ShadowCascadeRecord {
  platform::Vec3 eye{};
  platform::Vec3 direction{};
  platform::Vec3 up{};
};

// The four engine-flame sprites of one unit slot (null entries are skipped).
struct EngineFlameBlock {
  render::DisplayObject* sprite[4] = {};
};

// The display objects every unit slot owns, made when the pool grows: the
// four engine flames and the HUD's sprites (the marker, the type image,
// the side piece, the top piece, the radar symbol, the map symbol).
constexpr int kSlotHudSprites = 6;
struct UnitSlotSprites {
  render::DisplayObject flames[4];
  render::DisplayObject hud[kSlotHudSprites];
};

// [SECTION] Targets and the effect

// Releases every holder, then creates the targets for the client size and
// the resolution code (0 as it is, 1 twice, 2 half, 3 four times) and
// rebuilds the effect from the settings. Returns 1.
int RebuildRenderTargets(GameWorld& world, int code);
// Releases every holder of the world's targets (shutdown).
void ReleaseRenderTargets(GameWorld& world);

// The effect's "#define" header for the settings; a screenshot turns on
// every feature but bloom.
std::string BuildEffectHeader(const core::SettingsBlock& settings, bool screenshot);
// The targets' size for a client size and resolution code (the headset
// takes a 960:1080 eye).
void RenderTargetSize(int clientWidth, int clientHeight, int code, bool headset, int* width, int* height);
// How many levels a chain of (width, height) has: halving both sides until
// one reaches 1, at most 12.
int CountChainLevels(int width, int height);
// The screenshot stamp: year in full, then month, day, hour, minute,
// second in two digits and the milliseconds in three (17 digits).
std::string FormatScreenshotStamp(const platform::LocalTime& time);
// The traffic line of a relay peer, from the network's five counters:
// received, good, bad, sent, send blocked.
std::string FormatTrafficLine(const int32_t counters[5]);

// [SECTION] The frame

// Draws one frame of the world into its targets and onto the back buffer.
// Returns 1; 0 when nothing was drawn (no device, or a minimised window).
int RenderFrame(GameWorld& world);

}  // namespace world
