/*
 * Shows one stored form in a modal window, with its header fields from shd laid out from kFields
 * and its lines in a FormLinesGrid below. load reads the row, fills each control, records the row
 * version in a ShownRow, keeps a snapshot of the shown texts and starts in viewing mode.
 * startEditing unlocks header and lines only after FormRecordEditor agrees. save and done turn the
 * header texts back into column values, post the lines, then write through FormRecordEditor
 * together with the ShownRow. The window reloads when the ShownRow reports the stored row moved,
 * or on activation when nothing typed would be lost, and stays in edit mode if it was in it.
 */
#include "forms/widgets/TcxxgForm.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "forms/FormRecordEditor.h"
#include "forms/FormTexts.h"
#include "forms/widgets/FormLinesGrid.h"
#include "models/RecordTableModel.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "session/ShownRow.h"
#include "ui/DataGrid.h"
#include "ui/DateBox.h"
#include "ui/LongTexts.h"
#include "ui/PickListEdit.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

// The kind chooses each column's control and how headerValues converts its text: Count to an
// integer or null, Date to an SQL date, ReadOnly never written back.
enum class Kind { Text, ReadOnly, Pick, Combo, Date, Count };

// An empty label means the field shares the caption of the field placed before it.
struct Field {
    const char* label;
    const char* column;
    Kind kind;
};

// The header of a form, row by row as the window lays it out.
const Field kFields[] = {
    {"出版类别：", "客户名称", Kind::Text},  {"送货单号：", "送货单号", Kind::ReadOnly},
    {"审批日期：", "日期", Kind::Text},      {"", "日期2", Kind::Date},
    {"审批单号：", "审批单号", Kind::Text},  {"项目编号：", "项目编号", Kind::Text},
    {"工程编号：", "工程编号", Kind::Text},  {"工程阶段：", "工程阶段", Kind::Text},
    {"开单人：", "开单人员", Kind::Pick},    {"工程名称：", "工程名称", Kind::Pick},
    {"委托单位：", "委托单位", Kind::Pick},  {"专业分类：", "专业分类", Kind::Pick},
    {"出版批次：", "出版批次", Kind::Combo}, {"原因单：", "原因单", Kind::Text},
    {"校审单：", "校审单", Kind::Text},      {"计算书：", "计算书", Kind::Text},
    {"出版性质：", "出版性质", Kind::Combo}, {"出版号：", "出版号", Kind::Text},
    {"发送方式：", "发货方式", Kind::Pick},  {"快递单号：", "快递单号", Kind::Text},
    {"对外份数：", "对外份数", Kind::Count}, {"设计份数：", "设计份数", Kind::Count},
    {"归档份数：", "归档份数", Kind::Count}, {"部  门：", "部门", Kind::Pick},
    {"项目经理：", "项目经理", Kind::Pick},  {"经办人：", "经办人", Kind::Pick},
    {"接单人：", "接单人", Kind::Pick},      {"装订要求：", "装订要求", Kind::Pick},
    {"证书要求：", "证书要求", Kind::Pick},  {"封面颜色：", "封面颜色", Kind::Pick},
    {"内封要求：", "内封要求", Kind::Pick},  {"完成日期：", "完成日期", Kind::Date},
    {"备  注：", "备注", Kind::Text},
};

// Returns null for a column missing from kFields; headerValues then skips that column, and
// setHeaderReadOnly treats it as editable.
const Field* fieldOf(const QString& column)
{
    for (const Field& f : kFields)
        if (column == QString::fromUtf8(f.column))
            return &f;
    return nullptr;
}

} // namespace

TcxxgForm::TcxxgForm(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TcxxgForm"));
    setWindowTitle(QStringLiteral("审批单记录查看、修改"));
    resize(1000, 700);
    auto* layout = new QVBoxLayout(this);
    m_header = new QGroupBox(this);
    m_header->setObjectName(QStringLiteral("headerPanel"));
    buildHeader(m_header);
    layout->addWidget(m_header);
    m_lines = new FormLinesGrid(session, FormLinesGrid::Place::RecordWindow, this);
    layout->addWidget(m_lines, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_edit = new QPushButton(QStringLiteral("修改 &E"), this);
    m_edit->setObjectName(QStringLiteral("editButton"));
    m_save = new QPushButton(QStringLiteral("保存 &S"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_close = new QPushButton(QStringLiteral("关闭 &X"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    // Without autoDefault off, Enter pressed in a header field could trigger one of these buttons.
    for (QPushButton* b : {m_edit, m_save, m_close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_edit, &QPushButton::clicked, this, &TcxxgForm::startEditing);
    connect(m_save, &QPushButton::clicked, this, &TcxxgForm::save);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Records that the grid wrote lines itself, so done still writes on close even when no header
    // text and no line is pending.
    connect(m_lines, &FormLinesGrid::linesChanged, this, [this] { m_linesWritten = true; });
    // The lines grid is given this same ShownRow, and a reported move of the row reloads the whole
    // window.
    m_form = new ShownRow(m_session, VersionedRow::Form, this);
    m_lines->setShownForm(m_form);
    connect(m_form, &ShownRow::moved, this, &TcxxgForm::reload);
}

void TcxxgForm::reload()
{
    if (m_number.isEmpty())
        return;
    // load calls setViewing, which clears m_editing, so the flag is saved first to re-enter edit
    // mode after a successful reload.
    const bool editing = m_editing;
    if (load(m_number) && editing)
        startEditing();
}

void TcxxgForm::buildHeader(QGroupBox* box)
{
    auto* grid = new QGridLayout(box);
    // Four fields per grid row, each taking a caption column and a value column: cell 5 goes to
    // row 1, caption in column 2, control in column 3.
    int cell = 0;
    // The last caption placed, used to name the unlabeled 日期2 that follows 审批日期.
    QLabel* pendingLabel = nullptr;
    for (const Field& f : kFields) {
        const QString column = QString::fromUtf8(f.column);
        QWidget* w = nullptr;
        switch (f.kind) {
        case Kind::Text:
        case Kind::Count:
            w = new QLineEdit(box);
            break;
        case Kind::ReadOnly: {
            auto* e = new QLineEdit(box);
            e->setReadOnly(true);
            w = e;
            break;
        }
        case Kind::Pick: {
            auto* e = new PickListEdit(box);
            e->setFormValuesProvider(m_session, column);
            w = e;
            break;
        }
        case Kind::Combo: {
            auto* c = new QComboBox(box);
            c->setEditable(true);
            // 出版批次 gets its own list; every other Combo column, here 出版性质, gets the second list.
            c->addItems(column == QStringLiteral("出版批次")
                            ? QStringList{QStringLiteral("初稿"), QStringLiteral("分批"), QStringLiteral("最终")}
                            : QStringList{QStringLiteral("新出"), QStringLiteral("修改"), QStringLiteral("追回"),
                                          QStringLiteral("翻印(晒)")});
            w = c;
            break;
        }
        case Kind::Date: {
            auto* d = new DateBox(box);
            // 日期2 uses the same yyyy-MM-dd pattern that load writes into it; the other date
            // columns use yyyy/M/d.
            d->setDateFormat(column == QStringLiteral("日期2") ? QStringLiteral("yyyy-MM-dd")
                                                               : QStringLiteral("yyyy/M/d"));
            // Only the 完成日期 box is kept, for showEvent to reset its calendar.
            if (column == QStringLiteral("完成日期"))
                m_completed = d;
            w = d;
            break;
        }
        }
        // Each control is named after its column, so it can be found by the column it edits.
        w->setObjectName(column);
        m_controls.insert(column, w);
        if (*f.label) {
            auto* label = new QLabel(QString::fromUtf8(f.label), box);
            label->setBuddy(w);
            grid->addWidget(label, cell / 4, (cell % 4) * 2);
            pendingLabel = label;
        } else {
            // The date value stands beside the date text, under the same caption.
            w->setAccessibleName(pendingLabel ? pendingLabel->text() + QStringLiteral("(日期)") : column);
        }
        // An unlabeled field still occupies its own cell; its caption column stays empty.
        grid->addWidget(w, cell / 4, (cell % 4) * 2 + 1);
        ++cell;
    }
}

// Returns an empty string for a column with no control and for a control that is neither a combo
// box nor a line edit.
QString TcxxgForm::textOf(const QString& column) const
{
    QWidget* w = m_controls.value(column);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return {};
}

void TcxxgForm::setTextOf(const QString& column, const QString& text)
{
    QWidget* w = m_controls.value(column);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setEditText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        e->setCursorPosition(0); // a long text shows its beginning
    }
}

bool TcxxgForm::load(const QString& number)
{
    const Dialect& d = m_session.db().dialect();
    // found is empty when the query failed and was reported; value_or(false) then treats it like a
    // missing form.
    const std::optional<bool> found = reportingErrors(m_session.dialogs(), [&] {
        QSqlQuery q = m_session.db().exec(QStringLiteral("SELECT * FROM shd WHERE 送货单号 = :sno"),
                                          {{QStringLiteral(":sno"), number}});
        if (!q.next())
            return false;
        const QSqlRecord r = q.record();
        // The stored version is recorded so that later writes and reloadIfMoved can tell whether
        // the row changed since it was shown.
        m_form->show(number, r.value(QStringLiteral("版本")).toLongLong());
        for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
            const QVariant v = r.value(it.key());
            QString text = v.toString();
            // 日期2 is shown as yyyy-MM-dd; a null 完成日期 shows empty, any other value as a short
            // date.
            if (it.key() == QStringLiteral("日期2"))
                text = d.fromSqlDate(v).toString(QStringLiteral("yyyy-MM-dd"));
            else if (it.key() == QStringLiteral("完成日期"))
                text = v.isNull() ? QString() : formtext::shortDate(d.fromSqlDateTime(v).date());
            setTextOf(it.key(), text);
        }
        return true;
    });
    // On a missing form or a failure, m_number, the lines and the mode all stay as they were.
    if (!found.value_or(false))
        return false;
    m_number = number;
    m_lines->load(number);
    // The snapshot is taken after filling the controls, so headerChanged compares against what the
    // user saw, not against raw column values.
    m_loadedTexts = shownTexts();
    m_linesWritten = false;
    setViewing();
    const bool admin = FormRecordEditor(m_session).mayModify();
    m_edit->setEnabled(admin);
    m_save->setEnabled(admin);
    return true;
}

void TcxxgForm::setViewing()
{
    m_editing = false;
    setHeaderReadOnly(true);
    m_lines->setLocked(true);
}

void TcxxgForm::setHeaderReadOnly(bool readOnly)
{
    // Read-only rather than disabled: long texts can still be scrolled and copied.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        const Field* f = fieldOf(it.key());
        // A ReadOnly field, 送货单号, stays read-only even while editing.
        setFieldReadOnly(it.value(), readOnly || (f && f->kind == Kind::ReadOnly));
    }
}

void TcxxgForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The completion-date calendar opens on today; 完成日期 itself is not touched.
    if (m_completed)
        m_completed->setPickerDate(m_session.clock().today());
}

void TcxxgForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Reloads only when nothing would be lost: no changed header, no pending lines and no open
    // cell editor.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_number.isEmpty() && !headerChanged() &&
        !m_lines->hasPending() && !m_lines->grid()->cellEditor())
        m_form->reloadIfMoved();
}

void TcxxgForm::startEditing()
{
    // When the editor refuses, the window simply stays in viewing mode.
    if (!FormRecordEditor(m_session).startEditing(m_number))
        return;
    m_editing = true;
    setHeaderReadOnly(false);
    m_lines->setLocked(false);
}

QVariantMap TcxxgForm::headerValues(QString* error) const
{
    const Dialect& d = m_session.db().dialect();
    QVariantMap values;
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        const QString column = it.key();
        const Field* f = fieldOf(column);
        // Read-only and unknown columns are never put into the written values.
        if (!f || f->kind == Kind::ReadOnly)
            continue;
        const QString text = textOf(column);
        if (f->kind == Kind::Count) {
            bool ok = true;
            const QString t = text.trimmed();
            // An empty count becomes a null integer; "12" gives 12; "1x" gives 0 with the error
            // set. Each bad field overwrites the error, so only the last one is reported.
            values.insert(column, t.isEmpty() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(t.toInt(&ok)));
            if (!ok && error)
                *error = QStringLiteral("“%1”必须是整数。").arg(QString::fromUtf8(f->label));
        } else if (f->kind == Kind::Date) {
            const QDate date = formtext::parseDate(text);
            // Emptiness is checked before validity, so a cleared date is stored as null rather
            // than reported.
            if (text.trimmed().isEmpty())
                values.insert(column, column == QStringLiteral("日期2") ? d.toSqlDate({}) : d.toSqlDateTime({}));
            else if (!date.isValid() && error)
                *error = QStringLiteral("“%1”不是日期。").arg(column);
            else
                values.insert(column, column == QStringLiteral("日期2")
                                          ? d.toSqlDate(date)
                                          : d.toSqlDateTime(QDateTime(date, QTime(0, 0))));
        } else {
            values.insert(column, text);
        }
    }
    return values;
}

bool TcxxgForm::save()
{
    QString error;
    // Every header error is caught before anything is written; the lines are then posted before
    // the header.
    const QVariantMap header = headerValues(&error);
    if (!error.isEmpty()) {
        m_session.dialogs().message(QStringLiteral("信息"), error, DialogService::Icon::Exclamation);
        return false;
    }
    if (!m_lines->post())
        return false;
    if (!FormRecordEditor(m_session).saveCommand(m_number, header, {}, m_form))
        return false;
    // Reloading shows the row as stored, with its new version, and returns to viewing mode.
    load(m_number);
    return true;
}

QHash<QString, QString> TcxxgForm::shownTexts() const
{
    QHash<QString, QString> texts;
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        texts.insert(it.key(), textOf(it.key()));
    return texts;
}

bool TcxxgForm::headerChanged() const
{
    // Outside edit mode the header never counts as changed, whatever the controls show.
    return m_editing && shownTexts() != m_loadedTexts;
}

void TcxxgForm::done(int result)
{
    // Closing writes what was changed and brings the totals in step with the
    // lines; with nothing changed it writes nothing.
    if (!m_number.isEmpty() && (headerChanged() || m_lines->hasPending() || m_linesWritten)) {
        QString error;
        // An unchanged header is passed as an empty map, so only the lines' effects are written.
        const QVariantMap header = headerChanged() ? headerValues(&error) : QVariantMap();
        if (!error.isEmpty()) {
            m_session.dialogs().message(QStringLiteral("信息"), error, DialogService::Icon::Exclamation);
            // Returning without calling QDialog::done keeps the window open for the user to
            // correct the field.
            return;
        }
        if (!m_lines->post())
            return;
        const bool saved = reportingErrors(m_session.dialogs(),
                                           [&] { FormRecordEditor(m_session).save(m_number, header, {}, m_form); });
        // Changed by another workstation: the window stays open on the form as
        // it is stored now.
        if (!saved && m_form->hasMoved())
            return;
        // Leaving edit mode clears m_editing, so headerChanged is false from here on.
        setViewing();
    }
    QDialog::done(result);
}
