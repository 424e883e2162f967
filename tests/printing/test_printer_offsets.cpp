// Per-printer offsets for printing onto pre-printed forms: kept per printer
// name, whatever characters the name holds, and read back by later runs.

#include "printing/PrinterOffsets.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPrinterOffsets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The user's settings land in this run's own folder.
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }

    void keptPerPrinterName_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("plain") << QStringLiteral("EPSON LQ-630K") << QPointF(1.5, -2);
        QTest::newRow("network share") << QStringLiteral("\\\\server\\EPSON LQ-630K") << QPointF(-0.5, 0.5);
        QTest::newRow("slashes and colon") << QStringLiteral("ipp://host/printers/a") << QPointF(3, 4);
        QTest::newRow("chinese") << QStringLiteral("二楼/针式打印机") << QPointF(0.1, 12.5);
        QTest::newRow("percent sign") << QStringLiteral("a%2Fb") << QPointF(-7, -8);
        QTest::newRow("ini syntax") << QStringLiteral("[offsets] a=b;c") << QPointF(2, 0);
    }
    void keptPerPrinterName()
    {
        QFETCH(QString, printer);
        QFETCH(QPointF, offset);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("offsets.ini"));
        const QStringList others = {QStringLiteral("EPSON LQ-630K"), QStringLiteral("a/b"), QStringLiteral("a%2Fb"),
                                    QStringLiteral("ipp://host/printers/b")};
        for (const QString& other : others)
            if (other != printer)
                PrinterOffsets(file).setOffset(other, QPointF(9, 9));
        QCOMPARE(PrinterOffsets(file).offset(printer), QPointF()); // none set yet
        PrinterOffsets(file).setOffset(printer, offset);
        // A later run reads what was kept; the other printers keep theirs.
        QCOMPARE(PrinterOffsets(file).offset(printer), offset);
        for (const QString& other : others)
            if (other != printer)
                QCOMPARE(PrinterOffsets(file).offset(other), QPointF(9, 9));
    }

    void replacedAndKeptInTheUsersSettings()
    {
        PrinterOffsets().setOffset(QStringLiteral("HP LaserJet"), QPointF(1, 2));
        PrinterOffsets().setOffset(QStringLiteral("HP LaserJet"), QPointF(-1, 0));
        QCOMPARE(PrinterOffsets().offset(QStringLiteral("HP LaserJet")), QPointF(-1, 0));
        QCOMPARE(PrinterOffsets().offset(QStringLiteral("hp laserjet")), QPointF()); // names are exact
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestPrinterOffsets)
#include "test_printer_offsets.moc"
