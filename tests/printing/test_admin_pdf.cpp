/*
 * Runs the admin tool's pdf command on a stored sample form through admintool::admin and checks
 * its exit code, its error output and the file it writes. Exit code 0 must leave a file that
 * starts with the PDF header. Codes 1 and 2 must leave no file. In every case the form's stored
 * state must be unchanged. A second test feeds the tool a template copied from the stored one with
 * an expression nested far too deep.
 */
#include "common/AdminRun.h"
#include "common/FormsFixture.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using admintool::admin;
using admintool::Result;

} // namespace

class TestAdminPdf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Exit code 1 stands for data that cannot be found (form, template or database), and code 2
    // for a missing command-line option.
    void pdfCommand_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<bool>("withData");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The success rows give an empty message, and QString::contains on an empty string is
        // always true, so those rows do not check the error output.
        QTest::newRow("delivery note") << "20240500031"
                                       << "送货单" << true << 0 << "";
        QTest::newRow("work order") << "20240500031"
                                    << "出版工程单" << true << 0 << "";
        QTest::newRow("no such form") << "20240599999"
                                      << "送货单" << true << 1 << "找不到送货单号为 20240599999 的审批单";
        QTest::newRow("no such template") << "20240500031"
                                          << "发票" << true << 1 << "找不到报表模板文件: 发票.fr3";
        QTest::newRow("option missing") << ""
                                        << "送货单" << true << 2 << "缺少 --form";
        QTest::newRow("no database") << "20240500031"
                                     << "送货单" << false << 1 << "数据库不存在";
    }
    void pdfCommand()
    {
        QFETCH(QString, form);
        QFETCH(QString, templateName);
        QFETCH(bool, withData);
        QFETCH(int, code);
        QFETCH(QString, message);
        TestEnv env;
        // The form is stored as 已签回 so the final check can see that printing did not move it to
        // another state.
        formsfixture::storeSampleForm(env, QStringLiteral("20240500031"), 3, QStringLiteral("已签回"));
        const QString out = env.dir() + u"/out.pdf"_s;
        QStringList args = {
            u"pdf"_s,   u"--data"_s, withData ? env.dir() : env.dir() + u"/none"_s, u"--template"_s, templateName,
            u"--out"_s, out};
        // An empty form leaves --form out of the arguments entirely, which is what triggers exit
        // code 2.
        if (!form.isEmpty())
            args << u"--form"_s << form;
        // When the test environment runs against a database server, its URI is passed with --db.
        if (withData && !env.serverUri().isEmpty())
            args << u"--db"_s << env.serverUri();
        const Result r = admin(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QFile f(out);
        // The output file must exist exactly when the command succeeds.
        QCOMPARE(f.exists(), code == 0);
        if (code == 0) {
            QVERIFY(f.open(QIODevice::ReadOnly));
            // A PDF file begins with the five bytes %PDF-.
            QCOMPARE(f.read(5), QByteArray("%PDF-"));
        }
        // The form's state stays as it was.
        QCOMPARE(env.scalar(u"SELECT 状态 FROM shd"_s).toString(), QStringLiteral("已签回"));
    }

    // A template from elsewhere whose expression is nested 20,000 deep is
    // refused with a message; the tool does not die of a stack overflow.
    void deeplyNestedTemplateIsRefused()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, QStringLiteral("20240500031"), 3);
        QFile original(env.dir() + u"/送货单.fr3"_s);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray xml = original.readAll();
        const QByteArray field = "[xhbdbst.工程名称]";
        QVERIFY(xml.contains(field));
        // The field reference is replaced by the literal 1 wrapped in 20,000 opening and 20,000
        // closing parentheses, so the rest of the template stays valid.
        xml.replace(field, "[" + QByteArray(20000, '(') + "1" + QByteArray(20000, ')') + "]");
        QFile hostile(env.dir() + u"/深.fr3"_s);
        QVERIFY(hostile.open(QIODevice::WriteOnly));
        hostile.write(xml);
        hostile.close();
        const QString out = env.dir() + u"/out.pdf"_s;
        QStringList args = {u"pdf"_s,         u"--data"_s, env.dir(), u"--template"_s, u"深"_s, u"--form"_s,
                            u"20240500031"_s, u"--out"_s,  out};
        if (!env.serverUri().isEmpty())
            args << u"--db"_s << env.serverUri();
        const Result r = admin(args);
        QCOMPARE(r.code, 1);
        // The refusal names a 200-level nesting limit, and no output file may be left behind.
        QVERIFY2(r.err.contains(u"嵌套超过 200 层"_s), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_MAIN(TestAdminPdf)
#include "test_admin_pdf.moc"
