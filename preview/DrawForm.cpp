/*
 * Builds the view window and runs its OpenGL drawing off screen: a compatibility-profile context
 * renders into a framebuffer object on an offscreen surface, and each frame is read back into an
 * image that a TGLCanvas paints over its host widget. Each control writes the view state (angles,
 * depth, clear colour, GL switches) and calls Invalidate, which marks the frame dirty and, through
 * Schedule, starts the redraw timer only while the canvas can be seen. Each tick turns the model
 * if auto-rotation is on, draws the display list, and hands the frame to the canvas. InitGL must
 * run before anything is drawn, and every GL call goes through MakeCurrent, which binds the
 * framebuffer. FormClose drops the context, leaving the canvas blank until InitGL runs again.
 */
#include "DrawForm.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <GL/gl.h>
#include <GL/glu.h>

#include "exceptions.h"

// The destructor sets this back to null when the window being destroyed is the one it points to.
TGLWindow* GLWindow = nullptr;

namespace {

// One redraw per display frame at most: a software renderer would spend a
// core on a 1 ms timer. The timer runs only while a tick has work.
constexpr int kRedrawInterval = 16;
// The control panel's height along the bottom edge; the next constant is the frame list's width
// along the right edge.
constexpr int kControlBoxHeight = 145;
constexpr int kFrameBoxWidth = 121;
// 697 x 609 outside at (121, 54): a client area of 689 x 575.
constexpr int kClientWidth = 689, kClientHeight = 575;

// Immediate mode and display lists need the compatibility profile.
QSurfaceFormat ViewFormat() {
  // Version 2.1 with the deprecated functions kept, 8 bits per colour channel and a 16-bit depth
  // buffer; no alpha size is requested.
  QSurfaceFormat F;
  F.setRenderableType(QSurfaceFormat::OpenGL);
  F.setVersion(2, 1);
  F.setProfile(QSurfaceFormat::CompatibilityProfile);
  F.setOption(QSurfaceFormat::DeprecatedFunctions);
  F.setRedBufferSize(8);
  F.setGreenBufferSize(8);
  F.setBlueBufferSize(8);
  F.setDepthBufferSize(16);
  return F;
}

// A 16 x 12 pixmap in the colour, with its outermost pixels drawn black as a border.
QIcon Swatch(const QColor& C) {
  QPixmap Pm(16, 12);
  Pm.fill(C);
  QPainter P(&Pm);
  P.setPen(Qt::black);
  P.drawRect(0, 0, 15, 11);
  return QIcon(Pm);
}

QLabel* BoldLabel(const char* Text, QWidget* Parent, int X, int Y) {
  auto* L = new QLabel(QString::fromLatin1(Text), Parent);
  QFont F = L->font();
  F.setBold(true);
  L->setFont(F);
  L->move(X, Y);
  L->adjustSize();
  return L;
}

// The range 0 to 600 is used as degrees by the angle bars and as twice the negated depth by the
// depth bar; a page step of 0 lets the maximum itself be reached.
QScrollBar* Bar(const char* Name, QWidget* Parent, int X, int Y, int W, int H) {
  auto* B = new QScrollBar(Qt::Horizontal, Parent);
  B->setObjectName(QString::fromLatin1(Name));
  B->setRange(0, 600);
  B->setPageStep(0);
  B->setGeometry(X, Y, W, H);
  return B;
}

}  // namespace

// ---- TGLCanvas

TGLCanvas::TGLCanvas(QWidget* Host) : QWidget(Host) {
  setObjectName(QStringLiteral("GLCanvas"));
  // Clicks pass through the canvas to the host underneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(Host->rect());
  // The host's resizes keep the canvas covering it; the top-level window's state changes (minimise
  // and restore) are watched as well when the host is a page inside another window.
  Host->installEventFilter(this);
  if (Host->window() != Host) Host->window()->installEventFilter(this);  // minimised and restored
}

bool TGLCanvas::CanBeSeen() const { return isVisible() && !window()->isMinimized(); }

void TGLCanvas::SetFrame(QImage Frame) {
  Frame_ = std::move(Frame);
  update();
}

void TGLCanvas::Clear() {
  Frame_ = QImage();
  update();
}

void TGLCanvas::showEvent(QShowEvent* E) {
  QWidget::showEvent(E);
  if (OnSeen) OnSeen();
}

void TGLCanvas::paintEvent(QPaintEvent*) {
  if (Frame_.isNull()) return;  // the host's background shows
  QPainter P(this);
  P.fillRect(rect(), Qt::black);
  // The frame is kept at the bottom-left corner, like the GL viewport's origin: a 575-pixel frame
  // on a 600-pixel canvas is drawn at y = 25, with a black band above it.
  P.drawImage(0, height() - Frame_.height(), Frame_);
}

bool TGLCanvas::eventFilter(QObject* O, QEvent* E) {
  // Returning false below lets the host and the window handle their own events as usual.
  if (O == parentWidget() && E->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    if (OnResized) OnResized(width(), height());
  }
  if (O == window() && E->type() == QEvent::WindowStateChange && OnSeen) OnSeen();
  return false;
}

// ---- TGLWindow: form and controls

TGLWindow::TGLWindow(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("GLWindow"));
  setWindowTitle(QStringLiteral("View window"));
  // The flags give no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  move(121, 54);
  resize(kClientWidth, kClientHeight);
  CreateControls();
  LayoutControls();
  DrawTimer = new QTimer(this);
  DrawTimer->setObjectName(QStringLiteral("DrawTimer"));
  DrawTimer->setInterval(kRedrawInterval);
  connect(DrawTimer, &QTimer::timeout, this, [this] { DrawTimerTimer(); });
  // This runs after the timer exists, so the Invalidate at the end of InitGL can schedule a
  // redraw.
  FormCreate();
}

TGLWindow::~TGLWindow() {
  DrawTimer->stop();
  // The frame buffer is deleted while its context is still alive; the surface, a member, goes
  // later.
  ReleaseContext();
  delete ViewDC.data();  // a canvas on a tab page would call back into this window
  if (GLWindow == this) GLWindow = nullptr;
}

void TGLWindow::CreateControls() {
  ControlBox = new QGroupBox(QStringLiteral("Control:"), this);
  ControlBox->setObjectName(QStringLiteral("ControlBox"));
  ControlBox->setAutoFillBackground(true);  // the canvas lies behind it
  XLabel = BoldLabel("X:", ControlBox, 8, 16);
  YLabel = BoldLabel("Y:", ControlBox, 8, 40);
  ZLabel = BoldLabel("Z:", ControlBox, 8, 64);
  DepthLabel = BoldLabel("Depth:", ControlBox, 8, 88);
  SetupLabel = BoldLabel("Setup:", ControlBox, 168, 0);
  ColorLabel = BoldLabel("Background color:", ControlBox, 320, 0);
  XBar = Bar("XBar", ControlBox, 24, 16, 121, 13);
  YBar = Bar("YBar", ControlBox, 24, 40, 121, 13);
  ZBar = Bar("ZBar", ControlBox, 24, 64, 121, 13);
  DepthBar = Bar("DepthBar", ControlBox, 48, 88, 95, 13);
  DepthBar->setValue(60);  // the depth every new context starts with: a model comes into view
  connect(XBar, &QScrollBar::valueChanged, this, [this] { XBarChange(); });
  connect(YBar, &QScrollBar::valueChanged, this, [this] { YBarChange(); });
  connect(ZBar, &QScrollBar::valueChanged, this, [this] { ZBarChange(); });
  connect(DepthBar, &QScrollBar::valueChanged, this, [this] { DepthBarChange(); });

  SetupCLB = new QListWidget(ControlBox);
  SetupCLB->setObjectName(QStringLiteral("SetupCLB"));
  SetupCLB->setGeometry(168, 16, 137, 121);
  // SetupCLBClick reads these rows by index, so their order matters.
  for (const char* Item : {"Alpha", "Texture", "Blend", "Wireframe", "Lighting"}) {
    auto* I = new QListWidgetItem(QString::fromLatin1(Item), SetupCLB);
    I->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    I->setCheckState(Qt::Unchecked);
  }
  // A click on a row or its box, and a change of a box by the keyboard.
  connect(SetupCLB, &QListWidget::itemChanged, this, [this] { SetupCLBClick(); });
  // Both signals can fire for one click; SetupCLBClick reads all five boxes afresh, so a second
  // run sets the same state.
  connect(SetupCLB, &QListWidget::itemClicked, this, [this] { SetupCLBClick(); });

  RotCB = new QCheckBox(QStringLiteral("Rotation:"), ControlBox);
  RotCB->setObjectName(QStringLiteral("RotCB"));
  QFont Bold = RotCB->font();
  Bold.setBold(true);
  RotCB->setFont(Bold);
  RotCB->setGeometry(8, 112, 97, 17);
  RotCB->setChecked(true);
  connect(RotCB, &QCheckBox::clicked, this, [this] { RotCBClick(); });

  RotAxis = new QComboBox(ControlBox);
  RotAxis->setObjectName(QStringLiteral("RotAxis"));
  RotAxis->addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
  // Index 1 is the Y axis, which auto-rotation turns at first.
  RotAxis->setCurrentIndex(1);
  RotAxis->setGeometry(96, 112, 33, 21);
  RotAxis->setMinimumContentsLength(1);

  ColorBox = new QComboBox(ControlBox);
  ColorBox->setObjectName(QStringLiteral("ColorBox"));
  ColorBox->setGeometry(320, 19, 145, 22);
  for (const QString& Ident : ColorIdents()) {
    TColor C;
    if (!IdentToColor(Ident, C) || C == clNone || C == clDefault) continue;
    // The item text drops the identifier's first two characters; the item data holds the colour
    // value that ColorBoxChange reads back.
    ColorBox->addItem(Swatch(ColorToQColor(C, palette())), Ident.mid(2), QVariant::fromValue<int>(C));
  }
  // The index is set before the signal is connected, so ColorBoxChange does not run here; InitGL's
  // clear colour is already black.
  ColorBox->setCurrentIndex(ColorBox->findData(QVariant::fromValue<int>(clBlack)));
  connect(ColorBox, &QComboBox::currentIndexChanged, this, [this] { ColorBoxChange(); });

  FrameBox = new QListWidget(this);
  FrameBox->setObjectName(QStringLiteral("FrameBox"));
  connect(FrameBox, &QListWidget::itemChanged, this, [this] { FrameBoxClick(); });
  connect(FrameBox, &QListWidget::itemClicked, this, [this] { FrameBoxClick(); });
}

void TGLWindow::LayoutControls() {
  // The control box along the bottom edge, the frame list along the right
  // edge above it, the canvas behind both.
  const int W = width(), H = height();
  ControlBox->setGeometry(0, H - kControlBoxHeight, W, kControlBoxHeight);
  // The height is kept at 0 or more when the window is shorter than the control panel.
  FrameBox->setGeometry(W - kFrameBoxWidth, 0, kFrameBoxWidth, std::max(0, H - kControlBoxHeight));
}

void TGLWindow::MakeStrip(const QRect& Frame) {
  // A fixed size sets the minimum and maximum sizes, which MakeWindow resets.
  setFixedSize(Frame.size());
  move(Frame.topLeft());
  Strip_ = true;
}

void TGLWindow::MakeWindow() {
  if (!Strip_) return;
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(kClientWidth, kClientHeight);
  Strip_ = false;
  // The strip lay under the main window: the window grows upwards where the
  // screen ends below it.
  if (QScreen* S = screen()) {
    const QRect Room = S->availableGeometry(), R = frameGeometry();
    // The window is clamped into the available area. On a 1920-pixel-wide area starting at 0, a
    // 697-pixel window at x = 1500 moves to 1223. The inner max keeps the upper bound at or above
    // the lower one when the window is larger than the screen, as std::clamp requires.
    move(std::clamp(R.left(), Room.left(), std::max(Room.left(), Room.right() + 1 - R.width())),
         std::clamp(R.top(), Room.top(), std::max(Room.top(), Room.bottom() + 1 - R.height())));
  }
}

void TGLWindow::showEvent(QShowEvent* E) {
  QWidget::showEvent(E);
  FormShow();
}

void TGLWindow::closeEvent(QCloseEvent* E) {
  FormClose();
  E->accept();
}

void TGLWindow::resizeEvent(QResizeEvent* E) {
  QWidget::resizeEvent(E);
  LayoutControls();  // a canvas on this window follows by itself
}

// ---- the context

void TGLWindow::ReleaseContext() {
  if (ViewRC) {
    // The frame buffer is deleted with its context current where possible; the reset after the
    // block covers the case where no context can be made current.
    if (MakeCurrent()) Fbo_.reset();
    ViewRC->doneCurrent();
    ViewRC.reset();
  }
  Fbo_.reset();
}

void TGLWindow::InitGL(QWidget* Wnd, int Width, int Height) {
  ReleaseContext();
  // Deleting the old canvas sets the QPointer to null before the new one is stored.
  delete ViewDC.data();
  ViewDC = new TGLCanvas(Wnd);
  // Lowering the canvas puts it beneath this window's controls in stacking order.
  if (Wnd == this) ViewDC->lower();  // the controls lie on top
  // Its window (this one, or the main window around a tab page) can be
  // resized, before or after it is first laid out: the picture follows.
  ViewDC->OnResized = [this](int W, int H) { CanvasResized(W, H); };
  ViewDC->OnSeen = [this] { Schedule(); };
  ViewDC->show();
  // The surface is made once and reused by every later InitGL.
  if (!Surface_) {
    Surface_ = std::make_unique<QOffscreenSurface>();
    Surface_->setFormat(ViewFormat());
    Surface_->create();
  }
  auto RC = std::make_unique<QOpenGLContext>();
  RC->setFormat(ViewFormat());
  // On failure, the previous context has already been released and the new one is discarded, so
  // ViewRC stays null.
  if (!Surface_->isValid() || !RC->create() || !RC->makeCurrent(Surface_.get())) {
    GLReady = false;
    throw Exception("The model view needs OpenGL, and no OpenGL rendering context could be made on this display.");
  }
  ViewRC = std::move(RC);
  GLReady = true;
  // A frame buffer needs a positive size: a width or height of 0 gives 1.
  Fbo_ = std::make_unique<QOpenGLFramebufferObject>(std::max(Width, 1), std::max(Height, 1),
                                                     QOpenGLFramebufferObject::Depth, GL_TEXTURE_2D, GL_RGBA8);
  Fbo_->bind();

  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glShadeModel(GL_FLAT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);  // alpha is never written
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // With w = 1 the light is positional, at (1, 1, 100); it is set with an identity modelview, so
  // it stays fixed relative to the eye.
  const GLfloat Position[] = {1, 1, 100, 1};
  const GLfloat White[] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, Position);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, White);
  glLightfv(GL_LIGHT0, GL_AMBIENT, White);
  glLightfv(GL_LIGHT0, GL_SPECULAR, White);
  // Lighting stays off until the Lighting box is ticked.
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);

  glViewport(0, 0, Width, Height);
  AngleX = AngleY = AngleZ = 0;
  ViewDepth = -30;
  AutoRotate = true;
  // One display-list name is reserved for the model, and DrawScene calls it.
  ModelListId = glGenLists(1);
  // Additive blending weighted by source alpha, used once the Blend box is ticked.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  SceneWidth = Width;
  SceneHeight = Height;
  Invalidate();
}

bool TGLWindow::MakeCurrent() {
  if (!ViewRC || !Surface_ || !ViewRC->makeCurrent(Surface_.get())) return false;
  // Binding the frame buffer here sends every caller's drawing into it rather than into the
  // surface.
  if (Fbo_) Fbo_->bind();
  return true;
}

void TGLWindow::SetTexturing(bool On) {
  if (!MakeCurrent()) return;
  On ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
  Invalidate();
}

void TGLWindow::SetLighting(bool On) {
  if (!GLReady || !MakeCurrent()) return;
  if (On) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
  }
  Invalidate();
}

void TGLWindow::ResizeViewport(int Width, int Height) {
  if (!GLReady || !MakeCurrent()) return;
  const QSize Want(std::max(Width, 1), std::max(Height, 1));
  // The frame buffer is remade only when its size changes, and the new one is bound at once.
  if (Fbo_ && Fbo_->size() != Want) {
    Fbo_ = std::make_unique<QOpenGLFramebufferObject>(Want, QOpenGLFramebufferObject::Depth, GL_TEXTURE_2D,
                                                       GL_RGBA8);
    Fbo_->bind();
  }
  glViewport(0, 0, Width, Height);
  Invalidate();
}

void TGLWindow::CanvasResized(int Width, int Height) {
  SceneWidth = Width;
  SceneHeight = Height;
  ResizeViewport(Width, Height);
}

void TGLWindow::DrawScene(int Width, int Height) {
  if (!GLReady || !MakeCurrent()) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // For a 689 x 575 canvas the aspect ratio is about 1.198; at a height of 0 the width is used
  // instead, which avoids a division by zero. The near plane is at 1 and the far plane at 5000.
  gluPerspective(45, Height != 0 ? double(Width) / Height : double(Width), 1, 5000);
  // The rotations act on the model first, turning it about its own origin, and the translation
  // then moves it ViewDepth units along z: -30 puts it 30 units in front of the eye.
  glTranslatef(0, 0, float(ViewDepth));
  glRotatef(float(AngleX), 1, 0, 0);
  glRotatef(float(AngleY), 0, 1, 0);
  glRotatef(float(AngleZ), 0, 0, 1);
  // The view turns in the projection: lighting sees the unturned model.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Only the clear remains visible when the list holds nothing.
  glCallList(ModelListId);
}

void TGLWindow::SetClearColor(TColor Color) {
  if (!MakeCurrent()) return;
  // Byte by byte as stored: a system colour is not resolved.
  const uint32_t C = static_cast<uint32_t>(Color);
  // The low byte is red: clNavy (0x800000) gives blue 128/255 and no red or green, and clBtnFace
  // gives red 15/255 and nothing else.
  glClearColor((C & 0xFF) / 255.0f, ((C >> 8) & 0xFF) / 255.0f, ((C >> 16) & 0xFF) / 255.0f, 0);
  Invalidate();
}

QImage TGLWindow::GrabFrame() {
  if (!Fbo_ || !MakeCurrent()) return QImage();
  const QSize S = Fbo_->size();
  QImage Img(S, QImage::Format_RGB32);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // The bytes B, G, R, A read into each 32-bit word form Format_RGB32's 0xAARRGGBB layout on a
  // little-endian machine; with 4-byte pixels, every row meets the 4-byte alignment.
  glReadPixels(0, 0, S.width(), S.height(), GL_BGRA, GL_UNSIGNED_BYTE, Img.bits());
  // Alpha is never written: the picture is opaque.
  for (int Y = 0; Y < S.height(); ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(Img.scanLine(Y));
    for (int X = 0; X < S.width(); ++X) Row[X] |= 0xFF000000u;
  }
  // GL returns the bottom row first; the vertical mirror puts the top row first.
  Img.mirror(false, true);  // in place: this runs for every frame shown
  return Img;
}

void TGLWindow::Invalidate() {
  Dirty_ = true;
  Schedule();
}

void TGLWindow::Schedule() {
  const bool Work = ViewDC && ViewDC->CanBeSeen() && ViewRC && (AutoRotate || Dirty_);
  // A running timer is not restarted, so its next tick is not pushed back.
  if (Work && DrawTimer && !DrawTimer->isActive()) DrawTimer->start();
}

void TGLWindow::SwapBuffers() {
  if (!ViewDC) return;
  QImage Frame = GrabFrame();
  if (Frame.isNull()) return;
  ViewDC->SetFrame(std::move(Frame));
  // FramesShown counts only the frames that reached the canvas.
  ++FramesShown;
}

// ---- handlers

void TGLWindow::FormCreate() {
  // A display without OpenGL leaves the view without a context; the model
  // preview reports it when it needs one.
  try {
    InitGL(this, width(), height());
  } catch (const std::exception&) {
    GLReady = false;
  }
}

void TGLWindow::FormShow() { DepthBarChange(); }

void TGLWindow::FormClose() {
  if (MakeCurrent()) {
    // The display list is deleted only while its context is current.
    glDeleteLists(ModelListId, 1);
    Fbo_.reset();
  }
  if (ViewRC) ViewRC->doneCurrent();
  ViewRC.reset();
  Fbo_.reset();
  // The canvas is emptied so that it shows its host's background rather than the last frame.
  if (ViewDC) ViewDC->Clear();
  // GLReady stays set; without a context nothing is drawn until the next InitGL.
  DrawTimer->stop();
}

void TGLWindow::XBarChange() {
  AngleX = XBar->value();
  Invalidate();
}

void TGLWindow::YBarChange() {
  AngleY = YBar->value();
  Invalidate();
}

void TGLWindow::ZBarChange() {
  AngleZ = ZBar->value();
  Invalidate();
}

void TGLWindow::DepthBarChange() {
  // Negation comes before the division, which truncates toward zero: a bar value of 61 gives -30,
  // and 600 gives -300.
  ViewDepth = -DepthBar->value() / 2;
  Invalidate();
}

void TGLWindow::RotCBClick() {
  AutoRotate = RotCB->isChecked();
  // A change of rotation alone needs no new frame: turning it on starts the timer, and turning it
  // off lets the next tick stop it.
  Schedule();
}

void TGLWindow::ColorBoxChange() {
  // The index is -1 when the box has no selection; otherwise the item data holds the colour value.
  if (ColorBox->currentIndex() >= 0) SetClearColor(static_cast<TColor>(ColorBox->currentData().toInt()));
}

void TGLWindow::SetupCLBClick() {
  if (!MakeCurrent()) return;
  auto Ticked = [this](int Row) { return SetupCLB->item(Row)->checkState() == Qt::Checked; };
  if (Ticked(0)) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.2f);  // the fragments at least this opaque
  } else {
    glDisable(GL_ALPHA_TEST);
  }
  Ticked(1) ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
  if (Ticked(2)) {
    glEnable(GL_BLEND);
    // With blending on, depth testing is switched off, so every face adds to the picture whatever
    // its order.
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
  }
  glPolygonMode(GL_FRONT_AND_BACK, Ticked(3) ? GL_LINE : GL_FILL);
  SetLighting(Ticked(4));
  Invalidate();
}

void TGLWindow::FrameBoxClick() {
  // The model list is rebuilt before the frame that shows it is scheduled.
  if (OnBuildModelList) OnBuildModelList();
  Invalidate();
}

void TGLWindow::DrawTimerTimer() {
  // Nobody would see the frame: the timer waits until the canvas is seen.
  if (!ViewDC || !ViewDC->CanBeSeen() || !ViewRC) {
    DrawTimer->stop();
    return;
  }
  if (AutoRotate) {
    switch (RotAxis->currentIndex()) {
      // Each tick adds one degree, roughly a full turn in six seconds at 16 ms per tick; the
      // scroll bars are not moved.
      case 0: ++AngleX; break;
      case 1: ++AngleY; break;
      case 2: ++AngleZ; break;
      default: break;
    }
  }
  // A frame is drawn only when the model turns or the picture has changed.
  if (AutoRotate || Dirty_) {
    DrawScene(SceneWidth, SceneHeight);
    SwapBuffers();
    Dirty_ = false;
  }
  if (!AutoRotate) DrawTimer->stop();  // still until the next change
}
