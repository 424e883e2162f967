#include "common/FormsFixture.h"

#include "data/CompanyTable.h"
#include "data/Numbering.h"
#include "forms/IssueCommands.h"
#include "session/DataFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace formsfixture;

namespace {

const QString kNode = QStringLiteral("出版类");
const QString kLater = QStringLiteral("later");
const QString kDelivery = QStringLiteral("delivery");
const QString kWorkOrder = QStringLiteral("workorder");
const QString kPreview = QStringLiteral("preview");

struct Printed {
    QString number;
    QString templateName;
};

// Commands with hooks that record what would be printed.
struct Issuing {
    explicit Issuing(TestEnv& env) : commands(env.session())
    {
        commands.setPrintStoredForm([this](const QString& n, const QString& t) { printed.push_back({n, t}); });
        commands.setChooseFormat([this](const QString& n) { chosen << n; });
    }
    IssueOutcome run(const QString& command, const OrderSnapshot& s)
    {
        if (command == kLater)
            return commands.printLater(s);
        if (command == kDelivery)
            return commands.printDeliveryNote(s);
        if (command == kWorkOrder)
            return commands.printWorkOrder(s);
        return commands.previewPrint(s);
    }
    IssueCommands commands;
    QList<Printed> printed;
    QStringList chosen;
};

QVariantMap line(const QVariant& qty, const QVariant& price, const QVariant& amount, const QVariant& loose = {})
{
    QVariantMap m{{QStringLiteral("类型"), QStringLiteral("出图")},
                  {QStringLiteral("制作方式"), QStringLiteral("蓝图")},
                  {QStringLiteral("规格型号"), QStringLiteral("A1")},
                  {QStringLiteral("单位"), QStringLiteral("张")},
                  {QStringLiteral("份数"), 1},
                  {QStringLiteral("售价"), price},
                  {QStringLiteral("金额"), amount},
                  {QStringLiteral("税额"), 0.5},
                  {QStringLiteral("备注"), QStringLiteral("加急")}};
    if (qty.isValid())
        m.insert(QStringLiteral("数量"), qty);
    if (loose.isValid())
        m.insert(QStringLiteral("散数"), loose);
    return m;
}

// Forms each of the 16 desks issues: CHENGYAN_MANY_DESKS_FORMS, else 250 on
// SQLite and 50 on a server, where the whole run takes minutes on a small
// machine (scripts/concurrencytest runs 250 on both).
int manyDesksForms()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("CHENGYAN_MANY_DESKS_FORMS", &ok);
    if (ok && n > 0)
        return n;
    return testbackend::isPostgres() ? 50 : 250;
}

int count(TestEnv& env, const QString& sql)
{
    return env.scalar(sql).toInt();
}

// Issues `forms` forms from a node of its own: the worker half of the
// concurrency check, run in a separate process on a shared data folder.
int issueWorker(const QString& dataDir, const QString& node, int forms)
{
    auto db = datafolder::open(dataDir);
    SystemClock clock;
    FormIssuer issuer(*db, clock);
    const NumberingSettings settings = savedNumberingSettings(*db);
    for (int i = 0; i < forms; ++i) {
        try {
            db->exec(QStringLiteral("UPDATE cust_sp SET 数量 = 1, 金额 = 2 WHERE 客户名称 = :k"),
                     {{QStringLiteral(":k"), node}});
            IssueRequest r;
            r.order.nodeName = node;
            r.order.psid =
                db->scalar(QStringLiteral("SELECT psid FROM cust WHERE 客户名称 = :k"), {{QStringLiteral(":k"), node}})
                    .toInt();
            r.order.shownNumber = showNextNumber(*db, clock, DocumentNumbering::Series::ApprovalForm, settings);
            r.order.date = clock.today();
            r.userName = node;
            if (issuer.store(r).status != IssueResult::Status::Stored)
                return 3;
        } catch (const DbError& e) {
            std::fprintf(stderr, "worker %s: %s\n", qPrintable(node), qPrintable(e.text()));
            return 2;
        }
    }
    return 0;
}

} // namespace

class TestFormIssuing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noLineWithQuantity_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("qty");
        QTest::addColumn<QVariant>("loose");
        QTest::addColumn<bool>("stored");
        for (const QString& c : {kLater, kDelivery, kWorkOrder, kPreview}) {
            QTest::addRow("%s, empty", qPrintable(c)) << c << QVariant() << QVariant() << false;
            QTest::addRow("%s, zeros", qPrintable(c)) << c << QVariant(0.0) << QVariant(0.0) << false;
        }
        // Loose pieces alone pass the check of the later and hidden commands
        // only; the form then has no lines.
        QTest::newRow("later, loose only") << kLater << QVariant() << QVariant(3.0) << true;
        QTest::newRow("preview, loose only") << kPreview << QVariant() << QVariant(3.0) << true;
        QTest::newRow("delivery, loose only") << kDelivery << QVariant() << QVariant(3.0) << false;
    }
    void noLineWithQuantity()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, qty);
        QFETCH(QVariant, loose);
        QFETCH(bool, stored);
        TestEnv env;
        env.loginAs();
        setCounter(env, QStringLiteral("202405"), 5);
        const int psid = addNode(env, kNode);
        addLine(env, kNode, line(qty, 2.0, QVariant(), loose));
        Issuing issuing(env);
        const IssueOutcome o = issuing.run(command, snapshot(env, psid, kNode, QStringLiteral("20240500005")));
        QCOMPARE(o.stored, stored);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shd")), stored ? 1 : 0);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shdsp")), 0);
        QCOMPARE(count(env, QStringLiteral("SELECT 送货单号 FROM djno")), stored ? 6 : 5);
        if (!stored) {
            QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("送货数量不能为零!")});
            QCOMPARE(env.dialogs().last()->title, QStringLiteral("信息"));
            QVERIFY(issuing.printed.isEmpty() && issuing.chosen.isEmpty());
            QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM cust_sp")), 1);
        }
    }

    void storesHeaderAndLines_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("later") << kLater << "未打印"
                               << ""
                               << "审批单已经保存!";
        QTest::newRow("delivery") << kDelivery << "已打印"
                                  << "送货单"
                                  << "";
        QTest::newRow("work order") << kWorkOrder << "已打印"
                                    << "出版工程单"
                                    << "";
    }
    void storesHeaderAndLines()
    {
        QFETCH(QString, command);
        QFETCH(QString, state);
        QFETCH(QString, templateName);
        QFETCH(QString, confirmation);
        TestEnv env;
        env.loginAs(QStringLiteral("开单"), QStringLiteral("操作"));
        setCounter(env, QStringLiteral("202405"), 5);
        const int psid = addNode(env, kNode,
                                 {{QStringLiteral("工程名称"), QStringLiteral("旧名称")},
                                  {QStringLiteral("初稿"), true},
                                  {QStringLiteral("资料领用人"), QStringLiteral("李四")}});
        const int first = addLine(env, kNode, line(2.0, 3.0, 6.0));
        addLine(env, kNode, line(0.0, 3.0, 0.25)); // counted in the total, not copied
        const int third = addLine(env, kNode, line(1.5, 10.0, 15.0));

        OrderSnapshot s = snapshot(env, psid, kNode, QStringLiteral("20240500005"));
        // A value typed but not yet saved is what the form gets.
        s.header = {{QStringLiteral("工程名称"), QStringLiteral("新大楼")},
                    {QStringLiteral("出版批次"), QStringLiteral("初稿")},
                    {QStringLiteral("出版性质"), QStringLiteral("翻印(晒)")},
                    {QStringLiteral("对外份数"), QString()},
                    {QStringLiteral("设计份数"), QStringLiteral("3")},
                    {QStringLiteral("开单人员"), QStringLiteral("张三")}};
        s.dateText = QStringLiteral("2024年04月30日"); // typed, differs from the picker
        s.date = QDate(2024, 5, 2);
        s.capitalsText = QStringLiteral("人民币贰拾壹圆贰角伍分");

        Issuing issuing(env);
        const IssueOutcome o = issuing.run(command, s);
        QVERIFY(o.stored);
        QCOMPARE(o.number, QStringLiteral("20240500005"));
        QCOMPARE(o.nextNumber, QStringLiteral("20240500006"));

        QSqlQuery q = env.db().exec(QStringLiteral("SELECT 送货单号, 客户名称, 工程名称, 出版批次, 出版性质, 对外份数, "
                                                   "设计份数, 初稿, 资料领用人, 开单人员, 录入人员, 录入时间, 日期2, "
                                                   "总金额, 状态, 大写金额, 日期, 签回人员 FROM shd"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("20240500005"));
        QCOMPARE(q.value(1).toString(), kNode);
        QCOMPARE(q.value(2).toString(), QStringLiteral("新大楼"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("初稿"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("翻印(晒)"));
        QVERIFY(q.value(5).isNull());
        QCOMPARE(q.value(6).toInt(), 3);
        QVERIFY(Dialect::fromSqlBool(q.value(7))); // not in the snapshot: from the stored header
        QCOMPARE(q.value(8).toString(), QStringLiteral("李四"));
        QCOMPARE(q.value(9).toString(), QStringLiteral("张三"));
        QCOMPARE(q.value(10).toString(), QStringLiteral("开单"));
        QCOMPARE(q.value(11).toString(), QStringLiteral("2024/5/3 9:00:00"));
        QCOMPARE(env.db().dialect().fromSqlDate(q.value(12)), QDate(2024, 5, 2));
        QCOMPARE(q.value(13).toDouble(), 21.25);
        QCOMPARE(q.value(14).toString(), state);
        QCOMPARE(q.value(15).toString(), QStringLiteral("人民币贰拾壹圆贰角伍分"));
        QCOMPARE(q.value(16).toString(), QStringLiteral("2024年04月30日"));
        QVERIFY(q.value(17).isNull());
        QVERIFY(!q.next());

        QSqlQuery lines =
            env.db().exec(QStringLiteral("SELECT id, 送货单号, 数量, 金额, 规格型号, 客户名称, 备注, 条码 "
                                         "FROM shdsp ORDER BY id"));
        QList<int> ids;
        while (lines.next()) {
            ids << lines.value(0).toInt();
            QCOMPARE(lines.value(1).toString(), QStringLiteral("20240500005"));
            QCOMPARE(lines.value(4).toString(), QStringLiteral("A1"));
            QCOMPARE(lines.value(5).toString(), kNode);
            QCOMPARE(lines.value(6).toString(), QStringLiteral("加急"));
            QVERIFY(lines.value(7).isNull());
        }
        QCOMPARE(ids, (QList<int>{first, third}));

        if (templateName.isEmpty())
            QVERIFY(issuing.printed.isEmpty());
        else {
            QCOMPARE(issuing.printed.size(), 1);
            QCOMPARE(issuing.printed[0].number, QStringLiteral("20240500005"));
            QCOMPARE(issuing.printed[0].templateName, templateName);
        }
        QCOMPARE(env.dialogs().texts(), confirmation.isEmpty() ? QStringList() : QStringList{confirmation});
    }

    void resetOfTheWorkingOrder_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("keep header and lines") << false;
        QTest::newRow("clear header and lines") << true;
    }
    void resetOfTheWorkingOrder()
    {
        QFETCH(bool, clear);
        TestEnv env;
        env.loginAs();
        setClearAfterIssue(env, clear);
        setCounter(env, QStringLiteral("202405"), 1);
        const int psid = addNode(env, kNode,
                                 {{QStringLiteral("工程名称"), QStringLiteral("大楼")},
                                  {QStringLiteral("审批单号"), QStringLiteral("SP-1")},
                                  {QStringLiteral("对外份数"), 4},
                                  {QStringLiteral("翻印"), true},
                                  {QStringLiteral("资料领用人"), QStringLiteral("李四")}});
        addLine(env, kNode, line(2.0, 3.0, 6.0));
        addLine(env, kNode, line(1.0, 3.0, 3.0));
        const int otherPsid =
            addNode(env, QStringLiteral("出图类"), {{QStringLiteral("工程名称"), QStringLiteral("别的")}});
        addLine(env, QStringLiteral("出图类"), line(1.0, 3.0, 3.0));
        Issuing issuing(env);
        QVERIFY(issuing.run(kLater, snapshot(env, psid, kNode, QStringLiteral("20240500001"))).stored);

        const SqlParams node{{QStringLiteral(":k"), kNode}};
        if (clear) {
            QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust_sp WHERE 客户名称 = :k"), node).toInt(), 0);
            QCOMPARE(
                env.scalar(QStringLiteral("SELECT 工程名称 FROM cust WHERE psid = :p"), {{u":p"_s, psid}}).toString(),
                QString(u""_s));
            QCOMPARE(
                env.scalar(QStringLiteral("SELECT 审批单号 FROM cust WHERE psid = :p"), {{u":p"_s, psid}}).toString(),
                QString(u""_s));
            QVERIFY(
                env.scalar(QStringLiteral("SELECT 对外份数 FROM cust WHERE psid = :p"), {{u":p"_s, psid}}).isNull());
            QVERIFY(!Dialect::fromSqlBool(
                env.scalar(QStringLiteral("SELECT 翻印 FROM cust WHERE psid = :p"), {{u":p"_s, psid}})));
        } else {
            QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust_sp WHERE 客户名称 = :k AND 数量 IS NULL AND "
                                               "金额 IS NULL AND 税额 IS NULL AND 售价 = 3"),
                                node)
                         .toInt(),
                     2);
            QCOMPARE(
                env.scalar(QStringLiteral("SELECT 工程名称 FROM cust WHERE psid = :p"), {{u":p"_s, psid}}).toString(),
                QStringLiteral("大楼"));
        }
        QCOMPARE(
            env.scalar(QStringLiteral("SELECT 资料领用人 FROM cust WHERE psid = :p"), {{u":p"_s, psid}}).toString(),
            QStringLiteral("李四"));
        // Other nodes are not touched.
        QCOMPARE(
            env.scalar(QStringLiteral("SELECT 工程名称 FROM cust WHERE psid = :p"), {{u":p"_s, otherPsid}}).toString(),
            QStringLiteral("别的"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT 数量 FROM cust_sp WHERE 客户名称 = '出图类'")).toDouble(), 1.0);
    }

    void stockDeduction_data()
    {
        QTest::addColumn<QVariant>("qty");
        QTest::addColumn<QVariant>("loose");
        QTest::addColumn<QVariant>("perUnit");
        QTest::addColumn<double>("deduction");
        QTest::newRow("all present") << QVariant(2.0) << QVariant(3.0) << QVariant(4.0) << 2.75;
        QTest::newRow("fraction to even hundredth") << QVariant(1.0) << QVariant(1.0) << QVariant(8.0) << 1.12;
        QTest::newRow("no pieces per unit") << QVariant(2.0) << QVariant(3.0) << QVariant() << 2.0;
        QTest::newRow("no loose") << QVariant(2.0) << QVariant() << QVariant(4.0) << 2.0;
        QTest::newRow("loose only") << QVariant() << QVariant(3.0) << QVariant(4.0) << 0.75;
        QTest::newRow("loose only, no pieces per unit") << QVariant() << QVariant(3.0) << QVariant() << 0.0;
    }
    void stockDeduction()
    {
        QFETCH(QVariant, qty);
        QFETCH(QVariant, loose);
        QFETCH(QVariant, perUnit);
        QFETCH(double, deduction);
        QCOMPARE(FormIssuer::stockDeduction(qty, loose, perUnit), deduction);
    }

    void hiddenCommandDeductsStockOnYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<double>("stockAfter");
        QTest::newRow("yes") << true << 7.25;
        QTest::newRow("no") << false << 10.0;
    }
    void hiddenCommandDeductsStockOnYes()
    {
        QFETCH(bool, yes);
        QFETCH(double, stockAfter);
        TestEnv env;
        env.loginAs();
        setCounter(env, QStringLiteral("202405"), 1);
        insertRow(env, QStringLiteral("sp"),
                  {{QStringLiteral("商品编号"), QStringLiteral("P1")}, {QStringLiteral("库存"), 10.0}});
        insertRow(env, QStringLiteral("sp"), {{QStringLiteral("商品编号"), QStringLiteral("P2")}});
        const int psid = addNode(env, kNode);
        QVariantMap l = line(2.0, 1.0, 2.0, 3.0);
        l.insert(QStringLiteral("单位数量"), 4.0);
        l.insert(QStringLiteral("商品编号"), QStringLiteral("P1"));
        addLine(env, kNode, l);
        QVariantMap l2 = line(1.0, 1.0, 1.0);
        l2.insert(QStringLiteral("商品编号"), QStringLiteral("P2"));
        addLine(env, kNode, l2);
        env.dialogs().answers.enqueue(yes);
        Issuing issuing(env);
        const IssueOutcome o = issuing.run(kPreview, snapshot(env, psid, kNode, QStringLiteral("20240500001")));
        QVERIFY(o.stored);
        QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("是否扣除货品库存?")});
        QCOMPARE(issuing.chosen, QStringList{o.number});
        QCOMPARE(env.scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'P1'")).toDouble(), stockAfter);
        // An empty stock counts as 0.
        QCOMPARE(env.scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'P2'")).toDouble(), yes ? -1.0 : 0.0);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 状态 FROM shd")).toString(), QStringLiteral("已打印"));
    }

    void counterMovedSinceShown_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("stored");
        QTest::newRow("counter unchanged") << 5 << "20240500005";
        QTest::newRow("two forms issued elsewhere") << 7 << "20240500007";
    }
    void counterMovedSinceShown()
    {
        QFETCH(int, counter);
        QFETCH(QString, stored);
        TestEnv env;
        env.loginAs();
        setCounter(env, QStringLiteral("202405"), counter);
        const int psid = addNode(env, kNode);
        addLine(env, kNode, line(1.0, 1.0, 1.0));
        Issuing issuing(env);
        const IssueOutcome o = issuing.run(kDelivery, snapshot(env, psid, kNode, QStringLiteral("20240500005")));
        QCOMPARE(o.number, stored);
        // The printed number is the stored one.
        QCOMPARE(issuing.printed.value(0).number, stored);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 送货单号 FROM shdsp")).toString(), stored);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toInt(), counter + 1);
    }

    void totalHoldsWholeCents()
    {
        TestEnv env;
        env.loginAs();
        setCounter(env, QStringLiteral("202405"), 1);
        const int psid = addNode(env, kNode);
        addLine(env, kNode, line(1.0, 0.1, 0.1));
        addLine(env, kNode, line(1.0, 0.2, 0.2));
        Issuing issuing(env);
        QVERIFY(issuing.run(kLater, snapshot(env, psid, kNode, QStringLiteral("20240500001"))).stored);
        const double total = env.scalar(QStringLiteral("SELECT 总金额 FROM shd")).toDouble();
        QVERIFY2(total == 0.3, qPrintable(QString::number(total, 'g', 17)));
    }

    void enteredByIsTheNameTypedAtLogin()
    {
        TestEnv env;
        CurrentUser user;
        user.name = QStringLiteral("KD");
        user.right = QStringLiteral("操作");
        user.typedName = QStringLiteral(" kd ");
        env.session().setUser(user);
        setCounter(env, QStringLiteral("202405"), 1);
        const int psid = addNode(env, kNode);
        addLine(env, kNode, line(1.0, 1.0, 1.0));
        Issuing issuing(env);
        QVERIFY(issuing.run(kLater, snapshot(env, psid, kNode, QStringLiteral("20240500001"))).stored);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 录入人员 FROM shd")).toString(), QStringLiteral("kd"));
    }

    // A form dated yesterday still holds its number: the next one follows it.
    void aFormDatedYesterdayDoesNotBlockIssuing()
    {
        TestEnv env;
        env.loginAs();
        setClearAfterIssue(env, false);
        setCounter(env, QStringLiteral("202405"), 1);
        const int psid = addNode(env, kNode);
        addLine(env, kNode, line(1.0, 1.0, 1.0));
        Issuing issuing(env);
        QString shown = showNextNumber(env.db(), env.clock(), DocumentNumbering::Series::ApprovalForm,
                                       savedNumberingSettings(env.db()));
        const QDate days[] = {env.clock().today(), env.clock().today().addDays(-1), env.clock().today(),
                              env.clock().today()};
        QStringList stored;
        for (const QDate& day : days) {
            env.exec(QStringLiteral("UPDATE cust_sp SET 数量 = 1"));
            OrderSnapshot s = snapshot(env, psid, kNode, shown);
            s.date = day;
            const IssueOutcome o = issuing.run(kLater, s);
            QVERIFY2(o.stored, qPrintable(env.dialogs().texts().join(QLatin1Char('|'))));
            stored << o.number;
            shown = o.nextNumber;
        }
        QCOMPARE(stored, (QStringList{u"20240500001"_s, u"20240500002"_s, u"20240500003"_s, u"20240500004"_s}));
        QCOMPARE(shown, QStringLiteral("20240500005"));
    }

    // Another workstation stored the number in the same instant: a plain
    // message, a fresh number, nothing written.
    void aNumberTakenElsewhereGetsAFreshOne()
    {
        TestEnv env;
        env.loginAs();
        setCounter(env, QStringLiteral("202405"), 1);
        addForm(env, {{QStringLiteral("送货单号"), QStringLiteral("20240400001")},
                      {QStringLiteral("客户名称"), QStringLiteral("别的")}});
        const int psid = addNode(env, kNode);
        addLine(env, kNode, line(1.0, 1.0, 1.0));
        Issuing issuing(env);
        // Shown before the month changed; the counter matches, the number does not.
        const IssueOutcome o = issuing.run(kDelivery, snapshot(env, psid, kNode, QStringLiteral("20240400001")));
        QVERIFY(!o.stored);
        QCOMPARE(o.nextNumber, QStringLiteral("20240500001"));
        QCOMPARE(env.dialogs().shown.size(), 1);
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("message"));
        QVERIFY(env.dialogs().last()->text.contains(QStringLiteral("20240400001")));
        QVERIFY(env.dialogs().last()->text.contains(QStringLiteral("20240500001")));
        QVERIFY(!env.dialogs().last()->text.contains(QStringLiteral("UNIQUE")));
        QVERIFY(issuing.printed.isEmpty());
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shd")), 1);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shdsp")), 0);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM cust_sp WHERE 数量 = 1")), 1);

        // Issuing again with the fresh number works.
        const IssueOutcome again = issuing.run(kDelivery, snapshot(env, psid, kNode, o.nextNumber));
        QVERIFY(again.stored);
        QCOMPARE(again.number, QStringLiteral("20240500001"));
    }

    void failureLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fault");
        QTest::newRow("third line insert fails") << kPreview << "line";
        QTest::newRow("counter cannot be written") << kLater << "counter";
        QTest::newRow("number field holds text") << kDelivery << "header";
    }
    void failureLeavesNoTrace()
    {
        QFETCH(QString, command);
        QFETCH(QString, fault);
        TestEnv env;
        env.loginAs();
        setClearAfterIssue(env, true);
        setCounter(env, QStringLiteral("202405"), 5);
        insertRow(env, QStringLiteral("sp"),
                  {{QStringLiteral("商品编号"), QStringLiteral("P1")}, {QStringLiteral("库存"), 10.0}});
        const int psid = addNode(env, kNode, {{QStringLiteral("工程名称"), QStringLiteral("大楼")}});
        for (int i = 0; i < 4; ++i) {
            QVariantMap l = line(1.0, 2.0, 2.0);
            l.insert(QStringLiteral("商品编号"), QStringLiteral("P1"));
            addLine(env, kNode, l);
        }
        if (fault == QLatin1String("line"))
            env.addFault(QStringLiteral("fail_third"), QStringLiteral("INSERT"), QStringLiteral("shdsp"),
                         QStringLiteral("磁盘已满"),
                         QStringLiteral("(SELECT COUNT(*) FROM shdsp WHERE 送货单号 = NEW.送货单号) >= 2"));
        if (fault == QLatin1String("counter"))
            env.addFault(QStringLiteral("fail_counter"), QStringLiteral("UPDATE"), QStringLiteral("djno"),
                         QStringLiteral("磁盘已满"));
        OrderSnapshot s = snapshot(env, psid, kNode, QStringLiteral("20240500005"));
        if (fault == QLatin1String("header"))
            s.header.insert(QStringLiteral("归档份数"), QStringLiteral("三"));
        env.dialogs().answers.enqueue(true);
        Issuing issuing(env);
        const IssueOutcome o = issuing.run(command, s);
        QVERIFY(!o.stored);
        QVERIFY(issuing.printed.isEmpty() && issuing.chosen.isEmpty());
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("error"));
        QVERIFY(env.dialogs().last()->text.startsWith(QStringLiteral("审批单没有保存")));
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shd")), 0);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shdsp")), 0);
        QCOMPARE(count(env, QStringLiteral("SELECT 送货单号 FROM djno")), 5);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 库存 FROM sp")).toDouble(), 10.0);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM cust_sp WHERE 数量 = 1 AND 金额 = 2")), 4);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 工程名称 FROM cust")).toString(), QStringLiteral("大楼"));
    }

    // Workstations issuing at the same moment, each from its own node: no
    // error, no number twice, every form whole. The busy database is waited
    // for (SQLite) or the lost race retried (PostgreSQL).
    void concurrentProcessesNeverShareANumber_data()
    {
        QTest::addColumn<int>("processes");
        QTest::addColumn<int>("perProcess");
        QTest::addColumn<int>("lines");
        QTest::newRow("4 desks, 500 forms of 2 lines") << 4 << 500 << 2;
        QTest::newRow("16 desks, forms of 50 lines") << 16 << manyDesksForms() << 50;
    }
    void concurrentProcessesNeverShareANumber()
    {
        QFETCH(int, processes);
        QFETCH(int, perProcess);
        QFETCH(int, lines);
        TestEnv env(QDate::currentDate());
        setClearAfterIssue(env, false);
        QStringList nodes;
        for (int i = 0; i < processes; ++i) {
            nodes << QStringLiteral("工作站%1").arg(i + 1);
            addNode(env, nodes.back());
            for (int l = 0; l < lines; ++l)
                addLine(env, nodes.back(), line(1.0 + l % 2, 2.0, 2.0));
        }
        QList<QProcess*> workers;
        for (const QString& node : nodes) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--issue-worker"), env.dir(), node, QString::number(perProcess)});
            workers << p;
        }
        for (QProcess* p : workers) {
            QVERIFY(p->waitForFinished(-1));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        qDeleteAll(workers);
        const int total = int(nodes.size()) * perProcess;
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shd")), total);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(DISTINCT 送货单号) FROM shd")), total);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shdsp")), lines * total);
        // Every form has all of its lines, from its own node.
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shd WHERE (SELECT COUNT(*) FROM shdsp WHERE "
                                           "shdsp.送货单号 = shd.送货单号 AND shdsp.客户名称 = shd.客户名称) <> %1")
                                .arg(lines)),
                 0);
        for (const QString& node : nodes)
            QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shd WHERE 客户名称 = '%1'").arg(node)),
                     perProcess);
        // The numbers are the sequence without gaps.
        QSet<int> sequence;
        QSqlQuery q = env.db().exec(QStringLiteral("SELECT 送货单号 FROM shd"));
        while (q.next())
            sequence.insert(q.value(0).toString().right(5).toInt());
        QCOMPARE(int(sequence.size()), total);
        QCOMPARE(*std::max_element(sequence.cbegin(), sequence.cend()), total);
    }

    // A workstation killed in the middle of issuing (a power cut, the task
    // manager) leaves whole forms only, and the next one issues at once.
    void killedProcessLeavesNoHalfForm()
    {
        TestEnv env(QDate::currentDate());
        setClearAfterIssue(env, false);
        const QString node = QStringLiteral("甲");
        addNode(env, node);
        addLine(env, node, line(1.0, 2.0, 2.0));
        addLine(env, node, line(2.0, 2.0, 4.0));
        for (int kill = 0; kill < 6; ++kill) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--issue-worker"), env.dir(), node, QStringLiteral("100000")});
            QVERIFY(p.waitForStarted());
            // On a loaded machine the worker may take longer to start than
            // the delay: the delay counts from its first stored form.
            const int before = count(env, QStringLiteral("SELECT COUNT(*) FROM shd"));
            QTRY_VERIFY_WITH_TIMEOUT(count(env, QStringLiteral("SELECT COUNT(*) FROM shd")) > before, 60000);
            QTest::qWait(150 + 97 * kill);
            p.kill();
            QVERIFY(p.waitForFinished());
        }
        const int forms = count(env, QStringLiteral("SELECT COUNT(*) FROM shd"));
        QVERIFY2(forms > 0, "the workers issued nothing before they were killed");
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shdsp")), 2 * forms);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shd WHERE (SELECT COUNT(*) FROM shdsp WHERE "
                                           "shdsp.送货单号 = shd.送货单号) <> 2")),
                 0);
        // Nothing stays locked: a workstation issues right away.
        QCOMPARE(issueWorker(env.dir(), node, 1), 0);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM shd")), forms + 1);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--issue-worker")
        return issueWorker(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QByteArray(argv[4]).toInt());
    TestFormIssuing t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_form_issuing.moc"
