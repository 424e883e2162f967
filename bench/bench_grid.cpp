// The shared data grid at shop scale and beyond:
//  (a) an order of 1,000 lines: one quantity changes and the footer sums follow;
//  (b) the records list over 1,000,000 issued forms: first screen, jump to the
//      last row, and a title sort, each beside the same page query run raw.

#include "BenchSupport.h"

#include "data/Database.h"
#include "models/LazyQueryModel.h"
#include "models/RecordTableModel.h"
#include "session/DataFolder.h"
#include "session/DialogService.h"
#include "session/SilentDialogs.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// The results of the timed work are stored in this volatile variable, so the compiler cannot drop
// that work as unused.
volatile double g_sink = 0;

void benchFooterSums(SilentDialogs& dialogs)
{
    const QString qty = QStringLiteral("数量");
    const QString amount = QStringLiteral("金额");
    RecordTableModel model({QStringLiteral("id"), QStringLiteral("类型"), qty, QStringLiteral("售价"), amount});
    std::vector<QVariantList> rows;
    std::vector<double> plainQty, plainAmount;
    // Quantities run 1–17 (1 + i % 17) and prices 0.5–6.5 (0.5 + i % 7). For example, i = 20 gives
    // quantity 4, price 6.5 and amount 26. The same values go into the plain vectors used by the
    // baseline.
    for (int i = 0; i < 1000; ++i) {
        const double q = 1 + i % 17, p = 0.5 + i % 7;
        rows.push_back({i, QStringLiteral("出图"), q, p, q * p});
        plainQty.push_back(q);
        plainAmount.push_back(q * p);
    }
    model.setRows(std::move(rows));
    DataGrid grid(dialogs);
    GridColumn q = GridColumn::number(qty);
    q.footer = GridColumn::Footer::Sum;
    GridColumn a = GridColumn::number(amount, {}, 80, 2);
    a.footer = GridColumn::Footer::Sum;
    grid.setColumns({GridColumn::text(QStringLiteral("类型")), q, GridColumn::number(QStringLiteral("售价")), a});
    grid.setModel(&model);
    grid.resize(600, 400);
    // The grid is shown and pending events are processed before timing, so layout and first paint
    // stay out of the measured runs.
    grid.show();
    QApplication::processEvents();

    int n = 0;
    // n is shared with the plain loop, and the value cycles through 1–5. Row 500's quantity and
    // amount (v × 2.5) change, and reading both footer texts makes the grid produce its sums
    // inside the timed call.
    const double gridMs = bench::medianMs(201, [&]() {
        const double v = 1 + (++n % 5);
        model.setValue(500, qty, v);
        model.setValue(500, amount, v * 2.5);
        g_sink = grid.footerText(qty).size() + grid.footerText(amount).size();
    });
    // The baseline recomputes both sums over all 1000 doubles on every run.
    const double plainMs = bench::medianMs(201, [&]() {
        const double v = 1 + (++n % 5);
        plainQty[500] = v;
        plainAmount[500] = v * 2.5;
        double sq = 0, sa = 0;
        for (size_t i = 0; i < plainQty.size(); ++i) {
            sq += plainQty[i];
            sa += plainAmount[i];
        }
        g_sink = sq + sa;
    });
    bench::report("grid_1000_lines_edit_quantity_footer_sums", gridMs, "ms", plainMs,
                  "sum of the same doubles in a plain loop");
}

// Generates x = 1..count in one recursive statement within a single transaction. Months run 1–12
// and days 1–28, so every date is valid; every third form gets '出图类', and the state cycles through
// six values. For example, x = 13 gives month 2 and number '20240200013'.
void fillForms(Database& db, int count)
{
    Transaction t(db);
    db.execRaw(
        QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
            "INSERT INTO shd (送货单号, 日期, 日期2, 客户名称, 状态, 工程名称, 委托单位, 总金额, 开单人员) "
            "SELECT printf('2024%02d%05d', 1 + x % 12, x), "
            "printf('2024年%02d月%02d日', 1 + x % 12, 1 + x % 28), printf('2024-%02d-%02d', 1 + x % 12, 1 + x % 28), "
            "CASE WHEN x % 3 = 0 THEN '出图类' ELSE '出版类' END, "
            "CASE x % 6 WHEN 0 THEN '未打印' WHEN 1 THEN '已打印' WHEN 2 THEN '已签回' WHEN 3 THEN '已过账' "
            "WHEN 4 THEN '已收款' ELSE '已作废' END, "
            "'工程' || (x % 5000), '委托单位' || (x % 700), (x % 100000) / 7.0, '开单' FROM c")
            .arg(count));
    t.commit();
}

void benchLazyList(SilentDialogs& dialogs)
{
    // The temporary folder, and the database in it, are removed when the function returns.
    QTemporaryDir dir;
    std::unique_ptr<Database> db = datafolder::open(dir.path());
    const int forms = 1000000;
    fillForms(*db, forms);

    LazyQueryModel::Query query;
    query.from = QStringLiteral("shd");
    query.order = {{QStringLiteral("日期"), true}, {QStringLiteral("送货单号"), true}};
    const QString pageSql = QStringLiteral("SELECT * FROM shd ORDER BY 日期 DESC, 送货单号 DESC");

    // Reads every column of every row, so the raw side pays for fetching the values and not only
    // for stepping through rows.
    const auto rawRead = [&](const QString& sql) {
        QSqlQuery q = db->exec(sql);
        int rows = 0;
        const int cols = q.record().count();
        while (q.next()) {
            for (int c = 0; c < cols; ++c)
                g_sink = g_sink + q.value(c).isNull();
            ++rows;
        }
        return rows;
    };

    DataGrid grid(dialogs);
    QList<GridColumn> cols;
    for (const char* f : {"日期", "送货单号", "客户名称", "状态", "工程名称", "委托单位", "总金额", "开单人员"})
        cols.append(GridColumn::text(QString::fromUtf8(f)));
    // The seventh column, 总金额, is replaced by a number column.
    cols[6] = GridColumn::number(QStringLiteral("总金额"), {}, 80, 2);
    grid.setColumns(cols);
    grid.resize(900, 600);
    grid.show();
    QApplication::processEvents();

    // First screen: count, first page, painted.
    const double firstMs = bench::medianMs(5, [&]() {
        // Each run builds a new model, attaches it, sets the query and repaints, so the count and
        // first page are part of every run. The grid is detached before the model is deleted, so
        // it never points at a freed model.
        auto* model = new LazyQueryModel(*db);
        model->setKeyColumn(QStringLiteral("送货单号"));
        grid.setModel(model);
        model->setQuery(query);
        grid.view()->viewport()->repaint();
        grid.setModel(nullptr);
        delete model;
    });
    // The raw side uses a page of 200 rows here and in the other raw page queries.
    const double rawFirstMs = bench::medianMs(5, [&]() {
        g_sink = db->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt();
        rawRead(pageSql + db->dialect().limitOffset(200, 0));
    });
    bench::report("grid_1M_forms_first_screen", firstMs, "ms", rawFirstMs, "raw count and first page query on SQLite");

    LazyQueryModel model(*db);
    model.setKeyColumn(QStringLiteral("送货单号"));
    grid.setModel(&model);
    model.setQuery(query);
    grid.view()->viewport()->repaint();

    // Each run returns to the top and refreshes the model to drop its cache, so scrolling to the
    // bottom reads the last page again.
    const double lastMs = bench::medianMs(5, [&]() {
        grid.view()->scrollToTop();
        grid.view()->viewport()->repaint();
        model.refresh(); // drop the cache: every run reads the last page again
        grid.view()->scrollToBottom();
        grid.view()->viewport()->repaint();
    });
    const double rawLastMs =
        bench::medianMs(5, [&]() { rawRead(pageSql + db->dialect().limitOffset(200, forms - 200)); });
    bench::report("grid_1M_forms_jump_to_last_row", lastMs, "ms", rawLastMs,
                  "raw query of the last page with LIMIT/OFFSET");

    const int totalColumn = model.fieldIndex(QStringLiteral("总金额"));
    const double sortMs = bench::medianMs(3, [&]() {
        model.sort(totalColumn, Qt::DescendingOrder);
        grid.view()->viewport()->repaint();
    });
    // Sorts by total with the form number as tie-breaker, together with a count, beside the
    // model's descending sort on the same column.
    const double rawSortMs = bench::medianMs(3, [&]() {
        g_sink = db->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt();
        rawRead(QStringLiteral("SELECT * FROM shd ORDER BY 总金额 DESC, 送货单号 DESC") +
                db->dialect().limitOffset(200, 0));
    });
    bench::report("grid_1M_forms_sort_by_total", sortMs, "ms", rawSortMs, "raw count and sorted first page on SQLite");

    std::printf("grid_1M_forms_rows_in_memory: %d of %d\n", model.cachedRows(), model.rowCount());
    // The model is declared after the grid and so is destroyed first; detaching it here keeps the
    // grid from holding a pointer to a destroyed model.
    grid.setModel(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    SilentDialogs dialogs;
    benchFooterSums(dialogs);
    benchLazyList(dialogs);
    return 0;
}
