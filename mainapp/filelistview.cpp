/*
 * Shows an owner's rows without storing them: TFileListModel reports a row count and, on every
 * data request, asks the view's FillRow, which calls the owner's OnData callback, so only rows Qt
 * draws or measures are fetched. TFileListView stacks a report table and, once a non-report style
 * is chosen, a list view over the same model and the same selection model, so switching styles
 * keeps the selection and one selectionChanged connection serves both. Selection changes reach the
 * owner through OnSelectItem for single rows and OnSelectionChanged for any change. SetRowCount
 * resets the model and must follow any change in the owner's row total.
 */
#include "filelistview.h"

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

// Off by default; when set, data() records each requested row in RowsAsked, which SetRowCount
// empties.
bool TFileListModel::TrackRequests = false;

namespace {

// Home and End go to the first and last row, as in every desktop list (a
// table's own Home and End move across the columns of one row). With Shift
// they extend the selection, which the view does for any cursor move.
class TRowTable : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  // Only Home and End on a non-empty model are handled here; every other action, and both keys on
  // an empty model, fall back to the table's own movement.
  QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override {
    if ((Action == MoveHome || Action == MoveEnd) && model() && model()->rowCount() > 0) {
      // With no current index the column is -1, so the cursor lands in column 0.
      const int Column = std::max(0, currentIndex().column());
      return model()->index(Action == MoveHome ? 0 : model()->rowCount() - 1, Column);
    }
    return QTableView::moveCursor(Action, Modifiers);
  }
};

// Room left between the items of a grid.
constexpr int kCellMargin = 4;

// Icon view names on two lines, broken at any character: names that differ
// only at their end (air_grnd01.dff ... air_grnd06.dff) stay apart.
class TIconNameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // In icon mode (decoration on top) the style draws the background, focus and icon with the text
  // removed, and the name is then drawn here as the lines IconNameLines gives; other modes use the
  // default painting.
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyleOptionViewItem O(Option);
    initStyleOption(&O, Index);
    if (O.decorationPosition != QStyleOptionViewItem::Top) return QStyledItemDelegate::paint(P, Option, Index);
    const QString Name = O.text;
    O.text.clear();
    const QWidget* W = O.widget;
    (W ? W->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &O, P, W);
    // The text area starts 4 px below the icon and is inset 2 px on each side; sizeHint reserves
    // the same 4 px.
    QRect Text = O.rect.adjusted(2, O.decorationSize.height() + 4, -2, 0);
    const QString Lines = IconNameLines(Name, O.fontMetrics, Text.width()).join(QLatin1Char('\n'));
    const bool Selected = O.state & QStyle::State_Selected;
    const QPalette::ColorGroup Group = O.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    P->save();
    P->setFont(O.font);
    if (Selected)
      P->fillRect(P->boundingRect(Text, Qt::AlignHCenter | Qt::AlignTop, Lines), O.palette.brush(Group, QPalette::Highlight));
    P->setPen(O.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
    P->drawText(Text, Qt::AlignHCenter | Qt::AlignTop, Lines);
    P->restore();
  }
  // In icon mode the height is at least icon + 4 + two text lines + 2, so a name broken onto a
  // second line is not clipped.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize S = QStyledItemDelegate::sizeHint(Option, Index);
    QStyleOptionViewItem O(Option);
    initStyleOption(&O, Index);
    if (O.decorationPosition == QStyleOptionViewItem::Top)
      S.setHeight(std::max(S.height(), O.decorationSize.height() + 4 + 2 * O.fontMetrics.height() + 2));
    // Every item as wide as its grid cell: the names get all the room there is.
    if (auto* L = qobject_cast<const QListView*>(O.widget); L && L->gridSize().isValid())
      S.setWidth(L->gridSize().width() - kCellMargin);
    return S;
  }
};

}  // namespace

// A name that fits is returned as one line. Otherwise Cut grows from 1 while the next longer
// prefix still fits, so the first line is the longest fitting prefix, at least one character even
// if that overflows. For instance, with every character 10 px wide and Width 60, a 15-character
// name keeps 6 characters on line one; the other 9 need 90 px and lose their start to an ellipsis
// on line two, so the end of the name still shows.
QStringList IconNameLines(const QString& Name, const QFontMetrics& M, int Width) {
  if (M.horizontalAdvance(Name) <= Width) return {Name};
  int Cut = 1;
  while (Cut < Name.size() && M.horizontalAdvance(Name.left(Cut + 1)) <= Width) ++Cut;
  // The rest on the second line; when that is still too long the name loses
  // its middle there, never its end, where names differ.
  return {Name.left(Cut), M.elidedText(Name.mid(Cut), Qt::ElideLeft, Width)};
}

// Both counts give 0 under a valid parent: the model is a flat table.
int TFileListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Rows_; }

// Four columns: the caption and the three sub-items.
int TFileListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 4; }

// Every accepted request calls FillRow afresh and nothing is cached, so OnData must be cheap and
// its answer current. Rows past Rows_ and roles other than display, decoration and tooltip get an
// empty value; tooltips show the same text as the cell.
QVariant TFileListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= Rows_) return QVariant();
  if (Role != Qt::DisplayRole && Role != Qt::DecorationRole && Role != Qt::ToolTipRole) return QVariant();
  if (Role == Qt::DecorationRole && Index.column() != 0) return QVariant();
  if (TrackRequests) RowsAsked.insert(Index.row());
  TListItem Item;
  View_->FillRow(Index.row(), Item);
  if (Role == Qt::DecorationRole) {
    // The icon style takes its pictures from the large image list, every other style from the
    // small one; an ImageIndex of -1 or past the list's end leaves the cell without an icon.
    const std::vector<QIcon>* Images = View_->ViewStyle() == vsIcon ? View_->LargeImages() : View_->SmallImages();
    if (Images && Item.ImageIndex >= 0 && Item.ImageIndex < static_cast<int>(Images->size()))
      return (*Images)[Item.ImageIndex];
    return QVariant();
  }
  if (Index.column() == 0) return Item.Caption;
  // Columns 1 to 3 map to SubItems[0] to SubItems[2].
  return Item.SubItems[Index.column() - 1];
}

QVariant TFileListModel::headerData(int Section, Qt::Orientation O, int Role) const {
  if (O != Qt::Horizontal || Role != Qt::DisplayRole) return QVariant();
  static const char* const Names[] = {"Name", "Type", "Size", "Index"};
  // Sections outside 0..3 get no caption.
  return Section >= 0 && Section < 4 ? QString::fromLatin1(Names[Section]) : QVariant();
}

// A negative count is stored as 0. The reset makes every attached view drop its rows and selection
// and ask again.
void TFileListModel::SetRowCount(int N) {
  beginResetModel();
  Rows_ = std::max(0, N);
  RowsAsked.clear();
  endResetModel();
}

void TFileListModel::RowsChanged() {
  // One dataChanged covering all rows and all four columns; nothing is sent on an empty model.
  if (Rows_ > 0) emit dataChanged(index(0, 0), index(Rows_ - 1, 3));
}

TFileListView::TFileListView(QWidget* Parent, const std::vector<QIcon>* SmallImages,
                             const std::vector<QIcon>* LargeImages)
    : QWidget(Parent), Small_(SmallImages), Large_(LargeImages) {
  // The model's constructor takes the view rather than a QObject parent, so ownership is given by
  // setParent on the next line.
  Model_ = new TFileListModel(this);
  Model_->setParent(this);
  Stack_ = new QStackedLayout(this);
  Stack_->setContentsMargins(0, 0, 0, 0);
  Table_ = new TRowTable(this);
  Table_->setModel(Model_);
  Table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table_->setShowGrid(true);
  Table_->setWordWrap(false);
  Table_->setIconSize(QSize(16, 16));
  Table_->verticalHeader()->hide();
  Table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row height is the font height plus 4, never below 18 px; SetColors recomputes it when the font
  // changes.
  Table_->verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
  Table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  Table_->horizontalHeader()->setHighlightSections(false);
  Table_->setColumnWidth(0, 160);
  Table_->setColumnWidth(1, 50);
  // Column 2 depends on the font, so its width is measured rather than fixed.
  FitSizeColumn();
  Table_->setColumnWidth(3, 50);
  Table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) { ShowPopup(Table_->viewport()->mapToGlobal(P)); });
  // The list view made later shares this selection model, so this one connection reports selection
  // changes from both views.
  connect(Table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFileListView::SelectionChanged);
  Stack_->addWidget(Table_);
  // The selection stays visible when the view loses focus.
  QPalette P = Table_->palette();
  P.setColor(QPalette::Inactive, QPalette::Highlight, P.color(QPalette::Active, QPalette::Highlight));
  P.setColor(QPalette::Inactive, QPalette::HighlightedText, P.color(QPalette::Active, QPalette::HighlightedText));
  Table_->setPalette(P);
}

void TFileListView::FitSizeColumn() {
  // Room for the sizes of big entries ("99999999 kB") in the table's font.
  const int Text = QFontMetrics(Table_->font()).horizontalAdvance(QStringLiteral("99999999 kB"));
  // For instance, a text advance of 70 px and a focus margin of 2 px give 70 + 4 + 8 = 82 px; the
  // column is never narrower than 70 px.
  Table_->setColumnWidth(2, std::max(70, Text + 2 * Table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8));
}

// Without an OnData callback the item is left as passed in, which for data() is a default
// TListItem.
void TFileListView::FillRow(int Row, TListItem& Item) const {
  if (!OnData) return;
  try {
    // OnData takes a non-const sender, while FillRow is const because the model calls it from its
    // const data().
    OnData(const_cast<TFileListView*>(this), Row, Item);
  } catch (...) {
    // A row that cannot be read shows empty; painting must go on.
    Item = TListItem();
  }
}

void TFileListView::SetRowCount(int N) {
  Model_->SetRowCount(N);
  // A model reset clears the selection model without emitting selectionChanged, so
  // SelectionChanged does not run and the owner is told here.
  if (OnSelectionChanged) OnSelectionChanged();
}

int TFileListView::SelCount() const {
  return static_cast<int>(SelectedRows().size());
}

// Selection ranges can overlap or repeat a row, so they are sorted by top and each row is pushed
// once: Last holds the highest row pushed so far. Ranges 2-5 and 4-7 give 2, 3, 4, 5 and then only
// 6, 7.
std::vector<int> TFileListView::SelectedRows() const {
  std::vector<std::pair<int, int>> Ranges;
  for (const QItemSelectionRange& R : Table_->selectionModel()->selection())
    Ranges.emplace_back(R.top(), R.bottom());
  std::sort(Ranges.begin(), Ranges.end());
  std::vector<int> Rows;
  int Last = -1;
  for (auto& [Top, Bottom] : Ranges)
    for (int I = std::max(Top, Last + 1); I <= Bottom; ++I) {
      Rows.push_back(I);
      Last = I;
    }
  return Rows;
}

int TFileListView::Selected() const {
  // The smallest top of all ranges; ranges are not in row order, so each one is checked.
  int Best = -1;
  for (const QItemSelectionRange& R : Table_->selectionModel()->selection())
    if (Best < 0 || R.top() < Best) Best = R.top();
  return Best;
}

bool TFileListView::IsRowSelected(int Row) const {
  // Column 0 stands for the row, since the table selects whole rows.
  return Table_->selectionModel()->isSelected(Model_->index(Row, 0));
}

void TFileListView::SelectRow(int Row, bool Select) {
  if (Row < 0 || Row >= RowCount()) return;
  // All four columns are selected to match whole-row selection; rows out of range are ignored.
  // Selecting adds to the selection already there.
  QItemSelection S(Model_->index(Row, 0), Model_->index(Row, 3));
  Table_->selectionModel()->select(S, Select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void TFileListView::SelectAll() {
  if (RowCount() == 0) return;
  // On an empty model nothing is selected.
  QItemSelection S(Model_->index(0, 0), Model_->index(RowCount() - 1, 3));
  Table_->selectionModel()->select(S, QItemSelectionModel::Select);
}

void TFileListView::ClearSelection() { Table_->selectionModel()->clearSelection(); }

void TFileListView::SetFocusRow(int Row) {
  if (Row < 0 || Row >= RowCount()) return;
  // NoUpdate moves only the focus; the selection stays as it is.
  Table_->selectionModel()->setCurrentIndex(Model_->index(Row, 0), QItemSelectionModel::NoUpdate);
}

int TFileListView::FocusRow() const {
  QModelIndex I = Table_->selectionModel()->currentIndex();
  return I.isValid() ? I.row() : -1;
}

QAbstractItemView* TFileListView::CurrentView() const {
  // Until a non-report style has created the list, the table is the view.
  if (Style_ == vsReport || !List_) return Table_;
  return List_;
}

QPoint TFileListView::ItemPosition(int Row) const {
  QAbstractItemView* V = CurrentView();
  QRect R = V->visualRect(Model_->index(Row, 0));
  return R.topLeft();
}

void TFileListView::ScrollBy(int Dx, int Dy) {
  QAbstractItemView* V = CurrentView();
  // Scroll bars count rows (report) or pixels; move by whole rows in reports.
  if (V == Table_) {
    // For instance, Dy 200 with 20 px rows scrolls 10 rows; the division truncates, so Dy 30
    // scrolls 1 row and Dy -30 scrolls back 1. The horizontal bar stays in pixels.
    int RowH = std::max(1, Table_->verticalHeader()->defaultSectionSize());
    Table_->verticalScrollBar()->setValue(Table_->verticalScrollBar()->value() + Dy / RowH);
    Table_->horizontalScrollBar()->setValue(Table_->horizontalScrollBar()->value() + Dx);
  } else {
    V->horizontalScrollBar()->setValue(V->horizontalScrollBar()->value() + Dx);
    V->verticalScrollBar()->setValue(V->verticalScrollBar()->value() + Dy);
  }
}

void TFileListView::Repaint() {
  // Both views are refreshed, whichever of them is shown.
  Table_->viewport()->update();
  if (List_) List_->viewport()->update();
}

void TFileListView::SetViewStyle(TViewStyle S) {
  Style_ = S;
  if (S == vsReport) {
    Stack_->setCurrentWidget(Table_);
    Repaint();
    return;
  }
  // The list is made on the first non-report style and then kept; later calls only change its
  // mode, icon size and grid.
  if (!List_) {
    List_ = new QListView(this);
    List_->setModel(Model_);
    // Sharing the table's selection model keeps one selection across both views.
    List_->setSelectionModel(Table_->selectionModel());
    List_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List_->setUniformItemSizes(true);
    // Batched layout places 200 items at a time, so a large archive shows before all its items are
    // placed.
    List_->setLayoutMode(QListView::Batched);
    List_->setBatchSize(200);
    // The list takes the table's palette, including the inactive highlight set in the constructor,
    // and its font.
    List_->setPalette(Table_->palette());
    List_->setFont(Table_->font());
    List_->setItemDelegate(new TIconNameDelegate(List_));
    // Names of one archive often differ only at their end.
    List_->setTextElideMode(Qt::ElideMiddle);
    List_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List_, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) { ShowPopup(List_->viewport()->mapToGlobal(P)); });
    Stack_->addWidget(List_);
  }
  // With wrapping and Adjust the items are laid out again whenever the list is resized.
  List_->setWrapping(true);
  List_->setResizeMode(QListView::Adjust);
  switch (S) {
    case vsIcon: {
      // Room for two lines of about twelve characters, wrapped anywhere
      // (TIconNameDelegate): names like radar00.txd and radar01.txd stay apart.
      List_->setViewMode(QListView::IconMode);
      List_->setIconSize(QSize(32, 32));
      List_->setWordWrap(true);
      const QFontMetrics M(List_->font());
      // The grid is at least 96 px wide, or the sample name's width plus 12; its height is the 32
      // px icon, two text lines and 14 px of space, which TIconNameDelegate fills.
      const int W = std::max(96, M.horizontalAdvance(QStringLiteral("radar0000.txd")) + 12);
      List_->setGridSize(QSize(W, 32 + 2 * M.height() + 14));
      break;
    }
    case vsSmallIcon:
      List_->setViewMode(QListView::ListMode);
      List_->setWordWrap(false);
      // Small icons run left to right and wrap into rows; the list style below runs top to bottom
      // and wraps into columns.
      List_->setFlow(QListView::LeftToRight);
      List_->setIconSize(QSize(16, 16));
      List_->setGridSize(QSize(140, 20));
      break;
    // Covers vsList, since vsReport returned above.
    default:
      List_->setViewMode(QListView::ListMode);
      List_->setWordWrap(false);
      List_->setFlow(QListView::TopToBottom);
      List_->setIconSize(QSize(16, 16));
      List_->setGridSize(QSize(140, 20));
      break;
  }
  Stack_->setCurrentWidget(List_);
  Repaint();
}

void TFileListView::SetColors(const QColor& Background, const QFont& Font) {
  QPalette P = Table_->palette();
  // Base and AlternateBase both get the colour, so alternating rows, if turned on, look the same.
  P.setColor(QPalette::Base, Background);
  P.setColor(QPalette::AlternateBase, Background);
  Table_->setPalette(P);
  Table_->setFont(Font);
  // Height and size column are set after setFont, since both are measured with the new font.
  Table_->verticalHeader()->setDefaultSectionSize(std::max(18, QFontMetrics(Font).height() + 4));
  FitSizeColumn();
  if (List_) {
    // A list made later takes the palette and font from the table instead.
    List_->setPalette(P);
    List_->setFont(Font);
  }
}

void TFileListView::SelectionChanged(const QItemSelection& Sel, const QItemSelection& Desel) {
  // A single row selected or deselected is reported row by row; ranges (select
  // all, shift-click) are reported only as a change of the selection.
  if (OnSelectItem) {
    std::vector<int> Lost, Gained;
    // Only ranges of a single row count; a range spanning rows gives no OnSelectItem calls.
    for (const QItemSelectionRange& R : Desel)
      if (R.top() == R.bottom()) Lost.push_back(R.top());
    for (const QItemSelectionRange& R : Sel)
      if (R.top() == R.bottom()) Gained.push_back(R.top());
    std::sort(Lost.begin(), Lost.end());
    Lost.erase(std::unique(Lost.begin(), Lost.end()), Lost.end());
    std::sort(Gained.begin(), Gained.end());
    Gained.erase(std::unique(Gained.begin(), Gained.end()), Gained.end());
    // After the sort and unique each row is reported once, and only when its final state agrees: a
    // row deselected in one range but still selected through another gives no call. Lost rows are
    // reported before gained ones.
    for (int Row : Lost)
      if (!IsRowSelected(Row)) OnSelectItem(this, Row, false);
    for (int Row : Gained)
      if (IsRowSelected(Row)) OnSelectItem(this, Row, true);
  }
  // OnSelectionChanged follows any change, whether or not OnSelectItem is set.
  if (OnSelectionChanged) OnSelectionChanged();
}

void TFileListView::ShowPopup(const QPoint& Pos) {
  // With no menu set, a right click shows nothing.
  if (Popup_) Popup_->popup(Pos);
}
