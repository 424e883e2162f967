/*
 * Invoice management dialog. It shows the invoice list at the left and the current invoice's
 * header and lines at the right, all bound to one invoices::InvoiceEditor that holds the list
 * model, the line model and the header values. Header widgets write user edits to the editor
 * through setHeaderValue, and the editor's headerChanged signal drives showHeader to write the
 * values back. m_syncing stops listRowChanged from reacting while the form itself moves the list
 * selection during reload, save or delete. Before an action replaces the current invoice,
 * settleChanges offers to save, and the prints save first through storedForPrinting. The child
 * dialogs are created once and reused.
 */
#include "invoices/widgets/TfpglForm.h"

#include "data/InvoiceTables.h"
#include "invoices/InvoiceEditor.h"
#include "invoices/InvoiceMath.h"
#include "invoices/InvoicePrinting.h"
#include "invoices/widgets/TForm2.h"
#include "invoices/widgets/Tghdwform.h"
#include "invoices/widgets/TjsForm.h"
#include "invoices/widgets/TsetfpForm.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/CommandButton.h"
#include "ui/DataGrid.h"
#include "ui/DateBox.h"
#include "ui/PickListEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QVBoxLayout>

using invoices::InvoiceEditor;

namespace {

const QString kInfo = QStringLiteral("信息");

// An invalid or null value gives an empty string. Dates use yyyy-MM-dd so showHeader's text
// comparison against the boxes matches. Any other value goes through toString.
QString textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

} // namespace

TfpglForm::TfpglForm(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_editor(new InvoiceEditor(session.db(), this))
{
    setObjectName(QStringLiteral("TfpglForm"));
    setWindowTitle(QStringLiteral("发票管理"));

    // The list of invoices with the search box above it.
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("findEdit"));
    auto* searchLabel = new QLabel(QStringLiteral("查找:"), this);
    searchLabel->setBuddy(m_search);
    m_list = new DataGrid(session.dialogs(), this);
    m_list->setObjectName(QStringLiteral("titleGrid"));
    m_list->setAccessibleName(QStringLiteral("发票列表"));
    GridColumn total = GridColumn::money(QStringLiteral("小写金额"), QStringLiteral("金额"), 80);
    m_list->setColumns({GridColumn::integer(QStringLiteral("发票号码"), {}, 76),
                        GridColumn::date(QStringLiteral("开票日期"), {}, 80),
                        GridColumn::text(QStringLiteral("购货单位名称"), QStringLiteral("购货单位"), 150), total,
                        GridColumn::text(QStringLiteral("收款人"), {}, 56)});
    m_list->setModel(&m_editor->list());
    m_list->setRowSelect(true);
    m_list->setReadOnly(true);
    m_list->setFooterVisible(false);
    // Rows whose 是否收款 value is true, the paid invoices, are drawn in dark gray.
    m_list->setRowStyler([this](int row) {
        RowStyle s;
        if (m_editor->list().value(row, QStringLiteral("是否收款")).toBool())
            s.foreground = Qt::darkGray;
        return s;
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search, 1);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(searchRow);
    leftLayout->addWidget(m_list, 1);

    // The header of the current invoice.
    auto* header = new QWidget(this);
    auto* form = new QGridLayout(header);
    form->setContentsMargins(0, 0, 0, 0);
    // Each header line edit is registered in m_boxes under its column name, which showHeader
    // iterates. textEdited fires only for user edits, so showHeader's own setText calls are not
    // echoed back into the editor.
    const auto box = [&](const QString& column) {
        auto* e = new QLineEdit(header);
        e->setObjectName(column);
        m_boxes.insert(column, e);
        connect(e, &QLineEdit::textEdited, this,
                [this, column](const QString& text) { m_editor->setHeaderValue(column, text); });
        return e;
    };
    const auto place = [&](QGridLayout* grid, int row, int col, const QString& caption, QWidget* w, int span = 1) {
        auto* label = new QLabel(caption, header);
        label->setBuddy(w);
        grid->addWidget(label, row, col, Qt::AlignRight);
        grid->addWidget(w, row, col + 1, 1, span);
    };
    QLineEdit* number = box(QStringLiteral("发票号码"));
    // Accepts zero to nine digits, so the number box may be left empty while typing.
    number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), number));
    m_date = new DateBox(header);
    m_date->setObjectName(QStringLiteral("开票日期"));
    // Shared by typing and by the picker. Text that does not parse as a date is stored as a null
    // QDate.
    const auto dateTyped = [this] {
        m_editor->setHeaderValue(QStringLiteral("开票日期"), m_date->date().value_or(QDate()));
    };
    connect(m_date, &QLineEdit::textEdited, this, dateTyped);
    connect(m_date, &DateBox::datePicked, this, dateTyped);
    m_paid = new QCheckBox(QStringLiteral("收款"), header);
    m_paid->setObjectName(QStringLiteral("是否收款"));
    // clicked fires only on user action, not on the setChecked in showHeader, so refreshing the
    // box does not mark the invoice modified.
    connect(m_paid, &QCheckBox::clicked, this,
            [this](bool on) { m_editor->setHeaderValue(QStringLiteral("是否收款"), on); });
    place(form, 0, 0, QStringLiteral("发票号码："), number);
    place(form, 0, 2, QStringLiteral("开票日期："), m_date);
    form->addWidget(m_paid, 0, 4);
    place(form, 0, 5, QStringLiteral("收款人："), box(QStringLiteral("收款人")));

    // Buyer and seller: a pick list on the name copies the four columns.
    const auto unitGroup = [&](const QString& title, const QString& prefix, const QString& idColumn,
                               PickListEdit** nameBox) {
        auto* group = new QGroupBox(title, header);
        auto* g = new QGridLayout(group);
        const QString nameColumn = prefix + QStringLiteral("单位名称");
        auto* name = new PickListEdit(group);
        name->setObjectName(nameColumn);
        m_boxes.insert(nameColumn, name);
        connect(name, &QLineEdit::textEdited, this,
                [this, nameColumn](const QString& text) { m_editor->setHeaderValue(nameColumn, text); });
        *nameBox = name;
        const auto inGroup = [&](const QString& column) {
            QLineEdit* e = box(column);
            // box creates its edit under header; the group becomes its parent here.
            e->setParent(group);
            return e;
        };
        place(g, 0, 0, QStringLiteral("名    称："), name);
        place(g, 0, 2, QStringLiteral("纳税人识别号："), inGroup(idColumn));
        place(g, 1, 0, QStringLiteral("地址、电话："), inGroup(prefix + QStringLiteral("单位地址")));
        place(g, 1, 2, QStringLiteral("开户行及帐号："), inGroup(prefix + QStringLiteral("单位银行")));
        g->setColumnStretch(1, 1);
        g->setColumnStretch(3, 1);
        return group;
    };
    form->addWidget(
        unitGroup(QStringLiteral("购货单位"), QStringLiteral("购货"), QStringLiteral("购货纳税人识别号"), &m_buyer), 1,
        0, 1, 7);
    form->addWidget(
        unitGroup(QStringLiteral("销货单位"), QStringLiteral("销货"), QStringLiteral("销货纳税人识别号"), &m_seller), 2,
        0, 1, 7);
    // The provider reads the buyers from the database each time the pick list asks for names. A
    // failed read is reported and yields the names gathered so far, possibly none.
    m_buyer->setProvider([this] {
        QStringList names;
        reportingErrors(m_session.dialogs(), [&] {
            for (const InvoiceTables::Buyer& b : InvoiceTables(m_session.db()).buyers())
                names << b.unit.name;
        });
        return names;
    });
    // The chosen name is looked up again in a fresh read, and the first buyer with that exact name
    // is handed to chooseBuyer. With duplicate names the first wins; with no match the editor is
    // left unchanged.
    connect(m_buyer, &PickListEdit::itemChosen, this, [this](const QString& name) {
        reportingErrors(m_session.dialogs(), [&] {
            for (const InvoiceTables::Buyer& b : InvoiceTables(m_session.db()).buyers())
                if (b.unit.name == name) {
                    m_editor->chooseBuyer(b.unit);
                    return;
                }
        });
    });
    // Same pattern as the buyer pick list, over the sellers and chooseSeller.
    m_seller->setProvider([this] {
        QStringList names;
        reportingErrors(m_session.dialogs(), [&] {
            for (const TaxUnit& u : InvoiceTables(m_session.db()).sellers())
                names << u.name;
        });
        return names;
    });
    connect(m_seller, &PickListEdit::itemChosen, this, [this](const QString& name) {
        reportingErrors(m_session.dialogs(), [&] {
            for (const TaxUnit& u : InvoiceTables(m_session.db()).sellers())
                if (u.name == name) {
                    m_editor->chooseSeller(u);
                    return;
                }
        });
    });
    QLineEdit* amount = box(QStringLiteral("小写金额"));
    QLineEdit* words = box(QStringLiteral("大写金额"));
    // The amount boxes are read-only, so they never emit textEdited; only showHeader fills them.
    for (QLineEdit* e : {amount, words}) {
        e->setReadOnly(true);
        e->setStyleSheet(QStringLiteral("color: red"));
    }
    place(form, 3, 0, QStringLiteral("小写金额："), amount);
    place(form, 3, 2, QStringLiteral("大写金额："), words, 4);
    place(form, 4, 0, QStringLiteral("备    注："), box(QStringLiteral("备注")), 6);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setColumnStretch(6, 1);

    // The lines.
    m_lines = new DataGrid(session.dialogs(), this);
    m_lines->setObjectName(QStringLiteral("detailGrid"));
    m_lines->setAccessibleName(QStringLiteral("发票明细"));
    GridColumn name = GridColumn::text(QStringLiteral("货物应税名称"), QStringLiteral("货物或应税劳务名称"), 180);
    name.footer = GridColumn::Footer::Caption;
    name.footerText = QStringLiteral("合计：");
    GridColumn qty = GridColumn::number(QStringLiteral("数量"), {}, 60);
    qty.footer = GridColumn::Footer::Sum;
    GridColumn money = GridColumn::money(QStringLiteral("金额"), {}, 90);
    money.footer = GridColumn::Footer::Sum;
    GridColumn tax = GridColumn::money(QStringLiteral("税额"), {}, 80);
    tax.footer = GridColumn::Footer::Sum;
    GridColumn withTax = GridColumn::number(QStringLiteral("其它4"), QStringLiteral("含税单价"), 80);
    QList<GridColumn> lineColumns{name,
                                  GridColumn::text(QStringLiteral("规格型号"), {}, 90),
                                  GridColumn::text(QStringLiteral("单位"), {}, 45),
                                  qty,
                                  withTax,
                                  GridColumn::number(QStringLiteral("单价"), {}, 90),
                                  money,
                                  GridColumn::number(QStringLiteral("税率"), QStringLiteral("税率(%)"), 55),
                                  tax};
    // These columns are in the grid's column list but hidden.
    for (const char* free : {"其它1", "其它2", "其它3", "其它5", "其它6"}) {
        GridColumn c = GridColumn::text(QString::fromUtf8(free));
        c.visible = false;
        lineColumns << c;
    }
    m_lines->setColumns(lineColumns);
    m_lines->setModel(&m_editor->lines());
    m_lines->setAlternateRowColor(DataGrid::lightGreen());
    // A negative row from appendLine means the editor refused, and the grid is told so. Otherwise
    // the new row's pending mark is cleared.
    m_lines->setAppendHandler([this] {
        const int row = m_editor->appendLine();
        if (row < 0)
            return false;
        m_editor->lines().setPending(row, false);
        return true;
    });
    // Nothing happens with no current row or on a paid invoice; otherwise the user must confirm
    // before the line is removed.
    m_lines->setDeleteHandler([this] {
        const int row = m_lines->currentRow();
        if (row < 0 || m_editor->isPaid())
            return;
        if (m_session.dialogs().question(kInfo, QStringLiteral("您真的要删除这个记录吗?"),
                                         DialogService::Icon::Question))
            m_editor->removeLine(row);
    });

    // Buttons.
    auto* add = commandButton(this, QStringLiteral("BitBtn1"), QStringLiteral("&A 增加"));
    auto* copy = commandButton(this, QStringLiteral("BitBtn2"), QStringLiteral("&C 复制"));
    auto* save = commandButton(this, QStringLiteral("BitBtn3"), QStringLiteral("&S 保存"));
    auto* del = commandButton(this, QStringLiteral("BitBtn4"), QStringLiteral("&D 删除"));
    m_printButton = commandButton(this, QStringLiteral("BitBtn5"), QStringLiteral("&P 打印"));
    auto* buyers = commandButton(this, QStringLiteral("BitBtn6"), QStringLiteral("&B 购货单位"));
    auto* calc = commandButton(this, QStringLiteral("BitBtn7"), QStringLiteral("&J 价税计算"));
    auto* close = commandButton(this, QStringLiteral("BitBtn8"), QStringLiteral("&X 关闭"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, copy, save, del, m_printButton})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {buyers, calc, close})
        buttons->addWidget(b);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(header);
    rightLayout->addWidget(m_lines, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({470, 880});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    resize(1340, 720);

    // The child dialogs have this dialog as parent and are kept, so each keeps its state between
    // openings.
    m_buyers = new Tghdwform(session, this);
    m_calculator = new TjsForm(session.dialogs(), this);
    m_settings = new TsetfpForm(this);
    m_payment = new TForm2(session, this);
    buildPrintMenu();

    // Apart from the call at the end of this constructor, this signal is the only way the header
    // widgets are refreshed.
    connect(m_editor, &InvoiceEditor::headerChanged, this, &TfpglForm::showHeader);
    connect(m_list, &DataGrid::currentRowChanged, this, &TfpglForm::listRowChanged);
    // If the user chooses to save and the save fails, the list is not reloaded, though the search
    // box keeps the new text.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        if (!settleChanges())
            return;
        reload();
    });
    connect(add, &QPushButton::clicked, this, &TfpglForm::addInvoice);
    connect(copy, &QPushButton::clicked, this, &TfpglForm::copyInvoice);
    connect(save, &QPushButton::clicked, this, &TfpglForm::saveInvoice);
    connect(del, &QPushButton::clicked, this, &TfpglForm::deleteInvoice);
    // The print menu pops up at the mouse position.
    connect(m_printButton, &QPushButton::clicked, this, [this] { m_printMenu->popup(QCursor::pos()); });
    connect(buyers, &QPushButton::clicked, this, [this] { m_buyers->exec(); });
    connect(calc, &QPushButton::clicked, this, [this] { m_calculator->exec(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Before any invoice is opened, this disables the header boxes and makes the lines read-only.
    showHeader();
}

TfpglForm::~TfpglForm() = default;

void TfpglForm::buildPrintMenu()
{
    m_printMenu = new QMenu(this);
    m_printMenu->setObjectName(QStringLiteral("printMenu"));
    // Adds one action named id with caption, bound to run.
    const auto item = [this](const QString& id, const QString& caption, std::function<void()> run) {
        QAction* a = m_printMenu->addAction(caption);
        a->setObjectName(id);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    // The zzsfp and zzsfpa4 entries go through printInvoice with or without design. The goods
    // lists go through printGoodsList, and the last entries open the line table and the payment
    // dialog.
    item(QStringLiteral("zzsfpPreview"), QStringLiteral("发票套打 &S"),
         [this] { printInvoice(QStringLiteral("zzsfp"), false); });
    item(QStringLiteral("zzsfpDesign"), QStringLiteral("发票套打位置、字体、大小调整 &T"),
         [this] { printInvoice(QStringLiteral("zzsfp"), true); });
    item(QStringLiteral("zzsfpa4Preview"), QStringLiteral("发票打印 (A4) &U"),
         [this] { printInvoice(QStringLiteral("zzsfpa4"), false); });
    item(QStringLiteral("zzsfpa4Design"), QStringLiteral("发票打印位置、字体、大小调整 (A4) &V"),
         [this] { printInvoice(QStringLiteral("zzsfpa4"), true); });
    m_printMenu->addSeparator();
    item(QStringLiteral("fpqd01"), QStringLiteral("销售货物或者提供应税劳务清单(24cmX28cm 有孔)"),
         [this] { printGoodsList(QStringLiteral("fpqd01")); });
    item(QStringLiteral("fpqdA4"), QStringLiteral("销售货物或者提供应税劳务清单(A4)"),
         [this] { printGoodsList(QStringLiteral("fpqdA4")); });
    item(QStringLiteral("fpqd02"), QStringLiteral("增值税应税货物或劳务销货清单打印(A4)"),
         [this] { printGoodsList(QStringLiteral("fpqd02")); });
    item(QStringLiteral("zyfpqd"), QStringLiteral("增值税专用发票销货清单打印(套打)"),
         [this] { printGoodsList(QStringLiteral("zyfpqd")); });
    item(QStringLiteral("fp"), QStringLiteral("发票预览打印"), [this] { printGoodsList(QStringLiteral("fp")); });
    item(QStringLiteral("lineTable"), QStringLiteral("设置及打印"), [this] { showLineTable(); });
    m_printMenu->addSeparator();
    item(QStringLiteral("TForm2"), QStringLiteral("收款情况打印"), [this] { m_payment->exec(); });
}

void TfpglForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list is reread only when nothing is unsaved, so reopening the dialog keeps pending
    // edits.
    if (!m_editor->isModified())
        reload();
}

void TfpglForm::reload()
{
    // With m_syncing set, the selection change from search and setCurrentCell(0) does not reach
    // listRowChanged.
    m_syncing = true;
    reportingErrors(m_session.dialogs(), [&] { m_editor->search(m_search->text()); });
    if (m_editor->list().rowCount() > 0)
        m_list->setCurrentCell(0);
    m_syncing = false;
}

void TfpglForm::showHeader()
{
    const InvoiceEditor& e = *m_editor;
    // 小写金额 is shown with two decimals while an invoice is open; for example 1234.5 becomes
    // "1234.50". A box is written only when its text differs, so an unchanged box keeps its
    // cursor.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        QString text = textOf(e.headerValue(it.key()));
        if (it.key() == QStringLiteral("小写金额") && e.hasInvoice())
            text = QString::number(e.headerValue(it.key()).toDouble(), 'f', 2);
        if (it.value()->text() != text)
            it.value()->setText(text);
    }
    const QString date = textOf(e.headerValue(QStringLiteral("开票日期")));
    // The date box is not overwritten while it has focus, so a half-typed date is not replaced by
    // the value the editor holds.
    if (!m_date->hasFocus() && m_date->text() != date)
        m_date->setText(date);
    m_paid->setChecked(e.isPaid());
    // The two amount boxes are skipped; the other boxes, the date and the paid box are enabled
    // only while an invoice is open.
    for (QLineEdit* box : m_boxes)
        if (box->objectName() != QStringLiteral("小写金额") && box->objectName() != QStringLiteral("大写金额"))
            box->setEnabled(e.hasInvoice());
    m_date->setEnabled(e.hasInvoice());
    m_paid->setEnabled(e.hasInvoice());
    // A paid invoice keeps its lines.
    m_lines->setReadOnly(!e.hasInvoice() || e.isPaid());
}

// With no changes, or when the user answers no, this returns true and the caller goes on.
// Answering yes returns the result of saveInvoice.
bool TfpglForm::settleChanges()
{
    if (!m_editor->isModified())
        return true;
    if (!m_session.dialogs().question(kInfo, QStringLiteral("您修改了这笔记录,要保存吗?"),
                                      DialogService::Icon::Question))
        return true;
    return saveInvoice();
}

void TfpglForm::listRowChanged(int row)
{
    // The handler ignores its own selection moves, an empty selection, and a click on the invoice
    // already open.
    if (m_syncing || row < 0 || row == m_editor->currentRow())
        return;
    m_syncing = true;
    // The flag is raised before settleChanges because a save moves the list selection itself.
    if (settleChanges())
        reportingErrors(m_session.dialogs(), [&] {
            const qint64 wanted = m_editor->list().value(row, QStringLiteral("cid")).toLongLong();
            // A save reloads the list: find the row again.
            const int at = m_editor->list().findRow(QStringLiteral("cid"), wanted);
            m_editor->openRow(at);
            m_list->setCurrentCell(at);
        });
    else
        m_list->setCurrentCell(m_editor->currentRow());
    m_syncing = false;
}

void TfpglForm::addInvoice()
{
    // Committing the open cell editor first puts its value into the line model before
    // modifications are checked; a failed commit aborts.
    if (!m_lines->commitEditor() || !settleChanges())
        return;
    m_editor->addNew();
    headerBox(QStringLiteral("发票号码"))->setFocus();
}

void TfpglForm::copyInvoice()
{
    if (!m_lines->commitEditor() || !m_editor->hasInvoice())
        return;
    // The copy starts from the invoice as shown, saved or not.
    m_editor->copyCurrent();
    // The new copy is edited starting from its number.
    headerBox(QStringLiteral("发票号码"))->setFocus();
}

bool TfpglForm::saveInvoice()
{
    // The result is false with nothing open or when the open cell cannot be committed.
    if (!m_lines->commitEditor() || !m_editor->hasInvoice())
        return false;
    m_syncing = true;
    // The save runs under m_syncing, so moving the selection to the saved row does not reopen it.
    // A true result from reportingErrors is taken as a successful save.
    const bool saved = reportingErrors(m_session.dialogs(), [&] { m_editor->save(); });
    if (saved)
        m_list->setCurrentCell(m_editor->currentRow());
    m_syncing = false;
    // Focus is repaired before the confirmation message is shown.
    keepFocus();
    if (saved)
        m_session.dialogs().message(kInfo, QStringLiteral("资料保存成功!"), DialogService::Icon::None);
    return saved;
}

void TfpglForm::deleteInvoice()
{
    if (!m_editor->hasInvoice())
        return;
    if (!m_session.dialogs().question(QStringLiteral("提示信息"), QStringLiteral("您是否真的要删除这笔记录吗?"),
                                      DialogService::Icon::Question))
        return;
    m_syncing = true;
    // After the removal, the first row is selected if any remain.
    reportingErrors(m_session.dialogs(), [&] { m_editor->removeCurrent(); });
    if (m_editor->list().rowCount() > 0)
        m_list->setCurrentCell(0);
    m_syncing = false;
    keepFocus();
}

void TfpglForm::keepFocus()
{
    // A cell editor closed by reloading the lines takes the focus with it:
    // the lines keep it, so that the keys go on working in the window.
    QWidget* focus = QApplication::focusWidget();
    // When no widget has focus, or the focus has left this dialog, the lines grid takes it.
    if (!focus || !isAncestorOf(focus))
        m_lines->setFocus();
}

bool TfpglForm::storedForPrinting()
{
    if (!m_lines->commitEditor() || !m_editor->hasInvoice())
        return false;
    // The prints read the stored invoice: changes are saved first.
    if (m_editor->isModified() || m_editor->cid() == 0) {
        m_syncing = true;
        // As in saveInvoice: a successful save moves the selection to the saved row without
        // reopening it.
        const bool saved = reportingErrors(m_session.dialogs(), [&] { m_editor->save(); });
        if (saved)
            m_list->setCurrentCell(m_editor->currentRow());
        m_syncing = false;
        return saved;
    }
    return true;
}

void TfpglForm::printInvoice(const QString& templateName, bool design)
{
    if (!storedForPrinting())
        return;
    invoices::InvoicePrinter printer(m_session);
    // The line table is filled from the stored lines before the printer runs. If the fill fails,
    // m_cells keeps its previous contents, and printing still goes on.
    reportingErrors(m_session.dialogs(), [&] {
        m_cells = invoices::fillLineTable(InvoiceTables(m_session.db()).lines(m_editor->cid()),
                                          invoices::LineTableUse::Printing);
    });
    m_settings->setCells(m_cells);
    // design opens the template for layout changes; otherwise the stored invoice is previewed.
    if (design)
        printer.design(templateName);
    else
        printer.preview(m_editor->cid(), templateName);
}

void TfpglForm::printGoodsList(const QString& templateName)
{
    // Goods lists print straight from the stored invoice and do not fill the line table.
    if (storedForPrinting())
        invoices::InvoicePrinter(m_session).preview(m_editor->cid(), templateName);
}

void TfpglForm::showLineTable()
{
    if (!m_lines->commitEditor() || !m_editor->hasInvoice())
        return;
    // Unlike printInvoice, this reads the editor's line model, unsaved edits included, taking only
    // the columns in InvoiceTables::lineColumns for each row.
    QList<QVariantMap> lines;
    const RecordTableModel& model = m_editor->lines();
    for (int r = 0; r < model.rowCount(); ++r) {
        QVariantMap line;
        for (const QString& c : InvoiceTables::lineColumns())
            line.insert(c, model.value(r, c));
        lines << line;
    }
    m_cells = invoices::fillLineTable(lines, invoices::LineTableUse::Viewing);
    m_settings->setCells(m_cells);
    m_settings->exec();
}

void TfpglForm::done(int result)
{
    // The dialog cannot close while the open cell cannot be committed. The result of settleChanges
    // is not checked, so the dialog closes even when the save fails.
    if (!m_lines->commitEditor())
        return;
    settleChanges();
    QDialog::done(result);
}
