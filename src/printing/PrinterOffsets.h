#pragma once

#include <QPointF>
#include <QString>

// Per-printer offsets (x and y in mm) for overprinting onto pre-printed forms:
// every print on that printer is shifted by them. They belong to the
// workstation and its printers, not to a template, and are kept in the
// user's settings of this program.
class PrinterOffsets {
public:
    // Settings in the given ini file; empty: the user's settings of the program.
    explicit PrinterOffsets(QString settingsFile = QString());

    QPointF offset(const QString& printerName) const;
    void setOffset(const QString& printerName, QPointF mm);

private:
    QString m_file;
};
