/*
 * Stores and reads per-printer x and y offsets in an ini file: either the given file or the
 * user-scope settings of the program. Each call opens the settings afresh, so a read sees what
 * another instance wrote, and setOffset flushes at once with sync(). Printer names are
 * percent-encoded into keys under an "offsets" group, so any name maps to one flat key.
 */
#include "printing/PrinterOffsets.h"

#include <QSettings>
#include <QUrl>

#include <memory>

namespace {

std::unique_ptr<QSettings> open(const QString& file)
{
    if (file.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("chengyan"),
                                           QStringLiteral("printers"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QString keyOf(const QString& printer)
{
    // Printer names may hold slashes and other characters keys cannot.
    return QStringLiteral("offsets/") + QString::fromLatin1(QUrl::toPercentEncoding(printer));
}

} // namespace

PrinterOffsets::PrinterOffsets(QString settingsFile) : m_file(std::move(settingsFile)) {}

QPointF PrinterOffsets::offset(const QString& printerName) const
{
    auto s = open(m_file);
    // A printer with no stored entry gets (0, 0), that is, no shift.
    return s->value(keyOf(printerName), QPointF()).toPointF();
}

void PrinterOffsets::setOffset(const QString& printerName, QPointF mm)
{
    auto s = open(m_file);
    s->setValue(keyOf(printerName), mm);
    s->sync();
}
