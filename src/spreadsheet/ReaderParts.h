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

// The reading side of the .xls helper's stream (XlsStream.h): takes its bytes
// as they come and hands the rows on. Everything it receives is checked, as
// the helper may have been upset by the workbook it read.
class XlsFrameReader {
public:
    XlsFrameReader(const QString& sheet, const SheetCallbacks& callbacks) : m_sheet(sheet), m_delivery(callbacks) {}

    enum class State { More, Succeeded, Failed };
    // Runs every whole frame the bytes complete. Succeeded: the sheet was
    // read or a row callback stopped it; Failed: `error` says why.
    State feed(const QByteArray& bytes, QString* error);
    // The stream ended without its end frame.
    State endOfStream(QString* error);

private:
    State frame(unsigned char kind, const char* data, qsizetype size, QString* error);

    QString m_sheet;
    RowDelivery m_delivery;
    qint64 m_declaredRows = -1;
    QByteArray m_buffer;
};

bool readXls(const QString& path, const QString& sheet, const SheetCallbacks& callbacks, QString* error);
bool readXlsx(const QString& path, const QString& sheet, const SheetCallbacks& callbacks, QString* error);

} // namespace spreadsheet::detail
