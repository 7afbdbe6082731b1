#version 330 core
// effect.glsl -- the engine's one effect: technique "GraphTech" with its 14
// passes. The renderer inserts its "#define" switches (BLOOM, GLARE, MIRROR,
// MULTI, BUMP, SHADOW, ALLSHADOW, HEAT; PLAIN_SHADOW takes every pixel's
// shadow taps through the sampler, the plain path the tests compare with)
// after the version
// line; the device compiles each pass with TKW_VERTEX or TKW_FRAGMENT
// defined and supplies the vertex attributes (aPosition ...), TkwClip() and
// the outputs oColor0..2.
// Varyings are declared VARYING; the vertex colour is declared COLOR_VARYING,
// so that flat shading gives each triangle its first vertex's colour while
// everything else still interpolates.
//
// Matrices are row-vector matrices: positions are transformed as v * M.
// Every parameter is declared whatever the switches say.

//! technique GraphTech
//! pass SHADER_PASS_2DSPRITE vertex=VsSprite fragment=PsSprite
//! pass SHADER_PASS_2DSPRITE_L vertex=VsSprite fragment=PsSpriteLeft
//! pass SHADER_PASS_2DSPRITE_R vertex=VsSprite fragment=PsSpriteRight
//! pass SHADER_PASS_3DSPRITE vertex=VsSprite fragment=PsSprite3D
//! pass SHADER_PASS_3DMESH vertex=VsMesh fragment=PsMesh
//! pass SHADER_PASS_3DMESH_MIRROR vertex=VsMesh fragment=PsMeshMirror
//! pass SHADER_PASS_3DMESH_SHADOW vertex=VsMesh fragment=PsMeshShadow
//! pass SHADER_PASS_3DMESH_SHADOW_MIRROR vertex=VsMesh fragment=PsMeshShadowMirror
//! pass SHADER_PASS_3DMESH_SHADOWMAP vertex=VsShadowMap fragment=PsShadowMap
//! pass SHADER_PASS_BLOOM_COPY vertex=VsSprite fragment=PsBloomCopy
//! pass SHADER_PASS_GLARE_COPY vertex=VsSprite fragment=PsGlareCopy
//! pass SHADER_PASS_SMALL_COPY vertex=VsSprite fragment=PsSmallCopy
//! pass SHADER_PASS_HEAT_COPY vertex=VsSprite fragment=PsHeatCopy
//! pass SHADER_PASS_GLARE_SUM vertex=VsSprite fragment=PsGlareSum
// With no spot light lit (most frames), the passes run without the spot
// loop: the device builds them with TKW_ZERO_g_spot_count as well.
//! zero g_spot_count
// A model without a bump, specular or light map of its own samples the
// renderer's constant stand-in (flat grey, grey, black); while one is bound
// the renderer sends its flag 0 and the passes use the constant instead.
//! zero g_bump_map g_bump_texture
//! zero g_specular_map g_specular_texture
//! zero g_light_map g_light_texture
// A draw whose every pixel lies at or past the fog's end shows the fog
// colour alone, whatever the light: the renderer sends g_unfogged 0 for it
// and the mesh passes leave the light out.
//! zero g_unfogged
// While the three cascades' maps are the layers of one array (bound as
// g_shadow_layers), the renderer sends g_shadow_split 0 and the shadowed
// passes sample the array: ten taps where the maps one by one take fifteen.
//! zero g_shadow_split g_shadow_texture1
// A glare-sum draw of one or two textures (the composite's scene and sum,
// a last level or two) sends g_glare_rest 0: the slots past the second
// hold black at weight 0, which the twin leaves unsampled.
//! zero g_glare_rest g_glare_texture2 g_glare_texture3 g_glare_texture4 g_glare_texture5 g_glare_texture6 g_glare_texture7

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

uniform sampler2D g_texture;
uniform sampler2D g_bump_texture;
uniform sampler2D g_specular_texture;
uniform sampler2D g_light_texture;
uniform sampler2D g_heat_texture;
uniform sampler2D g_shadow_texture0;
uniform sampler2D g_shadow_texture1;
uniform sampler2D g_shadow_texture2;
uniform sampler2D g_mirror_texture;
uniform sampler2DArray g_shadow_layers;
// The glare levels one draw of the glare sum adds to its own texture.
uniform sampler2D g_glare_texture1;
uniform sampler2D g_glare_texture2;
uniform sampler2D g_glare_texture3;
uniform sampler2D g_glare_texture4;
uniform sampler2D g_glare_texture5;
uniform sampler2D g_glare_texture6;
uniform sampler2D g_glare_texture7;

uniform mat4 g_world0;
uniform mat4 g_world1;
uniform mat4 g_world2;
uniform mat4 g_world3;
uniform mat4 g_world4;
uniform mat4 g_view;
uniform mat4 g_proj;
uniform mat4 g_shadow_vproj0;
uniform mat4 g_shadow_vproj1;
uniform mat4 g_shadow_vproj2;
uniform vec4 g_object_color;
// The glare sum's weights: g_texture's in x of the first, then one a level.
uniform vec4 g_glare_weight0;
uniform vec4 g_glare_weight1;
// 1 while the glare sum's draw adds textures past g_glare_texture1, else 0.
uniform float g_glare_rest;
uniform vec4 g_light_color;
uniform vec4 g_ref_color;
uniform vec4 g_env_color;
uniform vec3 g_light_dir;
// The spot slots, each known to the renderer by its own name (g_spot_color0
// to g_spot_color7 and so on). Arrays rather than eight names: the loop
// below reads slot i at an index every lane shares, where eight names would
// be picked by a chain of selects, lane by lane, in every turn.
uniform vec4 g_spot_color[8];
uniform vec3 g_spot_pos[8];
uniform vec3 g_spot_dir[8];
uniform float g_spot_power[8];
uniform float g_spot_size[8];
// Slots 0 to g_spot_count - 1 may light a pixel; the later ones are dark
// (black or without power) and add nothing, so the loop stops before them.
uniform float g_spot_count;
// 1 while the model's own map is bound, 0 while the constant stand-in is.
uniform float g_bump_map;
uniform float g_specular_map;
uniform float g_light_map;
// 1 while a draw may have a pixel nearer than the fog's end; 0 for a draw
// the renderer has found wholly in the fog (see the zero line above).
uniform float g_unfogged;
uniform vec4 g_camera_pos;
uniform float g_emphasis;
uniform float g_shadow_depth;
uniform float g_shadow_size;
uniform float g_shadow_split;
uniform vec2 g_mirror_offset;
uniform float g_mirror_rate;
uniform float g_z_sign;
uniform float g_mirror_height;
uniform vec3 g_mirror_view_dir;
uniform vec3 g_mirror_view_up;
uniform vec3 g_mirror_view_right;
// 1 while the renderer's fog flag is on, else 0: no fog at any distance.
uniform float g_fog_on;
uniform float g_fog_start;
uniform float g_fog_end;
uniform vec4 g_fog_color;
uniform float g_glare_rate;
uniform float g_pixel_width;
uniform float g_pixel_height;

// ---------------------------------------------------------------------------
// Between the stages
// ---------------------------------------------------------------------------

VARYING vec2 vUv;
COLOR_VARYING vec4 vColor;
VARYING vec3 vWorldPos;
VARYING vec3 vNormal;
VARYING vec3 vTangent;
VARYING vec3 vBinormal;
VARYING float vViewZ;
VARYING vec4 vClipPos;

// ---------------------------------------------------------------------------
// Vertex shaders
// ---------------------------------------------------------------------------

#ifdef TKW_VERTEX

void VsSprite() {
  vec4 world = vec4(aPosition, 1.0) * g_world0;
  vec4 view = world * g_view;
  vec4 clip = view * g_proj;
  vUv = aTexCoord;
  vColor = aColor * g_object_color;
  vWorldPos = world.xyz;
  vNormal = vec3(0.0, 1.0, 0.0);
  vTangent = vec3(1.0, 0.0, 0.0);
  vBinormal = vec3(0.0, 0.0, 1.0);
  vViewZ = view.z;
  vClipPos = clip;
  gl_Position = TkwClip(clip);
}

// The five blend matrices: each weight takes at most what the earlier ones
// left, the last matrix the rest.
void Skin(out vec4 world, out vec3 normal, out vec3 tangent, out vec3 binormal) {
  float w0 = aBlendWeight.x;
  float w1 = min(1.0 - w0, aBlendWeight.y);
  float w2 = min(1.0 - w0 - w1, aBlendWeight.z);
  float w3 = min(1.0 - w0 - w1 - w2, aBlendWeight.w);
  float w4 = 1.0 - w0 - w1 - w2 - w3;
  vec4 p = vec4(aPosition, 1.0);
  world = (p * g_world0) * w0 + (p * g_world1) * w1 + (p * g_world2) * w2 + (p * g_world3) * w3 + (p * g_world4) * w4;
  mat3 m = mat3(g_world0) * w0 + mat3(g_world1) * w1 + mat3(g_world2) * w2 + mat3(g_world3) * w3 + mat3(g_world4) * w4;
  normal = aNormal * m;
  tangent = aTangent * m;
  binormal = aBinormal * m;
}

void VsMesh() {
  vec4 world;
  vec3 normal, tangent, binormal;
  Skin(world, normal, tangent, binormal);
  vec4 view = world * g_view;
  vec4 clip = view * g_proj;
  vUv = aTexCoord;
  vColor = aColor * g_object_color;
  vColor.a *= g_light_color.a;
  vWorldPos = world.xyz;
  vNormal = normal;
  vTangent = tangent;
  vBinormal = binormal;
  vViewZ = view.z;
  vClipPos = clip;
  gl_Position = TkwClip(clip);
}

void VsShadowMap() {
#ifdef SHADOW
  VsMesh();
#else
  VsSprite();
#endif
}

#endif

// ---------------------------------------------------------------------------
// Fragment shaders
// ---------------------------------------------------------------------------

#ifdef TKW_FRAGMENT

// Linear fog by view depth while the fog flag is on; an empty range means
// no fog (the renderer switches the flag off for it too) instead of a
// division by zero.
float FogFactor() {
  float range = g_fog_end - g_fog_start;
  if (g_fog_on == 0.0 || range <= 0.0) return 0.0;
  return clamp((g_z_sign * vViewZ - g_fog_start) / range, 0.0, 1.0);
}

// The scene colour with the bloom and glare outputs the switches ask for;
// the light outputs carry `weight` as their alpha, which the blend applies
// to them as the scene's alpha to the scene.
void WriteWeightedOutputs(vec4 scene, vec3 bloom, vec3 glare, float weight) {
  oColor0 = scene;
#ifdef BLOOM
  oColor1 = vec4(bloom, weight);
#ifdef GLARE
  oColor2 = vec4(glare, weight);
#endif
#else
#ifdef GLARE
  oColor1 = vec4(glare, weight);
#endif
#endif
}

void WriteOutputs(vec4 scene, vec3 bloom, vec3 glare) { WriteWeightedOutputs(scene, bloom, glare, 1.0); }

// The sprites' outputs: colour x (1 - g_glare_rate) to the scene and the
// rest to the glare light under GLARE, no bloom. Billboards (`fogged`) fade
// into the fog like the meshes, their glare towards black; the 2D layer (HUD,
// text, windows, the composite's copies) has no distance and is never fogged.
// The glare goes with the sprite's alpha, as its colour does: a fading or
// faint sprite glares as faintly as it shows (at alpha 1 the glare was its
// full light however faint the sprite, and the glare levels spread a wide
// faint glow over the whole screen), and the clear parts of a sprite's quad
// leave the glare behind them as it was.
void WriteSpriteOutputs(vec4 c, bool fogged) {
#ifdef GLARE
  vec3 glare = c.rgb * g_glare_rate;
  c.rgb *= 1.0 - g_glare_rate;
#else
  vec3 glare = vec3(0.0);
#endif
  if (fogged) {
    float fog = FogFactor();
    c.rgb = mix(c.rgb, g_fog_color.rgb, fog);
    glare = mix(glare, vec3(0.0), fog);
  }
  WriteWeightedOutputs(c, vec3(0.0), glare, c.a);
}

// The mirror image keeps only what stands above the mirror plane. Only the
// mirror image itself (drawn right-handed, g_z_sign -1) is clipped: the main
// scene draws everything whatever height was left in g_mirror_height.
bool BelowMirror() {
#ifdef MIRROR
  return g_z_sign < 0.0 && vWorldPos.y < g_mirror_height;
#else
  return false;
#endif
}

void PsSprite() { WriteSpriteOutputs(texture(g_texture, vUv) * vColor, false); }

void PsSpriteLeft() {
  vec4 c = texture(g_texture, vUv) * vColor;
  vec3 o = vec3(dot(c.rgb, vec3(0.4155, 0.4710, 0.1670)), dot(c.rgb, vec3(-0.0458, -0.0484, -0.0258)),
                dot(c.rgb, vec3(-0.0545, -0.0614, 0.0128)));
  WriteOutputs(vec4(o, c.a), vec3(0.0), vec3(0.0));
}

void PsSpriteRight() {
  vec4 c = texture(g_texture, vUv) * vColor;
  vec3 o = vec3(dot(c.rgb, vec3(-0.0109, -0.0365, -0.0060)), dot(c.rgb, vec3(0.3756, 0.7333, 0.0111)),
                dot(c.rgb, vec3(-0.0651, -0.1286, 1.2968)));
  WriteOutputs(vec4(o, c.a), vec3(0.0), vec3(0.0));
}

void PsSprite3D() {
  if (BelowMirror()) discard;
  vec4 c = texture(g_texture, vUv) * vColor;
  c.rgb *= g_emphasis;
  WriteSpriteOutputs(c, true);
}

// A NaN-proof saturate: a light that is infinitely far or degenerate adds
// nothing.
float Safe01(float v) { return (isnan(v) || v <= 0.0) ? 0.0 : min(v, 1.0); }

struct Surface {
  vec3 n, view, pos;
  float spec;
  float fresnel;
};

// One spot light's diffuse and Fresnel-weighted specular.
void Spot(Surface s, vec4 colour, vec3 pos, vec3 dir, float power, float size, inout vec3 diffuse, inout vec3 specular) {
  vec3 toPixel = s.pos - pos;
  float dist = length(toPixel);
  if (isinf(dist) || isnan(dist) || dist <= 0.0 || power <= 0.0) return;
  vec3 l = toPixel / dist;
  float angle = acos(clamp(dot(dir, l), -1.0, 1.0));
  float reach = power / dist;
  float cone = Safe01(-angle * size + 2.570796);
  vec3 light = clamp(colour.rgb * (reach * reach) * cone, 0.0, 1.0);
  if (any(isnan(light))) return;
  float rate = max(0.0, dot(s.n, -l));
  diffuse += light * rate;
  vec3 h = normalize(s.view - l);
  specular += s.spec * s.fresnel * light * pow(max(0.0, dot(h, s.n)), 30.0);
}

float ShadowTaps(sampler2D map, mat4 vproj, out bool inside) {
  vec4 p = vec4(vWorldPos, 1.0) * vproj;
  vec3 q = p.xyz / p.w;
  inside = abs(q.x) < 0.98 && abs(q.y) < 0.98 && q.z >= 0.0 && q.z <= 1.0;
  if (!inside) return 0.0;
  vec2 uv = vec2(q.x * 0.5 + 0.5, 0.5 - q.y * 0.5);
  float mine = 1.0 - q.z + 0.002;
  float stepUv = 2.0 * g_shadow_size;
  float count = 0.0;
#ifdef PLAIN_SHADOW
  count += texture(map, uv).r > mine ? 1.0 : 0.0;
  count += texture(map, uv + vec2(stepUv, 0.0)).r > mine ? 1.0 : 0.0;
  count += texture(map, uv - vec2(stepUv, 0.0)).r > mine ? 1.0 : 0.0;
  count += texture(map, uv + vec2(0.0, stepUv)).r > mine ? 1.0 : 0.0;
  count += texture(map, uv - vec2(0.0, stepUv)).r > mine ? 1.0 : 0.0;
#else
  // A map has one level, which every level of detail samples alike (with
  // the same filter): the taps name it, and the sampler leaves out the
  // derivatives it would choose a level by.
  count += textureLod(map, uv, 0.0).r > mine ? 1.0 : 0.0;
  count += textureLod(map, uv + vec2(stepUv, 0.0), 0.0).r > mine ? 1.0 : 0.0;
  count += textureLod(map, uv - vec2(stepUv, 0.0), 0.0).r > mine ? 1.0 : 0.0;
  count += textureLod(map, uv + vec2(0.0, stepUv), 0.0).r > mine ? 1.0 : 0.0;
  count += textureLod(map, uv - vec2(0.0, stepUv), 0.0).r > mine ? 1.0 : 0.0;
#endif
  return count;
}

#if defined(TKW_ZERO_g_shadow_split) && defined(ALLSHADOW) && !defined(PLAIN_SHADOW)
// Where a cascade's map reads this pixel: the map's coordinates and the
// pixel's depth in it (xy, z), and whether the pixel lies inside it.
vec3 ShadowPlace(mat4 vproj, out bool inside) {
  vec4 p = vec4(vWorldPos, 1.0) * vproj;
  vec3 q = p.xyz / p.w;
  inside = abs(q.x) < 0.98 && abs(q.y) < 0.98 && q.z >= 0.0 && q.z <= 1.0;
  return vec3(q.x * 0.5 + 0.5, 0.5 - q.y * 0.5, 1.0 - q.z + 0.002);
}

// The five taps of ShadowTaps in the array's layer `layer`.
float ShadowLayerTaps(vec3 place, float layer) {
  vec2 uv = place.xy;
  float mine = place.z;
  float stepUv = 2.0 * g_shadow_size;
  float count = 0.0;
  count += textureLod(g_shadow_layers, vec3(uv, layer), 0.0).r > mine ? 1.0 : 0.0;
  count += textureLod(g_shadow_layers, vec3(uv + vec2(stepUv, 0.0), layer), 0.0).r > mine ? 1.0 : 0.0;
  count += textureLod(g_shadow_layers, vec3(uv - vec2(stepUv, 0.0), layer), 0.0).r > mine ? 1.0 : 0.0;
  count += textureLod(g_shadow_layers, vec3(uv + vec2(0.0, stepUv), layer), 0.0).r > mine ? 1.0 : 0.0;
  count += textureLod(g_shadow_layers, vec3(uv - vec2(0.0, stepUv), layer), 0.0).r > mine ? 1.0 : 0.0;
  return count;
}

// The sum of the maps one by one (the near cascade's taps where inside it,
// the middle one's where inside it, the far one's where inside it and not
// the middle one) as up to two sets of five: the first from the nearest
// cascade that counts here, the second, only where that is the near one,
// from the next that counts. Every tap counts 0 or 1, so the sum is the
// same. The sets are the turns of a loop tested at its end: a rasteriser
// that runs every lane through both sides of a branch still leaves a loop
// once no lane wants another turn, so the second set is taken only where
// some lane lies in the near cascade (a few pixels round the camera or its
// unit). The first turn is taken everywhere and counts where a set does.
float LayeredShadowSum() {
  bool in0, in1, in2;
  vec3 p0 = ShadowPlace(g_shadow_vproj0, in0);
  vec3 p1 = ShadowPlace(g_shadow_vproj1, in1);
  vec3 p2 = ShadowPlace(g_shadow_vproj2, in2);
  vec3 beyond = in1 ? p1 : p2;
  float beyondLayer = in1 ? 1.0 : 2.0;
  bool beyondCounts = in1 || in2;
  int sets = (in0 || beyondCounts ? 1 : 0) + (in0 && beyondCounts ? 1 : 0);
  float sum = 0.0;
  int set = 0;
  do {
    bool near = set == 0 && in0;
    float taps = ShadowLayerTaps(near ? p0 : beyond, near ? 0.0 : beyondLayer);
    sum += set < sets ? taps : 0.0;
    set++;
  } while (set < sets);
  return sum;
}
#endif

// The stand-ins' texel: 0x80 of 0xFF, as a sampler reads it.
const float kStandInGrey = 128.0 / 255.0;

float ShadowRate() {
#ifdef SHADOW
#if defined(TKW_ZERO_g_shadow_split) && defined(ALLSHADOW) && !defined(PLAIN_SHADOW)
  return clamp(LayeredShadowSum() * 0.2, 0.0, 1.0);
#endif
  bool in0, in1, in2;
  float sum = ShadowTaps(g_shadow_texture0, g_shadow_vproj0, in0);
#ifdef ALLSHADOW
  sum += ShadowTaps(g_shadow_texture1, g_shadow_vproj1, in1);
  // The far cascade counts only outside the middle one; its five taps are
  // taken only there (a rasteriser skips them where no lane needs them).
  if (!in1) sum += ShadowTaps(g_shadow_texture2, g_shadow_vproj2, in2);
#endif
  return clamp(sum * 0.2, 0.0, 1.0);
#else
  return 0.0;
#endif
}

void MeshShade(bool mirror, bool shadowed) {
  vec4 tex = texture(g_texture, vUv);
#ifdef TKW_ZERO_g_unfogged
  // What the fog leaves of the shading below where it is full: its colour,
  // no bloom or glare, the alpha as ever.
  if (mirror && BelowMirror()) discard;
  WriteOutputs(vec4(g_fog_color.rgb, tex.a * vColor.a), vec3(0.0), vec3(0.0));
#else
  Surface s;
  s.pos = vWorldPos;
  s.n = normalize(vNormal);
#ifdef BUMP
#ifdef TKW_ZERO_g_bump_map
  vec3 bump = vec3(kStandInGrey) * 2.0 - 1.0;
#else
  vec3 bump = texture(g_bump_texture, vUv).rgb * 2.0 - 1.0;
#endif
  s.n = normalize(s.n - bump.x * normalize(vTangent) - bump.y * normalize(vBinormal));
#endif
  s.view = normalize(g_camera_pos.xyz - vWorldPos);
#ifdef TKW_ZERO_g_specular_map
  s.spec = kStandInGrey;
#else
  s.spec = texture(g_specular_texture, vUv).r;
#endif
  s.fresnel = 0.2 + 0.8 * pow(1.0 - max(0.0, dot(s.n, s.view)), 5.0);
  if (isnan(s.fresnel)) s.fresnel = 0.2;

  float rate = max(0.0, dot(s.n, g_light_dir));
  // A pixel facing away from the light takes none of it, shadowed or not:
  // its taps are not taken (a rasteriser skips them where no lane needs
  // them).
#ifdef PLAIN_SHADOW
  float shade = shadowed ? 1.0 - ShadowRate() : 1.0;
#else
  float shade = shadowed && rate > 0.0 ? 1.0 - ShadowRate() : 1.0;
#endif
  vec3 diffuse = (g_env_color.rgb + g_light_color.rgb * rate * shade) * vColor.rgb;
  vec3 h = normalize(g_light_dir + s.view);
  vec3 specular = s.spec * s.fresnel * g_ref_color.rgb * clamp(rate * 128.0, 0.0, 1.0) *
                  pow(max(0.0, dot(h, s.n)), 30.0) * shade;

  vec3 spot = vec3(0.0);
#if defined(MULTI) && !defined(TKW_ZERO_g_spot_count)
  vec3 spotDiffuse = vec3(0.0);
  // A loop bounded by a uniform rather than eight calls: a rasteriser that
  // runs every lane through both sides of a branch still leaves a loop once
  // its count is reached, and most frames light one slot or none.
  int spotCount = clamp(int(g_spot_count), 0, 8);
  for (int i = 0; i < spotCount; i++)
    Spot(s, g_spot_color[i], g_spot_pos[i], g_spot_dir[i], g_spot_power[i], g_spot_size[i], spotDiffuse, specular);
  spot = spotDiffuse * vColor.rgb * tex.rgb;
#endif

  if (mirror) {
#ifdef MIRROR
    if (BelowMirror()) discard;
    vec2 screen = vec2(vClipPos.x / vClipPos.w * 0.5, vClipPos.y / vClipPos.w * -0.5) + g_mirror_offset;
    screen += vec2(dot(s.n, g_mirror_view_right), -dot(s.n, g_mirror_view_up)) / 5.0;
    vec3 mirrored = texture(g_mirror_texture, screen).rgb;
    tex.rgb = mix(tex.rgb, mirrored, clamp(s.fresnel * g_mirror_rate * s.spec, 0.0, 1.0));
#endif
  }

#ifdef TKW_ZERO_g_light_map
  vec3 lightMap = vec3(0.0);
#else
  vec3 lightMap = texture(g_light_texture, vUv).rgb;
#endif
  vec3 bloom = vec3(0.0);
  vec3 glare = vec3(0.0);
#ifdef GLARE
  glare = specular * 0.2 + lightMap * g_glare_rate;
  specular *= 0.8;
  lightMap *= 1.0 - g_glare_rate;
#endif
  vec3 colour = tex.rgb * diffuse * g_emphasis + spot;
#ifdef BLOOM
  bloom = specular + lightMap;
#else
  colour += specular + lightMap;
#endif
  float fog = max(FogFactor(), 1.0 - g_unfogged);
  colour = mix(colour, g_fog_color.rgb, fog);
  bloom = mix(bloom, vec3(0.0), fog);
  glare = mix(glare, vec3(0.0), fog);
  WriteOutputs(vec4(colour, tex.a * vColor.a), bloom, glare);
#endif
}

void PsMesh() { MeshShade(false, false); }
void PsMeshMirror() { MeshShade(true, false); }
void PsMeshShadow() { MeshShade(false, true); }
void PsMeshShadowMirror() { MeshShade(true, true); }

void PsShadowMap() {
#ifdef SHADOW
  float a = texture(g_texture, vUv).a * vColor.a;
  if (a <= 0.5) discard;
  oColor0 = vec4(1.0 - vClipPos.z / vClipPos.w, 0.0, 0.0, 1.0);
#else
  PsSprite3D();
#endif
}

// Post passes sample their source in its own texels.
vec2 Texel() { return 1.0 / vec2(textureSize(g_texture, 0)); }

vec4 Spread(float near, float far) {
  vec2 t = Texel();
  vec4 c = texture(g_texture, vUv);
  vec2 dirs[4] = vec2[4](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0));
  for (int i = 0; i < 4; i++) {
    c = max(c, texture(g_texture, vUv + dirs[i] * t) * near);
    c = max(c, texture(g_texture, vUv + dirs[i] * t * 2.0) * far);
  }
  return c;
}

void PsBloomCopy() {
#ifdef BLOOM
  oColor0 = Spread(0.5, 0.25) * vColor;
#else
  oColor0 = texture(g_texture, vUv) * vColor;
#endif
}

void PsGlareCopy() {
#ifdef GLARE
  oColor0 = Spread(0.9, 0.45) * vColor;
#else
  oColor0 = texture(g_texture, vUv) * vColor;
#endif
}

void PsSmallCopy() {
  vec2 h = Texel() * 0.5;
  vec4 c = texture(g_texture, vUv + vec2(-h.x, -h.y)) + texture(g_texture, vUv + vec2(h.x, -h.y)) +
           texture(g_texture, vUv + vec2(-h.x, h.y)) + texture(g_texture, vUv + vec2(h.x, h.y));
  oColor0 = c * 0.25 * vColor;
}

void PsHeatCopy() {
  vec4 c = texture(g_texture, vUv);
  vec3 heat = texture(g_heat_texture, vUv).rgb;
  oColor0 = vec4(c.rgb, max(heat.r, max(heat.g, heat.b)));
}

// Up to eight glare levels, each times its weight, in one draw (the levels
// sampled where the quad's own texture is); alpha 1, as the levels have none.
// A 1024x768 scene's eight levels take one draw: a second draw blended onto
// the half-float sum read and wrote every texel of it again.
void PsGlareSum() {
  vec3 c = texture(g_texture, vUv).rgb * g_glare_weight0.x;
  c += texture(g_glare_texture1, vUv).rgb * g_glare_weight0.y;
#ifndef TKW_ZERO_g_glare_rest
  c += texture(g_glare_texture2, vUv).rgb * g_glare_weight0.z;
  c += texture(g_glare_texture3, vUv).rgb * g_glare_weight0.w;
  c += texture(g_glare_texture4, vUv).rgb * g_glare_weight1.x;
  c += texture(g_glare_texture5, vUv).rgb * g_glare_weight1.y;
  c += texture(g_glare_texture6, vUv).rgb * g_glare_weight1.z;
  c += texture(g_glare_texture7, vUv).rgb * g_glare_weight1.w;
#endif
  oColor0 = vec4(c, 1.0);
}

#endif
