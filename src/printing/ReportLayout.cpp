/*
 * Lays out a template with its data into pages of drawing primitives. Layouter walks the visible
 * bands in order: titles, then each block of column headers, group headers, data band and group
 * footers, then summaries. It places each band at a running y and starts a new page when a band
 * does not fit. Context answers the expressions with the layout's current state (page, line,
 * printing row per dataset, rows on the page and in the group), which Layouter sets before
 * preparing each band. References to the page count print a marker that is replaced once the last
 * page is known. Limits can end the layout early after a number of pages or on cancel.
 */
#include "printing/ReportLayout.h"

#include "printing/Barcode.h"
#include "printing/Expression.h"
#include "printing/TextMetrics.h"

#include <algorithm>

namespace report {

namespace {

// Stands for the page count until the last page is known.
const QChar kPagesMarker(0xE000);
constexpr double kTextPad = 0.5; // mm between a text and its frame
// Tolerance for comparing positions in mm, so a band ending exactly at the limit still fits
// despite floating-point error.
constexpr double kEpsilon = 1e-6;

// Answers expressions from the data and from state that Layouter sets before preparing each band.
// Datasets are found by their lowercased name.
class Context final : public ExpressionContext {
public:
    explicit Context(const ReportData& data) : m_data(data) {}

    QVariant field(const QString& dataset, const QString& column) const override
    {
        const Found& found = find(dataset);
        if (!found.data)
            return {};
        const int col = found.data->columnIndex(column);
        if (col < 0)
            return {};
        // Uses the row recorded for the dataset during layout, or the dataset's current row when
        // none is recorded. An unknown dataset or column gives an invalid QVariant.
        return found.data->value(printingRow.value(found.key, found.data->current()), col);
    }

    QVariant variable(const QString& name) const override
    {
        // PAGE, LINE and PAGES are checked in any case before the program's variables, so a
        // variable of one of these names is never reached.
        const QString upper = name.toUpper();
        if (upper == QLatin1String("PAGE"))
            return page;
        if (upper == QLatin1String("LINE"))
            return line;
        if (upper == QLatin1String("PAGES")) {
            // The flag tells run() to replace the marker in every text once the page count is
            // known.
            usedPageCount = true;
            return QString(kPagesMarker);
        }
        return m_data.variables.value(name.toLower());
    }

    double sum(const QString& dataset, const QString& column, AggregateScope s) const override
    {
        const QString key = dataset.toLower();
        const auto it = m_data.datasets.constFind(key);
        if (it == m_data.datasets.constEnd())
            return 0;
        const int col = it->columnIndex(column);
        if (col < 0)
            return 0;
        auto add = [&](int row) { return it->value(row, col).toDouble(); };
        double total = 0;
        switch (resolve(s)) {
        case AggregateScope::Page:
            for (int r : pageRows.value(key))
                total += add(r);
            return total;
        case AggregateScope::Group:
            for (int r : groupRows.value(key))
                total += add(r);
            return total;
        default: {
            // The whole-report sum is cached per dataset and column, for example "a.qty" for
            // dataset "A" and column "Qty". The data stays the same throughout the layout.
            const QString cacheKey = key + QLatin1Char('.') + column.toLower();
            const auto cached = m_reportSums.constFind(cacheKey);
            if (cached != m_reportSums.constEnd())
                return *cached;
            for (int r = 0; r < it->rowCount(); ++r)
                total += add(r);
            m_reportSums.insert(cacheKey, total);
            return total;
        }
        }
    }

    int count(const QString& dataset, AggregateScope s) const override
    {
        const QString key = dataset.toLower();
        const auto it = m_data.datasets.constFind(key);
        if (it == m_data.datasets.constEnd())
            return 0;
        switch (resolve(s)) {
        case AggregateScope::Page:
            return static_cast<int>(pageRows.value(key).size());
        case AggregateScope::Group:
            return static_cast<int>(groupRows.value(key).size());
        default:
            return it->rowCount();
        }
    }

    // Default means the scope of the band being prepared, set by prepare().
    AggregateScope resolve(AggregateScope s) const { return s == AggregateScope::Default ? bandScope : s; }

    // The row being laid out, per lowercased dataset name. Without an entry, field() falls back to
    // the dataset's current row.
    QHash<QString, int> printingRow;
    // The rows of each dataset already placed on the current page; cleared by startPage.
    QHash<QString, QVector<int>> pageRows;
    // The rows of the group whose header or footer is being prepared.
    QHash<QString, QVector<int>> groupRows;
    AggregateScope bandScope = AggregateScope::Report;
    int page = 0;
    int line = 0; // number of the printing row in its data band, from 1
    // Mutable because variable() is const.
    mutable bool usedPageCount = false;

private:
    // A dataset by the name an expression spells it, with its key; the same
    // few names are looked up for every printed row.
    struct Found {
        QString key;
        const DataSet* data = nullptr;
    };
    // Cached by the name as spelled, so "SDBST" and "sdbst" are separate entries for the same
    // dataset. A name with no dataset is cached too, with null data.
    const Found& find(const QString& name) const
    {
        auto it = m_found.constFind(name);
        if (it == m_found.constEnd()) {
            Found f;
            f.key = name.toLower();
            const auto ds = m_data.datasets.constFind(f.key);
            if (ds != m_data.datasets.constEnd())
                f.data = &*ds;
            it = m_found.insert(name, f);
        }
        return *it;
    }

    const ReportData& m_data;
    mutable QHash<QString, double> m_reportSums;
    mutable QHash<QString, Found> m_found;
};

// A primitive with its geometry in mm relative to the band's origin.
struct Item {
    // The geometry is in mm relative to the band's origin; put() converts it to absolute
    // hundredths.
    Primitive p;
    QRectF mm;
};

} // namespace
} // namespace report
// Moved by its bytes like Primitive, which it holds.
Q_DECLARE_TYPEINFO(report::Item, Q_RELOCATABLE_TYPE);
namespace report {
namespace {

struct PreparedBand {
    QVector<Item> items;
    // May exceed the band's template height when texts grow.
    double height = 0;
};

// One data band with the column and group headers that precede it and the group footers that
// follow it.
struct Block {
    QVector<const Band*> columnHeaders;
    QVector<const Band*> groupHeaders;
    const Band* data = nullptr;
    // groupFooters[0] closes the last (innermost) group header level.
    QVector<const Band*> groupFooters; // innermost first
};

int toQtAlign(HAlign h)
{
    switch (h) {
    case HAlign::Left:
        return Qt::AlignLeft;
    case HAlign::Center:
        return Qt::AlignHCenter;
    case HAlign::Right:
        return Qt::AlignRight;
    }
    // Reached only for a value outside the enum.
    return Qt::AlignLeft;
}

int toQtAlign(VAlign v)
{
    switch (v) {
    case VAlign::Top:
        return Qt::AlignTop;
    case VAlign::Center:
        return Qt::AlignVCenter;
    case VAlign::Bottom:
        return Qt::AlignBottom;
    }
    return Qt::AlignVCenter;
}

// Ends a layout that reached its limits.
struct StopLayout {};

class Layouter {
public:
    Layouter(const Template& tpl, const ReportData& data, const LayoutLimits& limits)
        : m_tpl(tpl), m_data(data), m_ctx(data), m_limits(limits)
    {
    }

    PreparedReport run(bool* complete)
    {
        // A StopLayout from a page limit or a cancel keeps the pages laid out so far and reports
        // the report as incomplete.
        m_out.title = m_tpl.title;
        collectBands();
        bool whole = true;
        try {
            startPage();
            for (const Band* b : m_titles)
                place(*b, AggregateScope::Report);
            for (const Block& block : m_blocks)
                runBlock(block);
            for (const Band* b : m_summaries) {
                // A summary that asks for a new page gets one only when something already stands
                // in the current page's body.
                if (b->startNewPage && m_y > m_bodyTop + kEpsilon)
                    nextPage();
                place(*b, AggregateScope::Report);
            }
            endPage();
        } catch (const StopLayout&) {
            whole = false;
        }
        if (complete)
            *complete = whole;
        if (m_ctx.usedPageCount) {
            // For example, a 3-page report gets "3" in every text. An incomplete report gets
            // kUnknownPageCount instead.
            const QString total = whole ? QString::number(m_out.pages.size()) : QString::fromUtf16(kUnknownPageCount);
            for (PreparedPage& page : m_out.pages)
                for (Primitive& p : page.items)
                    if (p.kind == Primitive::Kind::Text && p.text.contains(kPagesMarker))
                        p.text.replace(kPagesMarker, total);
        }
        return std::move(m_out);
    }

private:
    // Groups the visible bands into blocks. Column and group headers accumulate until a data band.
    // The block closes at the first band after the data band that is not a group footer. For
    // example, ColumnHeader, GroupHeader, Data, GroupFooter, Data gives one block of the first
    // four and a second block with only the last data band. Group footers before any data band are
    // dropped, and only the first page header and footer are used.
    void collectBands()
    {
        Block pending;
        bool afterData = false;
        for (const Band& b : m_tpl.bands) {
            if (!b.visible)
                continue;
            if (afterData && b.kind != BandKind::GroupFooter) {
                m_blocks.push_back(pending);
                pending = Block();
                afterData = false;
            }
            switch (b.kind) {
            case BandKind::ReportTitle:
                m_titles.push_back(&b);
                break;
            case BandKind::PageHeader:
                if (!m_pageHeader)
                    m_pageHeader = &b;
                break;
            case BandKind::PageFooter:
                if (!m_pageFooter)
                    m_pageFooter = &b;
                break;
            case BandKind::Summary:
                m_summaries.push_back(&b);
                break;
            case BandKind::ColumnHeader:
                pending.columnHeaders.push_back(&b);
                break;
            case BandKind::GroupHeader:
                pending.groupHeaders.push_back(&b);
                break;
            case BandKind::Data:
                pending.data = &b;
                afterData = true;
                break;
            case BandKind::GroupFooter:
                if (afterData)
                    pending.groupFooters.push_back(&b);
                break;
            }
        }
        if (afterData)
            m_blocks.push_back(pending);
    }

    double pageWidth() const { return m_tpl.page.width(); }
    double pageHeight() const { return m_tpl.page.height(); }

    void startPage()
    {
        PreparedPage page;
        page.turned = m_tpl.page.turned;
        // A turned page stores the sheet's size, so the form's width and height are swapped here.
        page.width = toHmm(page.turned ? pageHeight() : pageWidth());
        page.height = toHmm(page.turned ? pageWidth() : pageHeight());
        // Pages of a report are alike: room for as much as the last one held.
        if (!m_out.pages.isEmpty())
            page.items.reserve(m_out.pages.last().items.size());
        m_out.pages.push_back(page);
        m_ctx.page = static_cast<int>(m_out.pages.size());
        // Page-scope sums and counts restart on every page.
        m_ctx.pageRows.clear();
        m_y = m_tpl.page.marginTop;
        // The body ends above the bottom margin and the page footer's template height.
        m_limit = pageHeight() - m_tpl.page.marginBottom - (m_pageFooter ? m_pageFooter->height : 0);
        if (m_pageHeader) {
            PreparedBand pb = prepare(*m_pageHeader, AggregateScope::Page, m_tpl.page.printableWidth());
            const double height = pb.height;
            put(std::move(pb), m_tpl.page.marginLeft, m_y);
            m_y += height;
        }
        // m_bodyTop marks an empty body. A band taller than the body is placed on an empty page as
        // it is, instead of breaking page after page.
        m_bodyTop = m_y;
    }

    void endPage()
    {
        if (!m_pageFooter)
            return;
        // The footer is placed at its template height above the bottom margin, whatever height it
        // grows to.
        put(prepare(*m_pageFooter, AggregateScope::Page, m_tpl.page.printableWidth()), m_tpl.page.marginLeft,
            pageHeight() - m_tpl.page.marginBottom - m_pageFooter->height);
    }

    void nextPage()
    {
        endPage();
        // Checked after the footer is put and before a page is added: with maxPages 2, the layout
        // stops where page 3 would begin.
        if (m_limits.maxPages > 0 && m_out.pages.size() >= m_limits.maxPages)
            throw StopLayout();
        startPage();
        // Inside a block, its column headers repeat at the top of each new page.
        if (m_block)
            for (const Band* b : m_block->columnHeaders)
                place(*b, AggregateScope::Report);
    }

    bool fits(double height) const { return m_y + height <= m_limit + kEpsilon; }

    // Places a band at the current position, starting a new page first when it does not fit.
    void place(const Band& band, AggregateScope scope)
    {
        // Checked once per band; relaxed order is enough for a flag that only has to be seen
        // eventually.
        if (m_limits.cancel && m_limits.cancel->load(std::memory_order_relaxed))
            throw StopLayout();
        const double width = m_tpl.page.printableWidth();
        PreparedBand pb = prepare(band, scope, width);
        if (!fits(pb.height) && m_y > m_bodyTop + kEpsilon) {
            nextPage();
            // Prepared again after the break, because the page number and the page rows have
            // changed, and so may its texts.
            pb = prepare(band, scope, width);
        }
        const double height = pb.height;
        put(std::move(pb), m_tpl.page.marginLeft, m_y);
        m_y += height;
    }

    // The text of an object with its expressions filled in.
    QString expandObjectText(const QString& objectName, const QString& text, const QString& format)
    {
        try {
            return expandText(text, format, m_ctx);
        } catch (const ExpressionTooDeep&) {
            throw ReportError(QStringLiteral("模板对象“%1”中的表达式嵌套超过 %2 层，无法打印。")
                                  .arg(objectName)
                                  .arg(kMaxExpressionDepth));
        }
    }

    // What an object prints: its text as it stands or with its expressions
    // filled in. Far more than a page can show is refused, so that a damaged
    // template cannot tie up the layout for minutes.
    QString objectText(const ReportObject& o, const QString& format)
    {
        QString text = o.literal ? o.text : expandObjectText(o.name, o.text, format);
        if (text.size() > kMaxObjectText)
            throw ReportError(
                QStringLiteral("模板对象“%1”的文字超过 %2 个字符，无法打印。").arg(o.name).arg(kMaxObjectText));
        return text;
    }

    // Expands a group header's expression with the dataset's printing row set to the given row;
    // the text is the row's group key.
    QString groupKey(const Band& header, const QString& dsKey, int row)
    {
        m_ctx.printingRow.insert(dsKey, row);
        return expandObjectText(header.name, header.groupExpression, QString());
    }

    void runBlock(const Block& block)
    {
        m_block = &block;
        const Band& data = *block.data;
        const QString dsKey = data.dataset.toLower();
        const auto dsIt = m_data.datasets.constFind(dsKey);
        // A data band without a dataset prints once. A named dataset that was never supplied
        // prints no rows.
        const int rows = data.dataset.isEmpty() ? 1 : (dsIt == m_data.datasets.constEnd() ? 0 : dsIt->rowCount());
        for (const Band* b : block.columnHeaders)
            place(*b, AggregateScope::Report);

        const int levels = static_cast<int>(block.groupHeaders.size());
        // keys[l][r] is the group key of row r at level l, computed for all rows before anything
        // is placed.
        QVector<QStringList> keys(levels);
        for (int l = 0; l < levels; ++l)
            for (int r = 0; r < rows; ++r)
                keys[l] << groupKey(*block.groupHeaders[l], dsKey, r);
        // Two rows are in the same group at a level only when their keys match at that level and
        // at every outer one.
        auto sameGroup = [&](int level, int a, int b) {
            for (int l = 0; l <= level; ++l)
                if (keys[l][a] != keys[l][b])
                    return false;
            return true;
        };
        QVector<QVector<int>> groupRows(levels);
        QVector<int> pendingCells;

        // Flushes pending column cells, then places footers from the innermost level out to
        // fromLevel. Each footer is prepared with the group's last row and rows. Level l uses
        // groupFooters[levels-1-l]. With 3 levels and 2 footers, level 2 gets footer 0, level 1
        // gets footer 1, and level 0 gets none.
        auto footers = [&](int fromLevel, int lastRow) {
            flushCells(data, dsKey, pendingCells);
            for (int l = levels - 1; l >= fromLevel; --l) {
                const int footerIndex = levels - 1 - l;
                if (footerIndex >= block.groupFooters.size())
                    continue;
                m_ctx.printingRow.insert(dsKey, lastRow);
                m_ctx.groupRows.insert(dsKey, groupRows[l]);
                place(*block.groupFooters[footerIndex], AggregateScope::Group);
            }
        };

        for (int r = 0; r < rows; ++r) {
            // changed is the outermost level whose key differs from the previous row, or levels
            // when none does. At row 0 it is 0, so every header prints. For keys (A,x), (A,y),
            // (B,y): row 1 gives 1 (one footer, one header); row 2 gives 0 (both footers, both
            // headers).
            int changed = levels;
            for (int l = 0; l < levels; ++l) {
                if (r == 0 || keys[l][r] != keys[l][r - 1]) {
                    changed = l;
                    break;
                }
            }
            if (r > 0 && changed < levels)
                footers(changed, r - 1);
            for (int l = changed; l < levels; ++l) {
                groupRows[l].clear();
                // A group runs forward from r until the first row with a different key, so rows
                // are expected in group order. A key that returns later starts a new group.
                for (int k = r; k < rows && sameGroup(l, r, k); ++k)
                    groupRows[l].push_back(k);
                const Band& header = *block.groupHeaders[l];
                // startNewPage is ignored for the first row and when the body is still empty.
                if (header.startNewPage && r > 0 && m_y > m_bodyTop + kEpsilon)
                    nextPage();
                m_ctx.printingRow.insert(dsKey, r);
                m_ctx.groupRows.insert(dsKey, groupRows[l]);
                place(header, AggregateScope::Group);
            }
            // In columns, rows are held until a full line is gathered. A single column places each
            // row at once, with LINE set to the row number from 1.
            if (data.columns > 1) {
                pendingCells.push_back(r);
                if (pendingCells.size() == data.columns)
                    flushCells(data, dsKey, pendingCells);
            } else {
                m_ctx.printingRow.insert(dsKey, r);
                m_ctx.line = r + 1;
                place(data, AggregateScope::Report);
                // Recorded after placing, so the row counts on the page it actually landed on.
                m_ctx.pageRows[dsKey].push_back(r);
            }
        }
        if (rows > 0)
            footers(0, rows - 1);
        flushCells(data, dsKey, pendingCells);
        // Later bands read the dataset's current row again.
        m_ctx.printingRow.remove(dsKey);
        m_block = nullptr;
    }

    // One line of a data band that runs in columns: rows fill across.
    void flushCells(const Band& data, const QString& dsKey, QVector<int>& cells)
    {
        if (cells.isEmpty())
            return;
        const double gap = data.columnGap;
        const double colWidth = (m_tpl.page.printableWidth() - gap * (data.columns - 1)) / data.columns;
        auto prepareAll = [&] {
            QVector<PreparedBand> out;
            for (int r : cells) {
                m_ctx.printingRow.insert(dsKey, r);
                m_ctx.line = r + 1;
                out.push_back(prepare(data, AggregateScope::Report, colWidth));
            }
            return out;
        };
        QVector<PreparedBand> prepared = prepareAll();
        double height = 0;
        for (const PreparedBand& pb : prepared)
            height = std::max(height, pb.height);
        if (!fits(height) && m_y > m_bodyTop + kEpsilon) {
            nextPage();
            // After a page break every cell is prepared again, since page-dependent values have
            // changed.
            prepared = prepareAll();
        }
        for (int i = 0; i < prepared.size(); ++i) {
            put(std::move(prepared[i]), m_tpl.page.marginLeft + i * (colWidth + gap), m_y);
            m_ctx.pageRows[dsKey].push_back(cells[i]);
        }
        m_y += height;
        cells.clear();
    }

    // Converts an item's mm offsets to absolute hundredths. Each edge is rounded on its own and
    // the size is taken from the rounded edges, so objects that share an edge in mm share it after
    // rounding, and lineEnd() returns the rounded end point.
    void put(PreparedBand&& pb, double originX, double originY)
    {
        PreparedPage& page = m_out.pages.last();
        for (Item& item : pb.items) {
            Primitive p = std::move(item.p);
            const int left = toHmm(originX + item.mm.left());
            const int top = toHmm(originY + item.mm.top());
            p.rect = QRect(left, top, toHmm(originX + item.mm.right()) - left, toHmm(originY + item.mm.bottom()) - top);
            page.items.push_back(std::move(p));
        }
    }

    void addLine(PreparedBand& pb, const QString& name, QPointF a, QPointF b, double width, const QColor& color)
    {
        Item it;
        it.p.kind = Primitive::Kind::Line;
        it.p.name = name;
        it.p.penWidth = toHmm(width);
        it.p.color = color;
        // Built from its two end points. A line running left or up gets a negative width or
        // height, which put() keeps, so the start and end points survive.
        it.mm = QRectF(a, b);
        pb.items.push_back(std::move(it));
    }

    // Each side is a separate black line at the object's line width, spanning the height passed
    // in, which is the grown height when the band grew.
    void addFrame(PreparedBand& pb, const ReportObject& o, double height)
    {
        const QRectF r(o.x, o.y, o.width, height);
        if (o.frameTop)
            addLine(pb, o.name, r.topLeft(), r.topRight(), o.lineWidth, Qt::black);
        if (o.frameBottom)
            addLine(pb, o.name, r.bottomLeft(), r.bottomRight(), o.lineWidth, Qt::black);
        if (o.frameLeft)
            addLine(pb, o.name, r.topLeft(), r.bottomLeft(), o.lineWidth, Qt::black);
        if (o.frameRight)
            addLine(pb, o.name, r.topRight(), r.bottomRight(), o.lineWidth, Qt::black);
    }

    // An outline-free rectangle added before the object's content, so it is drawn beneath it; an
    // invalid color adds nothing.
    void addFill(PreparedBand& pb, const ReportObject& o, double height)
    {
        if (!o.fillColor.isValid())
            return;
        Item it;
        it.p.kind = Primitive::Kind::Rect;
        it.p.name = o.name;
        it.p.penWidth = 0;
        it.p.fill = o.fillColor;
        it.mm = QRectF(o.x, o.y, o.width, height);
        pb.items.push_back(std::move(it));
    }

    Item textItem(const ReportObject& o, const QString& text, const QRectF& mm, int align)
    {
        Item it;
        it.p.kind = Primitive::Kind::Text;
        it.p.name = o.name;
        it.p.text = text;
        it.p.font = o.font;
        it.p.color = o.color;
        it.p.alignment = align;
        it.mm = mm;
        return it;
    }

    // Lays out one band in two passes. The first works out each text's lines and how tall it needs
    // to be, which decides the band's height. The second emits the primitives. It sets the band's
    // aggregate scope first, so Default sums and counts resolve to it.
    PreparedBand prepare(const Band& band, AggregateScope scope, double width)
    {
        m_ctx.bandScope = scope;
        PreparedBand pb;
        // First pass: texts and how tall they need their objects to be.
        struct TextLines {
            QStringList lines;
            double needed = 0;
        };
        QVector<TextLines> texts(band.objects.size());
        double height = band.height;
        for (int i = 0; i < band.objects.size(); ++i) {
            const ReportObject& o = band.objects[i];
            if (!o.visible || o.kind != ObjectKind::Text)
                continue;
            const QString text = objectText(o, o.format);
            TextLines& t = texts[i];
            if (o.wordWrap)
                t.lines = m_metrics.wrap(o.font, text, std::max(1.0, o.width - 2 * kTextPad));
            else
                t.lines = text.split(QLatin1Char('\n'));
            t.needed = o.height;
            // Only a multi-line text in a canGrow object grows. Three lines of 4.2 mm need 13.1
            // mm, and never less than the template height. Without canGrow, the lines keep the
            // template height.
            if (o.canGrow && t.lines.size() > 1)
                t.needed = std::max(o.height, t.lines.size() * m_metrics.lineHeightMm(o.font) + kTextPad);
            height = std::max(height, o.y + t.needed);
        }
        const bool grew = height > band.height + kEpsilon;
        pb.height = height;
        Q_UNUSED(width);

        for (int i = 0; i < band.objects.size(); ++i) {
            const ReportObject& o = band.objects[i];
            if (!o.visible)
                continue;
            // Objects that reach the bottom of a band that grew stretch with it,
            // so that the frames of a table row stay closed.
            double h = o.height;
            if (o.kind == ObjectKind::Text)
                h = texts[i].needed;
            // Objects whose bottom lies within 0.05 mm of the band's template bottom stretch down
            // to the new bottom, except lines. For example, an 8 mm cell in a band grown to 13.1
            // mm becomes 13.1 mm tall.
            if (grew && o.kind != ObjectKind::Line && o.y + o.height >= band.height - 0.05)
                h = height - o.y;
            switch (o.kind) {
            case ObjectKind::Text: {
                addFill(pb, o, h);
                const QStringList& lines = texts[i].lines;
                const int halign = toQtAlign(o.hAlign);
                const double innerW = std::max(0.0, o.width - 2 * kTextPad);
                // Cells are laid from the aligned edge. For example, "123" with a 5 mm pitch,
                // right-aligned in a 30 mm object at x 0, starts at 15 mm. Spaces take a cell but
                // print nothing.
                if (lines.size() <= 1 && o.cellPitch > 0) {
                    // One character per cell, from the aligned edge.
                    const QString line = lines.value(0);
                    const int n = static_cast<int>(line.size());
                    const double span = n * o.cellPitch;
                    double left = o.x;
                    if (o.hAlign == HAlign::Right)
                        left = o.x + o.width - span;
                    else if (o.hAlign == HAlign::Center)
                        left = o.x + (o.width - span) / 2;
                    for (int c = 0; c < n; ++c)
                        if (!line.at(c).isSpace())
                            pb.items.push_back(textItem(o, QString(line.at(c)),
                                                        QRectF(left + c * o.cellPitch, o.y, o.cellPitch, h),
                                                        Qt::AlignHCenter | toQtAlign(o.vAlign)));
                } else if (lines.size() <= 1) {
                    const QString line = lines.value(0);
                    // An empty text still gets its fill and frame, but no text primitive.
                    if (!line.isEmpty())
                        pb.items.push_back(
                            textItem(o, line, QRectF(o.x + kTextPad, o.y, innerW, h), halign | toQtAlign(o.vAlign)));
                } else {
                    // The lines are aligned vertically as one block, so a block taller than h
                    // starts above the object when centred. Each line is centred within its own
                    // line height.
                    const double lh = m_metrics.lineHeightMm(o.font);
                    const double total = lh * lines.size();
                    double top = o.y;
                    if (o.vAlign == VAlign::Center)
                        top += (h - total) / 2;
                    else if (o.vAlign == VAlign::Bottom)
                        top += h - total;
                    for (int l = 0; l < lines.size(); ++l)
                        if (!lines[l].isEmpty())
                            pb.items.push_back(textItem(o, lines[l], QRectF(o.x + kTextPad, top + l * lh, innerW, lh),
                                                        halign | Qt::AlignVCenter));
                }
                addFrame(pb, o, h);
                break;
            }
            case ObjectKind::Line:
                addLine(pb, o.name, QPointF(o.x, o.y), QPointF(o.x + o.width, o.y + o.height), o.lineWidth, o.color);
                break;
            case ObjectKind::Rect: {
                Item it;
                it.p.kind = Primitive::Kind::Rect;
                it.p.name = o.name;
                it.p.penWidth = toHmm(o.lineWidth);
                it.p.color = o.color;
                it.p.fill = o.fillColor;
                it.mm = QRectF(o.x, o.y, o.width, h);
                pb.items.push_back(std::move(it));
                break;
            }
            case ObjectKind::Picture: {
                addFill(pb, o, h);
                if (!o.picture.isNull()) {
                    Item it;
                    it.p.kind = Primitive::Kind::Image;
                    it.p.name = o.name;
                    it.p.image = o.picture;
                    it.p.keepAspect = o.keepAspect;
                    it.mm = QRectF(o.x, o.y, o.width, h);
                    pb.items.push_back(std::move(it));
                }
                addFrame(pb, o, h);
                break;
            }
            case ObjectKind::Barcode:
                // Barcodes keep the template height and do not stretch with the band.
                addBarcode(pb, o);
                break;
            }
        }
        return pb;
    }

    void addBarcode(PreparedBand& pb, const ReportObject& o)
    {
        const QString data = objectText(o, QString());
        // The bars take the object's height less one text line when their text is shown.
        const double textH = o.showBarcodeText ? m_metrics.lineHeightMm(o.font) : 0;
        const BarcodeBars bars = encodeBarcode(o.barcodeType, data.trimmed(), o.moduleWidth, o.height - textH);
        if (!bars.error.isEmpty()) {
            // An encoding error is printed in red in the object's place. Empty data prints nothing
            // at all.
            if (!data.trimmed().isEmpty()) {
                Item it =
                    textItem(o, bars.error, QRectF(o.x, o.y, o.width, o.height), Qt::AlignLeft | Qt::AlignVCenter);
                it.p.color = Qt::red;
                pb.items.push_back(std::move(it));
            }
            return;
        }
        double x = o.x;
        // Aligned by the encoded barcode's own width, not by the object's width.
        if (o.hAlign == HAlign::Center)
            x += (o.width - bars.width) / 2;
        else if (o.hAlign == HAlign::Right)
            x += o.width - bars.width;
        Item it;
        it.p.kind = Primitive::Kind::Barcode;
        it.p.name = o.name;
        it.p.text = data.trimmed();
        it.p.bars = bars.bars;
        it.p.color = o.color;
        it.mm = QRectF(x, o.y, bars.width, bars.height);
        pb.items.push_back(std::move(it));
        if (o.showBarcodeText)
            pb.items.push_back(textItem(o, bars.text, QRectF(x, o.y + bars.height, bars.width, textH),
                                        Qt::AlignHCenter | Qt::AlignTop));
    }

    // The template and data are only referenced, and must outlive the Layouter.
    const Template& m_tpl;
    const ReportData& m_data;
    Context m_ctx;
    const LayoutLimits m_limits;
    TextMetrics m_metrics;
    PreparedReport m_out;

    QVector<const Band*> m_titles;
    QVector<const Band*> m_summaries;
    const Band* m_pageHeader = nullptr;
    const Band* m_pageFooter = nullptr;
    QVector<Block> m_blocks;
    const Block* m_block = nullptr;

    // Running y in mm from the top of the page. m_limit is where the body ends.
    double m_y = 0;
    double m_limit = 0;
    double m_bodyTop = 0;
};

} // namespace

PreparedReport layoutReport(const Template& tpl, const ReportData& data)
{
    return layoutReport(tpl, data, LayoutLimits());
}

PreparedReport layoutReport(const Template& tpl, const ReportData& data, const LayoutLimits& limits, bool* complete)
{
    Layouter l(tpl, data, limits);
    return l.run(complete);
}

// Cell-pitched objects contribute one entry per character, and barcode captions appear as texts
// too.
QStringList PreparedPage::texts() const
{
    QStringList out;
    for (const Primitive& p : items)
        if (p.kind == Primitive::Kind::Text)
            out << p.text;
    return out;
}

// Matches names in any case and only among texts, so a barcode can be found through its caption.
const Primitive* PreparedPage::find(const QString& objectName) const
{
    for (const Primitive& p : items)
        if (p.kind == Primitive::Kind::Text && p.name.compare(objectName, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

} // namespace report
