// The few D3DX 8.1 quaternion and matrix operations the animation code uses,
// as plain float maths with the same conventions: quaternions are (x, y, z, w),
// matrices act on row vectors (v' = v * M), element _RC is row R, column C.
#pragma once

struct D3DXVECTOR3 {
  float x = 0, y = 0, z = 0;
};

struct D3DXQUATERNION {
  float x = 0, y = 0, z = 0, w = 0;
};

struct D3DXMATRIX {
  float m[4][4] = {};
  // Row R, column C, both counted from 1 as in D3DX's _RC members.
  float& at(int R, int C) { return m[R - 1][C - 1]; }
  float at(int R, int C) const { return m[R - 1][C - 1]; }
};

// pOut := pQ / |pQ|. A quaternion whose length is already 1 to float
// precision is copied unchanged, so normalising twice gives the same bits.
// One that cannot be normalised (length 0, or not finite) gives the zero
// quaternion (0, 0, 0, 0). pOut may equal pQ. Returns pOut.
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);

// The rotation that turns by Roll about z, then by Pitch about x, then by Yaw
// about y (angles in radians). Note the argument order: yaw, pitch, roll.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, float Yaw, float Pitch, float Roll);

// The rotation matrix of the quaternion (assumed of unit length); the fourth
// row and column are those of the identity. Returns pOut.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ);
