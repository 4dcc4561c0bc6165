/*
 * Builds the Select tool window and carries out its OK button. The button's handler runs
 * OKBtnClick under RunGuarded, then asks the owner for an update. OKBtnClick uses the owner's open
 * dialog to pick BMP files and adds each one to the active tab's dictionary through EditTxd and
 * AddTexture with the chosen format index. It reports progress and failures in the status bar,
 * lists the textures again on the way out and closes the window.
 */
#include "seltexfmt.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "addtex.h"
#include "catchpoint.h"
#include "delvunit.h"
#include "prompts.h"
#include "texio.h"

TSelTextureFormat* SelTextureFormat = nullptr;

TSelTextureFormat::TSelTextureFormat(TAppForm* Owner) : QDialog(Owner, Qt::Tool), Owner_(Owner) {
  setObjectName(QStringLiteral("SelTextureFormat"));
  setWindowTitle(QStringLiteral("Select"));
  setModal(false);
  Label1 = new QLabel(QStringLiteral("Select texture format:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  BitDepthBox = new QComboBox(this);
  BitDepthBox->setObjectName(QStringLiteral("BitDepthBox"));
  BitDepthBox->addItems(TextureFormatItems());
  // With index -1 no format is selected, and that index goes to AddTexture as it is if OK is
  // pressed without a choice.
  BitDepthBox->setCurrentIndex(-1);
  OKBtn = new QPushButton(QStringLiteral("&OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  Label2 = new QLabel(QStringLiteral("Note: after close this window you can select multiple files."), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(6, 6, 6, 6);
  L->setSpacing(4);
  L->addWidget(Label1);
  L->addWidget(BitDepthBox);
  L->addWidget(OKBtn);
  L->addWidget(Label2);
  // The window is at least 180 by 90 and grows to fit the layout.
  resize(QSize(180, 90).expandedTo(sizeHint()));
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // The update is asked for even when OKBtnClick raised an error.
    RunGuarded([this] { OKBtnClick(); });
    if (Owner_) Owner_->ScheduleUpdate();
  });
}

void TSelTextureFormat::showEvent(QShowEvent* E) {
  QDialog::showEvent(E);
  CentreOn(this, Owner_);
}

void TSelTextureFormat::OKBtnClick() {
  TFileDialog& Dlg = Owner_->OpenDlg;
  Dlg.Filter = QStringLiteral("*.bmp|*.bmp");
  // Cancelling the file dialog adds nothing but still reaches close below.
  if (Dlg.Execute()) {
    // The dialog stays open while another tab is active; it adds only where
    // the texture commands may.
    if (!Owner_->TexturesEditable()) {
      Owner_->SetStatusText(QStringLiteral("No texture was added"));
      ShowMessage(QStringLiteral("No texture was added: the active tab holds no texture dictionary that can be changed."));
      return;
    }
    TTXDArchive& Txd = *Owner_->ActiveTxd();
    const QStringList Files = Dlg.Files;
    const QString N = QString::number(Files.size());
    // The list shows what was added, also when a file fails part-way.
    struct TRelist {
      TAppForm* F;
      ~TRelist() {
        F->ItemBox->clear();
        RunGuarded([this] { F->ListTextures(); });
      }
    } Relist{Owner_};
    int Added = 0;
    QStringList NotAdded;
    for (int I = 0; I < Files.size(); ++I) {
      // Built before this file is tried, so it holds the count so far: if the third of five fails
      // after two were added, it reads "Added 2 of 5 textures, stopped at" and that file's name.
      const QString Stopped = QStringLiteral("Added ") + QString::number(Added) + QStringLiteral(" of ") + N +
                              QStringLiteral(" textures, stopped at ") + FileNameOf(Files[I]);
      Owner_->EditTxd(Stopped, [&] {
        const QSize Size = BitmapSizeOf(Files[I]);
        std::string Why;
        // Each texture is named after its file and sized from the bitmap's own width and height.
        if (AddTexture(Txd, TextureBaseName(Files[I]), std::string(), PathBytes(Files[I]), std::string(),
                       BitDepthBox->currentIndex(), Size.width(), Size.height(), &Why)) {
          ++Added;
          return;
        }
        // A failed file shows the message and is noted with its reason, and the loop goes on with
        // the next file.
        ShowMessage(QString::fromLatin1(TXD_DEPTH_ERROR_TEXT));
        NotAdded << FileNameOf(Files[I]) + QStringLiteral(": ") + Latin1(Why);
      });
      // I + 1 counts the files tried, whether or not they were added.
      Owner_->SetStatusText(QStringLiteral("Selected: ") + N + QStringLiteral(" added textures: ") +
                            QString::number(I + 1));
      Owner_->StatBar->repaint();
    }
    // The count above went on per file; what was not added is said last.
    if (!NotAdded.isEmpty())
      Owner_->SetStatusText(QStringLiteral("Added ") + QString::number(Added) + QStringLiteral(" of ") + N +
                            QStringLiteral(" textures - not added: ") + NotAdded.join(QStringLiteral("; ")));
  }
  close();
}
