/*
 * Checks the D3DX-style quaternion helpers against worked rotation values, and the frame type's
 * Euler and quaternion conversions. Yaw-pitch-roll quaternions are compared component by component
 * within 2e-6, and matrices built from them are checked in row-vector form. Normalisation is
 * checked on zero, infinite and overflowing input, and for repeats that give the same bits. The
 * TModelPartAnimFrame tests show that SetEuler takes pitch, yaw, roll, that SetRotation recovers
 * those angles, and that non-finite or zero input leaves a frame unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "d3dx.h"
#include "ifptypes.h"

namespace {

constexpr float kDeg = static_cast<float>(M_PI / 180.0);

void ExpectQuat(const D3DXQUATERNION& Q, double X, double Y, double Z, double W) {
  EXPECT_NEAR(Q.x, X, 2e-6);
  EXPECT_NEAR(Q.y, Y, 2e-6);
  EXPECT_NEAR(Q.z, Z, 2e-6);
  EXPECT_NEAR(Q.w, W, 2e-6);
}

}  // namespace

// Worked values: the argument order is yaw, pitch, roll; yaw turns about y,
// pitch about x, roll about z.
TEST(D3dx, YawPitchRollQuaternion) {
  D3DXQUATERNION Q;
  // A quaternion holds sin(θ/2) on its axis and cos(θ/2) in w, so a 90-degree turn about one axis
  // gives H = √0.5 on that axis and w = H.
  const double H = std::sqrt(0.5);
  ExpectQuat(*D3DXQuaternionRotationYawPitchRoll(&Q, 0, 0, 0), 0, 0, 0, 1);
  ExpectQuat(*D3DXQuaternionRotationYawPitchRoll(&Q, 90 * kDeg, 0, 0), 0, H, 0, H);
  ExpectQuat(*D3DXQuaternionRotationYawPitchRoll(&Q, 0, 90 * kDeg, 0), H, 0, 0, H);
  ExpectQuat(*D3DXQuaternionRotationYawPitchRoll(&Q, 0, 0, 90 * kDeg), 0, 0, H, H);
  ExpectQuat(*D3DXQuaternionRotationYawPitchRoll(&Q, 30 * kDeg, 60 * kDeg, 0), 0.4829629131445341, 0.2241438680420134,
             -0.12940952255126034, 0.8365163037378079);
  ExpectQuat(*D3DXQuaternionRotationYawPitchRoll(&Q, 10 * kDeg, 20 * kDeg, 30 * kDeg), 0.189307857412,
             0.03813457647485015, 0.2392983377447303, 0.9515485246437885);
}

// Row-vector matrices: a 90-degree yaw sends the x axis to -z.
TEST(D3dx, MatrixOfQuaternion) {
  D3DXQUATERNION Q;
  D3DXMATRIX M;
  D3DXMatrixRotationQuaternion(&M, D3DXQuaternionRotationYawPitchRoll(&Q, 90 * kDeg, 0, 0));
  const float Want[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
  for (int R = 1; R <= 3; ++R)
    for (int C = 1; C <= 3; ++C) EXPECT_NEAR(M.at(R, C), Want[R - 1][C - 1], 1e-6) << R << C;
  EXPECT_EQ(M.at(4, 4), 1.0f);
  EXPECT_EQ(M.at(1, 4), 0.0f);
  // A 90-degree pitch sends y to z.
  D3DXMatrixRotationQuaternion(&M, D3DXQuaternionRotationYawPitchRoll(&Q, 0, 90 * kDeg, 0));
  // Rows 2 and 3 swap y and z with one sign flipped, as a row-vector 90-degree turn about x
  // requires.
  EXPECT_NEAR(M.at(2, 3), 1, 1e-6);
  EXPECT_NEAR(M.at(3, 2), -1, 1e-6);
}

TEST(D3dx, NormalizeIsStableAndNeverDividesByZero) {
  D3DXQUATERNION Q{0, 0, 0, 2}, N;
  D3DXQuaternionNormalize(&N, &Q);
  EXPECT_EQ(N.w, 1.0f);
  EXPECT_EQ(N.x, 0.0f);
  Q = D3DXQUATERNION{0, 0, 0, 0};
  D3DXQuaternionNormalize(&N, &Q);
  EXPECT_EQ(N.x, 0.0f);
  EXPECT_EQ(N.w, 0.0f);
  // An infinite component must not make w NaN; the expected result is w = 0.
  Q = D3DXQUATERNION{INFINITY, 0, 0, 1};
  D3DXQuaternionNormalize(&N, &Q);
  EXPECT_EQ(N.w, 0.0f);
  // The squared length of these two components overflows float. Expecting √0.5 per component
  // requires Normalize to avoid that overflow.
  Q = D3DXQUATERNION{3e38f, 3e38f, 0, 0};
  D3DXQuaternionNormalize(&N, &Q);
  EXPECT_NEAR(N.x, std::sqrt(0.5), 1e-6);
  // Normalising again gives the same bits.
  std::mt19937 Rng(5);
  std::uniform_real_distribution<float> U(-10, 10);
  for (int I = 0; I < 10000; ++I) {
    Q = D3DXQUATERNION{U(Rng), U(Rng), U(Rng), U(Rng)};
    D3DXQUATERNION A, B;
    D3DXQuaternionNormalize(&A, &Q);
    D3DXQuaternionNormalize(&B, &A);
    ASSERT_EQ(std::memcmp(&A, &B, sizeof A), 0) << I;
  }
}

// ---- the frame's angle operations

TEST(IfpAngles, SetEulerAndSetRotation) {
  TModelPartAnimFrame F(nullptr);
  F.SetEuler(0, 0, 0);
  ExpectQuat(F.Rotation, 0, 0, 0, 1);
  // SetEuler takes pitch first, so (60°, 30°) here is yaw 30°, pitch 60° in the D3DX call above,
  // and gives the same quaternion.
  F.SetEuler(60 * kDeg, 30 * kDeg, 0);  // pitch, yaw, roll
  ExpectQuat(F.Rotation, 0.4829629131445341, 0.2241438680420134, -0.12940952255126034, 0.8365163037378079);
  EXPECT_EQ(F.Euler.x, 60 * kDeg);
  EXPECT_EQ(F.Euler.y, 30 * kDeg);

  // The angles come back from the quaternion.
  TModelPartAnimFrame G(nullptr);
  G.SetRotation(D3DXQUATERNION{0.189307857412f, 0.03813457647485015f, 0.2392983377447303f, 0.9515485246437885f});
  EXPECT_NEAR(G.Euler.x, 20 * kDeg, 1e-5);
  EXPECT_NEAR(G.Euler.y, 10 * kDeg, 1e-5);
  EXPECT_NEAR(G.Euler.z, 30 * kDeg, 1e-5);

  // A non-unit identity is normalised to (0,0,0,1), and every angle comes back exactly zero.
  G.SetRotation(D3DXQUATERNION{0, 0, 0, 2});
  ExpectQuat(G.Rotation, 0, 0, 0, 1);
  EXPECT_EQ(G.Euler.x, 0.0f);
  EXPECT_EQ(G.Euler.y, 0.0f);
  EXPECT_EQ(G.Euler.z, 0.0f);

  // A scaled quaternion is normalised.
  G.SetRotation(D3DXQUATERNION{0, 3, 0, 3});
  ExpectQuat(G.Rotation, 0, std::sqrt(0.5), 0, std::sqrt(0.5));
  EXPECT_NEAR(G.Euler.y, 90 * kDeg, 1e-5);
}

TEST(IfpAngles, PitchOfNinetyReportsTheRestAsRoll) {
  TModelPartAnimFrame F(nullptr);
  // At a pitch of 90°, yaw and roll turn about the same axis, so UpdateEuler must report yaw 0
  // with the combined turn as roll. The check compares |dot| with 1 because q and -q are the same
  // rotation.
  F.SetEuler(90 * kDeg, 30 * kDeg, 10 * kDeg);
  const D3DXQUATERNION Q = F.Rotation;
  F.UpdateEuler();
  EXPECT_NEAR(F.Euler.x, 90 * kDeg, 1e-3);
  EXPECT_EQ(F.Euler.y, 0.0f);
  // Pitch and roll alone give the same rotation back (up to sign).
  TModelPartAnimFrame G(nullptr);
  G.SetEuler(F.Euler.x, 0, F.Euler.z);
  const float Dot = Q.x * G.Rotation.x + Q.y * G.Rotation.y + Q.z * G.Rotation.z + Q.w * G.Rotation.w;
  EXPECT_NEAR(std::fabs(Dot), 1.0, 1e-5);
}

TEST(IfpAngles, NonFiniteInputChangesNothing) {
  TModelPartAnimFrame F(nullptr);
  F.SetEuler(0.25f, 0, 0);
  const D3DXQUATERNION Q = F.Rotation;
  F.SetEuler(NAN, 0, 0);
  F.SetEuler(0, INFINITY, 0);
  F.SetRotation(D3DXQUATERNION{NAN, 0, 0, 1});
  F.SetRotation(D3DXQUATERNION{0, 0, 0, 0});
  // memcmp proves that none of the four calls changed a bit of Rotation, not just that it stayed
  // close.
  EXPECT_EQ(std::memcmp(&F.Rotation, &Q, sizeof Q), 0);
  EXPECT_EQ(F.Euler.x, 0.25f);
}
