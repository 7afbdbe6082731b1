// render_state.cpp -- the render-flag word, draw modes, blending and
// addressing, cull and mirror modes, and the 3D, shadow and 2D cameras.

#include "render/render_local.h"

namespace render {

using namespace platform;

namespace {

// The order in which a call's bits reach the device.
constexpr uint32_t kFlagOrder[] = {kRenderCull,       kRenderLighting,    kRenderFog,        kRenderWireframe,
                                   kRenderMipFilter,  kRenderFlatShading, kRenderDepthWrite, kRenderDepthTest,
                                   kRenderColorX2,    kRenderColorX4};

// Sends one matrix to an effect parameter; the camera setters use it for the view and projection
// handles.
void SetMatrixParam(const GfxApi& g, GfxEffect* e, int handle, const Matrix& m) { g.SetMatrix(e, handle, m); }

}  // namespace

// ----------------------------------------------------------------------------
// Render flags
// ----------------------------------------------------------------------------

void GraphicsSystem::ApplyFlag(uint32_t bit, bool on) {
  // Pushes one flag's on or off state to the device or the effect without touching
  // RenderStateFlags. Callers update the word after the call, so the X2 and X4 cases still see the
  // word as it was before.
  const GfxApi& g = *gfx_;
  GfxDevice* d = device_;
  switch (bit) {
    // Turning the flag on uses the winding stored by SetCullReversed; turning it off disables
    // culling.
    case kRenderCull: g.SetRenderState(d, kRsCullMode, on ? uint32_t(cullMode_) : kCullNone); break;
    case kRenderLighting:
      if (effect_) {
        if (on) {
          // Turning lighting back on resends the spot colours and the stored light direction,
          // diffuse and ambient, which restores what the off path overwrote.
          SendSpotColours(true);
          SetLight(lightDir_, lightDiffuse_, lightAmbient_);
        } else {
          SendSpotColours(false);
          // With an effect, turning lighting off zeroes the light and reflection colours and sets
          // the environment colour to white.
          static const float kBlack[4] = {0, 0, 0, 1}, kWhite[4] = {1, 1, 1, 1};
          g.SetVector(effect_, handles_.lightColor, kBlack, 4);
          g.SetVector(effect_, handles_.refColor, kBlack, 4);
          g.SetVector(effect_, handles_.envColor, kWhite, 4);
        }
      } else {
        // Without an effect, the device's own lighting state is switched.
        g.SetRenderState(d, kRsLighting, on ? 1 : 0);
      }
      break;
    // The one switch of the fog on both paths: the effect fogs only while
    // it is on, as the fixed pipeline does.
    case kRenderFog:
      if (effect_) g.SetFloat(effect_, handles_.fogOn, on ? 1.0f : 0.0f);
      else g.SetRenderState(d, kRsFogEnable, on ? 1 : 0);
      break;
    case kRenderMipFilter: g.SetSamplerState(d, 0, kSampMipFilter, on ? kFilterLinear : kFilterNone); break;
    case kRenderWireframe: g.SetRenderState(d, kRsFillMode, on ? kFillWireframe : kFillSolid); break;
    case kRenderFlatShading: g.SetRenderState(d, kRsShadeMode, on ? kShadeFlat : kShadeGouraud); break;
    case kRenderDepthWrite: g.SetRenderState(d, kRsZWriteEnable, on ? 1 : 0); break;
    case kRenderDepthTest: g.SetRenderState(d, kRsZEnable, on ? 1 : 0); break;
    // On the fixed path, a set X4 owns the stage colour op, so X2 writes it only while X4 is
    // clear.
    case kRenderColorX2:
      if (effect_) g.SetFloat(effect_, handles_.emphasis, on ? 2.0f : 1.0f);
      else if (!(RenderStateFlags & kRenderColorX4))
        g.SetTextureStageState(d, 0, kTssColorOp, on ? kTopModulate2x : kTopModulate);
      break;
    case kRenderColorX4: {
      // X4 falls back to X2 when it is turned off. For example, clearing X4 from a word holding
      // X2|X4 leaves an emphasis of 2.0 or Modulate2x. Setting both in one call applies X2 first
      // (2x) and then X4 (4x), because kFlagOrder puts X2 first and the word is updated only after
      // the loop.
      bool x2 = (RenderStateFlags & kRenderColorX2) != 0;
      if (effect_) g.SetFloat(effect_, handles_.emphasis, on ? 4.0f : x2 ? 2.0f : 1.0f);
      else g.SetTextureStageState(d, 0, kTssColorOp, on ? kTopModulate4x : x2 ? kTopModulate2x : kTopModulate);
      break;
    }
    default: break;
  }
}

uint32_t GraphicsSystem::SetRenderFlags(uint32_t bits) {
  uint32_t old = RenderStateFlags;
  // If any requested bit is already set, nothing is applied, including the other bits in the mask.
  // Without a device the word is left unchanged as well. The return value is always the word from
  // before the call.
  if ((old & bits) || !device_) return old;
  // Bits are applied in kFlagOrder, not in bit order. Bits not listed there are still stored in
  // the word but reach no device state.
  for (uint32_t bit : kFlagOrder)
    if (bits & bit) ApplyFlag(bit, true);
  RenderStateFlags |= bits;
  return old;
}

uint32_t GraphicsSystem::ClearRenderFlags(uint32_t bits) {
  uint32_t old = RenderStateFlags;
  // Clearing goes ahead when at least one requested bit is set. Every requested bit is then turned
  // off on the device, even bits that were already clear.
  if (!(old & bits) || !device_) return old;
  for (uint32_t bit : kFlagOrder)
    if (bits & bit) ApplyFlag(bit, false);
  RenderStateFlags &= ~bits;
  return old;
}

// Every 3D mode fogs (billboards and added light too, each fading as its
// blending asks) unless the range is empty; a caller that wants a 3D draw
// without fog clears the flag after taking the mode.
void GraphicsSystem::ApplySceneFog() {
  // An empty range (start equal to end) turns fog off.
  if (fogStart_ == fogEnd_) ClearRenderFlags(kRenderFog);
  else SetRenderFlags(kRenderFog);
}

// Returns the previous mode. Without a device it returns 0 and does not record the new mode. Modes
// 1 and 2 use the sprite vertex layout and the others use the mesh layout. Mode 3 leaves depth
// write and mip filtering as they were, and modes 1 and 4 set the same flags.
int GraphicsSystem::SetDrawMode(int mode) {
  if (mode == DrawMode) return mode;
  if (!device_) return 0;
  int previous = DrawMode;
  // DrawMode is assigned before the camera calls below, because SetCamera3D and SetCamera2D each
  // apply their matrices only when the new mode matches them.
  DrawMode = mode;
  const GfxApi& g = *gfx_;
  bool sprite = mode == 1 || mode == 2;
  if (effect_) g.SetVertexLayout(device_, sprite ? kLayoutSprite : kLayoutMesh);
  else g.SetVertexLayout(device_, sprite ? kLayoutFvfSprite : kLayoutFvfMesh);
  switch (mode) {
    case 0:
      // The stored camera is reapplied so that leaving mode 2 replaces its 2D projection.
      SetCamera3D(eye_, direction_, up_, fov_);
      SetRenderFlags(kRenderDepthWrite);
      SetRenderFlags(kRenderMipFilter);
      SetRenderFlags(kRenderCull);
      // A shadow-map target gets depth and culling but no lighting or fog.
      if (targetFlags_ & kTargetShadowMap) {
        ClearRenderFlags(kRenderLighting);
        ClearRenderFlags(kRenderFog);
        ClearRenderFlags(kRenderWireframe);
      } else {
        SetRenderFlags(kRenderLighting);
        ApplySceneFog();
        ClearRenderFlags(kRenderWireframe);
      }
      break;
    case 1:
      SetCamera3D(eye_, direction_, up_, fov_);
      ClearRenderFlags(kRenderDepthWrite);
      SetRenderFlags(kRenderMipFilter);
      ClearRenderFlags(kRenderCull);
      ClearRenderFlags(kRenderLighting);
      ApplySceneFog();
      ClearRenderFlags(kRenderWireframe);
      break;
    case 2:
      SetCamera2D(camera2D_[0], camera2D_[1], camera2D_[2], zoom_);
      ClearRenderFlags(kRenderDepthWrite);
      ClearRenderFlags(kRenderMipFilter);
      ClearRenderFlags(kRenderCull);
      ClearRenderFlags(kRenderLighting);
      ClearRenderFlags(kRenderFog);
      ClearRenderFlags(kRenderWireframe);
      break;
    case 3:
      SetCamera3D(eye_, direction_, up_, fov_);
      ClearRenderFlags(kRenderCull);
      SetRenderFlags(kRenderLighting);
      SetRenderFlags(kRenderWireframe);
      ApplySceneFog();
      break;
    case 4:
      SetCamera3D(eye_, direction_, up_, fov_);
      ClearRenderFlags(kRenderDepthWrite);
      SetRenderFlags(kRenderMipFilter);
      ClearRenderFlags(kRenderCull);
      ClearRenderFlags(kRenderLighting);
      ApplySceneFog();
      ClearRenderFlags(kRenderWireframe);
      break;
    default: break;
  }
  return previous;
}

uint32_t GraphicsSystem::SetBlendMode(uint32_t holderFlags) {
  uint32_t previous = blendFlags_;
  if (holderFlags == blendFlags_ || !device_) return previous;
  blendFlags_ = holderFlags;
  // Blending defaults to source alpha over inverse source alpha. Additive takes precedence over
  // inverse-destination-colour, which takes precedence over zero/inverse-source-colour. Additive
  // keeps the source-alpha source factor.
  uint32_t src = kBlendSrcAlpha, dst = kBlendInvSrcAlpha;
  if (holderFlags & kTexAdditive) {
    dst = kBlendOne;
  } else if (holderFlags & kTexBlendInvDestColor) {
    src = kBlendInvDestColor;
  } else if (holderFlags & kTexBlendZeroInvSrc) {
    src = kBlendZero;
    dst = kBlendInvSrcColor;
  }
  gfx_->SetRenderState(device_, kRsSrcBlend, src);
  gfx_->SetRenderState(device_, kRsDestBlend, dst);
  // The fog colour depends on the blending (see SetFog).
  SetFog(-1.0f, -1.0f, fogColor_);
  return previous;
}

uint32_t GraphicsSystem::SetTextureAddressing(uint32_t holderFlags) {
  uint32_t previous = addressFlags_;
  if (holderFlags == addressFlags_ || !device_) return previous;
  addressFlags_ = holderFlags;
  // Mirror wins over clamp, and clamp wins over wrap. U and V always get the same mode.
  uint32_t mode = (holderFlags & kTexAddressMirror) ? kAddressMirror
                  : (holderFlags & kTexAddressClamp) ? kAddressClamp
                                                     : kAddressWrap;
  gfx_->SetSamplerState(device_, 0, kSampAddressU, mode);
  gfx_->SetSamplerState(device_, 0, kSampAddressV, mode);
  return previous;
}

uint32_t GraphicsSystem::SetCullReversed(int on) {
  // Returns the previous winding as a raw cull value rather than the 0 or 1 that was passed in.
  uint32_t previous = uint32_t(cullMode_);
  cullMode_ = on ? kCullCW : kCullCCW;
  // While culling is off, the winding is only stored, and ApplyFlag uses it when culling is turned
  // on again.
  if (device_ && (RenderStateFlags & kRenderCull)) gfx_->SetRenderState(device_, kRsCullMode, uint32_t(cullMode_));
  return previous;
}

int GraphicsSystem::SetMirrorMode(int on) {
  int previous = mirror_;
  mirror_ = on;
  // The fixed path only records the flag. It takes effect at the next camera call, which then
  // picks right-handed view and projection matrices.
  if (effect_) gfx_->SetFloat(effect_, handles_.zSign, on ? -1.0f : 1.0f);
  return previous;
}

// ----------------------------------------------------------------------------
// Cameras
// ----------------------------------------------------------------------------

int GraphicsSystem::SetCamera3D(const Vec3& eye, const Vec3& direction, const Vec3& up, float fov) {
  eye_ = eye;
  direction_ = direction;
  up_ = up;
  fov_ = fov;
  // In 2D mode the camera is stored but not applied, and the call returns 0. SetDrawMode applies
  // it when leaving mode 2.
  if (DrawMode == 2) return 0;
  // A negative fov selects the orthographic shadow camera. For example, fov -50 gives size 50, and
  // SetShadowCamera stores fov_ as -50 again.
  if (fov < 0.0f) return SetShadowCamera(eye, direction, up, -fov);
  view_ = GetViewMatrix();
  float aspect = float(targetWidth_) / float(targetHeight_);
  Matrix projection = mirror_ ? MatrixPerspectiveFovRH(fov, aspect, near_, far_)
                              : MatrixPerspectiveFovLH(fov, aspect, near_, far_);
  // Clip x spans 2 across the target width, so this shifts the image by stereoShift_ pixels. For
  // example, a width of 1024 and a shift of 8 give 0.015625.
  projection_ = MatrixMultiply(projection, MatrixTranslation(2.0f * stereoShift_ / float(targetWidth_), 0, 0));
  // Without a device the matrices are still computed and cached, and the call returns 1.
  if (!device_) return 1;
  const GfxApi& g = *gfx_;
  if (effect_) {
    SetMatrixParam(g, effect_, handles_.view, view_);
    SetMatrixParam(g, effect_, handles_.proj, projection_);
    float pos[4] = {eye.x, eye.y, eye.z, 0.0f};
    g.SetVector(effect_, handles_.cameraPos, pos, 4);
  } else {
    g.SetTransform(device_, kTransformView, view_);
    g.SetTransform(device_, kTransformProjection, projection_);
  }
  return 1;
}

int GraphicsSystem::SetCameraWithRoll(const Vec3& eye, const Vec3& direction, float roll, float fov) {
  Vec3 up;
  core::RotateVectorAboutAxis(&up, direction, roll);
  return SetCamera3D(eye, direction, up, fov);
}

int GraphicsSystem::SetShadowCamera(const Vec3& eye, const Vec3& direction, const Vec3& up, float size) {
  eye_ = eye;
  direction_ = direction;
  up_ = up;
  fov_ = -size;
  if (DrawMode == 2) return 0;
  view_ = GetViewMatrix();
  // Depth is shifted by -near and divided by (far - near), mapping near..far to 0..1. For example,
  // with near 1 and far 101, depth 51 becomes 0.5. Size spans the full vertical clip range, and x
  // is scaled by height/width to keep units square.
  projection_ = MatrixMultiply(MatrixTranslation(0, 0, -near_),
                               MatrixScaling(float(targetHeight_) / float(targetWidth_) * 2.0f / size, 2.0f / size,
                                             1.0f / (far_ - near_)));
  // Only the effect receives these matrices; the fixed pipeline keeps its previous transforms.
  if (device_ && effect_) {
    const GfxApi& g = *gfx_;
    SetMatrixParam(g, effect_, handles_.view, view_);
    SetMatrixParam(g, effect_, handles_.proj, projection_);
    g.SetFloat(effect_, handles_.shadowDepth, size);
    float pos[4] = {eye.x, eye.y, eye.z, 0.0f};
    g.SetVector(effect_, handles_.cameraPos, pos, 4);
  }
  return 1;
}

int GraphicsSystem::SetCamera2D(float x, float y, float z, float zoom) {
  camera2D_[0] = x;
  camera2D_[1] = y;
  camera2D_[2] = z;
  zoom_ = zoom;
  if (DrawMode != 2) return 0;
  float h = float(targetHeight_), w = float(targetWidth_);
  // The 2D camera position is added to every vertex before projection.
  view_ = MatrixTranslation(x, y, z);
  // Half a pixel up and left in 2D units, then 768 units to the height.
  projection_ = MatrixMultiply(MatrixTranslation(-384.0f / h, -384.0f / h, 0),
                               MatrixScaling(h / w / 384.0f * zoom, -zoom / 384.0f, 1.0f));
  if (!device_) return 1;
  const GfxApi& g = *gfx_;
  if (effect_) {
    SetMatrixParam(g, effect_, handles_.view, view_);
    SetMatrixParam(g, effect_, handles_.proj, projection_);
  } else {
    g.SetTransform(device_, kTransformView, view_);
    g.SetTransform(device_, kTransformProjection, projection_);
  }
  return 1;
}

// The optional pointer receives the same value that is returned.
Vec3 GraphicsSystem::GetCameraEye(Vec3* copy) const {
  if (copy) *copy = eye_;
  return eye_;
}

Vec3 GraphicsSystem::GetCameraDirection(Vec3* copy) const {
  if (copy) *copy = direction_;
  return direction_;
}

Vec3 GraphicsSystem::GetCameraUp(Vec3* copy) const {
  if (copy) *copy = up_;
  return up_;
}

float GraphicsSystem::GetCameraFov(float* out) const {
  if (out) *out = fov_;
  return fov_;
}

Matrix GraphicsSystem::GetViewMatrix() {
  // The look-at target is eye plus direction, so the direction does not need to be unit length.
  Vec3 at = Vec3Add(eye_, direction_);
  // Also overwrites view_, which is why this getter is not const.
  view_ = mirror_ ? MatrixLookAtRH(eye_, at, up_) : MatrixLookAtLH(eye_, at, up_);
  return view_;
}

Matrix GraphicsSystem::GetViewProjection() {
  // Rebuilds the perspective projection from the stored camera instead of reading projection_. The
  // result is cached in viewProjection_.
  Matrix view = GetViewMatrix();
  float aspect = float(targetWidth_) / float(targetHeight_);
  Matrix projection = mirror_ ? MatrixPerspectiveFovRH(fov_, aspect, near_, far_)
                              : MatrixPerspectiveFovLH(fov_, aspect, near_, far_);
  projection = MatrixMultiply(projection, MatrixTranslation(2.0f * stereoShift_ / float(targetWidth_), 0, 0));
  viewProjection_ = MatrixMultiply(view, projection);
  return viewProjection_;
}

// Maps a world point through the freshly rebuilt view-projection of the stored 3D camera.
Vec3 GraphicsSystem::ProjectPoint(const Vec3& point) { return Vec3TransformCoord(point, GetViewProjection()); }

Vec3 GraphicsSystem::TransformPointToView(const Vec3& point) { return Vec3TransformCoord(point, GetViewMatrix()); }

}  // namespace render
