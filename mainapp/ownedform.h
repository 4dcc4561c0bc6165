// A form of the main window that acts alone: it may disable the main window
// while it is shown. Like every dialog of the main window it is a child
// window of it, of a dialog's or a tool window's type, so the window system
// keeps it above its owner (a plain window would have no owner there and
// could slip behind the disabled main window). A disabled window disables
// its child windows too: an owned form on screen stays usable while its
// owner is disabled.
#pragma once

#include <QWidget>
#include <functional>

class TAppForm;

class TOwnedForm : public QWidget {
  Q_OBJECT
 public:
  // Flags: Qt::Dialog or Qt::Tool with the form's hints; a plain window's
  // type is taken as a dialog's.
  TOwnedForm(TAppForm* Owner, Qt::WindowFlags Flags);
  TAppForm* Owner() const { return Owner_; }

  // Shows the window above the others, with the focus.
  void Present();
  // Moves the window's centre onto the owner's or the screen's.
  void CentreOnOwner();
  void CentreOnScreen();
  // The owner takes no input until EnableOwner; the owned forms on screen
  // stay usable.
  void DisableOwner();
  void EnableOwner();
  // Runs Fn; an error it raises is shown in a message box above this form
  // (one above the disabled main window would be disabled too). Returns
  // false then.
  bool Guard(const std::function<void()>& Fn);

 protected:
  void showEvent(QShowEvent* E) override;

 private:
  TAppForm* Owner_;
};

// The form held in Global when it belongs to Owner; otherwise a new one for
// Owner becomes Global.
template <class TForm>
TForm* FormOf(TForm*& Global, TAppForm* Owner) {
  if (!Global || Global->Owner() != Owner) Global = new TForm(Owner);
  return Global;
}
