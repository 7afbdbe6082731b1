// platform_math_test.cpp -- the row-vector, left-handed conventions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/platform_public.h"

namespace {

using namespace platform;

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Math, RotationSignsMatchTheLeftHandedConvention) {
  // A positive turn about x takes +y to +z; about y, +z to +x; about z,
  // +x to +y.
  ExpectNear(Vec3TransformCoord({0, 1, 0}, MatrixRotationX(kPi / 2)), {0, 0, 1});
  ExpectNear(Vec3TransformCoord({0, 0, 1}, MatrixRotationY(kPi / 2)), {1, 0, 0});
  ExpectNear(Vec3TransformCoord({1, 0, 0}, MatrixRotationZ(kPi / 2)), {0, 1, 0});
  // About an axis: the same as the named rotations, any axis length.
  for (float a : {0.3f, -1.1f, 2.0f}) {
    Matrix byAxis = MatrixRotationAxis({2, 0, 0}, a);
    Matrix named = MatrixRotationX(a);
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) EXPECT_NEAR(byAxis.m[i][j], named.m[i][j], 1e-6f);
  }
  // A zero axis turns nothing.
  ExpectNear(Vec3TransformCoord({1, 2, 3}, MatrixRotationAxis({0, 0, 0}, 1.0f)), {1, 2, 3});
}

TEST(Math, YawPitchRollAppliesRollThenPitchThenYaw) {
  float yaw = 0.4f, pitch = -0.9f, roll = 1.3f;
  Matrix ypr = MatrixRotationYawPitchRoll(yaw, pitch, roll);
  Vec3 v{0.2f, -0.5f, 0.7f};
  Vec3 stepwise = Vec3TransformCoord(
      Vec3TransformCoord(Vec3TransformCoord(v, MatrixRotationZ(roll)), MatrixRotationX(pitch)),
      MatrixRotationY(yaw));
  ExpectNear(Vec3TransformCoord(v, ypr), stepwise);
}

TEST(Math, LookAtAndInverse) {
  Vec3 eye{1, 2, 3};
  Matrix view = MatrixLookAtLH(eye, {1, 2, 10}, {0, 1, 0});
  // Looking down +z from the eye: the eye is the origin, the target on +z.
  ExpectNear(Vec3TransformCoord(eye, view), {0, 0, 0});
  ExpectNear(Vec3TransformCoord({1, 2, 10}, view), {0, 0, 7});
  ExpectNear(Vec3TransformCoord({2, 2, 3}, view), {1, 0, 0});  // +x stays right

  Matrix inverse;
  float det = 0;
  ASSERT_TRUE(MatrixInverse(&inverse, &det, view));
  EXPECT_NEAR(det, 1.0f, 1e-5f);
  ExpectNear(Vec3TransformCoord({0, 0, 7}, inverse), {1, 2, 10});

  Matrix singular = MatrixScaling(1, 0, 1);
  Matrix untouched = MatrixIdentity();
  EXPECT_FALSE(MatrixInverse(&untouched, &det, singular));
  EXPECT_EQ(det, 0.0f);
  EXPECT_EQ(untouched.m[1][1], 1.0f);
}

TEST(Math, NormalizeKeepsZeroAndTransformsTranslate) {
  Vec3 zero = Vec3Normalize({0, 0, 0});
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  ExpectNear(Vec3Normalize({3, 0, 4}), {0.6f, 0, 0.8f});
  Matrix m = MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(1, 0, 0));
  ExpectNear(Vec3TransformCoord({1, 1, 1}, m), {3, 2, 2});
  ExpectNear(Vec3TransformNormal({1, 1, 1}, m), {2, 2, 2});
  ExpectNear(Vec3Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
}

// Poses take a shorter way through MatrixInverse; it must give the general
// expansion's bits (zero signs too), its determinant and its answer, on
// turned, scaled and moved poses, on poses with exact zeros and negative
// zeros (axis-aligned turns, the origin), on singular and non-finite ones
// and on matrices that are no pose at all.
TEST(Math, InverseOfAPoseIsTheGeneralExpansionToTheBit) {
  std::mt19937 random(46);
  std::uniform_real_distribution<float> angle(-4.0f, 4.0f), offset(-30000.0f, 30000.0f), size(0.01f, 50.0f);
  const float quarter = kPi / 2;
  std::vector<Matrix> cases;
  for (int i = 0; i < 4000; i++) {
    float yaw = angle(random), pitch = angle(random), roll = angle(random);
    // Every fourth pose with whole quarter turns, whose entries are exact
    // zeros (of either sign) and ones.
    if (i % 4 == 1) {
      yaw = float(int(yaw)) * quarter;
      pitch = float(int(pitch)) * quarter;
      roll = float(int(roll)) * quarter;
    }
    if (i % 8 == 2) yaw = pitch = roll = 0.0f;
    Matrix m = MatrixRotationYawPitchRoll(yaw, pitch, roll);
    float s = i % 3 == 0 ? 1.0f : size(random);
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) m.m[r][c] *= r == 1 && i % 5 == 0 ? s * 3.0f : s;
    if (i % 7 != 0) {
      m.m[3][0] = offset(random);
      m.m[3][1] = i % 6 == 0 ? -0.0f : offset(random);
      m.m[3][2] = offset(random);
    }
    if (i % 11 == 3) m.m[0][3] = -0.0f;  // still a pose
    cases.push_back(m);
  }
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  Matrix singular = MatrixScaling(1, 0, 1);
  Matrix flat = MatrixScaling(1e-30f, 1e-30f, 1e-30f);  // its determinant underflows no double
  Matrix huge = MatrixScaling(1e30f, 1e30f, 1e30f);
  Matrix infinite = MatrixIdentity();
  infinite.m[3][1] = inf;
  Matrix notANumber = MatrixRotationY(0.5f);
  notANumber.m[2][0] = nan;
  Matrix projection = MatrixPerspectiveFovLH(1.0f, 1.3f, 0.5f, 100.0f);
  Matrix sheared = MatrixRotationZ(0.3f);
  sheared.m[1][3] = 0.25f;
  Matrix weighted = MatrixRotationX(0.7f);
  weighted.m[3][3] = 2.0f;
  for (const Matrix& m : {MatrixIdentity(), singular, flat, huge, infinite, notANumber, projection, sheared, weighted,
                          MatrixLookAtLH({1, 2, 3}, {1, 2, 10}, {0, 1, 0})})
    cases.push_back(m);

  for (size_t i = 0; i < cases.size(); i++) {
    Matrix fast, general;
    std::memset(&fast, 0x5a, sizeof fast);
    std::memset(&general, 0x5a, sizeof general);
    float fastDet = 7.0f, generalDet = 7.0f;
    bool fastOk = MatrixInverse(&fast, &fastDet, cases[i]);
    bool generalOk = MatrixInverseGeneral(&general, &generalDet, cases[i]);
    ASSERT_EQ(fastOk, generalOk) << "case " << i;
    ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << "case " << i;
    ASSERT_EQ(std::memcmp(&fastDet, &generalDet, sizeof fastDet), 0) << "case " << i;
  }
}

// The identity as the view-projection: the view volume is x and y within
// w (1) and z from 0 to 1. A pair of points leaves it only when both lie
// past the same plane, widened by the share and the least.
TEST(Math, PointsLeaveTheViewOnlyPastOneSharedPlane) {
  const Matrix id = MatrixIdentity();
  struct Case {
    Vec3 a, b;
    bool leaves;
  } cases[] = {
      {{0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}, false},     // inside
      {{1.5f, 0, 0.5f}, {2, 1, 0.5f}, true},         // right
      {{-1.5f, 0, 0.5f}, {-2, 0, 0.5f}, true},       // left
      {{0, 1.5f, 0.5f}, {0, 3, 0.5f}, true},         // top
      {{0, -1.5f, 0.5f}, {0, -3, 0.5f}, true},       // bottom
      {{0, 0, -0.5f}, {0, 0, -2}, true},             // before the near plane
      {{0, 0, 1.5f}, {0, 0, 3}, true},               // past the far one
      {{-2, 0, 0.5f}, {2, 0, 0.5f}, false},          // across the view
      {{2, 0, 0.5f}, {0, 2, 0.5f}, false},           // past two planes, neither shared
      {{1.05f, 0, 0.5f}, {1.2f, 0, 0.5f}, false},    // within the widening of a tenth
      {{1.15f, 0, 0.5f}, {1.2f, 0, 0.5f}, true},     // past it
  };
  for (const Case& c : cases) {
    const Vec3 points[2] = {c.a, c.b};
    EXPECT_EQ(PointsLeaveView(points, 2, id, 0.1f, 0.0f), c.leaves) << c.a.x << "," << c.a.y << "," << c.a.z;
  }
  // The least widening counts where w is 0; no points leave nothing.
  const Vec3 near[1] = {{0.05f, 0, 0.05f}};
  Matrix flat = id;
  flat.m[3][3] = 0.0f;
  EXPECT_FALSE(PointsLeaveView(near, 1, flat, 0.1f, 0.1f));
  EXPECT_TRUE(PointsLeaveView(near, 1, flat, 0.1f, 0.01f));
  EXPECT_FALSE(PointsLeaveView(near, 0, id, 0.0f, 0.0f));
}

}  // namespace
