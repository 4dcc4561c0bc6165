/*
 * Quaternion normalisation, a yaw-pitch-roll quaternion and the rotation matrix of a quaternion,
 * in plain float maths; each function writes its result through pOut and returns pOut.
 */
#include "d3dx.h"

#include <cfloat>
#include <cmath>

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  // Working in double keeps the squared length from overflowing for any finite float input.
  // Reading all four components into locals first is what lets pOut alias pQ.
  const double X = pQ->x, Y = pQ->y, Z = pQ->z, W = pQ->w;
  const double Len2 = X * X + Y * Y + Z * Z + W * W;
  // A zero length, or an infinite or NaN component, ends here with the zero quaternion instead of
  // a division.
  if (!std::isfinite(Len2) || !(Len2 > 0.0)) {
    *pOut = D3DXQUATERNION{0, 0, 0, 0};
    return pOut;
  }
  if (std::fabs(Len2 - 1.0) <= 4.0 * FLT_EPSILON) {
    *pOut = *pQ;
    return pOut;
  }
  const double Len = std::sqrt(Len2);
  *pOut = D3DXQUATERNION{float(X / Len), float(Y / Len), float(Z / Len), float(W / Len)};
  return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, float Yaw, float Pitch, float Roll) {
  const float SY = std::sin(Yaw * 0.5f), CY = std::cos(Yaw * 0.5f);
  const float SP = std::sin(Pitch * 0.5f), CP = std::cos(Pitch * 0.5f);
  const float SR = std::sin(Roll * 0.5f), CR = std::cos(Roll * 0.5f);
  pOut->x = CY * SP * CR + SY * CP * SR;
  pOut->y = SY * CP * CR - CY * SP * SR;
  pOut->z = CY * CP * SR - SY * SP * CR;
  pOut->w = CY * CP * CR + SY * SP * SR;
  return pOut;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ) {
  const float X = pQ->x, Y = pQ->y, Z = pQ->z, W = pQ->w;
  D3DXMATRIX& M = *pOut;
  // Clearing the matrix first leaves the fourth row and column zero, apart from the 1 set at (4,
  // 4) below.
  M = D3DXMATRIX{};
  // For the identity quaternion (0, 0, 0, 1) the diagonal comes out 1 and every other term 0.
  M.at(1, 1) = 1.0f - 2.0f * (Y * Y + Z * Z);
  M.at(1, 2) = 2.0f * (X * Y + Z * W);
  M.at(1, 3) = 2.0f * (X * Z - Y * W);
  M.at(2, 1) = 2.0f * (X * Y - Z * W);
  M.at(2, 2) = 1.0f - 2.0f * (X * X + Z * Z);
  M.at(2, 3) = 2.0f * (Y * Z + X * W);
  M.at(3, 1) = 2.0f * (X * Z + Y * W);
  M.at(3, 2) = 2.0f * (Y * Z - X * W);
  M.at(3, 3) = 1.0f - 2.0f * (X * X + Y * Y);
  M.at(4, 4) = 1.0f;
  return pOut;
}
