/*
 * Tests of the form rules without widgets: which states each right may set through FormWorkflow,
 * when forms and their lines may be deleted or edited, reprint marking and row colours, FormLines'
 * amount arithmetic and price list lookups, FormRecordEditor's totals with their capitals, and
 * ColumnSettings' storage and order. Most tests seed one form, kNo, through addOneForm, call the
 * rule under test and check both the rows in shd and shdsp and the texts env.dialogs() recorded; a
 * refusal is always checked by its exact text.
 */
#include "common/FormsFixture.h"

#include "forms/ColumnSettings.h"
#include "forms/FormLines.h"
#include "forms/FormRecordEditor.h"
#include "forms/FormWorkflow.h"
#include "orders/OrderLines.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

using namespace formsfixture;
using Item = FormWorkflow::Item;

// These declarations let Item and LineAction be used as data columns and read with QFETCH.
Q_DECLARE_METATYPE(FormWorkflow::Item)
Q_DECLARE_METATYPE(FormWorkflow::LineAction)

namespace {

const QString kNo = QStringLiteral("20240500001");

void addOneForm(TestEnv& env, const QString& state)
{
    addForm(env, {{u"送货单号"_s, kNo}, {u"状态"_s, state}, {u"客户名称"_s, u"出版类"_s}, {u"总金额"_s, 9.0}});
    addFormLine(env, kNo, {{u"id"_s, 7}, {u"数量"_s, 1.0}, {u"售价"_s, 4.0}, {u"份数"_s, 1}, {u"金额"_s, 4.0}});
    addFormLine(env, kNo, {{u"id"_s, 9}, {u"数量"_s, 1.0}, {u"售价"_s, 5.0}, {u"份数"_s, 1}, {u"金额"_s, 5.0}});
}

QString state(TestEnv& env)
{
    return env.scalar(QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = :n"), {{u":n"_s, kNo}}).toString();
}

} // namespace

class TestFormWorkflow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per right (管理, 财务, 操作, none) and state item: 管理 may set every state; 财务 only 已过账 and
    // 已收款; 已签回 is allowed to everyone, even without a right. Each refusal fills the state into its
    // template.
    void rightsPerItem_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<Item>("item");
        QTest::addColumn<QString>("refusal"); // empty: allowed
        const QString admin = QStringLiteral("管理"), finance = QStringLiteral("财务"), op = QStringLiteral("操作");
        const QString needAdmin = QStringLiteral("管理权限才能将审批单改为%1状态,!");
        const QString needFinance = QStringLiteral("管理或财务权限才能将审批单改为%1状态,!");
        for (const QString& r : {admin, finance, op, QString()}) {
            const bool isAdmin = r == admin;
            const bool mayPost = isAdmin || r == finance;
            const QByteArray who = r.isEmpty() ? QByteArray("no right") : r.toUtf8();
            QTest::addRow("%s 未打印", who.constData())
                << r << Item::NotPrinted << (isAdmin ? QString() : needAdmin.arg(u"未打印"_s));
            QTest::addRow("%s 已打印", who.constData())
                << r << Item::Printed << (isAdmin ? QString() : needAdmin.arg(u"已打印"_s));
            QTest::addRow("%s 已签回", who.constData()) << r << Item::SignedBack << QString();
            QTest::addRow("%s 已过账", who.constData())
                << r << Item::Posted << (mayPost ? QString() : needFinance.arg(u"已过账"_s));
            QTest::addRow("%s 已收款", who.constData())
                << r << Item::Paid << (mayPost ? QString() : needFinance.arg(u"已收款"_s));
            QTest::addRow("%s 已作废", who.constData())
                << r << Item::Voided << (isAdmin ? QString() : needAdmin.arg(u"已作废"_s));
        }
    }
    void rightsPerItem()
    {
        QFETCH(QString, right);
        QFETCH(Item, item);
        QFETCH(QString, refusal);
        TestEnv env;
        env.loginAs(QStringLiteral("小王"), right);
        // Any state may become any other, 已作废 and 已收款 included.
        addOneForm(env, QStringLiteral("已作废"));
        FormWorkflow wf(env.session());
        const bool changed = wf.apply(item, kNo);
        QCOMPARE(changed, refusal.isEmpty());
        if (refusal.isEmpty()) {
            // The expected state is the caption's first word, e.g. "已过账 &G" gives 已过账.
            QCOMPARE(state(env), FormWorkflow::caption(item).section(QLatin1Char(' '), 0, 0));
            QVERIFY(env.dialogs().shown.isEmpty());
        } else {
            QCOMPARE(state(env), QStringLiteral("已作废"));
            QCOMPARE(env.dialogs().texts(), QStringList{refusal});
            QCOMPARE(env.dialogs().last()->title, QStringLiteral("信息"));
            QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::Exclamation);
        }
        // Only 已签回 stamps the signer, the logged-in name 小王, and a sign-back time; every other
        // item leaves 签回人员 NULL.
        const QVariant signedBy = env.scalar(QStringLiteral("SELECT 签回人员 FROM shd"));
        if (item == Item::SignedBack) {
            QCOMPARE(signedBy.toString(), QStringLiteral("小王"));
            QCOMPARE(env.scalar(QStringLiteral("SELECT 签回时间 FROM shd")).toString(),
                     QStringLiteral("2024/5/3 9:00:00"));
        } else {
            QVERIFY(signedBy.isNull());
        }
    }

    // A 未打印 form asks and obeys the answer; any other state is refused before asking, so the
    // queued answer goes unused.
    void deleteOnlyWhileNotPrinted_data()
    {
        QTest::addColumn<QString>("formState");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("shownText");
        QTest::newRow("not printed, yes") << "未打印" << true << true << "您是否真的要删除这笔审批单记录吗?";
        QTest::newRow("not printed, no") << "未打印" << false << false << "您是否真的要删除这笔审批单记录吗?";
        QTest::newRow("printed") << "已打印" << true << false << "审批单不是未打印状态，不能删除审批单!";
        QTest::newRow("voided") << "已作废" << true << false << "审批单不是未打印状态，不能删除审批单!";
    }
    void deleteOnlyWhileNotPrinted()
    {
        QFETCH(QString, formState);
        QFETCH(bool, answer);
        QFETCH(bool, deleted);
        QFETCH(QString, shownText);
        TestEnv env;
        env.loginAs(); // even 管理 cannot delete a printed form
        addOneForm(env, formState);
        // A second form with one line is the control: a delete removes only kNo and its two lines,
        // taking shd from 2 rows to 1 and shdsp from 3 to 1.
        addForm(env, {{u"送货单号"_s, u"20240500002"_s}, {u"状态"_s, u"未打印"_s}});
        addFormLine(env, QStringLiteral("20240500002"), {{u"id"_s, 7}});
        env.dialogs().answers.enqueue(answer);
        QCOMPARE(FormWorkflow(env.session()).apply(Item::Delete, kNo), deleted);
        QCOMPARE(env.dialogs().texts(), QStringList{shownText});
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), deleted ? 1 : 2);
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM shdsp")).toInt(), deleted ? 1 : 3);
    }

    // Each line action has its own refusal text; an allowed action shows nothing.
    void lineEditsOnlyWhileNotPrinted_data()
    {
        QTest::addColumn<QString>("formState");
        QTest::addColumn<FormWorkflow::LineAction>("action");
        QTest::addColumn<QString>("refusal");
        using A = FormWorkflow::LineAction;
        QTest::newRow("add") << "未打印" << A::Add << "";
        QTest::newRow("modify") << "未打印" << A::Modify << "";
        QTest::newRow("delete") << "未打印" << A::Delete << "";
        QTest::newRow("add, printed") << "已打印" << A::Add << "审批单不是未打印状态，不能增加资料!";
        QTest::newRow("modify, signed") << "已签回" << A::Modify << "审批单不是未打印状态，不能再修改!";
        QTest::newRow("delete, paid") << "已收款" << A::Delete << "审批单不是未打印状态，不能删除资料!";
    }
    void lineEditsOnlyWhileNotPrinted()
    {
        QFETCH(QString, formState);
        QFETCH(FormWorkflow::LineAction, action);
        QFETCH(QString, refusal);
        TestEnv env;
        env.loginAs(QStringLiteral("开单"), QStringLiteral("操作"));
        addOneForm(env, formState);
        QCOMPARE(FormWorkflow(env.session()).mayEditLines(action, kNo), refusal.isEmpty());
        QCOMPARE(env.dialogs().texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    }

    void reprintMarksPrintedAndColours()
    {
        TestEnv env;
        env.loginAs(QStringLiteral("开单"), QStringLiteral("操作"));
        addOneForm(env, QStringLiteral("已收款"));
        // 已收款 has no row colour. markPrinted sets 已打印 whatever the state was, and that state has
        // its colour; an unknown state has none.
        QVERIFY(!formstate::rowColor(state(env)).has_value());
        QVERIFY(FormWorkflow(env.session()).markPrinted(kNo));
        QCOMPARE(state(env), QStringLiteral("已打印"));
        QCOMPARE(formstate::rowColor(state(env)), QColor(166, 202, 240));
        QCOMPARE(formstate::rowColor(QStringLiteral("未打印")), QColor(253, 226, 187));
        QCOMPARE(formstate::rowColor(QStringLiteral("已签回")), QColor(192, 220, 192));
        QCOMPARE(formstate::rowColor(QStringLiteral("已过账")), QColor(251, 217, 81));
        QCOMPARE(formstate::rowColor(QStringLiteral("已作废")), QColor(128, 128, 128));
        QVERIFY(!formstate::rowColor(QStringLiteral("别的")).has_value());
    }

    void formLineEdits()
    {
        TestEnv env;
        addOneForm(env, QStringLiteral("未打印"));
        // A price list entry: 出图 / 蓝图 / A0 in the unit 张 at 8.
        insertRow(env, QStringLiteral("sp"),
                  {{u"类别"_s, u"出图"_s},
                   {u"名称"_s, u"蓝图"_s},
                   {u"规格型号"_s, u"A0"_s},
                   {u"单位"_s, u"张"_s},
                   {u"售价"_s, 8.0}});
        FormLines lines(env.db());
        PriceList prices(env.db());

        // "增加", 数量 3, 售价 2.5, 份数 2: 金额 15 and the line belongs to the form.
        const int id = lines.addLine(kNo);
        // The new line gets id 10, one past the largest, 9, and starts with 份数 1.
        QCOMPARE(id, 10);
        QVariantMap row = lines.load(kNo).last();
        QCOMPARE(row.value(u"份数"_s).toInt(), 1);
        row.insert(u"数量"_s, 3.0);
        FormLines::columnChanged(row, u"数量"_s, prices);
        row.insert(u"售价"_s, 2.5);
        FormLines::columnChanged(row, u"售价"_s, prices);
        row.insert(u"份数"_s, 2);
        FormLines::columnChanged(row, u"份数"_s, prices);
        QCOMPARE(row.value(u"金额"_s).toDouble(), 15.0);
        lines.update(kNo, id, row);
        // 4 + 5 + 15 = 24, and the new line copies the form's 客户名称.
        QCOMPARE(lines.amountSum(kNo), 24.0);
        QCOMPARE(env.scalar(u"SELECT 客户名称 FROM shdsp WHERE id = 10"_s).toString(), QStringLiteral("出版类"));

        // A size the price list does not know leaves unit and price alone.
        row.insert(u"类型"_s, u"出图"_s);
        row.insert(u"制作方式"_s, u"蓝图"_s);
        row.insert(u"单位"_s, u"卷"_s);
        row.insert(u"规格型号"_s, u"A9"_s);
        // A9 is not in the price list, so 单位 卷 and 售价 2.5 stay as typed.
        FormLines::columnChanged(row, u"规格型号"_s, prices);
        QCOMPARE(row.value(u"单位"_s).toString(), QStringLiteral("卷"));
        QCOMPARE(row.value(u"售价"_s).toDouble(), 2.5);
        // A known size brings its unit and price; the copies stay.
        row.insert(u"规格型号"_s, u"A0"_s);
        // A0 brings 张 and 8, so 金额 is 3 × 8 × 2 = 48.
        FormLines::columnChanged(row, u"规格型号"_s, prices);
        QCOMPARE(row.value(u"单位"_s).toString(), QStringLiteral("张"));
        QCOMPARE(row.value(u"金额"_s).toDouble(), 48.0);
        // Typing over 金额 triggers nothing.
        row.insert(u"金额"_s, 1.0);
        FormLines::columnChanged(row, u"金额"_s, prices);
        QCOMPARE(row.value(u"金额"_s).toDouble(), 1.0);

        lines.remove(kNo, 7);
        QCOMPARE(lines.load(kNo).size(), 2);
    }

    void recordWindowTotals_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("capitals");
        // Halves go to the even cent: 12.345 keeps the even 4, while 12.355 rounds its odd 5 up to
        // 6; zero is written 人民币零圆整.
        QTest::newRow("12.345 down to the even cent") << 12.0 << 0.345 << 12.34 << "人民币壹拾贰圆叁角肆分";
        QTest::newRow("12.355 up to the even cent") << 12.0 << 0.355 << 12.36 << "人民币壹拾贰圆叁角陆分";
        QTest::newRow("zero") << 0.0 << 0.0 << 0.0 << "人民币零圆整";
    }
    void recordWindowTotals()
    {
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(double, total);
        QFETCH(QString, capitals);
        // Only the rows whose second amount holds a fraction of a cent are skipped on Postgres;
        // the zero row still runs there.
        if (testbackend::isPostgres() && std::round(second * 100) != second * 100)
            QSKIP("a server database keeps whole cents: a line cannot hold a fraction of a cent");
        TestEnv env;
        env.loginAs();
        addForm(env, {{u"送货单号"_s, kNo}, {u"状态"_s, u"未打印"_s}});
        addFormLine(env, kNo, {{u"id"_s, 1}, {u"金额"_s, first}});
        addFormLine(env, kNo, {{u"id"_s, 2}, {u"金额"_s, second}});
        // Saving with no changes still works the total and its capitals out from the lines and
        // stores both.
        const auto t = FormRecordEditor(env.session()).save(kNo, {});
        QCOMPARE(t.total, total);
        QCOMPARE(t.capitals, capitals);
        QCOMPARE(env.scalar(u"SELECT 总金额 FROM shd"_s).toDouble(), total);
        QCOMPARE(env.scalar(u"SELECT 大写金额 FROM shd"_s).toString(), capitals);
    }

    void recordWindowSave()
    {
        TestEnv env;
        env.loginAs();
        addOneForm(env, QStringLiteral("已打印"));
        FormRecordEditor editor(env.session());
        // Logged in with the defaults, the user may modify.
        QVERIFY(editor.mayModify());
        // Editing is refused on a printed form...
        QVERIFY(!editor.startEditing(kNo));
        QCOMPARE(env.dialogs().texts(), QStringList{u"审批单不是未打印状态，不能修改资料!"_s});
        env.dialogs().clear();
        // ...but "保存 &S" rewrites the totals from the lines all the same.
        QVERIFY(editor.saveCommand(kNo, {{u"工程名称"_s, u"新名称"_s}, {u"送货单号"_s, u"X"_s}, {u"总金额"_s, 1.0}},
                                   {{9, {{u"数量"_s, 2.0}, {u"金额"_s, 8.34}}}}));
        QCOMPARE(env.dialogs().texts(), QStringList{u"资料已保存！"_s});
        // The saved message has no icon, unlike the exclamation icon on refusals.
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::None);
        QCOMPARE(env.scalar(u"SELECT 总金额 FROM shd WHERE 送货单号 = :n"_s, {{u":n"_s, kNo}}).toDouble(), 12.34);
        QCOMPARE(env.scalar(u"SELECT 大写金额 FROM shd"_s).toString(), QStringLiteral("人民币壹拾贰圆叁角肆分"));
        QCOMPARE(env.scalar(u"SELECT 工程名称 FROM shd"_s).toString(), QStringLiteral("新名称"));
        QCOMPARE(env.scalar(u"SELECT 数量 FROM shdsp WHERE id = 9"_s).toDouble(), 2.0);

        env.loginAs(QStringLiteral("会计"), QStringLiteral("财务"));
        // 会计 with 财务 may not modify.
        QVERIFY(!FormRecordEditor(env.session()).mayModify());
    }

    void columnSettings()
    {
        TestEnv env;
        ColumnSettings settings(env.db());
        QMap<QString, bool> shown = settings.read();
        QCOMPARE(shown, ColumnSettings::defaults());
        shown[u"商品编号"_s] = true;
        shown[u"税率"_s] = true;
        shown[u"备注"_s] = false;
        settings.write(shown);
        QCOMPARE(settings.read(), shown);

        // An empty table gets its row on write.
        env.exec(u"DELETE FROM setlm"_s);
        QCOMPARE(settings.read(), ColumnSettings::defaults());
        settings.write(shown);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM setlm"_s).toInt(), 1);

        // A grid with only some of the columns: applied in order, the others skipped.
        const QStringList gridFields = {u"规格型号"_s, u"单位"_s, u"数量"_s, u"售价"_s,
                                        u"金额"_s,     u"备注"_s, u"类型"_s};
        QStringList applied;
        // The callback sees every setting in the settings' own order and returns false for fields
        // the grid lacks, which are skipped; 单位 comes after 金额 although the grid lists it second.
        ColumnSettings::apply(shown, [&](const QString& f, bool visible) {
            if (!gridFields.contains(f))
                return false;
            applied << f + (visible ? u"+"_s : u"-"_s);
            return true;
        });
        QCOMPARE(applied, (QStringList{u"规格型号+"_s, u"数量+"_s, u"售价+"_s, u"金额+"_s, u"单位+"_s, u"备注-"_s}));
        // There are 17 settings, and the second one's caption is 商品编号/条码.
        QCOMPARE(ColumnSettings::settings().size(), size_t(17));
        QCOMPARE(ColumnSettings::settings()[1].caption, QStringLiteral("商品编号/条码"));
    }
};

QTEST_GUILESS_MAIN(TestFormWorkflow)
#include "test_form_workflow.moc"
