#pragma once

// Inner parts of DataGrid; not for use outside DataGrid.cpp.

#include "models/GridColumn.h"
#include "ui/LongTexts.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <optional>

class DataGrid;

// Parsing of typed cell text by column kind (how values look: models/CellFormat).
namespace gridformat {
// The value for typed text; nullopt (and an error text) when a number column refuses it.
std::optional<QVariant> parse(const GridColumn& column, const QString& text, QString* error);
} // namespace gridformat

class GridView : public QTableView {
public:
    explicit GridView(DataGrid* grid);

    QWidget* openEditor() const { return m_editor; }
    void setOpenEditor(QWidget* editor) { m_editor = editor; }
    void commitAndClose(QWidget* editor);
    void discardEditor(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::RevertModelCache); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    DataGrid* m_grid;
    QPointer<QWidget> m_editor;
};

class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DataGrid* m_grid;
};

// Cells that cut their text off show the whole text as their tooltip.
class GridDelegate : public CutOffTextDelegate {
public:
    explicit GridDelegate(DataGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Rectangle of the drop-down button painted in a cell.
    static QRect buttonRect(const QRect& cell);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    const GridColumn* columnOf(const QModelIndex& index) const;
    // Whether the editor's text is refused; shows the error when `report`.
    bool refuses(QWidget* editor, bool report) const;

    DataGrid* m_grid;
};
