/*
 * Drives the stock-in dialog. The entry tab edits one document, held in m_current: its header
 * boxes and its lines grid, which is backed by m_lines. The browse tab lists the headers that
 * match the search box, with the lines of whichever header is selected. Every database call
 * creates a short-lived StockIn on the session's database and runs inside reportingErrors, so a
 * failure shows a dialog and the caller stops. Before a command changes the database, save(false)
 * writes any edited header and any pending grid rows. After the command, showDocument and
 * applyLock read the header again and set the lock to match its state.
 */
#include "stock/widgets/TJhForm.h"

#include "data/Clock.h"
#include "models/RecordTableModel.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/CommandButton.h"
#include "ui/DataGrid.h"
#include "ui/DateBox.h"
#include "ui/EnterMovesFocus.h"
#include "ui/PickListEdit.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using stock::StockIn;

namespace {

const QString kInfo = u"信息"_s;
const QString kHint = u"鼠标右键选择弹出菜单功能进行增加进货货品"_s;

QStringList lineModelFields()
{
    // ID comes first and the stored line fields follow, so row values line up with the header's
    // lines() order and with lineRows below.
    return QStringList{u"ID"_s} + stock::lineFields();
}

// The columns of a lines grid: 数量 to 金额 shaded green, the footer's caption
// under 单位 and the sums of 数量 and 金额 in red.
QList<GridColumn> lineColumns()
{
    // The order of c is the grid's column order: 商品编号 is column 0, which applyLock gives its edit
    // button, followed by 名称, 单位, the four green columns, then 规格型号, 类别, 产地 and 备注.
    const QColor green(0xC8, 0xF0, 0xC8);
    QList<GridColumn> c;
    c << GridColumn::text(u"商品编号"_s, {}, 110) << GridColumn::text(u"名称"_s, {}, 150);
    GridColumn unit = GridColumn::text(u"单位"_s, {}, 60);
    unit.footer = GridColumn::Footer::Caption;
    unit.footerText = u"合计："_s;
    unit.footerColor = Qt::red;
    c << unit;
    GridColumn qty = GridColumn::number(u"数量"_s, {}, 70);
    qty.footer = GridColumn::Footer::Sum;
    qty.footerColor = Qt::red;
    GridColumn price = GridColumn::number(u"进价"_s, {}, 80);
    GridColumn discount = GridColumn::number(u"折扣"_s, u"折扣(%)"_s, 70);
    GridColumn amount = GridColumn::money(u"金额"_s, {}, 90);
    // 金额 is read-only because recompute derives it from 数量, 进价 and 折扣.
    amount.readOnly = true;
    amount.footer = GridColumn::Footer::Sum;
    amount.footerColor = Qt::red;
    // Each column has its background set before it is copied into c; a change made after the copy
    // would not reach the grid.
    for (GridColumn* g : {&qty, &price, &discount, &amount}) {
        g->background = green;
        c << *g;
    }
    c << GridColumn::text(u"规格型号"_s, {}, 100) << GridColumn::text(u"类别"_s, {}, 80)
      << GridColumn::text(u"产地"_s, {}, 80) << GridColumn::text(u"备注"_s, {}, 160);
    return c;
}

QVariantMap rowValues(const RecordTableModel& m, int row)
{
    // Every field of the model goes into the map, ID included, so saveLine can tell from it
    // whether the row is already stored.
    QVariantMap out;
    for (const QString& f : m.fields())
        out.insert(f, m.value(row, f));
    return out;
}

// Turns stored lines into model rows in lineModelFields order. A field missing from a map becomes
// an invalid QVariant, which leaves that cell empty.
std::vector<QVariantList> lineRows(const QList<QVariantMap>& lines)
{
    std::vector<QVariantList> rows;
    for (const QVariantMap& l : lines) {
        QVariantList r;
        for (const QString& f : lineModelFields())
            r << l.value(f);
        rows.push_back(r);
    }
    return rows;
}

} // namespace

TJhForm::TJhForm(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(u"TJhForm"_s);
    setWindowTitle(u"进货入库--过账后不能再修改，自动更新库存，有错误请开新单进行冲帐调整库存，数量可以为负数。"_s);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    buildUi();
    EnterMovesFocus::install(this, {m_item});
}

TJhForm::~TJhForm() = default;

void TJhForm::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(u"PageControl1"_s);
    layout->addWidget(m_pages, 1);

    // ---- entry tab
    auto* entry = new QWidget(m_pages);
    entry->setObjectName(u"TabSheet1"_s);
    auto* entryLayout = new QVBoxLayout(entry);
    auto* top = new QHBoxLayout;
    m_state = new QLineEdit(entry);
    m_state->setObjectName(u"zt"_s);
    m_state->setAccessibleName(u"状态"_s);
    m_state->setReadOnly(true);
    m_state->setFrame(false);
    m_state->setFocusPolicy(Qt::NoFocus);
    m_state->setMaximumWidth(90);
    QFont bold = m_state->font();
    bold.setBold(true);
    m_state->setFont(bold);
    m_state->setStyleSheet(u"color: red; background: transparent;"_s);
    m_item = new QLineEdit(entry);
    m_item->setObjectName(u"spedit"_s);
    auto* itemLabel = new QLabel(u"编号/条码/名称/\n拼音码/五笔码  输入："_s, entry);
    itemLabel->setBuddy(m_item);
    top->addWidget(m_state);
    top->addWidget(itemLabel);
    top->addWidget(m_item, 1);
    entryLayout->addLayout(top);

    m_headerPanel = new QWidget(entry);
    m_headerPanel->setObjectName(u"Panel1"_s);
    auto* hg = new QGridLayout(m_headerPanel);
    hg->setContentsMargins(0, 0, 0, 0);
    // Each caption sits in column col*2 with its box in col*2+1, so the three header columns take
    // six grid columns. textEdited fires only on typing, so showHeader's setText calls do not mark
    // the header dirty.
    auto place = [&](int row, int col, const QString& caption, QLineEdit* edit, const QString& name) {
        edit->setObjectName(name);
        auto* label = new QLabel(caption, m_headerPanel);
        label->setBuddy(edit);
        hg->addWidget(label, row, col * 2, Qt::AlignRight);
        hg->addWidget(edit, row, col * 2 + 1);
        connect(edit, &QLineEdit::textEdited, this, &TJhForm::headerEdited);
    };
    m_number = new QLineEdit(m_headerPanel);
    m_number->setReadOnly(true);
    m_warehouse = new PickListEdit(m_headerPanel);
    m_clerk = new QLineEdit(m_headerPanel);
    m_date = new DateBox(m_headerPanel);
    m_supplier = new PickListEdit(m_headerPanel);
    place(0, 0, u"进货编号："_s, m_number, u"djbh"_s);
    place(0, 1, u"仓库："_s, m_warehouse, u"ckmc"_s);
    place(0, 2, u"操作员："_s, m_clerk, u"gh"_s);
    place(1, 0, u"日期："_s, m_date, u"rq"_s);
    place(1, 1, u"供应商："_s, m_supplier, u"gys"_s);
    m_warehouse->button()->setObjectName(u"ckmcButton"_s);
    m_supplier->button()->setObjectName(u"gysButton"_s);
    connect(m_warehouse, &PickListEdit::itemChosen, this, &TJhForm::headerEdited);
    connect(m_supplier, &PickListEdit::itemChosen, this, &TJhForm::headerEdited);
    // DateBox::textChanged also fires when showHeader sets the date, so m_showing keeps a freshly
    // shown document from counting as edited.
    connect(m_date, &DateBox::textChanged, this, [this] {
        if (!m_showing)
            headerEdited();
    });
    entryLayout->addWidget(m_headerPanel);

    auto* hint = new QLabel(kHint, entry);
    hint->setObjectName(u"hint"_s);
    entryLayout->addWidget(hint);
    m_lines = new RecordTableModel(lineModelFields(), this);
    // When the grid posts a row, saveLine writes it under the document number current at that
    // moment. The returned ID is written back into the row so that the next post of the same row
    // updates it instead of inserting a second line.
    m_lines->setPoster([this](RecordTableModel& m, int row) {
        const qint64 id = StockIn(m_session.db()).saveLine(m_current.number, rowValues(m, row));
        m.setValue(row, u"ID"_s, id);
    });
    // recompute ignores every field except 数量, 进价 and 折扣, so its own write to 金额 stops there if
    // setValue signals valueChanged again.
    connect(m_lines, &RecordTableModel::valueChanged, this, &TJhForm::recompute);
    m_grid = new DataGrid(m_session.dialogs(), entry);
    m_grid->setObjectName(u"jhgrid"_s);
    m_grid->setAccessibleName(u"进货货品"_s);
    m_grid->setColumns(lineColumns());
    m_grid->setModel(m_lines);
    // Returning false refuses the new row when there is no document or the document is posted.
    m_grid->setAppendHandler([this] {
        if (m_current.number.isEmpty() || m_current.isPosted())
            return false;
        m_lines->appendRow();
        return true;
    });
    // Entering the lines grid writes a dirty header first, so lines are never edited under an
    // unsaved header.
    connect(m_grid, &DataGrid::entered, this, [this] { saveHeader(); });
    QMenu* menu = m_grid->popupMenu();
    menu->setObjectName(u"PopupMenu1"_s);
    connect(menu->addAction(u"增加 &A"_s), &QAction::triggered, this, &TJhForm::addLine);
    connect(menu->addAction(u"修改 &E"_s), &QAction::triggered, this, [this] {
        if (m_current.isPosted() || m_grid->rowCount() == 0)
            return;
        m_grid->setFocus();
        m_grid->editCurrentCell();
    });
    connect(menu->addAction(u"删除 &D"_s), &QAction::triggered, this, &TJhForm::deleteLine);
    entryLayout->addWidget(m_grid, 1);
    m_pages->addTab(entry, u"录入进货"_s);

    // ---- browse tab
    auto* browse = new QWidget(m_pages);
    browse->setObjectName(u"TabSheet2"_s);
    auto* browseLayout = new QVBoxLayout(browse);
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(browse);
    m_search->setObjectName(u"cxedit"_s);
    auto* searchLabel = new QLabel(u"智能查询："_s, browse);
    searchLabel->setBuddy(m_search);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search, 1);
    browseLayout->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, &TJhForm::search);
    m_headerRows =
        new RecordTableModel({u"日期"_s, u"单据编号"_s, u"供应商"_s, u"仓库名称"_s, u"工号"_s, u"状态"_s}, this);
    m_headerRows->setEditable(false);
    m_headersGrid = new DataGrid(m_session.dialogs(), browse);
    m_headersGrid->setObjectName(u"llgrid"_s);
    m_headersGrid->setAccessibleName(u"进货单"_s);
    m_headersGrid->setColumns({GridColumn::date(u"日期"_s, {}, 100), GridColumn::text(u"单据编号"_s, {}, 130),
                               GridColumn::text(u"供应商"_s, {}, 180), GridColumn::text(u"仓库名称"_s, {}, 120),
                               GridColumn::text(u"工号"_s, {}, 80), GridColumn::text(u"状态"_s, {}, 80)});
    m_headersGrid->setModel(m_headerRows);
    m_headersGrid->setReadOnly(true);
    m_headersGrid->setRowSelect(true);
    m_headersGrid->setEnterActivatesRow(true);
    m_headersGrid->setFooterVisible(false);
    browseLayout->addWidget(m_headersGrid, 1);
    m_browseRows = new RecordTableModel(lineModelFields(), this);
    m_browseRows->setEditable(false);
    m_browseLines = new DataGrid(m_session.dialogs(), browse);
    m_browseLines->setObjectName(u"llspgrid"_s);
    m_browseLines->setAccessibleName(u"进货货品"_s);
    m_browseLines->setColumns(lineColumns());
    m_browseLines->setModel(m_browseRows);
    m_browseLines->setReadOnly(true);
    browseLayout->addWidget(m_browseLines, 1);
    // Moving through the header list loads that document's lines into the read-only browse grid.
    // The bounds check skips the -1 row that an emptied list can report.
    connect(m_headersGrid, &DataGrid::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= m_headers.size())
            return;
        const QString number = m_headers.at(row).number;
        if (auto lines = reportingErrors(m_session.dialogs(), [&] { return StockIn(m_session.db()).lines(number); }))
            m_browseRows->setRows(lineRows(*lines));
    });
    // Double-click and Enter both switch to the entry tab and open the chosen document there.
    auto open = [this](int row) {
        if (row < 0 || row >= m_headers.size())
            return;
        m_pages->setCurrentIndex(0);
        showDocument(m_headers.at(row).number);
    };
    connect(m_headersGrid, &DataGrid::rowDoubleClicked, this, open);
    connect(m_headersGrid, &DataGrid::rowActivated, this, open);
    m_pages->addTab(browse, u"进货浏览"_s);

    // ---- buttons and the status line
    auto* buttons = new QHBoxLayout;
    QPushButton* add = commandButton(this, u"addButton"_s, u"增加 &A"_s);
    QPushButton* copy = commandButton(this, u"copyButton"_s, u"复制 &C"_s);
    copy->setToolTip(u"复制当前记录，生成新的进货记录。"_s);
    QPushButton* edit = commandButton(this, u"editButton"_s, u"修改 &E"_s);
    QPushButton* remove = commandButton(this, u"deleteButton"_s, u"删除 &D"_s);
    QPushButton* close = commandButton(this, u"closeButton"_s, u"关闭 &X"_s);
    QPushButton* saveButton = commandButton(this, u"saveButton"_s, u"保存 &S"_s);
    QPushButton* postButton = commandButton(this, u"postButton"_s, u"过账 &U"_s);
    for (QPushButton* b : {add, copy, edit, remove, close, saveButton, postButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* status = new QHBoxLayout;
    // Three panes; only the third carries the hint, and it takes the stretch.
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QLabel(i == 2 ? kHint : QString(), this);
        pane->setObjectName(u"statusPane%1"_s.arg(i + 1));
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        status->addWidget(pane, i == 2 ? 1 : 0);
    }
    layout->addLayout(status);
    connect(add, &QPushButton::clicked, this, &TJhForm::addDocument);
    connect(copy, &QPushButton::clicked, this, &TJhForm::copyDocument);
    connect(edit, &QPushButton::clicked, this, &TJhForm::editDocument);
    connect(remove, &QPushButton::clicked, this, &TJhForm::deleteDocument);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(postButton, &QPushButton::clicked, this, &TJhForm::post);
    // Enter, or leaving the box with new text in it, runs the lookup.
    connect(m_item, &QLineEdit::editingFinished, this, &TJhForm::lookup);
    // m_current is still empty at this point, so the header panel starts disabled and the grid
    // read-only.
    applyLock();
}

void TJhForm::setMaterialsOpener(std::function<void(const QString& mode)> open)
{
    m_openMaterials = std::move(open);
    // The columns are rebuilt so that the 商品编号 edit button is set up again once an opener exists.
    applyLock();
}

void TJhForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog reloads the pick lists and headers. It then opens the first listed
    // document when none is current, or reads the current one again so that changes made elsewhere
    // show up.
    reloadPickLists();
    reloadHeaders();
    if (m_current.number.isEmpty() && !m_headers.isEmpty())
        showDocument(m_headers.first().number);
    else if (!m_current.number.isEmpty())
        showDocument(m_current.number);
}

void TJhForm::reloadPickLists()
{
    const StockIn stock(m_session.db());
    if (auto v = reportingErrors(m_session.dialogs(), [&] { return stock.warehouses(); }))
        m_warehouse->setItems(*v);
    if (auto v = reportingErrors(m_session.dialogs(), [&] { return stock.suppliers(); }))
        m_supplier->setItems(*v);
}

void TJhForm::reloadHeaders()
{
    const QString text = m_search->text();
    // A failed query leaves the list empty rather than keeping stale headers.
    const auto headers = reportingErrors(m_session.dialogs(), [&] { return StockIn(m_session.db()).headers(text); });
    m_headers = headers.value_or(QList<stock::StockInHeader>());
    std::vector<QVariantList> rows;
    for (const auto& h : m_headers)
        rows.push_back({h.date, h.number, h.supplier, h.warehouse, h.clerk, h.state});
    m_headerRows->setRows(std::move(rows));
    // The browse lines are cleared, and selecting row 0 lets the row-change handler fill them for
    // the first header.
    m_browseRows->setRows({});
    if (!m_headers.isEmpty())
        m_headersGrid->setCurrentCell(0);
}

void TJhForm::search()
{
    reloadHeaders();
}

void TJhForm::showDocument(const QString& number)
{
    // An empty number, a failed query or an unknown number all leave m_current as an empty header,
    // which locks the entry tab. value_or(std::nullopt) flattens the error result and the lookup
    // result into one optional.
    std::optional<stock::StockInHeader> h;
    if (!number.isEmpty())
        h = reportingErrors(m_session.dialogs(), [&] {
                return StockIn(m_session.db()).header(number);
            }).value_or(std::nullopt);
    m_current = h.value_or(stock::StockInHeader());
    showHeader();
    // The lock is evaluated again whenever the current header changes.
    applyLock();
    loadLines();
}

void TJhForm::showHeader()
{
    // m_showing is raised for the whole refill, and m_headerDirty is cleared only after every box
    // holds the stored values.
    m_showing = true;
    m_number->setText(m_current.number);
    m_warehouse->setText(m_current.warehouse);
    m_clerk->setText(m_current.clerk);
    m_date->setDate(m_current.date);
    m_supplier->setText(m_current.supplier);
    m_state->setText(m_current.state);
    m_headerDirty = false;
    m_showing = false;
}

void TJhForm::applyLock()
{
    // Editing needs a document that exists and is not yet posted; otherwise the header panel is
    // disabled and the grid is read-only.
    const bool open = !m_current.number.isEmpty() && !m_current.isPosted();
    m_headerPanel->setEnabled(open);
    m_grid->setReadOnly(!open);
    QList<GridColumn> columns = lineColumns();
    if (open)
        columns[0].editButton = [this](int) {
            if (m_openMaterials)
                m_openMaterials(u"jhxz"_s);
        };
    m_grid->setColumns(columns);
}

void TJhForm::loadLines()
{
    std::vector<QVariantList> rows;
    if (!m_current.number.isEmpty()) {
        const auto lines =
            reportingErrors(m_session.dialogs(), [&] { return StockIn(m_session.db()).lines(m_current.number); });
        if (lines)
            rows = lineRows(*lines);
    }
    m_lines->setRows(std::move(rows));
}

void TJhForm::headerEdited()
{
    // Edits count only for an open document, so a locked form never reports itself dirty.
    if (!m_current.number.isEmpty() && !m_current.isPosted())
        m_headerDirty = true;
}

bool TJhForm::saveHeader()
{
    if (!m_headerDirty || m_current.number.isEmpty())
        return true;
    // Number and state come from m_current; only the four editable boxes are copied over them. A
    // date box without a valid date keeps the stored date.
    stock::StockInHeader h = m_current;
    h.warehouse = m_warehouse->text();
    h.supplier = m_supplier->text();
    h.clerk = m_clerk->text();
    if (const auto d = m_date->date())
        h.date = *d;
    // On failure m_current and the dirty flag are left as they were, so the next save tries again.
    if (!reportingErrors(m_session.dialogs(), [&] { StockIn(m_session.db()).saveHeader(h); }))
        return false;
    m_current = h;
    m_headerDirty = false;
    return true;
}

// Recomputes 金额 whenever one of its inputs changes. With 数量 3, 进价 10 and 折扣 90, lineAmount gives
// 10 × 3 × 90 ÷ 100 = 27; with an empty discount it gives 30.
void TJhForm::recompute(int row, const QString& field)
{
    if (field != u"数量"_s && field != u"进价"_s && field != u"折扣"_s)
        return;
    m_lines->setValue(row, u"金额"_s,
                      stock::lineAmount(m_lines->value(row, u"数量"_s), m_lines->value(row, u"进价"_s),
                                        m_lines->value(row, u"折扣"_s)));
}

void TJhForm::addDocument()
{
    // Pending edits of the current document are saved silently first; if they cannot be saved, no
    // new document is created.
    if (!save(false))
        return;
    m_pages->setCurrentIndex(0);
    const QString clerk = m_session.user().name;
    const auto h =
        reportingErrors(m_session.dialogs(), [&] { return StockIn(m_session.db()).create(m_session.clock(), clerk); });
    if (!h)
        return;
    // The pick lists and headers are read again so the new document appears in the browse list
    // before it is shown.
    reloadPickLists();
    reloadHeaders();
    showDocument(h->number);
    m_warehouse->setFocus();
}

void TJhForm::copyDocument()
{
    // Pending edits are saved first so the copy takes the current header and lines from the
    // database.
    if (m_current.number.isEmpty() || !save(false))
        return;
    m_pages->setCurrentIndex(0);
    const QString from = m_current.number;
    const QString clerk = m_session.user().name;
    const auto h = reportingErrors(m_session.dialogs(),
                                   [&] { return StockIn(m_session.db()).copy(from, m_session.clock(), clerk); });
    if (!h)
        return;
    reloadHeaders();
    showDocument(h->number);
    m_session.dialogs().message(kInfo, u"进货单资料已复制"_s, DialogService::Icon::Information);
}

void TJhForm::editDocument()
{
    if (m_current.number.isEmpty() || m_current.isPosted())
        return;
    m_pages->setCurrentIndex(0);
    // Marking the header dirty makes the next save write it even if no box is changed.
    m_headerDirty = true;
    if (m_grid->rowCount() > 0) {
        m_grid->setFocus();
        m_grid->editCurrentCell();
    } else {
        m_warehouse->setFocus();
    }
}

bool TJhForm::save()
{
    return save(true);
}

bool TJhForm::save(bool tell)
{
    // The header is written before the grid rows, and the first failure stops the save without a
    // message.
    if (!saveHeader() || !m_grid->postAllRows())
        return false;
    if (tell)
        m_session.dialogs().message(kInfo, u"进货资料已经保存！"_s, DialogService::Icon::Information);
    return true;
}

void TJhForm::deleteDocument()
{
    if (m_current.number.isEmpty())
        return;
    if (m_current.isPosted()) {
        m_session.dialogs().message(kInfo, u"进货单已过账，不能删除！"_s, DialogService::Icon::Exclamation);
        return;
    }
    if (!m_session.dialogs().question(u"提示信息"_s, u"您确定要删除这笔进货单吗?"_s))
        return;
    const QString number = m_current.number;
    // removed is empty after a reported error and false when the document was posted in the
    // meantime. The second case re-shows the now-locked document before telling the user.
    const auto removed = reportingErrors(m_session.dialogs(), [&] { return StockIn(m_session.db()).remove(number); });
    if (!removed)
        return;
    if (!*removed) {
        showDocument(number);
        m_session.dialogs().message(kInfo, u"进货单已过账，不能删除！"_s, DialogService::Icon::Exclamation);
        return;
    }
    reloadHeaders();
    // After a delete the first remaining header is opened, or nothing when the list is empty.
    showDocument(m_headers.isEmpty() ? QString() : m_headers.first().number);
}

void TJhForm::post()
{
    if (m_current.number.isEmpty())
        return;
    // This check uses the state held locally. StockIn::post checks again inside its transaction
    // and reports AlreadyPosted if the document was posted elsewhere since it was loaded.
    if (m_current.isPosted()) {
        m_session.dialogs().message(kInfo, u"此进货单已经过账,不能再过账!"_s, DialogService::Icon::Exclamation);
        return;
    }
    // What was typed is written first, so that the posting reads every line.
    if (!save(false))
        return;
    const QString number = m_current.number;
    const auto outcome = reportingErrors(m_session.dialogs(), [&] { return StockIn(m_session.db()).post(number); });
    if (!outcome)
        return;
    // The document and the list are refreshed for either outcome, so the form locks and the browse
    // list shows the new state.
    showDocument(number);
    reloadHeaders();
    if (*outcome == StockIn::PostOutcome::AlreadyPosted) {
        m_session.dialogs().message(kInfo, u"此进货单已经过账,不能再过账!"_s, DialogService::Icon::Exclamation);
        return;
    }
    m_session.dialogs().message(kInfo, u"进货单货品已经过账!"_s, DialogService::Icon::Information);
}

void TJhForm::lookup()
{
    const QString text = m_item->text();
    // editingFinished also fires on leaving an empty box or when no document is open; both cases
    // are ignored.
    if (text.isEmpty() || m_current.number.isEmpty())
        return;
    if (m_current.isPosted()) {
        m_session.dialogs().message(kInfo, u"进货单已经过账，不能再增加商品!"_s, DialogService::Icon::Information);
        m_item->clear();
        m_item->setFocus();
        return;
    }
    // StockIn::lookup writes to the database and the grid is then reloaded from it, so unsaved
    // grid rows are posted first; otherwise they would be lost.
    if (!save(false))
        return;
    const QString number = m_current.number;
    const auto outcome =
        reportingErrors(m_session.dialogs(), [&] { return StockIn(m_session.db()).lookup(number, text); });
    if (!outcome)
        return;
    if (*outcome == StockIn::LookupOutcome::Several) {
        // The picked item goes into the current line; the box keeps its text.
        if (m_openMaterials)
            m_openMaterials(u"jhxz"_s);
        return;
    }
    // Posted means the document was posted elsewhere after it was shown; the form is refreshed to
    // lock it. The box is still cleared below.
    if (*outcome == StockIn::LookupOutcome::Posted) {
        showDocument(number);
        m_session.dialogs().message(kInfo, u"进货单已经过账，不能再增加商品!"_s, DialogService::Icon::Information);
    }
    m_item->clear();
    loadLines();
    m_item->setFocus();
}

// The item overwrites the current line, or a new line when no row is current. Eight price-list
// fields are copied by name and 数量 is left for the user, so the cursor moves to that cell.
bool TJhForm::chooseItem(const QVariantMap& item)
{
    if (m_current.number.isEmpty() || m_current.isPosted())
        return false;
    int row = m_grid->currentRow();
    if (row < 0 || row >= m_lines->rowCount())
        row = m_lines->appendRow();
    for (const char* f : {"商品编号", "名称", "类别", "规格型号", "单位", "进价", "折扣", "产地"})
        m_lines->setValue(row, QString::fromUtf8(f), item.value(QString::fromUtf8(f)));
    m_grid->setCurrentCell(row, u"数量"_s);
    return true;
}

void TJhForm::addLine()
{
    if (m_current.number.isEmpty() || m_current.isPosted())
        return;
    // The current row must post successfully before a blank one is appended; a row whose save
    // failed keeps the cursor.
    if (!m_grid->postCurrentRow())
        return;
    const int row = m_lines->appendRow();
    m_grid->setCurrentCell(row);
    m_grid->setFocus();
}

void TJhForm::deleteLine()
{
    if (m_current.isPosted()) {
        m_session.dialogs().message(kInfo, u"进货货品已经过账,不能删除!"_s, DialogService::Icon::Information);
        return;
    }
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_lines->rowCount())
        return;
    if (!m_session.dialogs().question(u"提示信息"_s, u"您确定要删除这笔进货记录吗?"_s))
        return;
    // A row with no positive ID has never been stored, so it is only removed from the model. If
    // the database delete fails, the row stays on screen.
    const qint64 id = m_lines->value(row, u"ID"_s).toLongLong();
    if (id > 0 && !reportingErrors(m_session.dialogs(), [&] { StockIn(m_session.db()).removeLine(id); }))
        return;
    m_lines->removeRowAt(row);
}
