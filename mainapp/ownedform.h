// A form of the main window that is a window of its own rather than a child:
// a disabled main window would disable its children too. It stays above its
// owner, goes with it, and does not keep the program running.
#pragma once

#include <QWidget>
#include <functional>

class TAppForm;

class TOwnedForm : public QWidget {
  Q_OBJECT
 public:
  TOwnedForm(TAppForm* Owner, Qt::WindowFlags Flags);
  TAppForm* Owner() const { return Owner_; }

  // Shows the window above the others, with the focus.
  void Present();
  // Moves the window's centre onto the owner's or the screen's.
  void CentreOnOwner();
  void CentreOnScreen();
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
