// The previewed model: the DFF records with the texture dictionaries their
// materials name, drawn frame by frame in OpenGL immediate mode (into the
// display list the view window calls on every redraw).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dff.h"
#include "dffTxd.h"

class TVaskDff : public TDffLoader {
 public:
  // Stores the range; reads nothing yet. Stream is borrowed and must stay
  // readable until Build.
  TVaskDff(TStream* Stream, int64_t Offset, int64_t Size);
  ~TVaskDff() override;

  // Reads the model. Built is set first, so a load that failed is not tried
  // again.
  void Build();

  // Draws the geometry of one frame of a clump and, while DrawChildren is
  // set, the frames below it, each placed by its parents' matrices. TxdIndex
  // selects the texture dictionary, -1 for none. Indices out of range draw
  // nothing.
  void DrawFrame(int ClumpIndex, int FrameIndex, int TxdIndex);
  // Binds the GL texture of Name from dictionary TxdIndex; binds texture 0
  // and returns false when there is none.
  bool BindTexture(const std::string& Name, int TxdIndex);

  TStream* Stream;
  int64_t Offset;
  int64_t Size;
  bool Built = false;
  std::vector<std::unique_ptr<TVaskTxd>> Textures;
  // The frames below a drawn frame are drawn too (a vehicle hangs its parts
  // on child frames), except damaged, low-detail and collision frames.
  bool DrawChildren = true;

 private:
  void DrawGeometry(const TDFFClump& C, uint32_t Frame, int TxdIndex);
  // The children of every frame of a clump, in frame order.
  const std::vector<std::vector<uint32_t>>& ChildrenOf(int ClumpIndex);
  std::vector<std::vector<std::vector<uint32_t>>> Children_;
};

// How a child frame's name decides its drawing.
enum TChildDraw { cdDraw, cdSkip, cdDrawUnmoved };
TChildDraw ChildDrawOf(const std::string& Name);

// Compiles display list ListId: white, then Frames of clump 0 of Model (none
// when Model is null) with dictionary TxdIndex. The context that holds the
// list must be current.
void CompileModelList(uint32_t ListId, TVaskDff* Model, const std::vector<int>& Frames, int TxdIndex);
