/*
 * Imports materials from a workbook sheet into sp within one transaction. columnFor maps each
 * header to a column of sp. run passes header and row callbacks to readImportSheet: the header
 * callback picks a target column per sheet column, or defers to the next row when the first row is
 * a lone title. Each data row then becomes a map of values for Materials::Upsert, and the added,
 * updated and refused rows are counted. A database error stops the reading and is rethrown
 * afterwards; a bad header or a cancel leaves the transaction uncommitted. The whole attempt runs
 * inside withRetries, and the lambda builds all of its state afresh, so a repeated attempt starts
 * from zero counts and a new transaction.
 */
#include "masterdata/MaterialsImport.h"

#include "data/Database.h"
#include "data/Materials.h"
#include "spreadsheet/SheetReader.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

#include <optional>

namespace {

// The list's titles of the columns, shown and hidden.
const std::pair<const char*, const char*> kTitles[] = {
    {"材料编号/条码", "商品编号"},
    {"类别", "类别"},
    {"制作方式", "名称"},
    {"规格", "规格型号"},
    {"单位", "单位"},
    {"单价", "售价"},
    {"快捷拼音码", "拼音码"},
    {"快捷五笔码", "五笔码"},
    {"单位数量", "单位数量"},
    {"折扣(%)", "折扣"},
    {"进价", "进价"},
    {"含税单价", "含税单价"},
    {"库存", "库存"},
    {"库存下限", "库存下限"},
    {"库存上限", "库存上限"},
    {"产地", "产地"},
};

// Shown at most in the report; the count says how many there are.
constexpr int kRowsListed = 20;

// The C locale reads '.' as the decimal point whatever the user's locale is. Results that are not
// finite, such as "inf" or "nan", are refused.
std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

QString MaterialsImport::columnFor(const QString& header)
{
    // The list's titles are checked first, so "制作方式" maps to 名称. Other headers are accepted only
    // when they are exactly a column name of sp.
    const QString h = header.trimmed();
    for (const auto& [title, column] : kTitles)
        if (h == QString::fromUtf8(title))
            return QString::fromUtf8(column);
    // 商品图标 holds a picture, which a cell cannot.
    if (h != QStringLiteral("商品图标") && Materials::columns().contains(h))
        return h;
    return {};
}

QString MaterialsImport::Result::reportText() const
{
    // A failed run reports either the cancel text or the stored error, never any counts.
    if (!ok)
        return cancelled ? QStringLiteral("导入已取消，没有材料被导入。") : error;
    QString text = QStringLiteral("导入完成：增加 %1 个材料，更新 %2 个材料，拒绝 %3 行。")
                       .arg(added)
                       .arg(updated)
                       .arg(refused.size());
    // Only the first 20 refused rows are listed. With 25 refused rows, rows 1 to 20 are shown,
    // followed by "另有 5 行被拒绝".
    for (int i = 0; i < refused.size() && i < kRowsListed; ++i)
        text += QStringLiteral("\r第 %1 行：%2").arg(refused[i].row).arg(refused[i].reason);
    if (refused.size() > kRowsListed)
        text += QStringLiteral("\r……另有 %1 行被拒绝。").arg(refused.size() - kRowsListed);
    return text;
}

MaterialsImport::Result MaterialsImport::run(const Database& db, const QString& file, const ChangeAuthor& by,
                                             const Progress& progress)
{
    return withRetries([&] {
        Result result;
        // Per column of the sheet: the column of sp it fills, or empty.
        QStringList targets;
        // -1 stands for an unknown total, as in Progress.
        qint64 total = -1;
        qint64 done = 0;
        std::optional<DbError> failure;
        bool noKey = false;

        Transaction tx(db);
        Materials::Upsert upsert(db, by);
        spreadsheet::SheetCallbacks cb;
        // Reads the column names; false when neither the code nor the name is there.
        auto takeHeader = [&](const QStringList& columns) {
            // targets stays index-aligned with the sheet's columns, so targets[i] says where cell
            // i goes.
            targets.clear();
            bool keyed = false;
            for (const QString& h : columns) {
                const QString c = columnFor(h);
                // A column named twice is read from its first place.
                targets << (targets.contains(c) ? QString() : c);
                // The header is usable only if the code or the name column is present.
                keyed = keyed || c == QStringLiteral("商品编号") || c == QStringLiteral("名称");
            }
            return keyed;
        };
        // An exported list has its title in the first row, above the column
        // names: a first row with a single text is taken for such a title.
        bool headerPending = false;
        cb.header = [&](const spreadsheet::SheetHeader& header, QString* error) {
            total = header.rowsHint;
            if (takeHeader(header.columns))
                return true;
            const auto texts = std::count_if(header.columns.cbegin(), header.columns.cend(),
                                             [](const QString& c) { return !c.trimmed().isEmpty(); });
            // A lone text is taken for a title. The next row will hold the column names rather
            // than data, so one row is taken off the expected total.
            if (texts == 1) {
                headerPending = true;
                if (total > 0)
                    --total;
                return true;
            }
            *error = QStringLiteral("缺少“材料编号/条码”或“制作方式”栏");
            return false;
        };
        cb.row = [&](int rowNumber, const QStringList& cells) {
            // The deferred header row is not counted in done. If it lacks both key columns, noKey
            // stops the reading and the import fails.
            if (headerPending) {
                headerPending = false;
                if (!takeHeader(cells)) {
                    noKey = true;
                    return false;
                }
                return true;
            }
            QVariantMap values;
            for (int i = 0; i < targets.size(); ++i) {
                const QString& column = targets[i];
                if (column.isEmpty())
                    continue;
                const QString text = cells.value(i).trimmed();
                // An empty cell stores a null value rather than skipping the column.
                if (text.isEmpty()) {
                    values.insert(column, QVariant());
                } else if (Materials::isNumberColumn(column)) {
                    const auto n = parseNumber(text);
                    // One bad number refuses the whole row: the values are cleared and the loop
                    // stops, so no part of the row reaches the upsert. The row still counts
                    // towards progress.
                    if (!n) {
                        result.refused.append(
                            {rowNumber, QStringLiteral("“%1”不是数字：%2").arg(column, cells.value(i))});
                        values.clear();
                        break;
                    }
                    values.insert(column, *n);
                } else {
                    values.insert(column, text);
                }
            }
            // Rows with no mapped column, or rows refused above, store nothing.
            if (!values.isEmpty()) {
                try {
                    switch (upsert.apply(values)) {
                    case Materials::Upsert::Outcome::Added:
                        ++result.added;
                        break;
                    case Materials::Upsert::Outcome::Updated:
                        ++result.updated;
                        break;
                    case Materials::Upsert::Outcome::Refused:
                        result.refused.append(
                            {rowNumber, QStringLiteral("编号“%1”对应多个材料")
                                            .arg(values.value(QStringLiteral("商品编号")).toString())});
                        break;
                    }
                } catch (const DbError& e) {
                    failure = e;
                    return false;
                }
            }
            ++done;
            // A progress callback that returns false marks the run cancelled and stops the
            // reading.
            if (progress && !progress(done, total)) {
                result.cancelled = true;
                return false;
            }
            return true;
        };

        QString error;
        const bool read = spreadsheet::readImportSheet(file, cb, &error);
        // A database failure takes precedence over every other outcome.
        if (failure)
            throw *failure;
        // If headerPending is still set, the sheet ended right after its title row.
        if (!read || noKey || headerPending) {
            result.error = spreadsheet::kInvalidDataMessage;
            return result;
        }
        // A cancelled run returns without commit, so the upserts done so far are not kept.
        if (result.cancelled)
            return result;
        tx.commit();
        result.ok = true;
        return result;
    });
}
