// The document list view of an archive tab: it holds no data. The owner sets
// its row count and answers each row when the view asks for it, which is only
// for the rows that are drawn.
#pragma once

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QIcon>
#include <QItemSelection>
#include <QWidget>
#include <functional>
#include <set>
#include <vector>

class QAbstractItemView;
class QTableView;
class QListView;
class QMenu;
class QStackedLayout;

// One row as the owner fills it.
struct TListItem {
  QString Caption;
  QString SubItems[3];
  int ImageIndex = -1;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// The lines an icon view shows of Name in Width pixels: broken at any
// character onto a second line; a name too long for two loses its middle.
QStringList IconNameLines(const QString& Name, const QFontMetrics& M, int Width);

class TFileListView;

class TFileListModel : public QAbstractTableModel {
 public:
  explicit TFileListModel(TFileListView* View) : View_(View) {}

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation O, int Role) const override;

  void SetRowCount(int N);
  int RowCount() const { return Rows_; }
  void RowsChanged();  // every row is asked for again

  // Rows asked for since the last SetRowCount, when tracking is on (tests).
  static bool TrackRequests;
  mutable std::set<int> RowsAsked;

 private:
  TFileListView* View_;
  int Rows_ = 0;
};

class TFileListView : public QWidget {
  Q_OBJECT
 public:
  TFileListView(QWidget* Parent, const std::vector<QIcon>* SmallImages, const std::vector<QIcon>* LargeImages);

  int Tag = -1;  // the document slot of the tab that owns the view

  // Row data; called for every row drawn or measured.
  std::function<void(TFileListView* Sender, int Row, TListItem& Item)> OnData;
  // A row gained (Selected true) or lost its selection on its own.
  std::function<void(TFileListView* Sender, int Row, bool Selected)> OnSelectItem;
  // Any change of the selection.
  std::function<void()> OnSelectionChanged;

  int RowCount() const { return Model_->RowCount(); }
  void SetRowCount(int N);
  int SelCount() const;
  std::vector<int> SelectedRows() const;  // ascending
  int Selected() const;                    // first selected row, -1 when none
  bool IsRowSelected(int Row) const;
  void SelectRow(int Row, bool Select = true);
  void SelectAll();
  void ClearSelection();
  void SetFocusRow(int Row);
  int FocusRow() const;

  // Position of a row's top left corner in the view's client area.
  QPoint ItemPosition(int Row) const;
  void ScrollBy(int Dx, int Dy);
  void Repaint();

  TViewStyle ViewStyle() const { return Style_; }
  void SetViewStyle(TViewStyle S);

  void SetPopupMenu(QMenu* M) { Popup_ = M; }
  void SetColors(const QColor& Background, const QFont& Font);

  TFileListModel* Model() const { return Model_; }
  QTableView* Table() const { return Table_; }
  QAbstractItemView* CurrentView() const;

  void FillRow(int Row, TListItem& Item) const;
  const std::vector<QIcon>* SmallImages() const { return Small_; }
  const std::vector<QIcon>* LargeImages() const { return Large_; }

 private:
  void FitSizeColumn();
  void SelectionChanged(const QItemSelection& Sel, const QItemSelection& Desel);
  void ShowPopup(const QPoint& Pos);

  TFileListModel* Model_;
  QTableView* Table_;
  QListView* List_ = nullptr;  // made when a style other than report is chosen
  QStackedLayout* Stack_;
  const std::vector<QIcon>* Small_;
  const std::vector<QIcon>* Large_;
  TViewStyle Style_ = vsReport;
  QMenu* Popup_ = nullptr;
};
