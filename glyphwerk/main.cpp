/*
 * Runs the glyph editor: the main form, its about box as a child, then the event loop.
 */
#include <QApplication>

#include "gwabout.h"
#include "gwunit.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  QApplication::setApplicationName("Glyphwerk");
  TFSForm FSForm;
  AboutForm = new TAboutForm(&FSForm);
  FSForm.show();
  return App.exec();
}
