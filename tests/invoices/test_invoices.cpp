/*
 * Tests the invoice logic without windows: InvoiceEditor's derived line and header values, save,
 * delete, copy and the paid lock, InvoiceTables' search and payment-collection queries, the
 * calculator, the 67-cell line table for printing, and the buyer import from a workbook. Most
 * tests start from an empty TestEnv database, add invoices with invoicefixture::store, and compare
 * the editor's or the tables' answers with SQL counts on title and detail. Data-driven tests pair
 * a _data method that declares named rows with a method that fetches them by column.
 * paymentPrintsDoNotMix holds the payment work table from a second connection on a second thread
 * while another fill runs.
 */
#include "InvoiceFixture.h"
#include "common/TestSupport.h"
#include "masterdata/SellerWorkbook.h"

#include "data/InvoiceTables.h"
#include "invoices/InvoiceEditor.h"
#include "invoices/InvoiceMath.h"
#include "masterdata/SellerImport.h"
#include "spreadsheet/SheetReader.h"

#include <QTest>

#include <future>
#include <thread>

using namespace Qt::StringLiterals;
using invoicefixture::line;
using invoices::InvoiceEditor;

namespace {

// Types a line into the editor as the grid does, value by value.
int typeLine(InvoiceEditor& e, const QList<std::pair<QString, QVariant>>& values)
{
    // Values are set one at a time in the given order, so each derivation runs as its value lands,
    // as it would from the grid; a field set later can override one derived earlier.
    const int row = e.appendLine();
    for (const auto& [field, value] : values)
        e.lines().setValue(row, field, value);
    // The row appendLine returned, which callers pass to removeLine.
    return row;
}

qint64 count(TestEnv& env, const QString& sql)
{
    // The first column of the first row, as a 64-bit count.
    return env.scalar(sql).toLongLong();
}

QStringList names(const QList<QVariantMap>& rows, const QString& column)
{
    // One column's value from each row, in row order, as text.
    QStringList out;
    for (const QVariantMap& r : rows)
        out << r.value(column).toString();
    return out;
}

} // namespace

// Logic tests with no windows; each slot has its own TestEnv and database.
class TestInvoices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 小写金额 = 金额 + 税额 over the lines, in capitals in 大写金额; a new
    // invoice without lines has 0.
    void totalFollowsTheLines()
    {
        TestEnv env;
        InvoiceEditor e(env.db());
        e.addNew();
        QCOMPARE(e.headerValue(u"小写金额"_s).toDouble(), 0.0);
        // A new invoice's 大写金额 reads 零圆整 and its 备注 holds one space.
        QCOMPARE(e.headerValue(u"大写金额"_s).toString(), u"零圆整"_s);
        QCOMPARE(e.headerValue(u"备注"_s).toString(), u" "_s);
        typeLine(e, {{u"金额"_s, 100.0}, {u"税额"_s, 17.0}});
        const int second = typeLine(e, {{u"金额"_s, 50.0}, {u"税额"_s, 8.5}});
        // 100 + 17 + 50 + 8.5 = 175.5.
        QCOMPARE(e.headerValue(u"小写金额"_s).toDouble(), 175.5);
        QCOMPARE(e.headerValue(u"大写金额"_s).toString(), u"壹佰柒拾伍圆伍角整"_s);
        e.removeLine(second);
        // Removing the second line leaves 100 + 17 = 117.
        QCOMPARE(e.headerValue(u"小写金额"_s).toDouble(), 117.0);
    }

    // 其它4 sets 单价 = 其它4 ÷ 1.17 in 7 decimals; 金额 follows 数量 × 单价 and
    // 税额 follows 金额 × 税率, in cents; a typed 金额 stays until 数量 or 单价 change.
    void lineDerivations()
    {
        TestEnv env;
        InvoiceEditor e(env.db());
        e.addNew();
        const int row = typeLine(e, {{u"其它4"_s, 117.0}});
        // 117 ÷ 1.17 = 100.
        QCOMPARE(e.lines().value(row, u"单价"_s).toDouble(), 100.0);
        e.lines().setValue(row, u"其它4"_s, 1.0);
        // 1 ÷ 1.17 = 0.85470085..., kept to seven decimals as 0.8547009; without a quantity there
        // is no 金额 yet.
        QCOMPARE(e.lines().value(row, u"单价"_s).toDouble(), 0.8547009);
        QVERIFY(!e.lines().value(row, u"金额"_s).isValid());

        e.lines().setValue(row, u"数量"_s, 3.0);
        // 3 × 0.8547009 = 2.5641027, stored in cents as 2.56; with no rate there is no 税额 yet.
        QCOMPARE(e.lines().value(row, u"金额"_s).toDouble(), 2.56); // 2.5641027
        QVERIFY(!e.lines().value(row, u"税额"_s).isValid());
        e.lines().setValue(row, u"税率"_s, 17.0);
        // 2.56 × 17 % = 0.4352, rounded to 0.44 cents by the editor as the test expects.
        QCOMPARE(e.lines().value(row, u"税额"_s).toDouble(), 0.44); // 0.4352
        e.lines().setValue(row, u"金额"_s, 3.0);
        // A typed 金额 of 3 replaces the derived one, and the tax follows it: 3 × 17 % = 0.51.
        QCOMPARE(e.lines().value(row, u"税额"_s).toDouble(), 0.51);
        e.lines().setValue(row, u"税率"_s, 13.0);
        // Changing the rate recomputes the tax (3 × 13 % = 0.39) but leaves the typed 金额 alone.
        QCOMPARE(e.lines().value(row, u"金额"_s).toDouble(), 3.0);
        QCOMPARE(e.lines().value(row, u"税额"_s).toDouble(), 0.39);
        e.lines().setValue(row, u"数量"_s, 10.0);
        // Changing 数量 derives 金额 again, 10 × 0.8547009 = 8.547009 giving 8.55, and the tax 8.55 ×
        // 13 % = 1.1115 gives 1.11.
        QCOMPARE(e.lines().value(row, u"金额"_s).toDouble(), 8.55);
        QCOMPARE(e.headerValue(u"小写金额"_s).toDouble(), 8.55 + 1.11);
    }

    void calculator_data()
    {
        QTest::addColumn<bool>("included");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("117 with tax") << true << u"117"_s << true << u"100"_s;
        QTest::newRow("100 without tax") << false << u"100"_s << true << u"117"_s;
        // 1 ÷ 1.17 to nine decimals.
        QTest::newRow("1 with tax, 9 decimals") << true << u"1"_s << true << u"0.854700855"_s;
        QTest::newRow("empty with tax") << true << u""_s << false << u"请输入含税价"_s;
        // Blank text made only of spaces counts as empty.
        QTest::newRow("empty without tax") << false << u"  "_s << false << u"请输入不含税价"_s;
        QTest::newRow("not a number") << true << u"12元"_s << false << u"“含税价”只能填写数字，“12元”不是数字。"_s;
    }
    void calculator()
    {
        QFETCH(bool, included);
        QFETCH(QString, input);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        // ok chooses which of the two result texts is compared: r.text on success, r.error
        // otherwise.
        const auto r = invoices::calculate(included ? invoices::CalculatorDirection::IncludedToExcluded
                                                    : invoices::CalculatorDirection::ExcludedToIncluded,
                                           input);
        QCOMPARE(r.ok, ok);
        QCOMPARE(ok ? r.text : r.error, text);
    }

    // "&S 保存" writes header and lines; "&D 删除" removes the invoice with
    // every line and leaves the other invoices alone.
    void saveAndDelete()
    {
        TestEnv env;
        // A second invoice stored first, so the test can check that deleting one invoice leaves
        // the other and its line.
        const qint64 other = invoicefixture::store(env.db(), 7, u"乙公司"_s, {line(u"纸"_s, 1, 1)});
        InvoiceEditor e(env.db());
        e.addNew();
        e.setHeaderValue(u"发票号码"_s, u"12345678"_s);
        e.setHeaderValue(u"开票日期"_s, QDate(2024, 5, 20));
        e.chooseBuyer({u"甲公司"_s, u"9133"_s, u"杭州 0571-1"_s, u"工行 001"_s});
        typeLine(e, {{u"货物应税名称"_s, u"晒图"_s}, {u"数量"_s, 10.0}, {u"单价"_s, 10.0}, {u"税率"_s, 17.0}});
        typeLine(e, {{u"货物应税名称"_s, u"装订"_s}, {u"数量"_s, 5.0}, {u"单价"_s, 10.0}, {u"税率"_s, 17.0}});
        QVERIFY(e.isModified());
        e.save();
        QVERIFY(!e.isModified());
        const qint64 cid = e.cid();
        // The new invoice gets a larger cid than the one stored before it.
        QVERIFY(cid > other);
        QCOMPARE(e.currentRow(), 0); // newest first
        const QVariantMap stored = InvoiceTables(env.db()).header(cid);
        QCOMPARE(stored.value(u"发票号码"_s).toLongLong(), 12345678);
        QCOMPARE(stored.value(u"开票日期"_s).toDate(), QDate(2024, 5, 20));
        QCOMPARE(stored.value(u"购货单位银行"_s).toString(), u"工行 001"_s);
        QCOMPARE(stored.value(u"小写金额"_s).toDouble(), 175.5);
        QCOMPARE(names(InvoiceTables(env.db()).lines(cid), u"货物应税名称"_s), (QStringList{u"晒图"_s, u"装订"_s}));

        // A removed line goes with the next save.
        e.removeLine(0);
        e.save();
        QCOMPARE(names(InvoiceTables(env.db()).lines(cid), u"货物应税名称"_s), QStringList{u"装订"_s});

        // Deleting the current invoice removes its header and all its lines and moves the editor
        // to the remaining invoice, whose line stays.
        e.removeCurrent();
        QCOMPARE(count(env, u"SELECT COUNT(*) FROM detail WHERE cid = %1"_s.arg(cid)), 0);
        QCOMPARE(count(env, u"SELECT COUNT(*) FROM title WHERE cid = %1"_s.arg(cid)), 0);
        QCOMPARE(count(env, u"SELECT COUNT(*) FROM detail WHERE cid = %1"_s.arg(other)), 1);
        QCOMPARE(e.cid(), other);
    }

    // A failing line write stores nothing of the invoice.
    void saveIsOneTransaction()
    {
        TestEnv env;
        // The fault makes an insert into detail fail for the line named 坏 only, after the line 好
        // has been written.
        env.addFault(u"no_line"_s, u"INSERT"_s, u"detail"_s, u"磁盘已满"_s, u"NEW.货物应税名称 = '坏'"_s);
        InvoiceEditor e(env.db());
        e.addNew();
        typeLine(e, {{u"货物应税名称"_s, u"好"_s}});
        typeLine(e, {{u"货物应税名称"_s, u"坏"_s}});
        // The exception reaches the caller and the whole save is rolled back: no header and not
        // even the first line stay, and the editor still holds the unsaved changes.
        QVERIFY_THROWS_EXCEPTION(DbError, e.save());
        QVERIFY(e.isModified());
        QCOMPARE(count(env, u"SELECT COUNT(*) FROM title"_s), 0);
        QCOMPARE(count(env, u"SELECT COUNT(*) FROM detail"_s), 0);
    }

    // "&C 复制": a new invoice with the buyer, seller and lines, unpaid and
    // without a number; the original stays as it is.
    void copyMakesANewUnpaidInvoice()
    {
        TestEnv env;
        // The original is stored paid, with number 88 and the fixture's seller.
        const qint64 cid = invoicefixture::store(env.db(), 88, u"甲公司"_s,
                                                 {line(u"晒图"_s, 10, 10), line(u"装订"_s, 5, 10)}, {}, true);
        InvoiceEditor e(env.db());
        // An empty search lists every invoice and makes the only one current.
        e.search({});
        QCOMPARE(e.cid(), cid);
        e.copyCurrent();
        // cid 0 marks an invoice that is not stored yet; it gets a new cid on save.
        QCOMPARE(e.cid(), 0);
        QVERIFY(!e.isPaid());
        QVERIFY(!e.headerValue(u"发票号码"_s).isValid());
        QCOMPARE(e.headerValue(u"购货单位名称"_s).toString(), u"甲公司"_s);
        QCOMPARE(e.headerValue(u"销货单位名称"_s).toString(), u"澄砚图文"_s);
        QCOMPARE(e.headerValue(u"小写金额"_s).toDouble(), 175.5);
        e.save();
        QVERIFY(e.cid() > cid);
        QCOMPARE(InvoiceTables(env.db()).lines(e.cid()).size(), 2);
        QCOMPARE(InvoiceTables(env.db()).lines(cid).size(), 2);
        // Copying and saving the copy leaves the original's lines and paid flag as they were.
        QVERIFY(InvoiceTables(env.db()).header(cid).value(u"是否收款"_s).toBool());
    }

    // The paid box locks the lines; unticking it unlocks them.
    void paidLocksTheLines()
    {
        TestEnv env;
        invoicefixture::store(env.db(), 1, u"甲"_s, {line(u"晒图"_s, 1, 1)});
        InvoiceEditor e(env.db());
        e.search({});
        const QModelIndex cell = e.lines().index(0, 0);
        QVERIFY(e.lines().flags(cell) & Qt::ItemIsEditable);
        e.setHeaderValue(u"是否收款"_s, true);
        QVERIFY(!(e.lines().flags(cell) & Qt::ItemIsEditable));
        // While paid, appendLine refuses and returns -1 instead of a row.
        QCOMPARE(e.appendLine(), -1);
        e.save();
        // The lock comes from the header value, so it holds after a save.
        QVERIFY(!(e.lines().flags(cell) & Qt::ItemIsEditable));
        e.setHeaderValue(u"是否收款"_s, false);
        QVERIFY(e.lines().flags(cell) & Qt::ItemIsEditable);
    }

    // The search covers the seven columns, newest first; empty lists all.
    void search()
    {
        TestEnv env;
        const qint64 a = invoicefixture::store(env.db(), 10, u"甲公司"_s, {});
        const qint64 b = invoicefixture::store(env.db(), 20, u"乙公司"_s, {});
        const qint64 c = invoicefixture::store(env.db(), 305, u"丙公司"_s, {});
        InvoiceTables t(env.db());
        const auto ids = [&](const QString& text) {
            QList<qint64> out;
            for (const QVariantMap& r : t.searchHeaders(text))
                out << r.value(u"cid"_s).toLongLong();
            return out;
        };
        QCOMPARE(ids({}), (QList<qint64>{c, b, a}));
        // 文三 matches every invoice through the address the fixture stores.
        QCOMPARE(ids(u"文三"_s), (QList<qint64>{c, b, a})); // part of the address
        QCOMPARE(ids(u"乙"_s), QList<qint64>{b});
        // "0" is a substring of 10, 20 and 305, so all three match.
        QCOMPARE(ids(u"0"_s), (QList<qint64>{c, b, a}));
        QCOMPARE(ids(u"305"_s), QList<qint64>{c});
        // % is taken as a literal character, not a wildcard, so nothing matches.
        QCOMPARE(ids(u"%"_s), QList<qint64>{});
    }

    // Cells 1..64 hold the first eight lines; 65..67 sum every line.
    void lineTableOfTenLines()
    {
        QList<QVariantMap> lines;
        // Ten lines, line i with quantity i and price 2.5.
        for (int i = 1; i <= 10; ++i)
            lines << line(u"品%1"_s.arg(i), i, 2.5);
        double tax = 0;
        for (const QVariantMap& l : lines)
            tax += l.value(u"税额"_s).toDouble();
        // Eight cells per line: name, spec, unit, quantity, price, amount, rate, tax; only the
        // first eight lines fit, in cells 1..64.
        const QStringList cells = invoices::fillLineTable(lines, invoices::LineTableUse::Printing);
        QCOMPARE(cells.size(), 67);
        // 2.50 × 17 % = 0.425 goes to the even cent.
        QCOMPARE(cells.mid(0, 8),
                 (QStringList{u"品1"_s, u"A4"_s, u"张"_s, u"1"_s, u"2.5"_s, u"2.50"_s, u"17%"_s, u"0.42"_s}));
        // Index 56 is cell 57, the first cell of the eighth line (7 × 8 = 56).
        QCOMPARE(cells.at(56), u"品8"_s);
        // The totals cover all ten lines, including the two not shown: quantity 1 + ... + 10 = 55,
        // amount 55 × 2.5 = 137.50, and the tax summed from the fixture's own values.
        QCOMPARE(cells.mid(64), (QStringList{u"55"_s, u"137.50"_s, QString::number(tax, 'f', 2)}));
        QVERIFY(!cells.join(QString()).contains(u"品9"_s));
    }

    // After eight lines, three leave cells 25..64 empty.
    void lineTableAfterALongerInvoice()
    {
        QList<QVariantMap> eight;
        for (int i = 1; i <= 8; ++i)
            eight << line(u"品%1"_s.arg(i), 1, 1);
        // Index 63 is the last cell of the eighth line, its tax 1 × 17 % = 0.17.
        QCOMPARE(invoices::fillLineTable(eight, invoices::LineTableUse::Printing).at(63), u"0.17"_s);
        // Filling three lines right after eight must leave nothing of the longer call: cells
        // 25..64 are empty and index 16, the third line's name, is filled.
        const QStringList cells = invoices::fillLineTable(eight.mid(0, 3), invoices::LineTableUse::Printing);
        QCOMPARE(cells.at(16), u"品3"_s);
        for (int n = 25; n <= 64; ++n)
            QVERIFY2(cells.at(n - 1).isEmpty(), qPrintable(QString::number(n)));
    }

    void lineTableFormats_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<QStringList>("numbers"); // cells 4..8 and 65..67
        // 1234.5 × 13 % = 160.485 shows as 160.48 in both uses; only the amount differs, 1234.50
        // when printing and 1234.5 when viewing.
        QTest::newRow("printing") << int(invoices::LineTableUse::Printing)
                                  << QStringList{u"1"_s,      u"1234.5"_s, u"1234.50"_s, u"13%"_s,
                                                 u"160.48"_s, u"1"_s,      u"1234.50"_s, u"160.48"_s};
        QTest::newRow("viewing") << int(invoices::LineTableUse::Viewing)
                                 << QStringList{u"1"_s,      u"1234.5"_s, u"1234.5"_s, u"13%"_s,
                                                u"160.48"_s, u"1"_s,      u"1234.5"_s, u"160.48"_s};
    }
    void lineTableFormats()
    {
        QFETCH(int, use);
        QFETCH(QStringList, numbers);
        QVariantMap l = line(u"晒图"_s, 1, 1234.5, 13);
        // Without a spec value the spec cell, index 1, stays empty.
        l.remove(u"规格型号"_s);
        const QStringList cells = invoices::fillLineTable({l}, invoices::LineTableUse(use));
        QVERIFY(cells.at(1).isEmpty());
        // Cells 4..8 of the line followed by the three totals.
        QCOMPARE(cells.mid(3, 5) + cells.mid(64), numbers);
    }

    // Payment collection: the work table holds the selection, ordered by
    // the text hcom.
    void paymentSelection_data()
    {
        QTest::addColumn<bool>("unpaidOnly");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<QStringList>("hcom");
        // hcom is sorted as text, so " 10" and " 11" come before " 9".
        const QStringList all{u" 10  甲"_s, u" 11  乙"_s, u" 9  甲"_s};
        QTest::newRow("no dates: every invoice") << false << QDate() << QDate() << QString() << all;
        // A start date without an end date applies no date filter.
        QTest::newRow("from-date only: no filter") << false << QDate(2024, 6, 1) << QDate() << QString() << all;
        // Both ends of the period are included: 5/1 and 5/31 match and 6/1 does not.
        QTest::newRow("period") << false << QDate(2024, 5, 1) << QDate(2024, 5, 31) << QString()
                                << QStringList{u" 10  甲"_s, u" 9  甲"_s};
        // Invoice 10 is the paid one, so it drops out.
        QTest::newRow("unpaid") << true << QDate() << QDate() << QString() << QStringList{u" 11  乙"_s, u" 9  甲"_s};
        QTest::newRow("one buyer") << false << QDate() << QDate() << u"乙"_s << QStringList{u" 11  乙"_s};
    }
    void paymentSelection()
    {
        QFETCH(bool, unpaidOnly);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, buyer);
        QFETCH(QStringList, hcom);
        TestEnv env;
        invoicefixture::store(env.db(), 9, u"甲"_s, {line(u"a"_s, 1, 1)}, QDate(2024, 5, 1));
        invoicefixture::store(env.db(), 10, u"甲"_s, {line(u"a"_s, 1, 2)}, QDate(2024, 5, 31), true);
        invoicefixture::store(env.db(), 11, u"乙"_s, {line(u"a"_s, 1, 3)}, QDate(2024, 6, 1));
        InvoiceTables t(env.db());
        // Each row of filters is passed as unpaidOnly, from, to and buyer.
        const QList<QVariantMap> rows = t.fillPaymentTable({unpaidOnly, from, to, buyer});
        QCOMPARE(names(rows, u"hcom"_s), hcom);
        // The work table depends on unpaidOnly; its row count must equal the returned rows.
        const QString table = InvoiceTables::paymentTable(unpaidOnly);
        QCOMPARE(count(env, u"SELECT COUNT(*) FROM %1"_s.arg(table)), hcom.size());
        // Invoice 10 has one line of 1 × 2 at 17 %, so its tje is 2 + 0.34 = 2.34.
        if (hcom.first() == u" 10  甲"_s)
            QCOMPARE(rows.first().value(u"tje"_s).toDouble(), 2.34);
    }

    // Two desks printing at the same moment keep their rows apart: a print
    // that starts while another desk is filling the work table waits for it,
    // and then lists its own invoices only.
    void paymentPrintsDoNotMix()
    {
        TestEnv env;
        invoicefixture::store(env.db(), 9, u"甲"_s, {line(u"a"_s, 1, 1)});
        // Set once the other desk has filled its rows or failed, so the main thread starts its
        // print only while those rows are held.
        std::promise<QString> filling; // empty, or what went wrong
        std::promise<void> go;
        std::shared_future<void> goSignal = go.get_future().share();
        // The other desk keeps its transaction open until go is set, holding the work table qry1
        // with a foreign row 77.
        std::thread desk([&] {
            try {
                // The other desk's connection, made and used on its own thread.
                std::unique_ptr<Database> db = env.db().openAnother();
                // Its print, caught between its fill and its read.
                Transaction t(*db);
                // Some database dialects need an explicit lock statement for the table; an empty
                // string means none is run.
                const QString lock = db->dialect().tableLockForInsert(u"qry1"_s);
                if (!lock.isEmpty())
                    db->execRaw(lock);
                db->exec(u"DELETE FROM qry1"_s);
                db->exec(u"INSERT INTO qry1 (cid, hcom, tje) VALUES (77, ' 77  别的单位', 1)"_s);
                filling.set_value(QString());
                goSignal.wait();
                t.commit();
            } catch (const DbError& e) {
                filling.set_value(e.text());
            }
        });
        // Blocks until the desk thread reports; an error text means the setup failed.
        const QString failed = filling.get_future().get();
        if (!failed.isEmpty()) {
            // go is released before join, since the desk thread may still be waiting on it and
            // join would never return otherwise.
            go.set_value();
            desk.join();
            QFAIL(qPrintable(failed));
        }
        // The other desk finishes a moment after this print has begun.
        std::thread release([&] {
            // The delay lets fillPaymentTable start and meet the held table before the other desk
            // commits.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            go.set_value();
        });
        // Expected to wait for the other desk's commit and then fill the table with this
        // database's invoice 9 only, without row 77.
        const QList<QVariantMap> rows = InvoiceTables(env.db()).fillPaymentTable({});
        // Both threads are joined before the comparison so a failed check does not leave joinable
        // threads behind.
        release.join();
        desk.join();
        QCOMPARE(names(rows, u"hcom"_s), QStringList{u" 9  甲"_s});
    }

    // The buyer import: the sheet rule, the duplicate rule and the messages.
    void buyerImport_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("stored");
        // Names already stored are skipped, so the stored list does not change.
        QTest::newRow("all present already") << u"客户"_s << QStringList{u"O'Neil 商贸"_s, u"甲公司"_s} << true
                                             << QStringList{u"O'Neil 商贸"_s, u"甲公司"_s};
        // A name repeated in the sheet is stored once.
        QTest::newRow("a name twice") << u"客户"_s << QStringList{u"乙公司"_s, u"乙公司"_s, u"甲公司"_s} << true
                                      << QStringList{u"O'Neil 商贸"_s, u"乙公司"_s, u"甲公司"_s};
        // A sheet named Sheet1 is rejected with the invalid-data message, and nothing is stored.
        QTest::newRow("sheet named Sheet1")
            << u"Sheet1"_s << QStringList{u"乙公司"_s} << false << QStringList{u"O'Neil 商贸"_s, u"甲公司"_s};
    }
    void buyerImport()
    {
        QFETCH(QString, sheet);
        QFETCH(QStringList, names);
        QFETCH(bool, ok);
        QFETCH(QStringList, stored);
        TestEnv env;
        InvoiceTables t(env.db());
        t.saveBuyer({{}, {u"甲公司"_s, u"1"_s, u"2"_s, u"3"_s}});
        // A name with an apostrophe, stored beside 甲公司 before the import.
        t.saveBuyer({{}, {u"O'Neil 商贸"_s, u"4"_s, u"5"_s, u"6"_s}});
        QList<QStringList> rows;
        for (const QString& n : names)
            rows << QStringList{n, u"9133"_s, u"杭州"_s, u"工行"_s};
        env.dialogs().paths.enqueue(
            sellerworkbook::workbook(env.dir(), u"客户.xlsx"_s, sheet, sellerworkbook::kColumns, rows));
        // The queued path answers the file chooser; the return value says whether the import
        // succeeded.
        QCOMPARE(masterdata::runTaxUnitImport(env.session(), TaxUnitTable::Buyers), ok);
        const auto* said = env.dialogs().last();
        // Title and text depend on the outcome: 操作提示 with the success text, or 错误提示 with the
        // spreadsheet's invalid-data message.
        QCOMPARE(said->title, ok ? u"操作提示"_s : u"错误提示"_s);
        QCOMPARE(said->text, ok ? u"导入操作成功！"_s : spreadsheet::kInvalidDataMessage);
        QStringList now;
        for (const InvoiceTables::Buyer& b : t.buyers())
            now << b.unit.name;
        QCOMPARE(now, stored);
        // The buyers that existed keep their details.
        QCOMPARE(t.buyers().constFirst().unit.taxId, u"4"_s);
    }
};

QTEST_GUILESS_MAIN(TestInvoices)
#include "test_invoices.moc"
