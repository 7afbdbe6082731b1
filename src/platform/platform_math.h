// platform_math.h -- vectors and matrices with Direct3D's conventions:
// row vectors (v' = v x M), left-handed coordinates (y up, z into the
// screen), matrices stored row by row with the translation in row 3.
//
// Rotations follow the same signs: a positive angle about x turns +y toward
// +z, and YawPitchRoll applies roll (z) first, then pitch (x), then yaw (y)
// to a row vector. Normalising a zero vector leaves it zero.
#pragma once

#include <cmath>

namespace platform {

struct Vec3 {
  float x, y, z;
};

struct Vec4 {
  float x, y, z, w;
};

struct Matrix {
  float m[4][4];
};

constexpr float kPi = 3.14159265358979323846f;

// Vectors. Written here so that every floor's hot loops inline them; the
// operations and their order are the same wherever they are inlined.
inline Vec3 Vec3Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Vec3Subtract(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Vec3Scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool Vec3IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline float Vec3Length(const Vec3& v) { return std::sqrt(Vec3Dot(v, v)); }
// Zero stays zero.
inline Vec3 Vec3Normalize(const Vec3& v) {
  float length = Vec3Length(v);
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  return Vec3Scale(v, 1.0f / length);
}

// (x, y, z, 1) x M without the divide.
inline Vec4 Vec3Transform(const Vec3& v, const Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
          v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3]};
}
// (x, y, z, 1) x M, divided by the resulting w (a w of 0 gives zero).
inline Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m) {
  Vec4 r = Vec3Transform(v, m);
  if (r.w == 0.0f) return {0.0f, 0.0f, 0.0f};
  float inv = 1.0f / r.w;
  return {r.x * inv, r.y * inv, r.z * inv};
}
// (x, y, z, 0) x M: directions, no translation.
inline Vec3 Vec3TransformNormal(const Vec3& v, const Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// Whether all `count` points, through `viewProjection`, lie past one plane
// of the view volume (x or y beyond w or -w, z before 0 or past w), each
// plane widened by `share` of |w| plus `least`: a convex shape they span
// then makes no pixel, and the widening keeps rounding from dropping one
// that touches the view.
bool PointsLeaveView(const Vec3* points, int count, const Matrix& viewProjection, float share, float least);

// Matrices.
Matrix MatrixIdentity();
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);  // a then b
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
// Roll about z, then pitch about x, then yaw about y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
// Rotation about an axis through the origin; the axis need not be unit
// length. A zero axis gives the identity.
Matrix MatrixRotationAxis(const Vec3& axis, float angle);
// The rotation of the unit quaternion (x, y, z, w) for row vectors.
Matrix MatrixRotationQuaternion(float x, float y, float z, float w);
// Left-handed view matrix looking from `eye` toward `at`.
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Right-handed view matrix (the mirror image's camera): +z points from `at`
// back to `eye`.
Matrix MatrixLookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Perspective projections with a vertical field of view in radians, depth
// mapped to 0 at `zn` and 1 at `zf` (Direct3D's clip range; the GL device
// remaps it). LH looks down +z, RH down -z.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf);
Matrix MatrixPerspectiveFovRH(float fovY, float aspect, float zn, float zf);
// Orthographic projections of a w x h box centred on the axis, depth 0..1
// from `zn` to `zf`.
Matrix MatrixOrthoLH(float w, float h, float zn, float zf);
Matrix MatrixOrthoRH(float w, float h, float zn, float zf);
Matrix MatrixTranspose(const Matrix& m);
// The inverse of a general 4x4 matrix. Returns false and leaves `out`
// untouched when the matrix is singular; `determinant` may be null.
bool MatrixInverse(Matrix* out, float* determinant, const Matrix& m);
// The same inverse by the full cofactor expansion, whatever the matrix:
// MatrixInverse takes a shorter way for poses (last column 0, 0, 0, 1) that
// gives the same bits, and this one for everything else.
bool MatrixInverseGeneral(Matrix* out, float* determinant, const Matrix& m);

}  // namespace platform
