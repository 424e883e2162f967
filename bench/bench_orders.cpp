// The working order at shop scale: building a tree of 10,000 nodes, selecting
// a node whose order has 1,000 lines, typing a quantity into such an order.

#include "BenchSupport.h"
#include "TreeData.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "data/Money.h"
#include "models/RecordTableModel.h"
#include "orders/LineAmounts.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/OrderLinesPanel.h"
#include "orders/widgets/ProjectTreePanel.h"
#include "session/DataFolder.h"
#include "session/Session.h"
#include "session/SilentDialogs.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The tree size comes from treedata; the line count is that of the one order the benchmark
// selects.
constexpr int kNodes = treedata::kShopNodes;
constexpr int kLines = 1000;

// Adds the tree, then 1,000 lines for node 5000 under the name 项目类别5000, which is the name the raw
// select filters by.
void fill(const Database& db)
{
    treedata::addTree(db, kNodes);
    Transaction tx(db);
    QSqlQuery line(db.connection());
    line.prepare(
        QStringLiteral("INSERT INTO cust_sp (psid, 客户名称, 类型, 制作方式, 规格型号, 单位, 数量, 售价, 份数, 金额) "
                       "VALUES (:p, :n, '出图', '晒图', 'A1', '张', :q, 3.3, 1, :a)"));
    for (int i = 0; i < kLines; ++i) {
        line.bindValue(QStringLiteral(":p"), 5000);
        line.bindValue(QStringLiteral(":n"), QStringLiteral("项目类别5000"));
        // Quantities cycle from 1 to 7 at price 3.3, e.g. i = 3 gives quantity 4 and an amount of
        // 13.2 passed through money::cents with long double arithmetic.
        line.bindValue(QStringLiteral(":q"), i % 7 + 1);
        line.bindValue(QStringLiteral(":a"), money::cents((i % 7 + 1) * 3.3L));
        line.exec();
    }
    tx.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    // The panels are widgets, so a QApplication is needed rather than a GUI one.
    QApplication app(argc, argv);
    QTemporaryDir dir;
    auto db = datafolder::open(dir.path());
    fill(*db);
    SystemClock clock;
    SilentDialogs dialogs;
    Session session(*db, dir.path(), clock, dialogs);

    // 1. The tree at start-up.
    ProjectTreePanel tree(session);
    const double build = bench::medianMs(5, [&] { tree.build(); });
    const double rawTree = bench::medianMs(5, [&] {
        QSqlQuery q = db->exec(QStringLiteral("SELECT psid, fatherId, 客户名称 FROM cust"));
        int n = 0;
        while (q.next())
            n += q.value(0).toInt();
    });
    bench::report("tree_build_10000_nodes", build, "ms", rawTree, "raw query of the same rows");

    // 2. Selecting a node with 1,000 lines: header, lines grid, footer, capitals.
    OrderHeaderPanel header(session);
    OrderLinesPanel lines(session);
    // The panel is sized and shown so the grid lays out and paints a visible screen; processEvents
    // in each run lets that pending work land inside the time.
    lines.resize(1200, 600);
    lines.show();
    const double select = bench::medianMs(9, [&] {
        // The header is loaded first because the lines take their node name from it.
        header.load(5000);
        lines.load(5000, header.nodeName());
        QCoreApplication::processEvents();
    });
    const double rawSelect = bench::medianMs(9, [&] {
        QSqlQuery h = db->exec(QStringLiteral("SELECT * FROM cust WHERE psid = 5000"));
        h.next();
        QSqlQuery q = db->exec(QStringLiteral("SELECT * FROM cust_sp WHERE 客户名称 = :k ORDER BY id"),
                               {{QStringLiteral(":k"), QStringLiteral("项目类别5000")}});
        double sum = 0;
        while (q.next())
            sum += q.value(QStringLiteral("金额")).toDouble();
        (void)sum;
    });
    bench::report("select_node_1000_lines", select, "ms", rawSelect, "raw queries of the same rows");

    // 3. Typing a quantity in such an order: line arithmetic, footer sums, capitals.
    RecordTableModel* model = lines.model();
    const int qty = model->fieldIndex(QStringLiteral("数量"));
    int i = 0;
    const double typing = bench::medianMs(51, [&] {
        // The value cycles 2 to 9 then 1, e.g. i = 9 gives 1, so consecutive writes always differ
        // and each one is a real change to row 500.
        model->setData(model->index(500, qty), QString::number(++i % 9 + 1));
        QCoreApplication::processEvents();
    });
    volatile double sink = 0;
    // The baseline does one line's amounts, the sum of all 1,000 amounts with the fill's quantity
    // formula, and the capitals of that sum; i carries on from the typing runs.
    const double rawTyping = bench::medianMs(51, [&] {
        LineMoney m;
        m.quantity = ++i % 9 + 1;
        m.price = 3.3;
        m.copies = 1;
        LineAmounts(m);
        double sum = 0;
        for (int r = 0; r < kLines; ++r)
            sum += (r % 7 + 1) * 3.3;
        sink = sum;
        const QString text = AmountInCapitals(sum);
        sink = sink + text.size();
    });
    bench::report("type_quantity_1000_lines", typing, "ms", rawTyping, "the arithmetic, sum and capitals alone");
    return 0;
}
