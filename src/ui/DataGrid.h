#pragma once

#include "models/GridColumn.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class DialogService;
class GridView;
class QAbstractItemModel;
class QLineEdit;
class QMenu;
class QTableView;
class RecordTableModel;

// The program's data grid: a table view with a footer row that stays aligned
// with the columns, column definitions (titles, widths, number columns,
// formats, pick lists, edit buttons, footer captions and sums), title clicks
// that sort, row colours and an alternate-row tint.
//
// Keyboard: when the grid has the focus, Enter moves to the next visible
// column, and from the last column back to the first column of the same row.
// In a cell editor Enter commits the edit and moves the focus to the next
// control of the window (Tab moves to the next cell). Down on the last row
// and Delete run the owner's handlers (setAppendHandler, setDeleteHandler). Number
// columns refuse text that is not a number: a message naming the column is
// shown (once per user action) and the editor keeps the text and the focus
// until it is corrected or the edit is cancelled (Esc).
//
// Posting: over a RecordTableModel, the grid posts the current row's pending
// edits (RecordTableModel::postRow) when another row becomes current and when
// the focus moves to another control of the window. A failed post shows the
// database's error, keeps the row's values and returns to that row.
//
// Columns are matched to model columns by field name (FieldNameRole, or the
// header text); model columns without a definition are hidden. Models are
// not owned.
//
//   RecordTableModel lines({"id", "类型", "数量", "金额"});
//   lines.setPoster([&](RecordTableModel& m, int row) { /* UPDATE ... */ });
//   GridColumn qty = GridColumn::number("数量");
//   qty.footer = GridColumn::Footer::Sum;
//   qty.footerColor = Qt::red;
//   GridColumn type = GridColumn::text("类型");
//   type.pickProvider = [&](int row) { return distinctTypes(); };  // refilled on each drop-down
//   DataGrid* grid = new DataGrid(session.dialogs(), this);
//   grid->setColumns({GridColumn::integer("id"), type, qty, GridColumn::number("金额", {}, 80, 2)});
//   grid->setModel(&lines);
//   grid->setAlternateRowColor(DataGrid::lightGreen());
//   connect(&lines, &RecordTableModel::valueChanged, this, &LinesPanel::recompute);
class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(DialogService& dialogs, QWidget* parent = nullptr);
    ~DataGrid() override;

    // ---- columns
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const;
    const GridColumn* column(const QString& field) const;
    void setColumnVisible(const QString& field, bool visible);
    bool isColumnVisible(const QString& field) const;
    // Replaces the static pick list of a column (lists read once at start-up).
    void setPickList(const QString& field, const QStringList& items);
    // Visible columns, left to right.
    QStringList visibleFields() const;

    // ---- model
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const;
    // The model when it is a RecordTableModel, else nullptr.
    RecordTableModel* recordModel() const;
    int modelColumn(const QString& field) const;
    int rowCount() const;
    // The text a cell shows (format applied), for exports.
    QString displayText(int row, const QString& field) const;
    QTableView* view() const;

    // ---- current cell
    int currentRow() const;
    QString currentField() const;
    // Makes a cell current (the first visible column when field is empty).
    void setCurrentCell(int row, const QString& field = {});
    // Opens the cell editor of the current cell; with a pick list, also opens the list.
    void editCurrentCell(bool openPickList = false);
    // The open cell editor (a PickListEdit for pick-list and edit-button columns), or nullptr.
    QLineEdit* cellEditor() const;
    // Commits an open cell editor; false when its text was refused (the user
    // was told, and the editor keeps the text and the focus).
    bool commitEditor();

    // ---- footer
    // Value shown under an External footer column (a sum from the database).
    void setFooterValue(const QString& field, const QVariant& value);
    // What the footer shows under a column.
    QString footerText(const QString& field) const;
    // Sum of a column over all rows (what a Sum footer shows).
    double columnSum(const QString& field) const;
    void setFooterVisible(bool visible);

    // ---- look
    // Colours of a row (e.g. by a state column); called while painting.
    void setRowStyler(std::function<RowStyle(int row)> styler);
    // Tint of every second row; an invalid colour turns it off.
    void setAlternateRowColor(const QColor& color);
    QColor alternateRowColor() const;
    static QColor lightGreen() { return QColor(0xE6, 0xF7, 0xE0); }
    // Whole-row selection (lists) instead of the current cell (entry grids).
    void setRowSelect(bool rowSelect);
    // Lists: Enter on a row emits rowActivated(), as a double click emits
    // rowDoubleClicked(), instead of moving to the next column.
    void setEnterActivatesRow(bool activates);
    // Clears the sort mark of the titles (the list returned to its own order).
    void clearSortIndicator();
    // The first click on a title sorts descending (then ascending,
    // descending ...); by default it sorts ascending first.
    void setFirstSortDescending(bool descending);
    int sortField(QString* field = nullptr) const;

    // ---- finding
    // Ctrl+F asks for a text and goes to the next cell that shows it (any
    // visible column, from the current cell on, round to the top); F3 finds
    // the same text again. Not found: a message says so.
    void setFindEnabled(bool enabled);
    // Looks for `text` as Ctrl+F does; false when no cell shows it.
    bool find(const QString& text);
    bool findNext();

    // ---- editing
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Posts the current row's pending edits; shows the error and returns false on failure.
    bool postCurrentRow();
    // Posts every pending row (after committing an open editor); on a failure
    // shows the error, makes that row current and returns false.
    bool postAllRows();
    // Called when the user presses Down on the last row; return true after
    // appending a row to move onto it. An appended row that is not pending
    // (nothing typed into it; the handler may set defaults and clear the
    // pending mark) is removed again when the user moves off it or leaves the
    // grid, and Down on it appends no other.
    void setAppendHandler(std::function<bool()> handler);
    // Called when the user presses Delete (or Ctrl+Delete) outside a cell
    // editor; the handler asks for confirmation and deletes the current row.
    void setDeleteHandler(std::function<void()> handler);

    // Pop-up menu shown by the right mouse button when it has actions;
    // popupMenuAboutToShow() comes first, with the row under the mouse made current.
    QMenu* popupMenu();

Q_SIGNALS:
    void currentRowChanged(int row);
    void rowDoubleClicked(int row);
    // Enter on a row of a list (setEnterActivatesRow).
    void rowActivated(int row);
    // A title was clicked; the model was asked to sort (QAbstractItemModel::sort).
    void sortRequested(const QString& field, Qt::SortOrder order);
    // The focus moved into the grid.
    void entered();
    void popupMenuAboutToShow(int row);
    // A pending row could not be written; the error was shown.
    void postFailed(int row, const QString& error);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridDelegate;
    friend class GridView;
    friend class GridFooter;
    struct Private;

    // For the inner parts.
    const GridColumn* columnAt(int modelColumn) const;
    QString fieldAt(int modelColumn) const;
    GridView* gridView() const;
    QWidget* footerWidget() const;
    RowStyle rowStyle(int row) const;
    void showError(const QString& text);
    bool appendOnDown();
    bool deleteCurrentRow();
    bool isUntouchedAppendedRow(int row) const;
    void leaveAppendedRow();
    // Moves the focus to the control after the grid in the tab order.
    void focusNextControl();
    void showPopupMenu(const QPoint& globalPos);

    void applyColumns();
    void onTitleClicked(int section);
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void onFocusChanged(QWidget* old, QWidget* now);
    void moveNext();
    void invalidateFooter();
    void rejectEdit(int row, int modelColumn, const QString& text);

    std::unique_ptr<Private> d;
    bool m_readOnly = false;
    bool m_enterActivates = false;
};
