// The matrix stack: push/pop ends, composition order, the rotation conventions and the axis loads.
#include "general/GEN_MATRIX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Builds transforms on a matrix stack and judges them mostly by where they send points, rather
// than by reading matrix cells. The fixture resets one stack before each test; operations change
// its current matrix and Apply maps a point through that. Operations accumulate, so several tests
// call MatrixInit again between cases. kTol absorbs rounding such as cos(pi / 2), which comes out
// near 6e-17 instead of 0.
constexpr double kTol = 1e-12;

struct MatrixStackTest : ::testing::Test {
  void SetUp() override {
    std::memset(&stack, 0xCD, sizeof(stack));  // stale values above the top, as a real stack has
    // The fill leaves garbage in Top and the first matrix too, so MatrixInit has to set both
    // without counting on zeroed memory.
    MatrixInit(&stack);
  }
  sPoint Apply(sPoint p) const {
    sPoint out{};
    MatrixTransform(&stack, &p, &out);
    return out;
  }
  sMatrix stack;
};

// Copying p to q_ runs an argument such as Apply(...) once, not three times. X, Y and Z must stay
// upper case: lower-case parameters would also replace the member names in q_.x, q_.y and q_.z.
#define EXPECT_POINT_NEAR(p, X, Y, Z) \
  do {                                 \
    const sPoint q_ = (p);             \
    EXPECT_NEAR(q_.x, (X), kTol);      \
    EXPECT_NEAR(q_.y, (Y), kTol);      \
    EXPECT_NEAR(q_.z, (Z), kTol);      \
  } while (0)

// Top is the index of the current matrix, so 32 levels allow 31 pushes from 0; a refused push or
// pop returns 1 and leaves Top alone.
TEST_F(MatrixStackTest, PushAndPopStopAtTheEndsOfTheThirtyTwoDeepStack) {
  for (int i = 0; i < 31; ++i) ASSERT_EQ(MatrixPush(&stack), 0) << i;
  EXPECT_EQ(stack.Top, 31u);
  EXPECT_EQ(MatrixPush(&stack), 1);
  EXPECT_EQ(stack.Top, 31u);
  for (int i = 0; i < 31; ++i) ASSERT_EQ(MatrixPop(&stack), 0) << i;
  EXPECT_EQ(stack.Top, 0u);
  EXPECT_EQ(MatrixPop(&stack), 1);
  EXPECT_EQ(stack.Top, 0u);
  EXPECT_EQ(MatrixPush(nullptr), 1);
  EXPECT_EQ(MatrixPop(nullptr), 1);
}

TEST_F(MatrixStackTest, PushCopiesTheCurrentMatrixAndPopRestoresThePreviousOne) {
  MatrixTranslate(&stack, 5, 0, 0);
  ASSERT_EQ(MatrixPush(&stack), 0);
  EXPECT_POINT_NEAR(Apply({0, 0, 0}), 5, 0, 0);
  // Only the pushed copy is scaled: (1, 1, 1) doubles to (2, 2, 2), then moves to (7, 2, 2). The
  // level below keeps the bare translation.
  MatrixScale(&stack, 2, 2, 2);
  EXPECT_POINT_NEAR(Apply({1, 1, 1}), 7, 2, 2);
  ASSERT_EQ(MatrixPop(&stack), 0);
  EXPECT_POINT_NEAR(Apply({1, 1, 1}), 6, 1, 1);
}

TEST_F(MatrixStackTest, OperationsPostMultiplySoTheLastOneActsFirst) {
  MatrixScale(&stack, 2, 2, 2);
  MatrixTranslate(&stack, 1, 2, 3);
  EXPECT_POINT_NEAR(Apply({0, 0, 0}), 2, 4, 6);

  MatrixInit(&stack);
  MatrixTranslate(&stack, 1, 2, 3);
  MatrixScale(&stack, 2, 2, 2);
  EXPECT_POINT_NEAR(Apply({0, 0, 0}), 1, 2, 3);
  EXPECT_POINT_NEAR(Apply({1, 1, 1}), 3, 4, 5);

  const sPoint t{-1, 0, 4};
  MatrixInit(&stack);
  MatrixTranslatePt(&stack, &t);
  // A null point must leave the matrix unchanged, so just the move by t shows in the result.
  MatrixTranslatePt(&stack, nullptr);
  EXPECT_POINT_NEAR(Apply({1, 1, 1}), 0, 1, 5);
}

TEST_F(MatrixStackTest, RotateRadTurnsAgainstTheRightHandedSense) {
  // A positive quarter turn about +z takes +x to -y here. The plan rotations and axis loads tested
  // below turn the opposite way, so swapping one family for the other flips the sign.
  MatrixRotateRad(&stack, std::numbers::pi / 2, 0, 0, 1);
  EXPECT_POINT_NEAR(Apply({1, 0, 0}), 0, -1, 0);
  // The axis is normalised: a long axis turns by the same angle.
  MatrixInit(&stack);
  MatrixRotateRad(&stack, std::numbers::pi / 2, 0, 0, 7);
  EXPECT_POINT_NEAR(Apply({0, 1, 0}), 1, 0, 0);
  MatrixInit(&stack);
  MatrixRotateRad(&stack, std::numbers::pi / 2, 1, 0, 0);
  EXPECT_POINT_NEAR(Apply({0, 1, 0}), 0, 0, -1);
  // No axis: the matrix stays as it was.
  MatrixInit(&stack);
  MatrixTranslate(&stack, 1, 0, 0);
  MatrixRotateRad(&stack, 1.0, 0, 0, 0);
  EXPECT_POINT_NEAR(Apply({1, 1, 1}), 2, 1, 1);
}

TEST_F(MatrixStackTest, PlanRotationAboutAPointTurnsAnticlockwise) {
  MatrixXYRotateAboutDeg(&stack, 90, 1, 0, 0);
  EXPECT_POINT_NEAR(Apply({2, 0, 0}), 1, 1, 0);
  MatrixInit(&stack);
  // The offset (2, 0) from the centre turns to (-2, 0), giving x = 1 - 2 = -1. The centre's z of 5
  // has no effect.
  MatrixXYRotateAboutRad(&stack, std::numbers::pi, 1, 1, 5);
  EXPECT_POINT_NEAR(Apply({3, 1, 2}), -1, 1, 2);
}

TEST_F(MatrixStackTest, NegativeScaleMirrorsAndTurnsDirections) {
  MatrixScale(&stack, -1, 1, 1);
  sPoint p{3, 4, 5};
  MatrixTransformPt(&stack, &p);
  EXPECT_POINT_NEAR(p, -3, 4, 5);
  const sPoint origin{0, 0, 0};
  double angle = 0;
  // The angle is read and overwritten in place: direction (1, 0) is mirrored to (-1, 0), whose
  // angle is pi.
  MatrixTransformAngle(&stack, &origin, &angle);
  EXPECT_NEAR(angle, std::numbers::pi, kTol);

  MatrixInit(&stack);
  MatrixXYRotateAboutDeg(&stack, 30, 7, -2, 0);
  const sPoint elsewhere{10, 20, 0};
  angle = std::numbers::pi / 4;
  MatrixTransformAngle(&stack, &elsewhere, &angle);
  EXPECT_NEAR(angle, std::numbers::pi / 4 + std::numbers::pi / 6, kTol);

  // Far from the origin (a thousand kilometres in micrometres) a direction turns as exactly as near it.
  for (double a : {-3.0, -1.2, 0.4, 2.9}) {
    MatrixInit(&stack);
    MatrixXYRotateAboutRad(&stack, a, 1e12, -7e11, 0);
    // Neighbouring doubles near 1e12 lie about 1e-4 apart, so an angle taken from the difference
    // of two transformed points would miss the 1e-14 limit.
    const sPoint far{1.3e12, -6.1e11, 0};
    angle = 0.25;
    MatrixTransformAngle(&stack, &far, &angle);
    // The remainder ignores whole turns: for a = 2.9 the sum 3.15 exceeds pi, and -3.133 is an
    // equally valid answer.
    EXPECT_NEAR(std::remainder(angle - (0.25 + a), 2 * std::numbers::pi), 0.0, 1e-14) << a;
  }
}

TEST_F(MatrixStackTest, AxisLoadsReplaceTheFirstThreeRowsTranslationIncluded) {
  MatrixTranslate(&stack, 10, 20, 30);
  // The load overwrites the translation just made; if it multiplied instead, the result would be
  // offset by (10, 20, 30).
  MatrixZAxisRotation(&stack, std::numbers::pi / 2);
  EXPECT_POINT_NEAR(Apply({1, 0, 0}), 0, 1, 0);
  MatrixTranslate(&stack, 10, 20, 30);
  MatrixXAxisRotation(&stack, std::numbers::pi / 2);
  EXPECT_POINT_NEAR(Apply({0, 1, 0}), 0, 0, 1);
  MatrixTranslate(&stack, 10, 20, 30);
  MatrixYAxisRotation(&stack, std::numbers::pi / 2);
  EXPECT_POINT_NEAR(Apply({0, 0, 1}), 1, 0, 0);
  // The fourth row is left alone.
  MatrixLoadRC(&stack, 3, 0, 9.0);
  MatrixZAxisRotation(&stack, 0.3);
  // Cells are stored row by row, so row 3, column 0 is index 3 * 4 + 0 = 12.
  EXPECT_EQ(stack.Matrices[0][12], 9.0);
}

TEST_F(MatrixStackTest, CompoundRotationsResetTheStackAndTurnAboutXThenYThenZ) {
  ASSERT_EQ(MatrixPush(&stack), 0);
  MatrixTranslate(&stack, 4, 4, 4);
  MatrixCompoundXYZRotationsDeg(&stack, 90, 90, 0);
  EXPECT_EQ(stack.Top, 0u);
  // (0, 1, 0) about x by 90 -> (0, 0, 1); about y by 90 -> (1, 0, 0).
  EXPECT_POINT_NEAR(Apply({0, 1, 0}), 1, 0, 0);
  // No MatrixInit is needed in between, because the call discards the previous rotation itself.
  MatrixCompoundXYZRotations(&stack, 0, std::numbers::pi / 2, std::numbers::pi / 2);
  // (0, 0, 1) about y -> (1, 0, 0); about z -> (0, 1, 0).
  EXPECT_POINT_NEAR(Apply({0, 0, 1}), 0, 1, 0);
}

TEST(MatrixMultiplyTest, ComposesAffineMatricesAndSkipsTheFourthRow) {
  sMatrix a, b, c;
  MatrixInit(&a);
  MatrixInit(&b);
  MatrixInit(&c);
  MatrixLoad(&a, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99, 99, 99, 99);
  MatrixLoad(&b, 2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 77, 77, 77, 77);
  MatrixLoadRC(&c, 3, 3, -5.0);
  MatrixMultiply(&c, &a, &b);
  // The fourth term in each sum is a's own translation, as b's fourth row is taken as 0 0 0 1.
  // Using the stored 77s would add 4 * 77 to the first row's last cell.
  const double expected[12] = {2, 6, 12, 4 + 1 + 4 + 9, 10, 18, 28, 8 + 5 + 12 + 21, 18, 30, 44, 12 + 9 + 20 + 33};
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(c.Matrices[0][i], expected[i]) << i;
  EXPECT_EQ(c.Matrices[0][15], -5.0);
  MatrixMultiply(nullptr, &a, &b);
  MatrixMultiply(&c, nullptr, &b);
}

}  // namespace
