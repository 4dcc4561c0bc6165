// The animation tree of an IFP tab (pack, animations, parts, key frames),
// the frame editor's boxes and the Animation, Parts and Frames commands.
#include <QAction>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "delvunit.h"
#include "ifptypes.h"
#include "inifile.h"
#include "prompts.h"

namespace {

// ---- numbers as the boxes show and read them

// The general format: Precision significant digits, trailing zeros dropped,
// fixed notation from 0.00001 up to Precision integer digits, otherwise
// d.dddE[-]x. A '.' separates the decimals, whatever the locale.
QString FormatGeneral(double V, int Precision) {
  if (std::isnan(V)) return QStringLiteral("NAN");
  if (std::isinf(V)) return V > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (V == 0) return QStringLiteral("0");
  char Buf[64];
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, V, std::chars_format::scientific, Precision - 1);
  const std::string S(Buf, R.ptr);  // -d.dddde+xx
  const size_t E = S.find('e');
  int Exp = std::stoi(S.substr(E + 1));
  std::string Digits;
  for (size_t I = 0; I < E; ++I)
    if (S[I] >= '0' && S[I] <= '9') Digits.push_back(S[I]);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  std::string Out = V < 0 ? "-" : "";
  if (Exp >= Precision || Exp < -5) {
    Out += Digits.substr(0, 1);
    if (Digits.size() > 1) Out += "." + Digits.substr(1);
    Out += "E" + std::to_string(Exp);
  } else if (Exp < 0) {
    Out += "0." + std::string(static_cast<size_t>(-Exp - 1), '0') + Digits;
  } else {
    if (Digits.size() < static_cast<size_t>(Exp + 1)) Digits.append(static_cast<size_t>(Exp + 1) - Digits.size(), '0');
    Out += Digits.substr(0, static_cast<size_t>(Exp + 1));
    if (Digits.size() > static_cast<size_t>(Exp + 1)) Out += "." + Digits.substr(static_cast<size_t>(Exp + 1));
  }
  return QString::fromLatin1(Out.c_str());
}

QString FloatToStr(double V) { return FormatGeneral(V, 15); }

// The decimal order of magnitude of a number written as T (sign, digits,
// fraction, exponent), for one too large or too small for a double: above
// 0 it is too large.
long DecimalOrder(const std::string& T) {
  size_t P = (T[0] == '+' || T[0] == '-') ? 1 : 0;
  long Order = 0, Digits = 0, Zeros = 0;
  bool Seen = false;  // a digit other than 0
  for (; P < T.size() && std::isdigit(static_cast<uint8_t>(T[P])); ++P) {
    Seen = Seen || T[P] != '0';
    if (Seen) ++Digits;
  }
  if (P < T.size() && T[P] == '.')
    for (++P; P < T.size() && std::isdigit(static_cast<uint8_t>(T[P])) && !Seen; ++P) {
      Seen = T[P] != '0';
      if (!Seen) ++Zeros;
    }
  Order = Digits > 0 ? Digits - 1 : -(Zeros + 1);
  while (P < T.size() && T[P] != 'e' && T[P] != 'E') ++P;
  if (P < T.size()) {
    ++P;
    const bool Minus = P < T.size() && T[P] == '-';
    if (P < T.size() && (T[P] == '+' || T[P] == '-')) ++P;
    long E = 0;
    for (; P < T.size(); ++P) E = std::min(E * 10 + (T[P] - '0'), 100000L);
    Order += Minus ? -E : E;
  }
  return Order;
}

// From here on a double is infinity once it is taken as a float.
constexpr double FloatLimit = double(std::numeric_limits<float>::max()) + 0x1p103;

// A decimal number with an optional sign, fraction and exponent, blanks
// around it allowed, that a float can hold. Anything else raises the
// conversion error, which names the box it came from.
double StrToFloat(const QLineEdit* Box, const char* BoxName) {
  const std::string Text = Bytes8(Box->text());
  const std::string T = ini::Trim(Text);
  size_t P = 0;
  if (P < T.size() && (T[P] == '+' || T[P] == '-')) ++P;
  size_t Mantissa = 0;
  while (P < T.size() && std::isdigit(static_cast<uint8_t>(T[P]))) ++P, ++Mantissa;
  if (P < T.size() && T[P] == '.') {
    ++P;
    while (P < T.size() && std::isdigit(static_cast<uint8_t>(T[P]))) ++P, ++Mantissa;
  }
  bool Ok = Mantissa > 0;
  if (Ok && P < T.size() && (T[P] == 'e' || T[P] == 'E')) {
    ++P;
    if (P < T.size() && (T[P] == '+' || T[P] == '-')) ++P;
    size_t ExpDigits = 0;
    while (P < T.size() && std::isdigit(static_cast<uint8_t>(T[P]))) ++P, ++ExpDigits;
    Ok = ExpDigits > 0;
  }
  double V = 0;
  if (Ok && P == T.size()) {
    // from_chars takes no '+' and keeps to the C locale.
    const char* First = T.data() + (T[0] == '+' ? 1 : 0);
    const auto R = std::from_chars(First, T.data() + T.size(), V);
    if (R.ec == std::errc::result_out_of_range) {
      // Too small for a double rounds to zero; too large is refused below.
      Ok = DecimalOrder(T) < 0;
      V = T[0] == '-' ? -0.0 : 0.0;
    } else {
      Ok = R.ec == std::errc() && R.ptr == T.data() + T.size();
    }
    Ok = Ok && std::fabs(V) < FloatLimit;
  } else {
    Ok = false;
  }
  if (!Ok)
    throw EConvertError("'" + Text + "' is not a valid floating point value (box \"" + BoxName + "\")");
  return V;
}

constexpr double DegPerRad = 180.0 / std::numbers::pi;
constexpr double RadPerDeg = std::numbers::pi / 180.0;

// ---- tree nodes

void* DataOf(const QTreeWidgetItem* Node) { return Node->data(0, Qt::UserRole).value<void*>(); }

QTreeWidgetItem* NewNode(const QString& Text, void* Object) {
  auto* N = new QTreeWidgetItem(QStringList{Text});
  N->setData(0, Qt::UserRole, QVariant::fromValue(Object));
  return N;
}

QString FrameText(const TModelPartAnimFrame& F) { return QStringLiteral("Time: ") + FormatGeneral(F.Time, 6); }

template <class T>
int IndexOf(const std::vector<std::unique_ptr<T>>& List, const void* Object) {
  for (size_t I = 0; I < List.size(); ++I)
    if (List[I].get() == Object) return static_cast<int>(I);
  return -1;
}

// A node and the objects it stands for, checked against the pack of the
// active slot: each node's object must still be in its owner's list.
struct TAnimPath {
  int Level = -1;  // -1: the node does not belong to the active pack
  TAnimPack* Pack = nullptr;
  TModelAnim* Anim = nullptr;
  TModelPartAnim* Part = nullptr;
  TModelPartAnimFrame* Frame = nullptr;
  int AnimIndex = -1, PartIndex = -1, FrameIndex = -1;
};

TAnimPath Resolve(const TAppForm& F, QTreeWidgetItem* Node) {
  TAnimPath P;
  if (!Node || F.TabCount() == 0) return P;
  std::vector<QTreeWidgetItem*> Chain;
  for (QTreeWidgetItem* N = Node; N; N = N->parent()) Chain.insert(Chain.begin(), N);
  if (Chain.size() > 4) return P;
  TAnimPack* Pack = F.AnimDocs[F.ActiveSlot()].get();
  if (!Pack || DataOf(Chain[0]) != Pack) return P;
  P.Pack = Pack;
  if (Chain.size() > 1) {
    P.AnimIndex = IndexOf(Pack->Anims, DataOf(Chain[1]));
    if (P.AnimIndex < 0) return P;
    P.Anim = Pack->Anims[static_cast<size_t>(P.AnimIndex)].get();
  }
  if (Chain.size() > 2) {
    P.PartIndex = IndexOf(P.Anim->Parts, DataOf(Chain[2]));
    if (P.PartIndex < 0) return P;
    P.Part = P.Anim->Parts[static_cast<size_t>(P.PartIndex)].get();
  }
  if (Chain.size() > 3) {
    P.FrameIndex = IndexOf(P.Part->Frames, DataOf(Chain[3]));
    if (P.FrameIndex < 0) return P;
    P.Frame = P.Part->Frames[static_cast<size_t>(P.FrameIndex)].get();
  }
  P.Level = static_cast<int>(Chain.size()) - 1;
  return P;
}

TAnimPath Selected(const TAppForm& F) { return Resolve(F, F.AnimView ? F.AnimView->currentItem() : nullptr); }

// ---- the frame editor

struct TFrameValues {
  D3DXVECTOR3 Scale, Translation;
  D3DXQUATERNION Rotation;  // x, y, z from the boxes; w is not read
  float Pitch = 0, Yaw = 0, Roll = 0;  // radians
  float Time = 0;
};

// Every box but W, in this order; the first that holds no number ends the
// command before anything has changed.
TFrameValues ReadBoxes(const TAppForm& F) {
  TFrameValues V;
  auto Num = [](const QLineEdit* Box, const char* Name) { return static_cast<float>(StrToFloat(Box, Name)); };
  auto Angle = [](const QLineEdit* Box, const char* Name) {
    return static_cast<float>(StrToFloat(Box, Name) * RadPerDeg);
  };
  V.Scale.x = Num(F.xScaleEdit, "Scaling X");
  V.Scale.y = Num(F.yScaleEdit, "Scaling Y");
  V.Scale.z = Num(F.zScaleEdit, "Scaling Z");
  V.Translation.x = Num(F.xTransEdit, "Translation X");
  V.Translation.y = Num(F.yTransEdit, "Translation Y");
  V.Translation.z = Num(F.zTransEdit, "Translation Z");
  V.Rotation.x = Num(F.xRotEdit, "Rotation Quaternion X");
  V.Rotation.y = Num(F.yRotEdit, "Rotation Quaternion Y");
  V.Rotation.z = Num(F.zRotEdit, "Rotation Quaternion Z");
  V.Pitch = Angle(F.PitchEdit, "Pitch");
  V.Yaw = Angle(F.YawEdit, "Yaw");
  V.Roll = Angle(F.RollEdit, "Roll");
  V.Time = Num(F.TimeEdit, "Time");
  return V;
}

void ShowFrame(TAppForm& F, const TModelPartAnimFrame& Fr) {
  F.xTransEdit->setText(FloatToStr(Fr.Translation.x));
  F.yTransEdit->setText(FloatToStr(Fr.Translation.y));
  F.zTransEdit->setText(FloatToStr(Fr.Translation.z));
  F.xScaleEdit->setText(FloatToStr(Fr.Scale.x));
  F.yScaleEdit->setText(FloatToStr(Fr.Scale.y));
  F.zScaleEdit->setText(FloatToStr(Fr.Scale.z));
  F.PitchEdit->setText(FloatToStr(Fr.Euler.x * DegPerRad));
  F.YawEdit->setText(FloatToStr(Fr.Euler.y * DegPerRad));
  F.RollEdit->setText(FloatToStr(Fr.Euler.z * DegPerRad));
  F.xRotEdit->setText(FloatToStr(Fr.Rotation.x));
  F.yRotEdit->setText(FloatToStr(Fr.Rotation.y));
  F.zRotEdit->setText(FloatToStr(Fr.Rotation.z));
  F.wRotEdit->setText(FloatToStr(Fr.Rotation.w));
  F.TimeEdit->setText(FloatToStr(Fr.Time));
}

void Repaint(TAppForm& F) {
  if (F.AnimView) F.AnimView->viewport()->update();
}

// Removes the selected node. The selection that follows is handled once the
// node is gone: handled during the removal, it could refill the node's
// parent while the node is still among its children.
void DeleteSelectedNode(TAppForm& F) {
  {
    const QSignalBlocker Quiet(F.AnimView);
    delete F.AnimView->currentItem();
  }
  F.AnimViewChange();
}

// A typed animation or part name as the package stores it; a refusal is
// the status text too.
std::string NameBytes(TAppForm& F, const QString& Answer, const char* Refused) {
  std::string Name;
  Reporting(F, QLatin1String(Refused), [&] { Name = TypedName8(Answer, Refused, "name", "an animation package"); });
  return Name;
}

// Every change of the tree ends here: the pack holds what no file has yet,
// and the status says what happened.
void Changed(TAppForm& F, TAnimPack& Pack, const QString& Status) {
  Pack.Modified = true;
  F.SetStatusText(Status);
}

// Asks for a new name of the selected node's animation or part (What);
// Cancel gives the old name back. The node shows it and is filled again.
void RenameSelected(TAppForm& F, TAnimPack& Pack, std::string& Name, const char* What) {
  const QString Answer = Prompts().InputBox(&F, QStringLiteral("Rename"), QStringLiteral("Rename"), Latin1(Name));
  if (Answer.isEmpty()) return;
  const std::string New = NameBytes(F, Answer, "Not renamed");
  Pack.Modified = Pack.Modified || New != Name;
  Name = New;
  QTreeWidgetItem* Node = F.AnimView->currentItem();
  Node->setText(0, Answer);
  F.FillAnimNode(Node);
  Repaint(F);
  F.SetStatusText(QStringLiteral("Renamed ") + QLatin1String(What) + QStringLiteral(" to ") + Latin1(Name));
}

}  // namespace

// ---- the tree

void TAppForm::FillAnimNode(QTreeWidgetItem* Node) {
  const TAnimPath P = Resolve(*this, Node);
  if (P.Level < 0 || P.Level > 2) return;
  AnimView->setUpdatesEnabled(false);
  struct TResume {
    QTreeWidget* V;
    ~TResume() { V->setUpdatesEnabled(true); }
  } Resume{AnimView};
  qDeleteAll(Node->takeChildren());
  QList<QTreeWidgetItem*> Children;
  if (P.Level == 0) {
    for (const auto& A : P.Pack->Anims) Children << NewNode(Latin1(A->Name), A.get());
  } else if (P.Level == 1) {
    for (const auto& Pt : P.Anim->Parts) Children << NewNode(Latin1(Pt->Name), Pt.get());
  } else {
    for (const auto& Fr : P.Part->Frames) Children << NewNode(FrameText(*Fr), Fr.get());
  }
  Node->addChildren(Children);
  Node->setExpanded(false);
}

void TAppForm::AnimViewChange() {
  QTreeWidgetItem* Node = AnimView ? AnimView->currentItem() : nullptr;
  if (!Node) return;
  if (Node->parent()) FillAnimNode(Node);
  const TAnimPath P = Resolve(*this, Node);
  if (P.Level == 3) ShowFrame(*this, *P.Frame);
}

void TAppForm::RefillFrameNodes() {
  if (!AnimView) return;
  // The boxes keep what they show: the frame nodes come back without a
  // selection change, the selected frame's node selected again.
  const QSignalBlocker Quiet(AnimView);
  QTreeWidgetItem* Current = AnimView->currentItem();
  const void* CurrentFrame = Current && Resolve(*this, Current).Level == 3 ? DataOf(Current) : nullptr;
  for (int R = 0; R < AnimView->topLevelItemCount(); ++R) {
    QTreeWidgetItem* Root = AnimView->topLevelItem(R);
    for (int A = 0; A < Root->childCount(); ++A) {
      QTreeWidgetItem* Anim = Root->child(A);
      for (int Pt = 0; Pt < Anim->childCount(); ++Pt) {
        QTreeWidgetItem* Part = Anim->child(Pt);
        if (Part->childCount() == 0) continue;
        const bool Open = Part->isExpanded();
        FillAnimNode(Part);
        Part->setExpanded(Open);
        for (int Fr = 0; Fr < Part->childCount() && CurrentFrame; ++Fr)
          if (DataOf(Part->child(Fr)) == CurrentFrame) {
            AnimView->setCurrentItem(Part->child(Fr));
            CurrentFrame = nullptr;
          }
      }
    }
  }
}

// ---- animations

void TAppForm::actAnimAddExecute() {
  if (TabCount() == 0 || !AnimDocs[ActiveSlot()] || !AnimView) return;
  // The pack's node, wherever the tree is scrolled.
  QTreeWidgetItem* Root = AnimView->topLevelItemCount() > 0 ? AnimView->topLevelItem(0) : nullptr;
  const TAnimPath P = Resolve(*this, Root);
  if (P.Level != 0) return;
  const QString Answer = Prompts().InputBox(this, QStringLiteral("Anim name"), QStringLiteral("Anim name"), QString());
  if (Answer.isEmpty()) return;
  TModelAnim* A = P.Pack->AddAnim(NameBytes(*this, Answer, "Not added"));
  Root->addChild(NewNode(Answer, A));
  Repaint(*this);
  Changed(*this, *P.Pack, QStringLiteral("Added animation ") + Latin1(A->Name));
}

void TAppForm::actAnimRenameExecute() {
  const TAnimPath P = Selected(*this);
  if (P.Level == 1) RenameSelected(*this, *P.Pack, P.Anim->Name, "animation");
}

void TAppForm::actAnimDeleteExecute() {
  const TAnimPath P = Selected(*this);
  if (P.Level != 1) return;
  const QString Name = Latin1(P.Anim->Name);
  P.Pack->DeleteAnim(P.AnimIndex);
  DeleteSelectedNode(*this);
  Changed(*this, *P.Pack, QStringLiteral("Deleted animation ") + Name);
}

// ---- parts

void TAppForm::actAnimPartAddExecute() {
  const TAnimPath P = Selected(*this);
  if (P.Level != 1) return;
  const QString Answer = Prompts().InputBox(this, QStringLiteral("Part name"), QStringLiteral("Part name"), QString());
  if (Answer.isEmpty()) return;
  TModelPartAnim* Part = P.Anim->AddPart(NameBytes(*this, Answer, "Not added"));
  AnimView->currentItem()->addChild(NewNode(Answer, Part));
  Repaint(*this);
  Changed(*this, *P.Pack, QStringLiteral("Added part ") + Latin1(Part->Name) + QStringLiteral(" to animation ") +
                Latin1(P.Anim->Name));
}

void TAppForm::actAnimPartRenameExecute() {
  const TAnimPath P = Selected(*this);
  if (P.Level == 2) RenameSelected(*this, *P.Pack, P.Part->Name, "part");
}

void TAppForm::actAnimPartDeleteExecute() {
  const TAnimPath P = Selected(*this);
  if (P.Level != 2) return;
  const QString Name = Latin1(P.Part->Name);
  P.Anim->DeletePart(P.PartIndex);
  DeleteSelectedNode(*this);
  Changed(*this, *P.Pack, QStringLiteral("Deleted part ") + Name);
}

// ---- key frames

void TAppForm::actAnimFrameAddExecute() {
  const TAnimPath P = Selected(*this);
  if (P.Level != 2) return;
  TFrameValues V;
  Reporting(*this, QStringLiteral("Not added"), [&] { V = ReadBoxes(*this); });
  D3DXQUATERNION Q = V.Rotation;
  Q.w = 0;
  auto Frame = TModelPartAnimFrame::CreateWith(P.Part, Q, V.Scale, V.Translation, V.Time);
  Frame->SetEuler(V.Pitch, V.Yaw, V.Roll);
  TModelPartAnimFrame* Added = P.Part->AddFrame(std::move(Frame));
  ++P.Part->word36;  // as deleting a frame lowers it
  AnimView->currentItem()->addChild(NewNode(QStringLiteral("Time ") + FloatToStr(Added->Time), Added));
  Changed(*this, *P.Pack, QStringLiteral("Added a frame at time ") + FloatToStr(Added->Time) + QStringLiteral(" to part ") +
                Latin1(P.Part->Name));
}

void TAppForm::actAnimFrameDeleteExecute() {
  const TAnimPath P = Selected(*this);
  if (P.Level != 3) return;
  const QString Time = FloatToStr(P.Frame->Time);
  P.Part->DeleteFrame(P.FrameIndex);
  DeleteSelectedNode(*this);
  Changed(*this, *P.Pack, QStringLiteral("Deleted the frame at time ") + Time + QStringLiteral(" of part ") + Latin1(P.Part->Name));
}

void TAppForm::actAnimFrameApplyExecute() {
  const TAnimPath P = Selected(*this);
  if (P.Level != 3) return;
  TFrameValues V;
  Reporting(*this, QStringLiteral("Not applied"), [&] { V = ReadBoxes(*this); });
  TModelPartAnimFrame& Fr = *P.Frame;
  Fr.Scale = V.Scale;
  Fr.Translation = V.Translation;
  Fr.SetEuler(V.Pitch, V.Yaw, V.Roll);
  Fr.Time = V.Time;
  Changed(*this, *P.Pack, QStringLiteral("Applied the boxes to the frame at time ") + FloatToStr(Fr.Time) +
                QStringLiteral(" of part ") + Latin1(P.Part->Name));
}
