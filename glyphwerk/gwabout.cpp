/*
 * Builds the fixed-size about dialog: a read-only help memo on the left filled from HelpLines, and
 * a bold red product label on the right. Also defines the global AboutForm pointer, which main
 * sets and the main form's About action fills if it is still null.
 */
#include "gwabout.h"

#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>

TAboutForm* AboutForm = nullptr;

const QStringList& TAboutForm::HelpLines() {
  // Built once, on the first call. The final empty entry makes the joined text end with a newline.
  static const QStringList Lines = {
      "A little Help :)",
      "1. Extract font alpha from",
      "fonts.txd as bmp.",
      "2. Load into Glyphwerk.",
      "3. Select glyph and click right",
      "mouse button, select copy.",
      "4. After glyph is possible",
      "paste into graphics editor ",
      "5. Glyph size = 32x40",
      "6. Yoy can create your own ",
      "glyph and paste it",
      "7. Click save.",
      "8. Add saved Font into ",
      "fonts.txd ",
      "",
  };
  return Lines;
}

TAboutForm::TAboutForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("AboutForm");
  setWindowTitle("About ...");
  // At a fixed 260 x 124, the memo covers x 2..171 and the label x 176..257. The children are
  // placed by geometry, not by a layout.
  setFixedSize(260, 124);
  QFont Small = font();
  Small.setPointSize(8);
  setFont(Small);

  HelpMemo = new QPlainTextEdit(this);
  HelpMemo->setObjectName("HelpMemo");
  HelpMemo->setGeometry(2, 2, 169, 121);
  HelpMemo->setReadOnly(true);
  HelpMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  HelpMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  HelpMemo->setPlainText(HelpLines().join('\n'));

  AboutLbl = new QLabel("Glyphwerk v 1.0", this);
  AboutLbl->setObjectName("AboutLbl");
  AboutLbl->setGeometry(176, 8, 81, 97);
  AboutLbl->setWordWrap(true);
  AboutLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  AboutLbl->setAttribute(Qt::WA_TranslucentBackground);
  QFont F("MS Sans Serif");
  F.setPointSize(8);
  F.setBold(true);
  AboutLbl->setFont(F);
  QPalette P = AboutLbl->palette();
  P.setColor(QPalette::WindowText, Qt::red);
  AboutLbl->setPalette(P);
}
