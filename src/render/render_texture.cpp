// render_texture.cpp -- texture holders: loading, filled textures, render
// targets and their registry, binding to the effect's slots, pixel
// read-back and saving.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "render/render_local.h"

namespace render {

using core::Sjis;
using namespace platform;

namespace {

// Slot caches of the effect's texture slots, by binder.
enum : int {
  // Indices into boundSlot_, the cache of what each effect texture slot last received: diffuse 0
  // to mirror 5, the three shadow cascades 6 to 8, the layered shadow array 9, and the glare sum's
  // extra textures from 10 on.
  kSlotDiffuse = 0,
  kSlotBump,
  kSlotSpecular,
  kSlotLight,
  kSlotHeat,
  kSlotMirror,
  kSlotShadow0,
  kSlotShadowLayers = kSlotShadow0 + 3,
  kSlotGlare1,
};

// The texture unit of the glare sum's first extra sampler: the effect gives
// its samplers units in declaration order, and g_glare_texture1 follows the
// ten samplers before it (units 18 and 19 are the device's own).
constexpr int kGlareSumFirstUnit = 10;

// Picks the key in a fixed order, so with several key flags set the earliest test wins.
// kTexNoColorKey gives 0, which LoadTextureFromMemory takes as no keying, and no key flag at all
// keys opaque black.
uint32_t ColourKeyOf(uint32_t flags) {
  if (flags & kTexNoColorKey) return 0;
  if (flags & kTexKeyGreen) return 0xFF00FF00u;
  if (flags & kTexKeyRed) return 0xFFFF0000u;
  if (flags & kTexKeyBlue) return 0xFF0000FFu;
  if (flags & kTexKeyWhite) return 0xFFFFFFFFu;
  return 0xFF000000u;
}

// An image file replaces an old one only once it is whole.
bool WriteFileBytes(const char* name, const std::string& bytes) {
  return platform::WriteWholeFile(name, bytes.data(), bytes.size());
}

}  // namespace

GfxTexture* UnboundSlot() {
  // Never a texture: the address of a constant, so the first bind of a
  // slot is never taken for a repeat.
  static const char kUnbound = 0;
  return reinterpret_cast<GfxTexture*>(const_cast<char*>(&kUnbound));
}

// ----------------------------------------------------------------------------
// TextureHolder
// ----------------------------------------------------------------------------

void TextureHolder::InitTextureHolder() { *this = TextureHolder{}; }

// The width also goes to `out` when it is not null, so callers may pass null and use only the
// return value.
int TextureHolder::GetTextureWidth(int* out) const {
  if (out) *out = width;
  return width;
}

int TextureHolder::GetTextureHeight(int* out) const {
  if (out) *out = height;
  return height;
}

// Level 0 of the texture; a holder with no texture gives null without calling into the graphics
// API.
GfxSurface* TextureHolder::GetTextureSurface(GraphicsSystem& gs) const {
  return texture ? gs.Gfx().GetSurfaceLevel(texture, 0) : nullptr;
}

// Makes a one-level 32-bit managed texture of one colour and returns a graphics result code;
// without a device it returns kGfxErrInvalidCall and the holder is left as it was.
uint32_t TextureHolder::CreateFilledTexture(GraphicsSystem& gs, int w, int h, uint32_t colour, uint32_t flagBits) {
  if (!gs.device_) return kGfxErrInvalidCall;
  const GfxApi& g = gs.Gfx();
  GfxTexture* t = nullptr;
  uint32_t r = g.CreateTexture(gs.device_, w, h, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t);
  if (r != kGfxOk) return r;
  GfxLockedRect locked;
  if (g.LockRect(t, 0, &locked) == kGfxOk) {
    for (int y = 0; y < h; y++) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch));
      // Each row is written across its whole pitch, padding included, so the pixel count per row
      // comes from the lock and not from w.
      for (int x = 0; x < locked.pitch / 4; x++) row[x] = colour;
    }
    g.UnlockRect(t, 0);
  }
  texture = t;
  width = w;
  height = h;
  bytesPerPixel = 4;
  // A 64x32 texture counts 64*32*4 = 8192 bytes, the same figure ReleaseTexture gives back.
  gs.CountTextureMemory(int64_t(w) * h * 4);
  flags |= flagBits;
  // Recorded at creation: BindTextureAsMirror and BindShadowMap refuse a holder made with shaders
  // off, and BindTextureToEffect binds it only as a plain texture.
  HolderUsesEffect = gs.shadersOn_ ? 1 : 0;
  return kGfxOk;
}

// Size and memory count are set before the texture is made, so CreateRenderTargetTexture can read
// them and ReleaseTexture can undo the count whether creation succeeded or not.
uint32_t TextureHolder::CreateRenderTarget(GraphicsSystem& gs, int w, int h, uint32_t format) {
  width = w;
  height = h;
  bytesPerPixel = 4;
  gs.CountTextureMemory(int64_t(w) * h * 4);
  uint32_t r = CreateRenderTargetTexture(gs, format);
  // The holder takes a registry slot even when creation failed; the slot index, or
  // kRenderTargetSlots when the registry is full, is not passed back.
  gs.RegisterRenderTarget(this, format);
  return r;
}

// Makes the colour texture and a depth-stencil surface of the holder's stored size; both or
// neither are kept, and MakeTextureCurrentTarget needs the pair.
uint32_t TextureHolder::CreateRenderTargetTexture(GraphicsSystem& gs, uint32_t format) {
  // Stored before any check, so MakeShadowLayers can compare the formats of holders even after a
  // failed creation.
  targetFormat = format;
  if (!gs.device_) return kGfxErrInvalidCall;
  const GfxApi& g = gs.Gfx();
  uint32_t r = g.CreateTexture(gs.device_, width, height, 1, kUsageRenderTarget, format, kPoolDefault, &texture);
  if (r != kGfxOk) {
    gs.textureReleases_++;
    texture = nullptr;
    return r;
  }
  r = g.CreateDepthStencilSurface(gs.device_, width, height, gs.description_.depthInUse.format, &depthSurface);
  if (r != kGfxOk) {
    gs.textureReleases_++;
    g.ReleaseTexture(texture);
    texture = nullptr;
    depthSurface = nullptr;
    return r;
  }
  // The render-target flag is set only once both parts exist; CopyTargetTexels and
  // ReadTexturePixels go by it.
  flags |= kTexRenderTarget;
  HolderUsesEffect = gs.shadersOn_ ? 1 : 0;
  return kGfxOk;
}

// Returns 0 when there is no package set, no name or an empty file, otherwise
// LoadTextureFromMemory's result; the read buffer is freed on each path.
int TextureHolder::LoadTextureFile(GraphicsSystem& gs, const char* name, uint32_t flagBits) {
  Logf(gs.log, core::kLogInfo, Sjis("画像ファイル[%s]を読み込みます。\n"), name ? name : "");
  if (!gs.packages || !name) return 0;
  void* data = nullptr;
  int32_t size = core::ReadWholeFile(*gs.packages, &data, name);
  if (size <= 0 || !data) {
    core::HeapFreeCached(data);
    return 0;
  }
  int r = LoadTextureFromMemory(gs, data, size, flagBits);
  core::HeapFreeCached(data);
  return r;
}

// Returns 1 on success and 0 on failure; a holder that already has a texture is left untouched and
// also returns 1, so the second load's flags are not applied.
int TextureHolder::LoadTextureFromMemory(GraphicsSystem& gs, const void* bytes, int size, uint32_t flagBits) {
  if (texture) {
    Logf(gs.log, core::kLogInfo, "%s", Sjis("既にこのオブジェクトには読み込み済みです。\n"));
    return 1;
  }
  if (!gs.device_ || !bytes || size <= 0) return 0;
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  uint32_t key = ColourKeyOf(flagBits);

  // The size the header announces, reduced as asked.
  int w = -1, h = -1;
  if (SniffImageSize(data, size_t(size), &w, &h) == SniffResult::Bad) {
    Logf(gs.log, core::kLogInfo, "%s", Sjis("未知フォーマットです。\n"));
    return 0;
  }
  // Reduction applies only to a size the header announced; kTexHalfSize wins over kTexQuarterSize.
  // A 256x128 header with kTexQuarterSize gives 64x32.
  if (w > 0 && h > 0) {
    if (flagBits & kTexHalfSize) {
      w /= 2;
      h /= 2;
    } else if (flagBits & kTexQuarterSize) {
      w /= 4;
      h /= 4;
    }
  }
  // Normal maps always stay 32-bit; otherwise 16-bit is taken when asked for outright, or when no
  // colour key is used and 16-bit is allowed.
  bool sixteen = !(flagBits & kTexNormalMap) &&
                 ((flagBits & kTex16Bit) || ((flagBits & kTexNoColorKey) && (flagBits & kTexAllow16Bit)));
  int bpp = sixteen ? 2 : 4;

  // Decode, key, scale, build the chain and fill the texture.
  Image image;
  std::string error;
  GfxTexture* t = nullptr;
  bool ok = DecodeImage(data, size_t(size), &image, &error);
  if (ok) {
    if (key) ApplyColourKey(&image, key);
    // The decoded size is used when the header gave none or a reduction brought a side to 0: a 3x1
    // image halved gives 1x0, so the full 3x1 is used.
    if (w <= 0 || h <= 0) {
      w = image.width;
      h = image.height;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    image = ResizeImage(image, w, h);
    const GfxApi& g = gs.Gfx();
    // A mip count of 0 asks for the full chain; otherwise one level.
    ok = g.CreateTexture(gs.device_, w, h, (flagBits & kTexMipChain) ? 0 : 1, 0,
                         sixteen ? kFmtA1R5G5B5 : kFmtA8R8G8B8, kPoolManaged, &t) == kGfxOk;
    for (int level = 0; ok && level < g.GetLevelCount(t); level++) {
      // Each lower level is halved from the level above, not from the source image.
      if (level > 0) image = HalveImage(image);
      GfxLockedRect locked;
      if (g.LockRect(t, level, &locked) != kGfxOk) break;
      for (int y = 0; y < image.height; y++) {
        uint8_t* row = static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch);
        const uint32_t* src = image.pixels.data() + size_t(y) * size_t(image.width);
        if (sixteen)
          for (int x = 0; x < image.width; x++) reinterpret_cast<uint16_t*>(row)[x] = ToA1R5G5B5(src[x]);
        else
          std::memcpy(row, src, size_t(image.width) * 4);
      }
      if (flagBits & kTexNormalMap) HeightsToNormals32(static_cast<uint32_t*>(locked.bits), image.width, image.height);
      g.UnlockRect(t, level);
    }
  }
  // Counted with the final size and bytes per pixel, level 0 only: a 512x512 header halved to
  // 256x256 at 16 bits counts 256*256*2 = 131072 bytes.
  if (w > 0 && h > 0) gs.CountTextureMemory(int64_t(w) * h * bpp);
  if (!ok) {
    Logf(gs.log, core::kLogInfo, "%s", Sjis("テクスチャの作成失敗\n"));
    texture = nullptr;
    return 0;
  }
  texture = t;
  width = w;
  height = h;
  bytesPerPixel = bpp;
  HolderUsesEffect = gs.shadersOn_ ? 1 : 0;
  flags |= flagBits;
  return 1;
}

void TextureHolder::ReleaseTexture(GraphicsSystem& gs) {
  // The count must be given back before InitTextureHolder zeroes width, height and bytesPerPixel.
  gs.CountTextureMemory(-int64_t(width) * height * bytesPerPixel);
  // Unregistered by membership: a target whose creation failed has no depth
  // surface but still holds a registry slot.
  gs.UnregisterRenderTarget(this);
  ReleaseTextureSurfaces(gs);
  InitTextureHolder();
}

// Drops only the graphics objects; size, format and flags stay, and CreateRenderTargetTexture
// builds from the stored size. Without a graphics API nothing is released and the pointers stay.
void TextureHolder::ReleaseTextureSurfaces(GraphicsSystem& gs) {
  if (!gs.gfx_) return;
  if (texture) gs.textureReleases_++;
  gs.Gfx().ReleaseTexture(texture);
  gs.Gfx().ReleaseSurface(depthSurface);
  texture = nullptr;
  depthSurface = nullptr;
}

// Returns 1 when the holder's level 0 became target `index`, and 0 when it has no texture or depth
// surface, so only render-target holders qualify, or when the device refused.
int TextureHolder::MakeTextureCurrentTarget(GraphicsSystem& gs, int index) {
  if (!texture || !depthSurface || !gs.device_) return 0;
  const GfxApi& g = gs.Gfx();
  GfxSurface* surface = g.GetSurfaceLevel(texture, 0);
  uint32_t r = g.SetRenderTarget(gs.device_, index, surface);
  g.ReleaseSurface(surface);
  if (r != kGfxOk) return 0;
  // Only target 0 sets depth and viewport; higher indices are extra simultaneous targets drawn
  // with target 0's depth and viewport.
  if (index == 0) {
    g.SetDepthStencilSurface(gs.device_, depthSurface);
    g.SetViewport(gs.device_, {0, 0, width, height, 0.0f, 1.0f});
  }
  return 1;
}

// Copies between two render-target holders through the API's optional CopyTargetTexture; when the
// API lacks it, or either side is not a render target, the result is 0.
int TextureHolder::CopyTargetTexels(GraphicsSystem& gs, const TextureHolder& source) {
  if (!texture || !source.texture || !gs.device_ || !(flags & kTexRenderTarget) ||
      !(source.flags & kTexRenderTarget))
    return 0;
  const GfxApi& g = gs.Gfx();
  return g.CopyTargetTexture && g.CopyTargetTexture(gs.device_, source.texture, texture) == kGfxOk ? 1 : 0;
}

// Returns the byte count of the clipped rectangle, or 0. A 10x10 texture asked for (-2,-2)-(5,20)
// clips to (0,0)-(5,10): 5*10*3 = 150 bytes. With null `out` only the count is returned, before
// the texture is looked at.
int TextureHolder::ReadTexturePixels(GraphicsSystem& gs, uint8_t* out, int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, int(width));
  y1 = std::min(y1, int(height));
  if (x1 <= x0 || y1 <= y0) return 0;
  // Three bytes a pixel whatever the texture's own size per pixel.
  int count = (y1 - y0) * (x1 - x0) * 3;
  if (!out) return count;
  if (!texture || !gs.device_) return 0;
  const GfxApi& g = gs.Gfx();
  GfxTexture* source = texture;
  GfxTexture* copy = nullptr;
  // A render target is read through a system-memory texture of the same size and format, filled by
  // GetRenderTargetData; that copy is the one locked.
  if (flags & kTexRenderTarget) {
    uint32_t format = 0;
    int w = 0, h = 0;
    g.GetLevelDesc(texture, 0, &w, &h, &format);
    if (g.CreateTexture(gs.device_, w, h, 1, 0, format, kPoolSystemMem, &copy) != kGfxOk) return 0;
    GfxSurface* from = g.GetSurfaceLevel(texture, 0);
    GfxSurface* to = g.GetSurfaceLevel(copy, 0);
    uint32_t r = g.GetRenderTargetData(gs.device_, from, to);
    g.ReleaseSurface(from);
    g.ReleaseSurface(to);
    if (r != kGfxOk) {
      g.ReleaseTexture(copy);
      return 0;
    }
    source = copy;
  }
  uint32_t format = 0;
  g.GetLevelDesc(source, 0, nullptr, nullptr, &format);
  int bpp = GfxFormatBytes(format);
  GfxLockedRect locked;
  // Only 2- and 4-byte formats are read; any other size gives 0.
  if ((bpp != 4 && bpp != 2) || g.LockRect(source, 0, &locked) != kGfxOk) {
    g.ReleaseTexture(copy);
    return 0;
  }
  uint8_t* o = out;
  for (int y = y0; y < y1; y++) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch);
    for (int x = x0; x < x1; x++) {
      // Bytes 0 to 2 of each 32-bit pixel go out in memory order, as blue, green, red, the order
      // SaveTexture names bgr.
      if (bpp == 4) {
        const uint8_t* p = row + size_t(x) * 4;
        *o++ = p[0];
        *o++ = p[1];
        *o++ = p[2];
      } else {
        // The 16-bit pixel is read little-endian and its three 5-bit fields, lowest first, are
        // widened by a shift of 3: 0x7FFF gives 248, 248, 248.
        uint16_t p = uint16_t(row[size_t(x) * 2] | row[size_t(x) * 2 + 1] << 8);
        *o++ = uint8_t((p & 31) << 3);
        *o++ = uint8_t(((p >> 5) & 31) << 3);
        *o++ = uint8_t(((p >> 10) & 31) << 3);
      }
    }
  }
  g.UnlockRect(source, 0);
  g.ReleaseTexture(copy);
  return count;
}

int TextureHolder::ReadAllTexturePixels(GraphicsSystem& gs, uint8_t* out) {
  return ReadTexturePixels(gs, out, 0, 0, width, height);
}

// Returns 1 for a JPEG or DDS written, the byte count for a BMP, 0 on any failure; an unknown or
// missing extension writes a 24-bit BMP.
int TextureHolder::SaveTexture(GraphicsSystem& gs, const char* fileName) {
  if (!texture || !fileName) return 0;
  // The later of the last '/' and the last '\\' is taken, so the extension is sought in the file
  // name only, never in a directory name with a dot.
  const char* base = std::max(std::strrchr(fileName, '/'), std::strrchr(fileName, '\\'));
  const char* dot = std::strrchr(base ? base : fileName, '.');
  // Two passes: a null buffer asks for the size, then the same call fills a buffer of that size.
  int count = ReadAllTexturePixels(gs, nullptr);
  if (count <= 0) return 0;
  std::vector<uint8_t> bgr(static_cast<size_t>(count));
  if (ReadAllTexturePixels(gs, bgr.data()) != count) return 0;
  if (dot && strcasecmp(dot, ".jpg") == 0) {
    std::string jpeg = EncodeJpeg(bgr.data(), width, height);
    return !jpeg.empty() && WriteFileBytes(fileName, jpeg) ? 1 : 0;
  }
  if (dot && strcasecmp(dot, ".dds") == 0) {
    std::vector<uint32_t> argb(size_t(width) * size_t(height));
    for (size_t i = 0; i < argb.size(); i++)
      argb[i] = 0xFF000000u | uint32_t(bgr[i * 3 + 2]) << 16 | uint32_t(bgr[i * 3 + 1]) << 8 | bgr[i * 3];
    return WriteFileBytes(fileName, EncodeDds32(argb.data(), width, height)) ? 1 : 0;
  }
  return WriteFileBytes(fileName, EncodeBmp24(bgr.data(), width, height)) ? count : 0;
}

// ----------------------------------------------------------------------------
// GraphicsSystem: memory count, registry, targets
// ----------------------------------------------------------------------------

void GraphicsSystem::CountTextureMemory(int64_t bytesUsed) {
  // `current` goes down by the bytes used and up on a negative count, clamped to 0..0xFFFFFFFF;
  // `lowest` keeps its minimum. From 1000000, using 8192 leaves 991808.
  TextureMemoryCount& m = description_.memory;
  int64_t now = int64_t(m.current) - bytesUsed;
  m.current = uint32_t(std::clamp<int64_t>(now, 0, 0xFFFFFFFFll));
  m.lowest = std::min(m.lowest, m.current);
}

// Takes the first empty slot and returns its index, or kRenderTargetSlots when all are taken; a
// holder registered twice holds two slots.
int GraphicsSystem::RegisterRenderTarget(TextureHolder* holder, uint32_t format) {
  for (int i = 0; i < kRenderTargetSlots; i++) {
    if (registry_[i]) continue;
    registry_[i] = holder;
    registryFormat_[i] = format;
    return i;
  }
  return kRenderTargetSlots;
}

// Clears only the first slot holding the holder and returns its index, or kRenderTargetSlots when
// it is in none.
int GraphicsSystem::UnregisterRenderTarget(TextureHolder* holder) {
  for (int i = 0; i < kRenderTargetSlots; i++) {
    if (registry_[i] != holder) continue;
    registry_[i] = nullptr;
    registryFormat_[i] = 0;
    return i;
  }
  return kRenderTargetSlots;
}

int GraphicsSystem::SetRenderTarget(TextureHolder* holder, int index, int clear) {
  // Returns -1 for no device, an index past the device's simultaneous target count, or an index
  // above 0 without the effect; 0 otherwise.
  if (!device_ || index < 0 || index >= description_.caps.numSimultaneousRTs || (!effect_ && index > 0)) return -1;
  const GfxApi& g = *gfx_;
  // A null holder puts back the saved target for this index, and for index 0 also the saved depth,
  // viewport and back-buffer size.
  if (!holder) {
    g.SetRenderTarget(device_, index, savedTargets_[index]);
    if (index == 0) {
      g.SetDepthStencilSurface(device_, savedDepth_);
      g.SetViewport(device_, savedViewport_);
      targetWidth_ = backWidth_;
      targetHeight_ = backHeight_;
      targetFlags_ = 0;
    }
  } else {
    if (!holder->MakeTextureCurrentTarget(*this, index)) return -1;
    if (index == 0) {
      targetFlags_ = holder->flags;
      targetWidth_ = holder->width;
      targetHeight_ = holder->height;
    }
  }
  // The effect gets the size of one pixel of target 0: a 1280-wide target sets pixelWidth to
  // 1/1280.
  if (index == 0 && effect_) {
    g.SetFloat(effect_, handles_.pixelWidth, 1.0f / float(targetWidth_));
    g.SetFloat(effect_, handles_.pixelHeight, 1.0f / float(targetHeight_));
  }
  // kClearDepthOnly clears depth alone; any other nonzero value clears colour to opaque black and
  // depth to 1.
  if (clear)
    g.Clear(device_, clear == kClearDepthOnly ? kClearZBuffer : kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f);
  DrawMode = -1;
  return 0;
}

void GraphicsSystem::ClearTargetColour(int index, const Vec3& rgb) {
  if (!device_) return;
  const float rgba[4] = {rgb.x, rgb.y, rgb.z, 1.0f};
  gfx_->ClearTargetColour(device_, index, rgba);
}

// ----------------------------------------------------------------------------
// Binding to the effect's slots
// ----------------------------------------------------------------------------

void GraphicsSystem::ForgetSlotCaches() {
  // Fills every cache with a pointer no texture has, so the next BindSlot of each slot sends its
  // texture even if it is null.
  for (GfxTexture*& slot : boundSlot_) slot = UnboundSlot();
}

// Returns 0 without a device and 1 otherwise; without the effect it does nothing and leaves the
// cache alone. A repeat of the cached texture sends nothing.
int GraphicsSystem::BindSlot(int slot, int handle, GfxTexture* texture, GfxTexture* fallback) {
  if (!device_) return 0;
  if (!effect_) return 1;
  if (!texture) texture = fallback;
  if (boundSlot_[slot] == texture) return 1;
  boundSlot_[slot] = texture;
  gfx_->SetEffectTexture(effect_, handle, texture);
  // The maps whose stand-ins are constants: the shader takes the constant
  // while the stand-in is bound.
  int flag = slot == kSlotBump ? handles_.bumpMap : slot == kSlotSpecular ? handles_.specularMap
             : slot == kSlotLight ? handles_.lightMap : 0;
  if (flag) {
    bool standIn = texture && (slot == kSlotLight ? texture == defaults_.clear.texture || texture == defaults_.black.texture
                                                  : texture == defaults_.grey.texture);
    gfx_->SetFloat(effect_, flag, standIn && standInCut_ ? 0.0f : 1.0f);
  }
  return 1;
}

void GraphicsSystem::SetStandInCut(bool on) {
  standInCut_ = on;
  ForgetSlotCaches();
}

int GraphicsSystem::BindTexture(GfxTexture* texture) {
  if (!device_) return 0;
  // Without the effect, a null texture is set on stage 0 as is; with it, null falls back to white.
  if (effect_) return BindSlot(kSlotDiffuse, handles_.texture, texture, defaults_.white.texture);
  if (boundSlot_[kSlotDiffuse] == texture) return 1;
  boundSlot_[kSlotDiffuse] = texture;
  gfx_->SetTexture(device_, 0, texture);
  return 1;
}

int GraphicsSystem::BindBumpTexture(GfxTexture* texture) {
  return BindSlot(kSlotBump, handles_.bumpTexture, texture, defaults_.grey.texture);
}

int GraphicsSystem::BindSpecularTexture(GfxTexture* texture) {
  return BindSlot(kSlotSpecular, handles_.specularTexture, texture, defaults_.grey.texture);
}

int GraphicsSystem::BindLightTexture(GfxTexture* texture) {
  return BindSlot(kSlotLight, handles_.lightTexture, texture, defaults_.clear.texture);
}

int GraphicsSystem::BindHeatTexture(GfxTexture* texture) {
  // Every draw sends the open pass its changes: only a new binding is sent
  // at once, not every value set since the last draw, into whichever pass
  // happens to be open.
  GfxTexture* before = boundSlot_[kSlotHeat];
  int r = BindSlot(kSlotHeat, handles_.heatTexture, texture, defaults_.clear.texture);
  if (effect_ && boundSlot_[kSlotHeat] != before) CommitEffectChanges();
  return r;
}

int GraphicsSystem::BindMirrorTexture(GfxTexture* texture) {
  // No fallback: a null texture is bound as null, and the changes are committed on every call,
  // repeat or not.
  int r = BindSlot(kSlotMirror, handles_.mirrorTexture, texture, nullptr);
  if (effect_) CommitEffectChanges();
  return r;
}

int GraphicsSystem::BindTextureAsMirror(TextureHolder* holder) {
  if (!holder || !holder->HolderUsesEffect) return 0;
  return BindMirrorTexture(holder->texture);
}

int GraphicsSystem::BindShadowTexture(int cascade, GfxTexture* texture) {
  // Only cascades 0 to 2 exist; others return 0 and bind nothing.
  if (cascade < 0 || cascade > 2) return 0;
  int r = BindSlot(kSlotShadow0 + cascade, handles_.shadowTexture[cascade], texture, nullptr);
  if (r && effect_) {
    // The array goes in while the three maps bound are its layers in their
    // order; g_shadow_split 0 tells the passes to sample it.
    const GfxApi& g = *gfx_;
    GfxTexture* array = nullptr;
    bool layered = shadowLayers_ && g.GetTextureLayer;
    for (int i = 0; i < 3 && layered; i++) {
      GfxTexture* bound = g.GetEffectTexture(effect_, handles_.shadowTexture[i]);
      GfxTexture* its = nullptr;
      // Layer i of the bound texture must be its own index, and every layer after the first must
      // belong to the array found for the one before: views 0, 1, 2 of one array in slots 0, 1, 2
      // pass; an ordinary target in any slot gives split 1.
      layered = bound && g.GetTextureLayer(bound, &its) == i && (i == 0 || its == array);
      array = its;
    }
    if (layered) BindSlot(kSlotShadowLayers, handles_.shadowLayers, array, nullptr);
    g.SetFloat(effect_, handles_.shadowSplit, layered ? 0.0f : 1.0f);
  }
  if (effect_) CommitEffectChanges();
  return r;
}

int GraphicsSystem::MakeShadowLayers(TextureHolder* const* holders, int count) {
  // Takes 1 to 3 render-target holders of one size and target format, and needs the API's optional
  // CreateTargetLayers; any mismatch returns 0 with nothing changed.
  if (!device_ || count <= 0 || count > 3 || !gfx_->CreateTargetLayers) return 0;
  const GfxApi& g = *gfx_;
  for (int i = 0; i < count; i++) {
    const TextureHolder* h = holders[i];
    if (!h || !h->texture || !(h->flags & kTexRenderTarget) || h->width != holders[0]->width ||
        h->height != holders[0]->height || h->targetFormat != holders[0]->targetFormat)
      return 0;
  }
  GfxTexture* array = nullptr;
  GfxTexture* views[3] = {};
  if (g.CreateTargetLayers(device_, holders[0]->width, holders[0]->height, count, holders[0]->targetFormat,
                           &array, views) != kGfxOk)
    return 0;
  // Each holder's own texture is released and replaced by its layer view; depth surfaces stay, so
  // the holders still work as targets, and BindShadowTexture can now find the array.
  for (int i = 0; i < count; i++) {
    g.ReleaseTexture(holders[i]->texture);
    holders[i]->texture = views[i];
  }
  // The layers hold the array.
  g.ReleaseTexture(array);
  return 1;
}

int GraphicsSystem::BindShadowMap(int cascade, TextureHolder* holder) {
  // Refused unless made with shaders on and flagged kTargetShadowMap.
  if (!holder || !holder->HolderUsesEffect || !(holder->flags & kTargetShadowMap)) return 0;
  int r = BindShadowTexture(cascade, holder->texture);
  // Half a texel of the map: a 1024-wide map sets 0.5/1024 = 0.00048828125.
  if (r && effect_) gfx_->SetFloat(effect_, handles_.shadowSize, 0.5f / float(holder->width));
  return r;
}

// levels[0] is not bound here; levels 1 to count-1 go into the extra glare samplers, and the first
// `count` weights into two 4-float vectors with the rest 0.
int GraphicsSystem::BindGlareSumTextures(TextureHolder* const* levels, const float* weights, int count) {
  if (!device_ || !effect_ || !levels || !weights || count < 1 || count > kGlareSumTextures) return 0;
  const GfxApi& g = *gfx_;
  float w[8] = {};
  for (int k = 0; k < count; k++) w[k] = weights[k];
  for (int k = 1; k < kGlareSumTextures; k++) {
    // A slot past `count` samples black at weight 0.
    GfxTexture* texture = k < count && levels[k] ? levels[k]->texture : nullptr;
    BindSlot(kSlotGlare1 + k - 1, handles_.glareTexture[k - 1], texture, defaults_.black.texture);
    // With the first extra sampler on unit 10, level k uses unit 9+k; each gets clamp addressing,
    // unit 0's magnification and minification filters, and no mip filtering.
    const int unit = kGlareSumFirstUnit + k - 1;
    g.SetSamplerState(device_, unit, kSampAddressU, kAddressClamp);
    g.SetSamplerState(device_, unit, kSampAddressV, kAddressClamp);
    g.SetSamplerState(device_, unit, kSampMagFilter, g.GetSamplerState(device_, 0, kSampMagFilter));
    g.SetSamplerState(device_, unit, kSampMinFilter, g.GetSamplerState(device_, 0, kSampMinFilter));
    g.SetSamplerState(device_, unit, kSampMipFilter, kFilterNone);
  }
  g.SetVector(effect_, handles_.glareWeight[0], w, 4);
  g.SetVector(effect_, handles_.glareWeight[1], w + 4, 4);
  // Set to 1 only when a level past the second takes part: count 2 binds levels[1] and black for
  // the rest, with glareRest 0.
  g.SetFloat(effect_, handles_.glareRest, count > 2 ? 1.0f : 0.0f);
  CommitEffectChanges();
  return 1;
}

int GraphicsSystem::BindTextureToEffect(uint32_t slotFlags, TextureHolder* holder) {
  if (!device_) return 0;
  GfxTexture* texture = holder ? holder->texture : nullptr;
  // A holder not made for the effect, or none, may only go to the plain texture slot; any other
  // slot returns 0. A null holder with no slot flags binds null through BindTexture, which under
  // the effect falls back to white.
  if (!holder || !holder->HolderUsesEffect) {
    if (slotFlags != 0) return 0;
    return BindTexture(texture);
  }
  // With several slot flags the first test wins: bump, specular, light, heat; no flag binds the
  // diffuse slot.
  if (slotFlags & kTexBumpSlot) return BindBumpTexture(texture);
  if (slotFlags & kTexSpecularSlot) return BindSpecularTexture(texture);
  if (slotFlags & kTexLightSlot) return BindLightTexture(texture);
  if (slotFlags & kTexHeatSlot) return BindHeatTexture(texture);
  return BindTexture(texture);
}

}  // namespace render
