/*
 * Keeps the cheque register in a read-only grid and shows the current row in boxes laid over a
 * ChequePicture at their places on the form. Typing in a box writes straight into that row of the
 * RecordTableModel through boxEdited. The grid's postAllRows saves rows through the poster, which
 * stores each row with ChequeRegister and writes the returned id back into 编号. showRow fills the
 * boxes from a row, then updateSign redraws the sign, the stub mirrors and the digit cells from
 * the stored amount. The print menu fills a template from the current values and previews it; the
 * design commands open that template in the designer.
 */
#include "cheques/widgets/TzpForm.h"

#include "cheques/ChequeForm.h"
#include "cheques/Cheques.h"
#include "cheques/widgets/ChequePicture.h"
#include "data/Money.h"
#include "models/RecordTableModel.h"
#include "printing/PreparedReport.h"
#include "session/DataFolder.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/CalendarButton.h"
#include "ui/CommandButton.h"
#include "ui/DataGrid.h"
#include "ui/EnterMovesFocus.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace cheques;

namespace {

const QString kInfo = u"信息"_s;

QStringList modelFields()
{
    // The model's columns are 编号 first, then the register's columns. reload and currentValues read
    // rows in this same order.
    return QStringList{u"编号"_s} + registerColumns();
}

} // namespace

TzpForm::TzpForm(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(u"TzpForm"_s);
    setWindowTitle(u"支票打印"_s);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    buildUi();
    EnterMovesFocus::install(this);
}

TzpForm::~TzpForm() = default;

void TzpForm::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    m_picture = new ChequePicture(this);
    layout->addWidget(m_picture, 1);

    // The boxes of the stored columns, over their places on the form.
    const QList<QPair<QString, QString>> boxes = {
        {u"yxmc"_s, u"银行名称"_s},   {u"yyd"_s, u"日期年大"_s},    {u"mmd"_s, u"日期月大"_s},
        {u"ddd"_s, u"日期日大"_s},    {u"fkh"_s, u"付款行名称"_s},  {u"cprzh"_s, u"出票人帐号"_s},
        {u"skr"_s, u"收款人"_s},      {u"jedx"_s, u"金额大写"_s},   {u"yt"_s, u"用途"_s},
        {u"cgyx"_s, u"存根银行"_s},   {u"fjxx1"_s, u"附加信息1"_s}, {u"fjxx2"_s, u"附加信息2"_s},
        {u"fjxx3"_s, u"附加信息3"_s}, {u"yyx"_s, u"日期年小"_s},    {u"mmx"_s, u"日期月小"_s},
        {u"ddx"_s, u"日期日小"_s},    {u"zg"_s, u"单位主管"_s},     {u"hj"_s, u"会计"_s}};
    for (const auto& [memo, column] : boxes) {
        auto* box = new QLineEdit(m_picture);
        box->setObjectName(memo);
        box->setAccessibleName(column);
        box->setToolTip(column);
        // formPlace is dereferenced without a check, so every memo in the list needs a place known
        // to it.
        m_picture->place(box, formPlace(memo)->mm);
        m_boxes.insert(column, box);
        // column is captured by value, so each box reports its own column to boxEdited.
        connect(box, &QLineEdit::textEdited, this, [this, column](const QString& t) { boxEdited(column, t); });
    }
    // The capitals box takes no typing and no focus. Only amountLeft and currencyChosen write it,
    // from the stored 金额大写.
    m_capitals = m_boxes.value(u"金额大写"_s);
    m_capitals->setReadOnly(true);
    m_capitals->setFocusPolicy(Qt::NoFocus);
    QFont bold = m_capitals->font();
    bold.setBold(true);
    m_capitals->setFont(bold);
    // The stub repeats the payee, the amount and the purpose of the body.
    for (const char* memo : {"cskr", "cje", "cyt"}) {
        auto* mirror = new QLineEdit(m_picture);
        mirror->setObjectName(QString::fromLatin1(memo));
        mirror->setReadOnly(true);
        mirror->setFocusPolicy(Qt::NoFocus);
        mirror->setAccessibleName(QString::fromLatin1(memo));
        m_picture->place(mirror, formPlace(QString::fromLatin1(memo))->mm);
        m_stubMirrors << mirror;
    }
    // The amount: the sign in front of the 11 digit cells, the figures in the cells.
    const QRectF cells = digitCellsBox();
    m_sign = new QLabel(m_picture);
    m_sign->setObjectName(u"fh"_s);
    m_sign->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The sign label runs from 12 mm to 0.5 mm left of the first digit cell, at the cells' height.
    m_picture->place(m_sign, QRectF(cells.left() - 12, cells.top(), 11.5, cells.height()));
    m_amount = new QLineEdit(m_picture);
    m_amount->setObjectName(u"je"_s);
    m_amount->setAccessibleName(u"金额小写"_s);
    m_amount->setAlignment(Qt::AlignRight);
    // The amount box covers exactly the rectangle of the 11 digit cells.
    m_picture->place(m_amount, cells);
    // The figures stand in the cells; the typed amount shows while it is edited.
    m_amount->installEventFilter(this);
    // It starts hidden, with transparent text and no border, so the figures ChequePicture draws
    // show through it.
    amountShown(false);
    // boxEdited parses this text as a number before it stores it under 金额小写.
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString& t) { boxEdited(u"金额小写"_s, t); });
    connect(m_amount, &QLineEdit::editingFinished, this, &TzpForm::amountLeft);
    m_mm = new QLineEdit(m_picture);
    m_mm->setObjectName(u"mm"_s);
    m_mm->setAccessibleName(u"密码"_s);
    m_picture->place(m_mm, formPlace(u"mm"_s)->mm);
    m_currency = new QComboBox(m_picture);
    m_currency->setObjectName(u"bb"_s);
    m_currency->setAccessibleName(u"币别"_s);
    m_currency->addItems(currencies());
    // No currency is selected until showRow finds the row's currency in the list.
    m_currency->setCurrentIndex(-1);
    m_picture->place(m_currency, QRectF(142, 50, 24, 5));
    // The chosen text goes into the row first, so currencyChosen and updateSign see the new
    // currency.
    connect(m_currency, &QComboBox::activated, this, [this] {
        boxEdited(u"币别"_s, m_currency->currentText());
        currencyChosen();
    });
    m_picker = new CalendarButton(m_picture);
    m_picker->setObjectName(u"DateTimePicker1"_s);
    m_picker->setAccessibleName(u"出票日期"_s);
    m_picture->place(m_picker, QRectF(139.5, 13, 5.5, 5));
    connect(m_picker, &CalendarButton::datePicked, this, &TzpForm::pickDate);

    // The tab order follows the form: stub top to bottom, then the body.
    QWidget* previous = nullptr;
    // Widgets are found by object name. A name that matches no child sets previous to null, so the
    // link after it is also skipped.
    for (const char* memo : {"cgyx", "fjxx1", "fjxx2", "fjxx3", "yyx", "mmx",   "ddx", "zg", "hj", "yxmc",
                             "yyd",  "mmd",   "ddd",   "fkh",   "skr", "cprzh", "je",  "bb", "yt", "mm"}) {
        QWidget* w = m_picture->findChild<QWidget*>(QString::fromLatin1(memo));
        if (previous && w)
            setTabOrder(previous, w);
        previous = w;
    }

    m_rows = new RecordTableModel(modelFields(), this);
    m_rows->setEditable(false);
    // When the grid posts a row, this collects every field, saves them and writes the returned id
    // into 编号. Later saves and deleteCheque use that id.
    m_rows->setPoster([this](RecordTableModel& m, int row) {
        QVariantMap values;
        for (const QString& f : m.fields())
            values.insert(f, m.value(row, f));
        const qint64 id = ChequeRegister(m_session.db()).save(values);
        m.setValue(row, u"编号"_s, id);
    });
    m_grid = new DataGrid(m_session.dialogs(), this);
    m_grid->setObjectName(u"zpgrid"_s);
    m_grid->setAccessibleName(u"支票记录"_s);
    QList<GridColumn> columns;
    for (const QString& c : registerColumns()) {
        // The amount column is money, 90 wide, with a red sum footer. Every other column is text,
        // 80 wide, except 金额大写, which is 180 wide and carries the red 合计 caption.
        GridColumn g = c == u"金额小写"_s ? GridColumn::money(c, {}, 90) : GridColumn::text(c, {}, 80);
        if (c == u"金额大写"_s) {
            g.width = 180;
            g.footer = GridColumn::Footer::Caption;
            g.footerText = u"合计："_s;
            g.footerColor = Qt::red;
        } else if (c == u"金额小写"_s) {
            g.footer = GridColumn::Footer::Sum;
            g.footerColor = Qt::red;
        }
        columns << g;
    }
    m_grid->setColumns(columns);
    m_grid->setModel(m_rows);
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
    layout->addWidget(m_grid, 1);
    connect(m_grid, &DataGrid::currentRowChanged, this, &TzpForm::showRow);

    auto* buttons = new QHBoxLayout;
    QPushButton* add = commandButton(this, u"addButton"_s, u"增加&A"_s);
    QPushButton* edit = commandButton(this, u"editButton"_s, u"修改&E"_s);
    QPushButton* saveButton = commandButton(this, u"saveButton"_s, u"保存&S"_s);
    QPushButton* remove = commandButton(this, u"deleteButton"_s, u"删除&D"_s);
    QPushButton* print = commandButton(this, u"printButton"_s, u"打印&P"_s);
    QPushButton* close = commandButton(this, u"closeButton"_s, u"关闭&X"_s);
    buttons->addStretch(1);
    for (QPushButton* b : {add, edit, saveButton, remove, print, close})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &TzpForm::addCheque);
    connect(edit, &QPushButton::clicked, this, &TzpForm::editCheque);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(remove, &QPushButton::clicked, this, &TzpForm::deleteCheque);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The print menu: four prints, the separator line, four designs.
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"zppop"_s);
    for (const Layout& l : layouts())
        connect(m_menu->addAction(l.command), &QAction::triggered, this, [this, &l] { printCheque(l); });
    // A disabled action serves as the separator line between the print and design commands.
    m_menu->addAction(u"----------------------------------"_s)->setEnabled(false);
    for (const Layout& l : layouts())
        connect(m_menu->addAction(l.command + u" 设置"_s), &QAction::triggered, this, [this, &l] { designCheque(l); });
    connect(print, &QPushButton::clicked, this, [this] { m_menu->popup(QCursor::pos()); });
}

void TzpForm::amountShown(bool shown)
{
    QPalette pal = m_amount->palette();
    // When shown, the text takes the dialog's own text colour; when hidden, it is transparent.
    pal.setColor(QPalette::Text, shown ? palette().color(QPalette::Text) : QColor(Qt::transparent));
    m_amount->setPalette(pal);
    m_amount->setStyleSheet(shown ? QString() : u"background: transparent; border: none;"_s);
}

bool TzpForm::eventFilter(QObject* watched, QEvent* event)
{
    // Focus in shows the typed amount and focus out hides it again. The event is always passed on.
    if (watched == m_amount && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        amountShown(event->type() == QEvent::FocusIn);
    return QDialog::eventFilter(watched, event);
}

void TzpForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The register is read again each time the dialog is shown.
    reload();
}

void TzpForm::reload()
{
    // If the read fails, the error is reported and value_or yields no rows, so the grid is
    // emptied.
    const auto rows = reportingErrors(m_session.dialogs(), [&] { return ChequeRegister(m_session.db()).rows(); });
    std::vector<QVariantList> data;
    for (const QVariantMap& r : rows.value_or(QList<QVariantMap>())) {
        QVariantList values;
        for (const QString& f : modelFields())
            values << r.value(f);
        data.push_back(values);
    }
    m_rows->setRows(std::move(data));
    // Nothing is shown until showRow below fills row 0, or clears every box when the register is
    // empty.
    m_shown = -1;
    if (m_rows->rowCount() > 0)
        m_grid->setCurrentCell(0);
    showRow(m_rows->rowCount() > 0 ? 0 : -1);
}

int TzpForm::currentRow() const
{
    return m_shown;
}

void TzpForm::showRow(int row)
{
    // An index outside the rows becomes -1, which blanks every box and the amount.
    m_shown = row >= 0 && row < m_rows->rowCount() ? row : -1;
    // While this flag is set, boxEdited writes nothing back into the row.
    m_showing = true;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setText(m_shown < 0 ? QString() : m_rows->value(m_shown, it.key()).toString());
    const QVariant amount = m_shown < 0 ? QVariant() : m_rows->value(m_shown, u"金额小写"_s);
    // The amount is shown with two decimals, so a stored 1234.5 shows as "1234.50". A null amount
    // shows as empty.
    m_amount->setText(amount.isValid() && !amount.isNull() ? QString::number(amount.toDouble(), 'f', 2) : QString());
    const QString currency = m_shown < 0 ? QString() : m_rows->value(m_shown, u"币别"_s).toString();
    // indexOf gives -1 for an empty or unlisted currency, which leaves the combo with no
    // selection.
    m_currency->setCurrentIndex(static_cast<int>(currencies().indexOf(currency)));
    updateSign();
    m_showing = false;
}

void TzpForm::updateSign()
{
    const QString currency = m_currency->currentText();
    m_sign->setText(currencySign(currency));
    // The sign, the stub and the cells follow the stored amount, not the text in the box.
    const QVariant amount = m_shown < 0 ? QVariant() : m_rows->value(m_shown, u"金额小写"_s);
    const QList<QLineEdit*>& mirrors = m_stubMirrors;
    mirrors[0]->setText(m_boxes.value(u"收款人"_s)->text());
    mirrors[1]->setText(stubAmount(amount, currency));
    mirrors[2]->setText(m_boxes.value(u"用途"_s)->text());
    m_picture->setCellFigures(digitFigures(amount));
}

void TzpForm::boxEdited(const QString& column, const QString& text)
{
    // Edits are ignored while showRow fills the boxes, or when no row is shown.
    if (m_showing || m_shown < 0)
        return;
    QVariant v = text;
    if (column == u"金额小写"_s) {
        bool ok = false;
        // Surrounding spaces are trimmed, so " 12.5 " is stored as 12.5. Text that is no number,
        // such as "12,5", is stored as null.
        const double d = text.trimmed().toDouble(&ok);
        v = ok ? QVariant(d) : QVariant();
    }
    // An empty box stores null in any column.
    m_rows->setValue(m_shown, column, text.isEmpty() ? QVariant() : v);
    updateSign();
}

QVariantMap TzpForm::currentValues() const
{
    QVariantMap out;
    if (m_shown < 0)
        return out;
    for (const QString& f : modelFields())
        out.insert(f, m_rows->value(m_shown, f));
    return out;
}

void TzpForm::addCheque()
{
    // Pending rows are posted first. If that fails, no new row is added.
    if (!m_grid->postAllRows())
        return;
    // The six date columns stay empty until a date is picked.
    const int row = m_rows->appendRow({{u"币别"_s, currencies().first()}});
    m_grid->setCurrentCell(row);
    showRow(row);
    m_boxes.value(u"银行名称"_s)->setFocus();
}

void TzpForm::editCheque()
{
    if (m_shown < 0)
        return;
    m_boxes.value(u"银行名称"_s)->setFocus();
}

bool TzpForm::save()
{
    if (!m_grid->postAllRows())
        return false;
    // The row is shown again so the boxes reflect the values as they were posted.
    showRow(m_shown);
    m_session.dialogs().message(kInfo, u"资料已经保存"_s, DialogService::Icon::Information);
    return true;
}

void TzpForm::deleteCheque()
{
    if (m_shown < 0)
        return;
    if (!m_session.dialogs().question(u"提示信息"_s, u"您是否确定要删除这笔支票记录吗?"_s))
        return;
    // An id of 0 means the row was never saved, so it is only dropped from the model. If the
    // delete in the register fails, the row stays.
    const qint64 id = m_rows->value(m_shown, u"编号"_s).toLongLong();
    if (id > 0 && !reportingErrors(m_session.dialogs(), [&] { ChequeRegister(m_session.db()).remove(id); }))
        return;
    m_rows->removeRowAt(m_shown);
    // The next row is the same index, or the new last row. With 3 rows, deleting index 2 gives
    // min(2, 1) = 1; with none left it gives -1.
    const int next = std::min(m_shown, m_rows->rowCount() - 1);
    if (next >= 0)
        m_grid->setCurrentCell(next);
    showRow(next);
}

void TzpForm::pickDate(const QDate& date)
{
    if (m_shown < 0)
        return;
    // The six date columns are written in both forms, capitals and digits, then showRow puts them
    // into the boxes.
    const ChequeDate d = chequeDate(date);
    const QList<QPair<QString, QString>> values = {{u"日期年大"_s, d.yearCaps}, {u"日期月大"_s, d.monthCaps},
                                                   {u"日期日大"_s, d.dayCaps},  {u"日期年小"_s, d.year},
                                                   {u"日期月小"_s, d.month},    {u"日期日小"_s, d.day}};
    for (const auto& [column, text] : values)
        m_rows->setValue(m_shown, column, text);
    showRow(m_shown);
}

void TzpForm::amountLeft()
{
    if (m_shown < 0)
        return;
    const QVariant amount = m_rows->value(m_shown, u"金额小写"_s);
    // The capitals are recomputed only when the amount is a number; otherwise the earlier capitals
    // stay.
    if (amount.isValid() && !amount.isNull())
        m_rows->setValue(m_shown, u"金额大写"_s, AmountInCapitals(amount.toDouble()));
    // With a currency chosen, currencyChosen refreshes the sign as well as the capitals; without
    // one, only the capitals box is refreshed.
    if (m_currency->currentIndex() >= 0)
        currencyChosen();
    else
        m_capitals->setText(m_rows->value(m_shown, u"金额大写"_s).toString());
}

void TzpForm::currencyChosen()
{
    updateSign();
    // The capitals of the stored amount again: the same words for every currency.
    if (m_shown >= 0)
        m_capitals->setText(m_rows->value(m_shown, u"金额大写"_s).toString());
}

bool TzpForm::printCheque(const Layout& layout)
{
    // The mode is recorded before the row check, so printMode changes even when nothing is
    // printed.
    m_mode = layout.mode;
    if (m_shown < 0)
        return false;
    QVariantMap values = currentValues();
    // Texts as the boxes show them.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        values.insert(it.key(), it.value()->text());
    QString error;
    // The password box is passed on its own, and modeFillsStub decides whether the stub is filled.
    // When prepare gives no pages, error holds the message shown below.
    const auto pages = prepare(m_session.dataDir(), layout, values, m_mm->text(), modeFillsStub(m_mode), &error);
    if (!pages) {
        m_session.dialogs().message(u"提示信息"_s, error, DialogService::Icon::Exclamation);
        return false;
    }
    m_session.dialogs().previewReport(*pages);
    return true;
}

bool TzpForm::designCheque(const Layout& layout)
{
    // The template file is looked up in the session's data folder by the layout's template name.
    return m_session.dialogs().designReport(datafolder::templateFile(m_session.dataDir(), layout.templateName()));
}
