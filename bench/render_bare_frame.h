// render_bare_frame.h -- the renderer benchmark's bare-GL twin of a frame of
// draws: the same work as a frame of sprite and mesh draws, issued as bare
// GL calls with nothing of the device layer in between, so that the layer's
// own cost can be measured against it. It reaches into the GL device
// (platform/gl33), which only a benchmark may do.
#pragma once

#include "platform/platform_gfx.h"

namespace bench {

// Uses pass `spritePass` of `effect` for sprites and `meshPass` for meshes;
// sprite vertices are 4 per sprite in the sprite layout, drawn as fans;
// meshes draw `triangles` indexed triangles from the buffers.
struct GfxBareFrame {
  platform::GfxEffect* effect;
  int spritePass, meshPass;
  platform::GfxTexture* const* textures;
  int textureCount;
  const void* spriteVertices;  // 4 x 40 bytes per sprite
  int sprites;
  platform::GfxBuffer* meshVertices;
  platform::GfxBuffer* meshIndices;
  int meshes, triangles;
  const platform::Matrix* worlds;  // one per draw, sprites first
};
// Draws the frame into the device's target and leaves the device's caches of
// GL state cleared, so its next draw sets everything again. Returns nothing;
// time it from outside.
void Gl33DrawBareFrame(platform::GfxDevice* dev, const GfxBareFrame& frame);

}  // namespace bench
