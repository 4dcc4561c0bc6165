// File-type associations in the user's freedesktop store (under
// $XDG_DATA_HOME): a shared-mime-info package per type, the program's desktop
// entry, the type and program icons in the hicolor theme, and the
// default-application association in mimeapps.list. Only what this layer
// wrote is ever removed; other programs' types and associations stay.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

struct TDesktopProgram {
  QString Id;            // desktop entry id without ".desktop"
  QString Name;          // shown by the desktop
  QString Path;          // full path of the program file
  QList<QImage> Icons;   // any sizes; the nearest larger one is scaled
};

struct TDesktopFileType {
  QString MimeType;  // "application/x-..."
  QString Comment;
  QString Glob;      // "*.ext"; matched without regard to case
  QList<QImage> Icons;
};

class TDesktopStore {
 public:
  // DataHome: the user's data folder; UserDataHome() by default.
  explicit TDesktopStore(QString DataHome = UserDataHome());
  // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
  static QString UserDataHome();
  const QString& DataHome() const { return DataHome_; }

  // Both return true when they changed a file; a second call with the same
  // arguments changes nothing. A file that cannot be written or removed
  // raises Exception naming it and the cause.
  bool Register(const TDesktopProgram& Program, const TDesktopFileType& Type);
  bool Unregister(const TDesktopProgram& Program, const TDesktopFileType& Type);
  bool IsRegistered(const TDesktopProgram& Program, const TDesktopFileType& Type) const;

  // Rebuilds the desktop's caches of the store with update-mime-database and
  // update-desktop-database, each where installed. Returns the tools run;
  // one that fails raises Exception with its message.
  QStringList Refresh() const;

  QString PackagePath(const TDesktopProgram& Program, const TDesktopFileType& Type) const;
  QString DesktopEntryPath(const TDesktopProgram& Program) const;
  QString MimeAppsPath() const;
  // Context "mimetypes" or "apps".
  QString IconPath(const QString& Context, const QString& IconName, int Size) const;
  static QString TypeIconName(const TDesktopFileType& Type);

  static constexpr int IconSizes[] = {16, 32, 48};

 private:
  QString DataHome_;
};

// A program path as one quoted argument of a desktop entry's Exec key.
QString DesktopExecArgument(const QString& Path);
