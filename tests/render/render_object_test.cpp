// render_object_test.cpp -- display objects: links, placement and
// matrices, axes, bounds, surfaces and texts, and what they draw.

#include <cmath>
#include <cstring>
#include <string>

#include "model_fixture.h"
#include "render/render_local.h"
#include "render_fixture.h"

namespace {

using namespace rendertest;
using platform::Matrix;
using platform::Vec3;
using render::DisplayObject;

constexpr float kHalfPi = 1.57079632679f;

// ----------------------------------------------------------------------------
// Links
// ----------------------------------------------------------------------------

TEST(DisplayObjectLinks, ChildrenKeepTheirOrderAndUnlinkCleanly) {
  DisplayObject parent, a, b, c, other;
  a.SetObjectParent(&parent);
  b.SetObjectParent(&parent);
  c.SetObjectParent(&parent);
  EXPECT_EQ(parent.GetObjectFirstChild(), &a);
  EXPECT_EQ(a.GetObjectNextSibling(), &b);
  EXPECT_EQ(b.GetObjectNextSibling(), &c);
  // Itself or its own parent again: nothing changes.
  b.SetObjectParent(&b);
  b.SetObjectParent(&parent);
  EXPECT_EQ(a.GetObjectNextSibling(), &b);
  EXPECT_EQ(b.GetObjectNextSibling(), &c);
  // The middle one leaves: the first links to the third.
  b.SetObjectParent(nullptr);
  EXPECT_EQ(b.GetObjectParent(), nullptr);
  EXPECT_EQ(b.GetObjectNextSibling(), nullptr);
  EXPECT_EQ(a.GetObjectNextSibling(), &c);
  // The first leaves for another parent.
  a.SetObjectParent(&other);
  EXPECT_EQ(parent.GetObjectFirstChild(), &c);
  EXPECT_EQ(other.GetObjectFirstChild(), &a);
  EXPECT_TRUE(DisplayObject::IsObjectDescendant(&a, &other));
  EXPECT_FALSE(DisplayObject::IsObjectDescendant(&a, &a));
  EXPECT_FALSE(DisplayObject::IsObjectDescendant(&a, nullptr));
}

TEST(DisplayObjectLinks, ACycleIsRefusedAndNoListNamesTheObject) {
  DisplayObject top, mid, low;
  mid.SetObjectParent(&top);
  low.SetObjectParent(&mid);
  top.SetObjectParent(&low);  // top is an ancestor of low
  EXPECT_EQ(top.GetObjectParent(), nullptr);
  EXPECT_EQ(low.GetObjectFirstChild(), nullptr);
  // The chain is intact and finite.
  EXPECT_TRUE(DisplayObject::IsObjectDescendant(&low, &top));
  // A child leaving with its parent field consistent: moving mid under
  // another parent takes low with it.
  DisplayObject other;
  mid.SetObjectParent(&other);
  EXPECT_EQ(top.GetObjectFirstChild(), nullptr);
  EXPECT_TRUE(DisplayObject::IsObjectDescendant(&low, &other));
}

TEST(DisplayObjectLinks, ShownOnlyWhenEveryAncestorIs) {
  DisplayObject parent, child;
  child.SetObjectParent(&parent);
  EXPECT_EQ(child.IsObjectShown(), 0);  // hidden after InitObject
  child.SetObjectVisible(1);
  EXPECT_EQ(child.IsObjectShown(), 0);
  EXPECT_EQ(parent.SetObjectVisible(1), 0);
  EXPECT_EQ(child.IsObjectShown(), 1);
}

// ----------------------------------------------------------------------------
// Placement and matrices
// ----------------------------------------------------------------------------

TEST(DisplayObjectPlacement, ChildIsPlacedInItsParentsFrameWithoutTheParentsPivot) {
  DisplayObject parent, child;
  parent.SetObjectPosition(10, 0, 0);
  parent.SetObjectPivot(1, 2, 3);
  parent.SetObjectAngles(0, kHalfPi, 0);  // yaw: +z turns towards -x
  parent.SetObjectScale(2, 2, 2);
  child.SetObjectParent(&parent);
  child.SetObjectPosition(0, 0, 1);
  Vec3 pivot = parent.GetObjectPivot();
  EXPECT_VEC3_NEAR(pivot, 1, 2, 3, 0);
  // The child's origin: (0, 0, 1) scaled by 2, turned to -x, moved by 10.
  Matrix w = child.GetObjectWorldMatrix();
  EXPECT_VEC3_NEAR(Vec3(w.m[3][0], w.m[3][1], w.m[3][2]), 8, 0, 0, 1e-5);
  // The world position includes the parent's pivot: (0, 0, 1) - pivot
  // through the parent's scale, turn and position.
  Vec3 wp = child.GetObjectWorldPosition();
  EXPECT_VEC3_NEAR(wp, 14, -4, -2, 1e-4);
  // Through the parent's full world matrix (pivot included).
  Vec3 expected = parent.TransformPointToWorld({0, 0, 1});
  EXPECT_VEC3_NEAR(wp, expected.x, expected.y, expected.z, 1e-5);
  // The parent's own world matrix does move by its pivot.
  Vec3 origin = parent.TransformPointToWorld({0, 0, 0});
  EXPECT_VEC3_NEAR(origin, 16, -4, -2, 1e-4);
  // And back: world to local and local to world agree.
  Vec3 back = child.TransformPointToLocal(child.TransformPointToWorld({1, 2, 3}));
  EXPECT_VEC3_NEAR(back, 1, 2, 3, 1e-4);
}

// An object taken off its parent (or hung under another) is tested and
// measured where it now is: the inverse it kept under the old frame goes
// with the link.
TEST(DisplayObjectPlacement, ALinkChangeForgetsTheInverseOfTheOldFrame) {
  DisplayObject parent, other, child;
  parent.SetObjectPosition(10, 0, 0);
  other.SetObjectPosition(0, 0, -5);
  child.SetObjectParent(&parent);
  child.SetObjectPosition(0, 1, 0);
  EXPECT_VEC3_NEAR(child.TransformPointToLocal({10, 1, 0}), 0, 0, 0, 1e-6);
  child.SetObjectParent(nullptr);
  EXPECT_VEC3_NEAR(child.TransformPointToLocal({0, 1, 0}), 0, 0, 0, 1e-6);
  child.SetObjectParent(&other);
  child.SetObjectParent(nullptr);  // kept while hung under `other`, then left
  child.GetObjectInverseWorld();
  child.SetObjectParent(&other);
  EXPECT_VEC3_NEAR(child.TransformPointToLocal({0, 1, -5}), 0, 0, 0, 1e-6);
  child.SetObjectParent(nullptr);
  EXPECT_VEC3_NEAR(child.TransformPointToLocal({0, 1, 0}), 0, 0, 0, 1e-6);
}

TEST(DisplayObjectPlacement, FrontAndUpAxesForKnownAngles) {
  struct Case {
    float pitch, yaw, roll;
    Vec3 front, up;
  } cases[] = {
      {0, 0, 0, {0, 0, 1}, {0, 1, 0}},
      {0, kHalfPi, 0, {-1, 0, 0}, {0, 1, 0}},   // yaw turns +z towards -x
      {kHalfPi, 0, 0, {0, 1, 0}, {0, 0, -1}},   // pitch raises the nose
      {0, 0, kHalfPi, {0, 0, 1}, {-1, 0, 0}},   // roll about the front
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pitch) + " " + std::to_string(c.yaw) + " " + std::to_string(c.roll));
    DisplayObject o;
    o.SetObjectAngles(c.pitch, c.yaw, c.roll);
    EXPECT_VEC3_NEAR(o.GetObjectFront(), c.front.x, c.front.y, c.front.z, 1e-5);
    EXPECT_VEC3_NEAR(o.GetObjectUp(), c.up.x, c.up.y, c.up.z, 1e-5);
    EXPECT_VEC3_NEAR(o.GetObjectWorldFront(), c.front.x, c.front.y, c.front.z, 1e-5);
    // The same axes come out of the matrix: rows 2 and 1.
    Matrix m = o.GetObjectWorldMatrix();
    EXPECT_VEC3_NEAR(Vec3(m.m[2][0], m.m[2][1], m.m[2][2]), c.front.x, c.front.y, c.front.z, 1e-5);
    EXPECT_VEC3_NEAR(Vec3(m.m[1][0], m.m[1][1], m.m[1][2]), c.up.x, c.up.y, c.up.z, 1e-5);
    // Under a parent that yaws a quarter turn, through both.
    DisplayObject parent;
    parent.SetObjectAngles(0, kHalfPi, 0);
    parent.SetObjectScale(3, 3, 3);  // scaling does not lengthen the axes
    o.SetObjectParent(&parent);
    Vec3 f = o.GetObjectWorldFront();
    Vec3 u = o.GetObjectWorldUp();
    // A quarter yaw: (x, y, z) -> (z, y, -x).
    EXPECT_VEC3_NEAR(f, c.front.z * -1, c.front.y, c.front.x, 1e-5);
    EXPECT_VEC3_NEAR(u, c.up.z * -1, c.up.y, c.up.x, 1e-5);
    o.SetObjectParent(nullptr);
  }
  DisplayObject look;
  look.SetObjectLookAt({1, 0, 0}, nullptr);
  EXPECT_VEC3_NEAR(look.GetObjectFront(), 1, 0, 0, 1e-5);
}

// The same bits, -0 and NaN payloads included.
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The world matrix spelled out from the pieces, as it was built before the
// object kept its rotation: S x R(yaw -y, pitch -x, roll z) with the
// position below (no pivot; a position off zero takes the pivot's zero
// terms without a trace).
Matrix PlainWorld(const Vec3& angles, const Vec3& scale, const Vec3& position) {
  Matrix m = platform::MatrixRotationYawPitchRoll(-angles.y, -angles.x, angles.z);
  for (int j = 0; j < 3; j++) {
    m.m[0][j] *= scale.x;
    m.m[1][j] *= scale.y;
    m.m[2][j] *= scale.z;
  }
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  return m;
}

// The object keeps the rotation of its angles between changes; whatever
// order the angles, the scale and the reads come in, the front, the up and
// the matrix are those of the angles it holds now, bit for bit.
TEST(DisplayObjectPlacement, TheKeptRotationIsAlwaysThatOfTheCurrentAngles) {
  const Vec3 angles[] = {
      {0, 0, 0},          {-0.0f, -0.0f, -0.0f}, {kHalfPi, 0, 0},           {-kHalfPi, 1, 2},
      {0.3f, -2.9f, 1.1f}, {1e-30f, 3.1415926f, -3.1415926f}, {100.0f, -250.0f, 7.0f},
      {0.7f, 0.2f, 0.0f},  // the next case changes only the roll
      {0.7f, 0.2f, 0.5f},
  };
  DisplayObject o;
  o.SetObjectPosition(1, 2, 3);
  o.SetObjectScale(2, 0.5f, 3);
  Vec3 scale = {2, 0.5f, 3};
  int step = 0;
  for (const Vec3& a : angles) {
    SCOPED_TRACE(std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(a.z));
    o.SetObjectAngles(a.x, a.y, a.z);
    // Reads in a different order each time: the matrix first, or the axes.
    if (step % 2) o.GetObjectWorldMatrix();
    Vec3 front, up;
    core::DirectionFromAngles(&front, &up, a);
    EXPECT_TRUE(SameBits(o.GetObjectFront(), front));
    EXPECT_TRUE(SameBits(o.GetObjectUp(), up));
    EXPECT_TRUE(SameBits(o.GetObjectWorldFront(), front));
    EXPECT_TRUE(SameBits(o.GetObjectWorldUp(), up));
    EXPECT_TRUE(SameBits(o.GetObjectWorldMatrix(), PlainWorld(a, scale, {1, 2, 3})));
    // A new scale leaves the rotation as it is and reaches the matrix.
    scale = {float(step + 1), 1.0f, 0.25f};
    o.SetObjectScale(scale.x, scale.y, scale.z);
    EXPECT_TRUE(SameBits(o.GetObjectWorldMatrix(), PlainWorld(a, scale, {1, 2, 3})));
    step++;
  }
  // A fresh life starts unturned.
  o.InitObject();
  EXPECT_TRUE(SameBits(o.GetObjectFront(), Vec3{0, 0, 1}));
  EXPECT_TRUE(SameBits(o.GetObjectUp(), Vec3{0, 1, 0}));
}

TEST(DisplayObjectPlacement, SettersAndGetters) {
  DisplayObject o;
  o.SetObjectPivot(1, 2, 3);
  EXPECT_VEC3_NEAR(o.GetObjectPivot(), 1, 2, 3, 0);
  o.SetObjectColor(-1, 0.5f, -1, 2);
  float c[4];
  o.GetObjectColor(c);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 0.5f);
  EXPECT_EQ(c[2], 1.0f);
  EXPECT_EQ(c[3], 1.0f);
  EXPECT_EQ(o.SetObjectGlareRate(0.5f), 0.0f);
  EXPECT_EQ(o.SetObjectGlareRate(0.0f), 0.5f);
  std::string longText(300, '7');
  o.SetObjectText(longText.c_str());
  EXPECT_EQ(std::string(o.text).size(), 255u);
  EXPECT_EQ(o.SetObjectText(nullptr), o.textBuffer);
  o.SetObjectRotation2D(0.5f);
  EXPECT_VEC3_NEAR(o.GetObjectAngles(), 0, 0, 0.5f, 0);
}

TEST(DisplayObjectPlacement, CachedWorldGivesTheMotionOfARidingPoint) {
  DisplayObject carrier;
  carrier.SetObjectPosition(5, 0, 0);
  carrier.CacheObjectWorld();
  carrier.SetObjectPosition(7, 0, 0);
  carrier.SetObjectAngles(0, kHalfPi, 0);
  Vec3 motion = carrier.GetObjectPointMotion({7, 0, 1});
  // (7, 0, 1) is local (1, 0, 0) now: one cache ago that was (6, 0, 0).
  EXPECT_VEC3_NEAR(motion, 1, 0, 1, 1e-5);
  EXPECT_VEC3_NEAR(carrier.TransformPointByCachedWorld({0, 0, 0}), 5, 0, 0, 0);
}

// The kept inverse is made when asked, from the kept matrix: it must be, to
// the bit, the inverse the object had when it was kept, whatever moved since,
// for a free object, one riding a parent (whose own move counts as well),
// and a flattened one (the identity). A second keeping renews it.
TEST(DisplayObjectPlacement, KeptInverseIsTheInverseAtTheTimeOfKeeping) {
  struct Pose {
    Vec3 position, angles, scale;
    bool riding;
  };
  const Pose poses[] = {
      {{5, 0, 0}, {0, 0, 0}, {1, 1, 1}, false},
      {{-120.5f, 300.25f, 77.0f}, {0.3f, -2.1f, 0.9f}, {1, 1, 1}, false},
      {{1, 2, 3}, {1.2f, 0.4f, -0.7f}, {2, 0.5f, 3}, true},
      {{4, 4, 4}, {0.1f, 0.2f, 0.3f}, {1, 0, 1}, false},
  };
  for (const Pose& pose : poses) {
    DisplayObject carrier, kept, twin;
    carrier.SetObjectPosition(10, -3, 8);
    carrier.SetObjectAngles(0.2f, 1.1f, 0.0f);
    for (DisplayObject* o : {&kept, &twin}) {
      o->SetObjectPosition(pose.position.x, pose.position.y, pose.position.z);
      o->SetObjectAngles(pose.angles.x, pose.angles.y, pose.angles.z);
      o->SetObjectScale(pose.scale.x, pose.scale.y, pose.scale.z);
      if (pose.riding) o->SetObjectParent(&carrier);
    }
    const Matrix expected = twin.GetObjectInverseWorld();
    kept.CacheObjectWorld();
    kept.SetObjectPosition(0, 50, 0);
    kept.SetObjectAngles(-0.5f, 0.5f, 0.25f);
    carrier.SetObjectPosition(-9, 9, -9);
    EXPECT_EQ(std::memcmp(&kept.GetCachedInverseWorld(), &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&kept.GetCachedInverseWorld(), &expected, sizeof expected), 0);
    kept.CacheObjectWorld();
    const Matrix now = kept.GetObjectInverseWorld();
    EXPECT_EQ(std::memcmp(&kept.GetCachedInverseWorld(), &now, sizeof now), 0);
  }
}

// A part's inverse is kept between asks, yet its ancestors move without
// telling it: after any change, to the part, its parent or its grandparent,
// or a move to another parent, the inverse it gives must be, to the bit, the
// inverse of its world matrix as it stands (the identity while singular).
TEST(DisplayObjectPlacement, APartsInverseFollowsEveryAncestorsChange) {
  struct Tree {
    DisplayObject root, carrier, other, part;
  } t;
  t.root.SetObjectPosition(100, -20, 5);
  t.root.SetObjectAngles(0.1f, 0.7f, -0.2f);
  t.carrier.SetObjectParent(&t.root);
  t.carrier.SetObjectPosition(3, 1, -2);
  t.carrier.SetObjectAngles(0.4f, -1.3f, 0.8f);
  t.other.SetObjectPosition(-7, 2, 9);
  t.part.SetObjectParent(&t.carrier);
  t.part.SetObjectPosition(1.5f, -0.25f, 2);
  t.part.SetObjectAngles(0.05f, 0.3f, 1.2f);
  struct Change {
    const char* name;
    void (*apply)(Tree& t);
  };
  const Change changes[] = {
      {"nothing", [](Tree&) {}},
      {"parent moves", [](Tree& t) { t.carrier.SetObjectPosition(3, 1, -2.5f); }},
      {"parent turns", [](Tree& t) { t.carrier.SetObjectAngles(0.4f, -1.3f, 0.9f); }},
      {"parent grows", [](Tree& t) { t.carrier.SetObjectScale(2, 2, 0.5f); }},
      {"parent pivots", [](Tree& t) { t.carrier.SetObjectPivot(1, 2, 3); }},
      {"grandparent moves", [](Tree& t) { t.root.SetObjectPosition(101, -20, 5); }},
      {"grandparent turns", [](Tree& t) { t.root.SetObjectAngles(0.1f, 0.7f, 2.0f); }},
      {"parent flattened", [](Tree& t) { t.carrier.SetObjectScale(1, 0, 1); }},
      {"parent whole again", [](Tree& t) { t.carrier.SetObjectScale(1, 1, 1); }},
      {"part moves", [](Tree& t) { t.part.SetObjectPosition(0, 0, -4); }},
      {"another parent", [](Tree& t) { t.part.SetObjectParent(&t.other); }},
      {"the other moves", [](Tree& t) { t.other.SetObjectPosition(-7, 2, 10); }},
      {"back under the carrier", [](Tree& t) { t.part.SetObjectParent(&t.carrier); }},
      {"the carrier detached", [](Tree& t) { t.carrier.SetObjectParent(nullptr); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    t.part.GetObjectInverseWorld();  // kept from before the change
    change.apply(t);
    Matrix expected;
    if (!platform::MatrixInverse(&expected, nullptr, t.part.GetObjectWorldMatrix()))
      expected = platform::MatrixIdentity();
    EXPECT_TRUE(SameBits(t.part.GetObjectInverseWorld(), expected));
    EXPECT_TRUE(SameBits(t.part.GetObjectInverseWorld(), expected));  // and asked again
  }
}

// ----------------------------------------------------------------------------
// Models on objects
// ----------------------------------------------------------------------------

// The box and the skinned arm, built without a device.
class DisplayObjectModel : public ::testing::Test {
 protected:
  render::GraphicsSystem gs;
  render::CMesh box, arm;
  void SetUp() override {
    ASSERT_EQ(Build(gs, box, Fixture("box.x"), 0), 1);
    ASSERT_EQ(Build(gs, arm, Fixture("arm.x"), render::kMeshHierarchy), 1);
  }
};

TEST_F(DisplayObjectModel, BoundsFollowScaleAndPivotAndObjectsKeepTheirOwnPose) {
  DisplayObject o;
  o.SetObjectModel(&box);
  EXPECT_EQ(o.shown, 1);
  o.SetObjectScale(2, 1, 1);
  o.SetObjectPivot(1, 0, 0);
  Vec3 lo, hi;
  o.GetObjectBox(&hi, &lo, nullptr);
  EXPECT_VEC3_NEAR(lo, -3, -1, -1, 1e-5);
  EXPECT_VEC3_NEAR(hi, 1, 1, 1, 1e-5);
  EXPECT_NEAR(o.GetObjectRadius(), std::sqrt(11.0f), 1e-5);
  o.SetObjectPosition(10, 0, 0);
  o.GetObjectWorldBounds(&hi, &lo, nullptr);
  // The world matrix moves by the pivot before the scale.
  EXPECT_VEC3_NEAR(lo, 6, -1, -1, 1e-5);
  EXPECT_VEC3_NEAR(hi, 10, 1, 1, 1e-5);
  o.SetObjectModel(nullptr);
  EXPECT_EQ(o.shown, 0);

  // Two objects of one arm: each its own moment.
  DisplayObject a, b;
  a.SetObjectModel(&arm);
  b.SetObjectModel(&arm);
  EXPECT_EQ(a.SetObjectAnimation(nullptr, "Lift", 1.0f, nullptr, 0, 1), 1);
  EXPECT_EQ(b.SetObjectAnimation(nullptr, "Lift", 0.0f, nullptr, 0, 1), 1);
  DisplayObject none;
  EXPECT_EQ(none.SetObjectAnimation(nullptr, "Lift", 0.0f, nullptr, 0, 1), 0);
  EXPECT_STREQ(a.containers[0].frameName, "Root");
  // Each keeps its own skinned pose after the other was posed: the tip of
  // the arm is one unit higher on a.
  std::vector<Vec3> pa = Posed(arm, 0, a.containers), pb = Posed(arm, 0, b.containers);
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t i = 0; i < pa.size(); i++) EXPECT_NEAR(pa[i].y - pb[i].y, 1.0f, 1e-5);
}

// Each object keeps its model's box in its own pose; whatever poses it or
// the objects sharing its model take, the kept box is the one the model
// measures afresh for the object's records.
TEST_F(DisplayObjectModel, KeptModelBoxesFollowEveryPoseOfTheirOwnObject) {
  render::CMesh lid;
  ASSERT_EQ(Build(gs, lid, kLiftedBox, render::kMeshHierarchy), 1);
  DisplayObject a, b;
  a.SetObjectModel(&lid);
  b.SetObjectModel(&lid);
  auto expectFresh = [](DisplayObject& o) {
    Vec3 keptHi, keptLo, hi, lo;
    o.GetObjectModelBounds(&keptHi, &keptLo);
    o.model->boundsRecords = render::kNoBoundsRecords;  // measured again
    o.model->GetMeshBounds(&hi, &lo, nullptr, o.containers);
    EXPECT_TRUE(SameBits(keptHi, hi));
    EXPECT_TRUE(SameBits(keptLo, lo));
    return hi;
  };
  const Vec3 rest = expectFresh(a);
  expectFresh(b);
  // A pose of a's own; then b's, which leaves a's records as they were.
  ASSERT_EQ(a.SetObjectAnimation(nullptr, "Lift", 1.0f, nullptr, 0, 1), 1);
  const Vec3 lifted = expectFresh(a);
  EXPECT_FALSE(SameBits(lifted, rest));  // the pose moves the box
  ASSERT_EQ(b.SetObjectAnimation(nullptr, "Lift", 0.5f, nullptr, 0, 1), 1);
  expectFresh(b);
  expectFresh(a);
  // The world box reads the kept box too.
  Vec3 worldHi;
  a.GetObjectWorldBounds(&worldHi, nullptr, nullptr);
  EXPECT_TRUE(SameBits(worldHi, lifted));
  // Another model, then the first again: its records copied afresh (the
  // model's own pose, b's last one).
  a.SetObjectModel(&box);
  expectFresh(a);
  a.SetObjectModel(&lid);
  EXPECT_FALSE(SameBits(expectFresh(a), lifted));
  ASSERT_EQ(a.SetObjectAnimation(nullptr, "Lift", 1.0f, nullptr, 0, 1), 1);
  EXPECT_TRUE(SameBits(expectFresh(a), lifted));
}

// An object carries its own pose records only once it shows a model (most
// objects never do), and keeps the same records for every later model that
// needs no more of them.
TEST_F(DisplayObjectModel, PoseRecordsComeWithTheFirstModelAndAreKept) {
  DisplayObject o;
  EXPECT_EQ(o.containers, nullptr);
  Vec3 lo, hi;
  o.GetObjectBox(&hi, &lo, nullptr);  // nothing to measure, nothing made
  EXPECT_EQ(o.containers, nullptr);
  o.SetObjectModel(&arm);
  ASSERT_NE(o.containers, nullptr);
  const render::ObjectContainerRecord* kept = o.containers;
  EXPECT_EQ(o.SetObjectAnimation(nullptr, "Lift", 1.0f, nullptr, 0, 1), 1);
  o.ReleaseObject();
  EXPECT_EQ(o.containers, kept);
  EXPECT_EQ(o.containers[0].frameName, nullptr);
  o.SetObjectModel(&box);
  EXPECT_EQ(o.containers, kept);
  o.GetObjectBox(&hi, &lo, nullptr);
  EXPECT_VEC3_NEAR(lo, -1, -1, -1, 1e-5);
  EXPECT_STREQ(o.containers[0].frameName, box.records[0].frameName);
}

// `count` boxes of side 2 in a row along x, 3 apart, each in a frame of
// its own: a model of `count` containers.
std::string BoxRow(int count) {
  std::string s = "xof 0303txt 0032\nFrame Root {\n";
  for (int i = 0; i < count; i++) {
    s += "Frame F" + std::to_string(i) + " {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, " +
         std::to_string(3 * i) + ",0,0,1;; }\n";
    s += " Mesh M" + std::to_string(i) +
         " { 8; -1;-1;-1;,1;-1;-1;,1;1;-1;,-1;1;-1;,-1;-1;1;,1;-1;1;,1;1;1;,-1;1;1;; "
         "6; 4;0,1,2,3;,4;7,6,5,4;,4;0,4,5,1;,4;1,5,6,2;,4;2,6,7,3;,4;3,7,4,0;; }\n}\n";
  }
  return s + "}\n";
}

// An object's own records are as many as its model has containers, and
// grow when a later model has more: whatever models it showed before, it
// answers every question as an object that only ever showed this one.
TEST_F(DisplayObjectModel, PoseRecordsFitTheModelAndAnswerAsAFreshObject) {
  render::CMesh one, three, full;
  ASSERT_EQ(Build(gs, one, BoxRow(1), render::kMeshHierarchy), 1);
  ASSERT_EQ(Build(gs, three, BoxRow(3), render::kMeshHierarchy), 1);
  ASSERT_EQ(Build(gs, full, BoxRow(render::kMeshMaxContainers), render::kMeshHierarchy), 1);
  ASSERT_EQ(three.containerCount, 3);
  ASSERT_EQ(full.containerCount, render::kMeshMaxContainers);
  struct Step {
    render::CMesh* model;
    int capacity;  // of the switched object's table after the step
  } steps[] = {{&one, 1}, {&three, 3}, {&box, 3}, {&one, 3},
               {&full, render::kMeshMaxContainers}, {&three, render::kMeshMaxContainers}};
  DisplayObject switched;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.model->containerCount);
    switched.ReleaseObject();
    switched.SetObjectModel(step.model);
    DisplayObject fresh;
    fresh.SetObjectModel(step.model);
    EXPECT_EQ(switched.containerCapacity, step.capacity);
    EXPECT_EQ(fresh.containerCapacity, step.model->RecordTableSize());
    EXPECT_GE(fresh.containerCapacity, step.model->containerCount);
    for (DisplayObject* o : {&switched, &fresh}) {
      o->SetObjectScale(1.5f, 1, 1);
      o->SetObjectPosition(2, 0, 0);
    }
    Vec3 hiA, loA, hiB, loB;
    switched.GetObjectBox(&hiA, &loA, nullptr);
    fresh.GetObjectBox(&hiB, &loB, nullptr);
    EXPECT_TRUE(SameBits(hiA, hiB) && SameBits(loA, loB));
    EXPECT_EQ(switched.GetObjectRadius(), fresh.GetObjectRadius());
    switched.GetObjectModelBounds(&hiA, &loA);
    fresh.GetObjectModelBounds(&hiB, &loB);
    EXPECT_TRUE(SameBits(hiA, hiB) && SameBits(loA, loB));
    switched.GetObjectWorldBounds(&hiA, &loA, nullptr);
    fresh.GetObjectWorldBounds(&hiB, &loB, nullptr);
    EXPECT_TRUE(SameBits(hiA, hiB) && SameBits(loA, loB));
    // A segment along the row meets the last box of either.
    Vec3 pA{}, nA{}, pB{}, nB{};
    const Vec3 from{500, 0.5f, 0.25f}, to{-500, 0.5f, 0.25f};
    EXPECT_EQ(switched.TestObjectHitSegment(nullptr, &pA, &nA, from, to, 0),
              fresh.TestObjectHitSegment(nullptr, &pB, &nB, from, to, 0));
    EXPECT_TRUE(SameBits(pA, pB) && SameBits(nA, nB));
    EXPECT_EQ(std::memcmp(switched.containers, fresh.containers,
                          sizeof(render::ObjectContainerRecord) * size_t(step.model->containerCount)),
              0);
  }
}

// ----------------------------------------------------------------------------
// Surfaces
// ----------------------------------------------------------------------------

class SurfaceTest : public RenderFixture {
 protected:
  render::TextureHolder tex;
  void SetUp() override {
    Start(1);
    ASSERT_EQ(tex.CreateFilledTexture(gs, 64, 16, 0xFFFFFFFF, 0), 0u);
  }
  void TearDown() override { tex.ReleaseTexture(gs); }
};

TEST_F(SurfaceTest, ShapesBuildTheirVerticesAndRadius) {
  struct Case {
    uint32_t shape;
    int count, vertices;
    uint32_t shapeAfter;
  } cases[] = {
      {render::kSurfaceQuad2D, 0, 4, 0},         {render::kSurfaceCentredSprite, 0, 4, 1},
      {render::kSurfaceCentredXZ, 0, 4, 2},      {render::kSurfaceCentredYZ, 0, 4, 3},
      {render::kSurfaceDisc, 10, 10, 7},         {render::kSurfaceOctahedron, 0, 12, 11},
      {render::kSurfaceDoubleCone, 0, 260, 12},  {render::kSurfaceCone, 0, 130, 13},
      {render::kSurfaceCross, 0, 8, 16},         {render::kSurfaceLensLeft, 0, 544, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    DisplayObject o;
    EXPECT_EQ(o.SetObjectSurface(gs, &tex, c.shape, c.count), 0);
    EXPECT_EQ(o.surfaceShape, c.shapeAfter);
    EXPECT_EQ(o.vertexCount, c.vertices);
    EXPECT_EQ(o.vertices != o.inlineVertices, c.vertices > 4);
    EXPECT_EQ(o.flags, render::kObjectSprite3D);
    EXPECT_EQ(o.shown, 1);
    render::SurfaceVertex v;
    EXPECT_TRUE(o.GetObjectVertex(c.vertices - 1, &v));
    EXPECT_FALSE(o.GetObjectVertex(c.vertices, &v));
    EXPECT_FALSE(o.SetObjectVertex(-1, v));
    EXPECT_EQ(v.r, 1.0f);  // effect path: the colour multiplier
    o.ReleaseObject();
    EXPECT_EQ(o.vertices, o.inlineVertices);
  }
  DisplayObject quad;
  quad.SetObjectSurface(gs, &tex, render::kSurfaceQuad2D, 0);
  render::SurfaceVertex v2;
  quad.GetObjectVertex(2, &v2);
  EXPECT_EQ(v2.x, 64.0f);
  EXPECT_EQ(v2.y, 16.0f);
  quad.SetObjectScale(2, 2, 2);
  EXPECT_NEAR(quad.radius, std::sqrt(12.0f) * (std::sqrt(64.0f * 64 + 16 * 16) + 1), 1e-3);
  // Half the texture: the rectangle in texels comes back.
  quad.BuildSurfaceGeometry(gs, 16, 0, 48, 8);
  float x0, y0, x1, y1;
  ASSERT_EQ(quad.GetObjectSurfacePixelRect(&x0, &y0, &x1, &y1), 1);
  EXPECT_EQ(x0, 16.0f);
  EXPECT_EQ(x1, 48.0f);
  EXPECT_EQ(y1, 8.0f);
  // Alignment: centred, then left and bottom edges.
  Vec3 p = quad.AlignObjectSurface(0);
  EXPECT_VEC3_NEAR(p, 16, 4, 0, 1e-5);
  p = quad.AlignObjectSurface(render::kAlignLeft | render::kAlignBottom);
  EXPECT_VEC3_NEAR(p, 0, 8, 0, 1e-5);
  EXPECT_VEC3_NEAR(quad.GetObjectPivot(), 0, 8, 0, 1e-5);
  DisplayObject empty;
  EXPECT_VEC3_NEAR(empty.AlignObjectSurface(0), 0, 0, 0, 0);
  EXPECT_EQ(empty.SetObjectSurface(gs, nullptr, 3, 0), 0);
  EXPECT_EQ(empty.BuildSurfaceGeometry(gs, 0, 0, 1, 1), 0);
}

// ----------------------------------------------------------------------------
// Drawing
// ----------------------------------------------------------------------------

class DrawTest : public RenderFixture, public ::testing::WithParamInterface<int> {};

TEST_P(DrawTest, ARenderedBoxShowsItsMaterialColourInTheCentre) {
  Start(GetParam());
  UseTarget(32, 32);
  render::CMesh box;
  ASSERT_EQ(Build(gs, box, Fixture("box.x"), 0), 1);
  // The light falls straight onto the face the camera sees, nothing else.
  gs.SetLight({0, 0, 1}, {1, 1, 1}, {0, 0, 0});
  LookForward();
  DisplayObject o;
  o.SetObjectModel(&box);
  o.SetObjectPosition(0, 0, 5);
  EXPECT_EQ(o.DrawObject(gs), 1);
  std::vector<int> c = Pixel(16, 16);
  EXPECT_GE(c[0], 200) << c[0] << "," << c[1] << "," << c[2];
  EXPECT_LE(c[1], 40);
  EXPECT_LE(c[2], 40);
  // The corner stays clear.
  std::vector<int> corner = Pixel(0, 0);
  EXPECT_EQ(corner[0], 0);
  // A hidden object draws nothing and answers -1.
  o.SetObjectVisible(0);
  EXPECT_EQ(o.DrawObject(gs), -1);
}

// The material colour reaches the pixels once, and the object colour once
// on top: the red box at half grey shows half red, not a quarter. On the
// effect path the vertices themselves are white (the colour goes with each
// draw); on the fixed path they carry it.
TEST_P(DrawTest, MaterialAndObjectColoursTintOnceEach) {
  Start(GetParam());
  UseTarget(32, 32);
  render::CMesh box;
  ASSERT_EQ(Build(gs, box, Fixture("box.x"), 0), 1);
  const render::MeshBuffer& buffer = **box.records[0].meshSlot;
  for (int v = 0; v < buffer.VertexCount(); v++) {
    float c[4];
    if (buffer.stride == 88) {
      std::memcpy(c, &buffer.vertices[size_t(v) * 88 + render::kMeshColourOffset], 16);
      EXPECT_TRUE(c[0] == 1 && c[1] == 1 && c[2] == 1 && c[3] == 1) << v;
    } else {
      uint32_t argb;
      std::memcpy(&argb, &buffer.vertices[size_t(v) * 48 + render::kMeshDiffuseOffset48], 4);
      EXPECT_EQ(argb & 0x00FFFFFFu, 0x00FF0000u) << v;
    }
  }
  EXPECT_EQ(buffer.stride == 88, GetParam() == 1);
  gs.SetLight({0, 0, 1}, {1, 1, 1}, {0, 0, 0});
  LookForward();
  DisplayObject o;
  o.SetObjectModel(&box);
  o.SetObjectPosition(0, 0, 5);
  o.SetObjectColor(0.5f, 0.5f, 0.5f, 1.0f);
  EXPECT_EQ(o.DrawObject(gs), 1);
  // The lit part (above the ambient grey both channels share): half red.
  std::vector<int> c = Pixel(16, 16);
  EXPECT_NEAR(c[0] - c[1], 128, 8) << c[0] << "," << c[1] << "," << c[2];
  EXPECT_EQ(c[1], c[2]);
  // The next model drawn with the object colour alone: white stays white.
  render::CMesh plain;
  ASSERT_EQ(Build(gs, plain, Fixture("box.x"), 0), 1);
  plain.materialCounts[0] = 0;  // no materials: nothing to tint with
  plain.ApplyVertexColours();
  DisplayObject p;
  p.SetObjectModel(&plain);
  p.SetObjectPosition(0, 0, 4);  // in front of the first
  EXPECT_EQ(p.DrawObject(gs), 1);
  c = Pixel(16, 16);
  EXPECT_GE(c[1], 200) << c[0] << "," << c[1] << "," << c[2];
}

TEST_P(DrawTest, ASkinnedArmIsDrawnWhereItsPoseSays) {
  Start(GetParam());
  UseTarget(32, 32);
  render::CMesh arm;
  ASSERT_EQ(Build(gs, arm, Fixture("arm.x"), render::kMeshHierarchy), 1);
  gs.SetLight({0, 0, 1}, {1, 1, 1}, {0, 0, 0});
  gs.ClearRenderFlags(render::kRenderCull);
  LookForward();
  DisplayObject o;
  o.SetObjectModel(&arm);
  o.SetObjectPosition(0, -2, 6);
  // Bend's end (half the period of the model's last set, Lift) lays the
  // upper half along -x: left of the centre at the height of the elbow
  // there is arm, straight above there is none.
  o.SetObjectAnimation(nullptr, "Bend", 0.5f, nullptr, 0, 1);
  EXPECT_EQ(o.DrawObject(gs), 1);
  // At depth 6 with a quarter-turn view, 32 pixels span 12 units: a unit
  // is 2.67 pixels. The bent upper half lies along -x around the centre's
  // height; where it stood unbent (1.3 units up) there is nothing.
  std::vector<int> left = Pixel(12, 16);
  std::vector<int> above = Pixel(16, 12);
  EXPECT_GT(left[1], 100);
  EXPECT_EQ(above[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, DrawTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Effect" : "Fixed"; });

TEST_F(SurfaceTest, DigitTextsDrawGlyphsCellByCell) {
  UseTarget(64, 48);
  // A strip of 16 glyph cells of 4 x 16 texels: cell k is grey level k.
  render::TextureHolder glyphs;
  ASSERT_EQ(glyphs.CreateFilledTexture(gs, 64, 16, 0xFF000000, 0), 0u);
  platform::GfxLockedRect lock;
  ASSERT_EQ(gs.Gfx().LockRect(glyphs.texture, 0, &lock), 0u);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 64; x++) {
      uint32_t level = uint32_t(x / 4 * 16 + 15);
      static_cast<uint32_t*>(lock.bits)[y * lock.pitch / 4 + x] = 0xFF000000u | level << 16 | level << 8 | level;
    }
  gs.Gfx().UnlockRect(glyphs.texture, 0);
  DisplayObject o;
  o.SetObjectTexture(gs, &glyphs);
  o.BuildSurfaceGeometry(gs, 0, 0, 4, 16);  // the cell of glyph 0
  o.SetObjectVisible(1);
  // 2D units: 768 tall on 48 pixels, so a 4-texel cell would be a quarter
  // pixel; the scale makes it 16 pixels wide and tall.
  o.SetObjectScale(64, 16, 1);
  o.SetObjectPosition(-512, -384, 0);  // the top-left corner
  o.SetObjectText("1 2");
  gs.SetRenderTarget(&target, 0, 1);
  EXPECT_EQ(o.DrawObject(gs), 1);
  // Cells are 4 x 64 = 256 units wide: 16 pixels. Glyph 1 in the first,
  // nothing in the second, glyph 2 in the third.
  EXPECT_NEAR(Pixel(8, 4)[0], 31, 2);
  EXPECT_EQ(Pixel(24, 4)[0], 0);
  EXPECT_NEAR(Pixel(40, 4)[0], 47, 2);
  // One, a letter, two: the letter takes no cell.
  gs.SetRenderTarget(&target, 0, 1);
  o.SetObjectText("1a2");
  o.DrawObject(gs);
  EXPECT_NEAR(Pixel(8, 4)[0], 31, 2);
  EXPECT_NEAR(Pixel(24, 4)[0], 47, 2);
  // The text, pivot and rectangle are as they were.
  EXPECT_STREQ(o.text, "1a2");
  float x0, x1;
  o.GetObjectSurfacePixelRect(&x0, nullptr, &x1, nullptr);
  EXPECT_EQ(x0, 0.0f);
  EXPECT_EQ(x1, 4.0f);
  glyphs.ReleaseTexture(gs);
}

TEST_F(SurfaceTest, ADiscSurfaceDrawsThroughDrawObjectAtEvenWhenAnAncestorHidesIt) {
  UseTarget(32, 32);
  LookForward();
  DisplayObject parent, disc;
  disc.SetObjectParent(&parent);
  disc.SetObjectSurface(gs, &tex, render::kSurfaceDisc, 10);
  disc.SetObjectPosition(0, 0, 5);
  EXPECT_EQ(disc.DrawObject(gs), -1);  // the parent is hidden
  EXPECT_EQ(disc.DrawObjectAt(gs, 0, 0, 0), 0);
  // The disc of radius 1 at depth 5 covers the centre, not the corner.
  EXPECT_GT(Pixel(16, 16)[0], 200);
  EXPECT_EQ(Pixel(1, 1)[0], 0);
}

}  // namespace
