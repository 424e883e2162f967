// The invoice records at scale (default 100,000 invoices with two lines
// each; give another count as the argument):
//  (a) a search keystroke of the invoice window (the list re-read and the
//      first invoice opened), beside the same search statement run raw;
//  (b) the payment-collection print of every invoice, from the button to the
//      first page of the preview and to every page prepared, beside filling
//      the work table with the raw statements alone.

#include "BenchSupport.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "data/InvoiceTables.h"
#include "invoices/InvoiceEditor.h"
#include "invoices/InvoicePrinting.h"
#include "session/DataFolder.h"
#include "session/Session.h"
#include "session/SilentDialogs.h"

#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

volatile qint64 g_sink = 0;

void fill(const Database& db, int count)
{
    Transaction tx(db);
    const Dialect& d = db.dialect();
    QSqlQuery h = db.prepare(QStringLiteral(
        "INSERT INTO title (cid, 发票号码, 开票日期, 购货单位名称, 购货单位地址, 购货纳税人识别号, 小写金额, 大写金额, "
        "是否收款, 收款人, 备注) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery l = db.prepare(
        QStringLiteral("INSERT INTO detail (cid, 货物应税名称, 规格型号, 单位, 数量, 单价, 金额, 税率, 税额) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QStringList buyers{QStringLiteral("杭州甲乙印务有限公司"), QStringLiteral("宁波设计院"),
                             QStringLiteral("温州规划局"), QStringLiteral("绍兴建工集团")};
    for (int i = 1; i <= count; ++i) {
        const QDate date = QDate(2020, 1, 1).addDays(i % 1800);
        db.execPrepared(h, {i, 10000000 + i, d.toSqlDateTime(QDateTime(date, QTime(0, 0))),
                            buyers[i % buyers.size()] + QString::number(i % 500),
                            QStringLiteral("杭州市文三路%1号").arg(i % 900), QStringLiteral("9133%1").arg(i), 175.5,
                            QStringLiteral("壹佰柒拾伍圆伍角整"), d.toSqlBool(i % 3 == 0), QStringLiteral("王会计"),
                            QStringLiteral(" ")});
        db.execPrepared(l,
                        {i, QStringLiteral("晒图"), QStringLiteral("A0"), QStringLiteral("张"), 10, 10, 100, 17, 17});
        db.execPrepared(l, {i, QStringLiteral("装订"), QStringLiteral("A4"), QStringLiteral("本"), 5, 10, 50, 17, 8.5});
    }
    tx.commit();
    // The counter of cid goes on after the rows given their keys here.
    for (const QString& sql : d.setAutoNumberHighWater(QStringLiteral("title"), QStringLiteral("cid"), count))
        db.execRaw(sql);
}

void benchSearch(const Database& db)
{
    invoices::InvoiceEditor editor(db);
    const Dialect& d = db.dialect();
    for (const QString& text : {QStringLiteral("规划局12"), QStringLiteral("文三路")}) {
        const double window = bench::medianMs(5, [&] {
            editor.search(text);
            g_sink = editor.list().rowCount();
        });
        const qint64 found = g_sink;
        const QString like = d.likeOperator();
        const QString sql =
            QStringLiteral("SELECT * FROM title WHERE %1 %2 :a OR 购货单位名称 %2 :b OR 购货单位银行 %2 :c OR "
                           "购货单位地址 %2 :d OR 购货纳税人识别号 %2 :e OR 收款人 %2 :f OR 备注 %2 :g "
                           "ORDER BY cid DESC")
                .arg(d.numberAsText(QStringLiteral("发票号码")), like);
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        const double raw = bench::medianMs(5, [&] {
            QSqlQuery q = db.exec(sql, {{QStringLiteral(":a"), pattern},
                                        {QStringLiteral(":b"), pattern},
                                        {QStringLiteral(":c"), pattern},
                                        {QStringLiteral(":d"), pattern},
                                        {QStringLiteral(":e"), pattern},
                                        {QStringLiteral(":f"), pattern},
                                        {QStringLiteral(":g"), pattern}});
            qint64 n = 0;
            while (q.next())
                n += q.value(0).toLongLong() > 0;
            g_sink = n;
        });
        const QByteArray name =
            QStringLiteral("invoice search keystroke, %1 of the invoices found").arg(found).toUtf8();
        bench::report(name.constData(), window, "ms", raw, "the same search run raw, every row read");
    }
}

void benchPayment(Database& db, const QString& dir)
{
    SystemClock clock;
    SilentDialogs dialogs;
    Session session(db, dir, clock, dialogs);
    invoices::PaymentPrinter printer(session);
    int pages = 0;
    const double print = bench::medianMs(3, [&] {
        QString error;
        const auto prepared = printer.prepare({false, {}, {}, {}}, {}, {}, &error);
        pages = prepared ? prepared->pageCount() : 0;
    });
    // The button as the window has it: the preview opens on its first page
    // while the rest is laid out (the silent preview closes at once).
    const double firstPage = bench::medianMs(3, [&] {
        printer.preview({false, {}, {}, {}}, QStringLiteral("开始"), QStringLiteral("结束"));
    });
    const double raw = bench::medianMs(3, [&] {
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM qry1"));
        db.exec(
            QStringLiteral("INSERT INTO qry1 (cid, hcom, tje) SELECT cid, %1, 小写金额 FROM title")
                .arg(db.dialect().concat({QStringLiteral("' '"), db.dialect().numberAsText(QStringLiteral("发票号码")),
                                          QStringLiteral("'  '"), QStringLiteral("购货单位名称")})));
        tx.commit();
    });
    const QByteArray name =
        QStringLiteral("payment print of every invoice to the preview (%1 pages)").arg(pages).toUtf8();
    bench::report(name.constData(), print, "ms", raw, "the work table filled by raw SQL");
    bench::report("payment print, button to the first preview page", firstPage, "ms", raw,
                  "the work table filled by raw SQL");
}

} // namespace

int main(int argc, char** argv)
{
    // The layout measures text with the fonts of a GUI application.
    bench::offscreenUnlessSet();
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/data");
    auto db = datafolder::open(dir);
    fill(*db, count);
    benchSearch(*db);
    benchPayment(*db, dir);
    return 0;
}
