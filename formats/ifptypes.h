// IFP animation packages ("ANPK" layout): a tree of animations, their parts
// and the parts' key frames, read whole into memory and written whole.
// Nothing is kept open: a file is read or written in one go and closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d3dx.h"
#include "stream.h"

// Every malformed package; the messages are fixed English texts.
class EInvalidIFPFormat : public Exception {
 public:
  using Exception::Exception;
};

struct TIFPChunk {
  std::string Tag;  // up to its first zero byte, so it may be shorter than 4
  uint32_t Size = 0;
  bool HasPayload = false;
  std::vector<uint8_t> Payload;
};

// Reads a chunk header at the stream position rounded up to a multiple of 4.
// A header cut short by the end of the stream gives an empty tag and size 0.
// With WithPayload, a Size from 1 to 0x7FFFFFFF is read as the payload when
// the stream holds that many bytes; otherwise (also for 0 and for sizes of
// 0x80000000 and above) there is no payload and nothing more is read.
TIFPChunk ReadIFPChunk(TStream& Stream, bool WithPayload);

class TModelPartAnim;
// What a load may still make: records in proportion to the bytes read.
struct TIFPLoadBudget;

class TModelPartAnimFrame {
 public:
  // Create: rotation (0, 0, 0, 1), angles 0, scale 1, translation 0, time 0.
  explicit TModelPartAnimFrame(TModelPartAnim* AOwner);
  // CreateWith: the values are stored as given; Euler stays 0, 0, 0.
  TModelPartAnimFrame(TModelPartAnim* AOwner, const D3DXQUATERNION& ARotation, const D3DXVECTOR3& AScale,
                      const D3DXVECTOR3& ATranslation, float ATime);
  static std::unique_ptr<TModelPartAnimFrame> CreateWith(TModelPartAnim* AOwner, const D3DXQUATERNION& ARotation,
                                                         const D3DXVECTOR3& AScale, const D3DXVECTOR3& ATranslation,
                                                         float ATime);
  virtual ~TModelPartAnimFrame() = default;

  // Writes the frame in its owner's key layout (KR00 without an owner) and
  // returns the bytes written.
  virtual int32_t SaveToStream(TStream& Stream);

  // Rotation := Q normalised, then the angles are derived. A Q that cannot be
  // normalised (length 0, or not finite) leaves rotation and angles as they were.
  void SetRotation(const D3DXQUATERNION& Q);
  // Angles in radians; Rotation := their normalised quaternion. Angles that
  // are not finite change nothing.
  void SetEuler(float Pitch, float Yaw, float Roll);
  // Euler from Rotation.
  void UpdateEuler();

  D3DXQUATERNION Rotation{0, 0, 0, 1};
  D3DXVECTOR3 Scale{1, 1, 1};
  float Time = 0;
  D3DXVECTOR3 Translation{0, 0, 0};
  TModelPartAnim* Owner = nullptr;  // not owned
  D3DXVECTOR3 Euler{0, 0, 0};       // x pitch, y yaw, z roll, radians
};

class TModelPartAnim {
 public:
  explicit TModelPartAnim(const std::string& AName = "");
  virtual ~TModelPartAnim();
  TModelPartAnim(const TModelPartAnim&) = delete;
  TModelPartAnim& operator=(const TModelPartAnim&) = delete;

  // One part block; on failure the frames are freed and the error raised.
  virtual void LoadFromStream(TStream& Stream);
  virtual int32_t SaveToStream(TStream& Stream);

  void ClearFrames();
  // Frees frame Index; FrameCount and word36 drop by 1. Outside: nothing.
  void DeleteFrame(int32_t Index);
  // The frame, or nullptr outside 0 .. FrameCount - 1.
  TModelPartAnimFrame* GetFrame(int32_t Index) const;
  // Ascending Time (stable; times that are not numbers go last).
  void SortFramesByTime();
  // Appends a frame, makes this part its owner and raises FrameCount by 1
  // (word36 is left alone).
  TModelPartAnimFrame* AddFrame(std::unique_ptr<TModelPartAnimFrame> Frame);

  // Bytes of one frame in the layout of KeyType; raises
  // "Invalid Key Frame Transform." for a character other than R, S, T, 0.
  int32_t FrameSize() const;

  std::vector<std::unique_ptr<TModelPartAnimFrame>> Frames;
  std::string KeyType = "KR00";
  int32_t FrameCount = 0;
  std::string Name;
  uint32_t word36 = 0;
  uint32_t long44 = 0xFFFFFFFF;
  uint32_t long40 = 0xFFFFFFFF;
  uint32_t word32 = 0;
  uint8_t LongHeader = 1;
  uint32_t short40 = 0xFFFFFFFF;

 private:
  friend class TModelAnim;
  void LoadBody(TStream& Stream, TIFPLoadBudget& Budget);
};

class TModelAnim {
 public:
  explicit TModelAnim(const std::string& AName = "");
  virtual ~TModelAnim();
  TModelAnim(const TModelAnim&) = delete;
  TModelAnim& operator=(const TModelAnim&) = delete;

  virtual int32_t SaveToStream(TStream& Stream);
  // One animation block; on failure the parts are freed and the error raised.
  void LoadFromStream(TStream& Stream);

  void Clear();
  TModelPartAnim* AddPart(const std::string& AName);
  void DeletePart(int32_t Index);
  TModelPartAnim* GetPart(int32_t Index) const;

  std::vector<std::unique_ptr<TModelPartAnim>> Parts;
  int32_t Count = 0;
  std::string Name;
  uint32_t InfoWord = 0;

 private:
  friend class TAnimPack;
  void LoadBody(TStream& Stream, TIFPLoadBudget& Budget);
};

class TAnimPack {
 public:
  // An empty pack. With CreateNew, FileName is also written as a new, empty
  // 32-byte package; the object itself stays empty and unloaded.
  explicit TAnimPack(bool CreateNew = false, const std::string& FileName = "");
  virtual ~TAnimPack();
  TAnimPack(const TAnimPack&) = delete;
  TAnimPack& operator=(const TAnimPack&) = delete;

  // Writes the package and returns the bytes written. A package that cannot
  // be written whole (a part with frames whose key type is not valid) is
  // refused before anything is written.
  virtual int32_t SaveANPK(TStream& Stream);
  // "ANPK" packages only; any other first tag raises "Unknown IFP Format."
  // and leaves the pack untouched. A failed load leaves it empty.
  virtual void LoadFromStream(TStream& Stream);
  // SaveANPK when Tag is "ANPK" in any letter case; otherwise writes nothing
  // and returns 0.
  virtual int32_t SaveToStream(TStream& Stream);

  void LoadANPK(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  // Builds the whole package first and only then creates the file, so a
  // package that cannot be written (never loaded, or a bad key type) raises
  // EInvalidIFPFormat and leaves any existing file as it was. The bytes are
  // written beside the file and renamed over it, so a failed write (a full
  // disk) leaves an existing file whole as well.
  void SaveToFile(const std::string& FileName);

  void Clear();
  TModelAnim* AddAnim(const std::string& AName);
  void DeleteAnim(int32_t Index);
  TModelAnim* GetAnim(int32_t Index) const;

  std::vector<std::unique_ptr<TModelAnim>> Anims;
  int32_t Count = 0;
  std::string Name;
  std::string Tag;  // container tag as read; empty for a pack never loaded
  // Changed since it was read or written by SaveToFile. Names and frames are
  // edited in place, so whoever edits the tree sets it.
  bool Modified = false;
};
