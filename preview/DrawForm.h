// The view window: the OpenGL context the model is drawn in, the view
// transform (three angles and a depth), the redraw timer, the control panel
// and the frame list.
//
// The context draws into a frame buffer of its own, not into a window, so it
// exists from the start whether or not any window is shown; every frame is
// read back and shown by a canvas on the window drawn into (the view window
// itself, or the page of a model tab).
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "vclcolors.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QScrollBar;
class QTimer;

// The window drawn into: shows the last frame, its lower left corner at the
// canvas's lower left corner as GL places its viewport. It covers its host.
class TGLCanvas : public QWidget {
 public:
  explicit TGLCanvas(QWidget* Host);
  void SetFrame(QImage Frame);
  void Clear();
  const QImage& Frame() const { return Frame_; }
  // Whether a frame drawn now would be seen: shown, and its window not
  // minimised.
  bool CanBeSeen() const;
  std::function<void(int W, int H)> OnResized;
  // The canvas may have come into sight: shown, or its window restored.
  std::function<void()> OnSeen;

 protected:
  void paintEvent(QPaintEvent* E) override;
  void showEvent(QShowEvent* E) override;
  bool eventFilter(QObject* O, QEvent* E) override;

 private:
  QImage Frame_;
};

class TGLWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TGLWindow(QWidget* Parent = nullptr);
  ~TGLWindow() override;

  // ---- controls
  QGroupBox* ControlBox = nullptr;
  QLabel *XLabel = nullptr, *YLabel = nullptr, *ZLabel = nullptr, *DepthLabel = nullptr, *SetupLabel = nullptr,
         *ColorLabel = nullptr;
  QScrollBar *XBar = nullptr, *YBar = nullptr, *ZBar = nullptr, *DepthBar = nullptr;
  QListWidget* SetupCLB = nullptr;  // "Alpha", "Texture", "Blend", "Wireframe", "Lighting"
  QCheckBox* RotCB = nullptr;
  QComboBox* RotAxis = nullptr;
  QComboBox* ColorBox = nullptr;     // item data: the colour value
  QListWidget* FrameBox = nullptr;   // one checkable row per root frame; data: the frame index
  QTimer* DrawTimer = nullptr;

  // ---- view state, read and written by the main window's preview too
  uint32_t ModelListId = 0;
  int32_t ViewDepth = -30;
  int32_t AngleX = 0, AngleY = 0, AngleZ = 0;
  bool AutoRotate = true;

  // ---- context state
  QPointer<TGLCanvas> ViewDC;            // the window drawn into
  std::unique_ptr<QOpenGLContext> ViewRC;
  bool GLReady = false;
  int SceneWidth = 0, SceneHeight = 0;   // the canvas's size: the aspect ratio
  int FramesShown = 0;                   // frames handed to the canvas

  // The main window's model-list compile, run by a click on the frame list.
  std::function<void()> OnBuildModelList;

  // A new context drawing into Wnd (this window or a tab page), the view
  // reset. Raises Exception when no context can be made.
  void InitGL(QWidget* Wnd, int Width, int Height);
  // Makes the context current with its frame buffer bound; false without one.
  bool MakeCurrent();
  void SetTexturing(bool On);
  void SetLighting(bool On);
  void ResizeViewport(int Width, int Height);
  void DrawScene(int Width, int Height);
  void SetClearColor(TColor Color);
  // Shows the frame drawn last on the canvas.
  void SwapBuffers();
  // The frame buffer as it is now, top row first; null without a context.
  QImage GrabFrame();
  // Something the frame shows has changed: it is drawn again with the next
  // tick, once the canvas can be seen.
  void Invalidate();
  // A strip of fixed size at Frame that carries only the controls, while a
  // model file is drawn in its tab; and back to a sizeable window of its own
  // size, where a model drawn into this window can be seen.
  void MakeStrip(const QRect& Frame);
  void MakeWindow();
  bool IsStrip() const { return Strip_; }

  // ---- handlers
  void FormCreate();
  void FormShow();
  void FormClose();
  void XBarChange();
  void YBarChange();
  void ZBarChange();
  void DepthBarChange();
  void RotCBClick();
  void ColorBoxChange();
  void SetupCLBClick();
  void FrameBoxClick();
  void DrawTimerTimer();

 protected:
  void showEvent(QShowEvent* E) override;
  void closeEvent(QCloseEvent* E) override;
  void resizeEvent(QResizeEvent* E) override;

 private:
  void CreateControls();
  void LayoutControls();
  void ReleaseContext();
  // The canvas's size is the viewport's and gives the aspect ratio.
  void CanvasResized(int Width, int Height);
  // Runs the timer while a tick has work: the canvas can be seen and the
  // model turns or a frame is due.
  void Schedule();

  std::unique_ptr<QOffscreenSurface> Surface_;
  std::unique_ptr<QOpenGLFramebufferObject> Fbo_;
  bool Strip_ = false;
  bool Dirty_ = false;
};

extern TGLWindow* GLWindow;
