#pragma once

#include "spreadsheet/SheetReader.h"

// The parts the two workbook readers share: handing rows to the callbacks.
namespace spreadsheet::detail {

// Turns the rows a reader finds into the header and the data rows: the
// first row that is not blank names the columns, later rows are padded to its
// width, blank rows are left out.
class RowDelivery {
public:
    explicit RowDelivery(const SheetCallbacks& callbacks) : m_callbacks(callbacks) {}

    enum class Outcome { Continue, Stop, Refused };
    // `cells` may be shorter or longer than the header.
    Outcome deliver(int rowNumber, QStringList cells, qint64 rowsHint, QString* error);
    // Ends the sheet; gives an empty header when no row had any text.
    bool finish(QString* error);
    bool hasHeader() const { return m_headerSeen; }
    int width() const { return m_width; }

private:
    const SheetCallbacks& m_callbacks;
    bool m_headerSeen = false;
    int m_width = 0;
};

bool readXls(const QString& path, const QString& sheet, const SheetCallbacks& callbacks, QString* error);
bool readXlsx(const QString& path, const QString& sheet, const SheetCallbacks& callbacks, QString* error);

} // namespace spreadsheet::detail
