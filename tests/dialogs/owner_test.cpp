// Every window of the main window stays above it (the choice window above
// the new-file window): the window system is told whose window it is
// (WM_TRANSIENT_FOR), so clicking the window below never hides a form
// behind it, and a form that disables the main window is usable itself.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <functional>

#include "RenameFrm.h"
#include "aboutdelv.h"
#include "addtex.h"
#include "choiceunit.h"
#include "delvOptions.h"
#include "dialogfixture.h"
#include "gotofrm.h"
#include "newfile.h"
#include "seltexfmt.h"

namespace {

// The window the X server holds as W's owner; 0 when it has none.
xcb_window_t TransientFor(QWidget* W) {
  auto* X = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!X) return 0;
  xcb_connection_t* C = X->connection();
  xcb_get_property_cookie_t Cookie =
      xcb_get_property(C, 0, xcb_window_t(W->winId()), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_reply_t* R = xcb_get_property_reply(C, Cookie, nullptr);
  if (!R) return 0;
  xcb_window_t Owner = 0;
  if (xcb_get_property_value_length(R) >= int(sizeof Owner))
    Owner = *static_cast<xcb_window_t*>(xcb_get_property_value(R));
  free(R);
  return Owner;
}

class Owned : public DialogTest {};

TEST_F(Owned, EveryWindowOfTheMainWindowIsTransientForIt) {
  Start();
  ASSERT_NE(qGuiApp->nativeInterface<QNativeInterface::QX11Application>(), nullptr) << "the tests run on X11";
  struct {
    const char* Name;
    std::function<QWidget*()> Show;
    bool DisablesMain;
    std::function<QWidget*()> Above = {};  // the main window when not set
  } Cases[] = {
      {"New", [this] { F->actNew->trigger(); return NewFileFormOf(F.get()); }, true},
      // Shown over the new-file window, which has disabled the main window;
      // a click on that window must not hide it.
      {"Choice", [this] { NewFileFormOf(F.get())->NewImgArClick(); return ChoiceFormOf(F.get()); }, true,
       [this] { return static_cast<QWidget*>(NewFileFormOf(F.get())); }},
      {"About", [this] { F->actAbout->trigger(); return AboutFormOf(F.get()); }, true},
      {"Options", [this] { F->actOptions->trigger(); return OptionsFormOf(F.get()); }, true},
      {"Goto", [this] { auto* W = new TGotoForm(F.get()); W->show(); return W; }, false},
      {"Rename", [this] { auto* W = new TRenameForm(F.get()); W->show(); return W; }, false},
      {"Select", [this] { auto* W = new TSelTextureFormat(F.get()); W->show(); return W; }, false},
      {"Add texture", [this] { auto* W = new TAddTexForm(F.get()); W->show(); return W; }, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    QWidget* W = C.Show();
    QApplication::processEvents();
    ASSERT_TRUE(W->isVisible());
    QWidget* Above = C.Above ? C.Above() : F.get();
    EXPECT_EQ(TransientFor(W), xcb_window_t(Above->winId()));
    // Whatever it does to the main window, the form itself takes input.
    EXPECT_TRUE(W->isEnabled());
    EXPECT_EQ(F->isEnabled(), !C.DisablesMain);
    if (W == NewFileFormOf(F.get())) continue;  // the choice window is shown over it next
    W->close();
    CloseNewFileWindows(F.get());
    EXPECT_TRUE(F->isEnabled());
  }
}

}  // namespace
