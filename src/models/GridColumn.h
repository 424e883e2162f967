#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Header role through which a model names the field behind a column. Models
// that do not answer it are matched by their DisplayRole header text.
inline constexpr int FieldNameRole = Qt::UserRole + 77;

// One column of a DataGrid: which field it shows and how it shows and edits it.
// Fill the public members (or start from text()/number()) and hand the list to
// DataGrid::setColumns().
struct GridColumn {
    enum class Kind {
        Text,
        Number,  // floating point; typed text must be a number
        Integer, // whole number; typed text must be a whole number
        Date,    // a calendar date, shown as a short date (2024/5/20) whatever its time
    };
    enum class Footer {
        None,
        Caption,  // footerText, e.g. "合计："
        Sum,      // sum over all rows, computed by the grid
        External, // a value set with DataGrid::setFooterValue (a sum from the database)
    };

    QString field;
    QString title; // empty: the field name
    int width = 80;
    bool visible = true;
    bool readOnly = false;
    bool sortable = true; // a title click sorts by this column
    Kind kind = Kind::Text;
    // Decimals shown for numbers; -1 shows the value as it is (16.5, 3, 0.125).
    int decimals = -1;
    // Zero shown as an empty cell (sum columns where 0 means nothing entered).
    bool blankZero = false;
    // 0: numbers right, text left, vertically centred.
    Qt::Alignment alignment = {};
    // Shading of the column's cells (a row's own colour comes first); invalid: none.
    QColor background;

    // Pick list: values offered by the drop-down button of the cell editor.
    // pickProvider (when set) is called each time the button is pressed with
    // the row being edited, so the list can be refilled from the database;
    // otherwise pickList is offered. An empty list shows one blank entry.
    QStringList pickList;
    std::function<QStringList(int row)> pickProvider;
    // Paint the drop-down button in every cell of the column, not only in the editor.
    bool alwaysShowButton = false;
    // "..." button in the cell editor; called with the row. Values the callback
    // writes into the model show in the open editor.
    std::function<void(int row)> editButton;

    Footer footer = Footer::None;
    QString footerText;      // caption for Footer::Caption
    QColor footerColor;      // invalid: the normal text colour
    int footerDecimals = -2; // -2: as the column's decimals

    bool hasPickList() const { return pickProvider || !pickList.isEmpty(); }
    bool isNumeric() const { return kind == Kind::Number || kind == Kind::Integer; }

    static GridColumn text(const QString& field, const QString& title = {}, int width = 80)
    {
        GridColumn c;
        c.field = field;
        c.title = title;
        c.width = width;
        return c;
    }
    static GridColumn number(const QString& field, const QString& title = {}, int width = 70, int decimals = -1)
    {
        GridColumn c = text(field, title, width);
        c.kind = Kind::Number;
        c.decimals = decimals;
        return c;
    }
    static GridColumn integer(const QString& field, const QString& title = {}, int width = 50)
    {
        GridColumn c = text(field, title, width);
        c.kind = Kind::Integer;
        return c;
    }
    // An amount of money: two decimals in the cells and in the footer (75.00).
    static GridColumn money(const QString& field, const QString& title = {}, int width = 80)
    {
        return number(field, title, width, 2);
    }
    static GridColumn date(const QString& field, const QString& title = {}, int width = 80)
    {
        GridColumn c = text(field, title, width);
        c.kind = Kind::Date;
        return c;
    }
};

// Whether a cell value is a number (not text, even text that reads as one).
inline bool isNumberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// What the user is told when a number field or column refuses typed text;
// it names the field by the caption the user sees.
inline QString refusedNumberText(const QString& caption, const QString& typed, bool wholeNumber)
{
    return wholeNumber ? QStringLiteral("“%1”只能填写整数，“%2”不是整数。").arg(caption, typed)
                       : QStringLiteral("“%1”只能填写数字，“%2”不是数字。").arg(caption, typed);
}

// Styling of one row, from DataGrid::setRowStyler(). Invalid colours keep the default.
struct RowStyle {
    QColor background;
    QColor foreground;
};
