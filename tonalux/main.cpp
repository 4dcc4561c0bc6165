/*
 * Runs the converter form in a Qt event loop, centred on the primary screen's available area when
 * there is one.
 */
#include <QApplication>
#include <QScreen>

#include "tonaluxunit.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  TTonaluxForm TonaluxForm;
  if (QScreen* S = App.primaryScreen())
    TonaluxForm.move(S->availableGeometry().center() - TonaluxForm.rect().center());
  TonaluxForm.show();
  return App.exec();
}
