/*
 * Runs the materials window: a read-only lazy list filtered by the search box, with the current
 * row's material shown in line edits below it and in a note and picture beside it. A change of row
 * goes through onCurrentRowChanged, which writes pending changes with write(), loads the material
 * and fills the controls through showMaterial while m_loading is set. Typing into fields, the note
 * or the picture sets m_dirty. write() inserts or saves, reloads the stored version and resets the
 * session's pick lists. Most commands that move away from the shown material call writePending
 * first and stop when it fails.
 */
#include "masterdata/widgets/TSpForm.h"

#include "data/Clock.h"
#include "masterdata/MaterialsImport.h"
#include "masterdata/MaterialsList.h"
#include "models/LazyQueryModel.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "spreadsheet/SheetExport.h"
#include "ui/DataGrid.h"
#include "ui/RowProgress.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Title of the message boxes this window shows.
const QString kInfo = QStringLiteral("信息");

// The fields below the list: column of sp and its title.
const std::pair<const char*, const char*> kFields[] = {
    {"商品编号", "材料编号/条码"},
    {"类别", "类别"},
    {"名称", "制作方式"},
    {"规格型号", "规格"},
    {"单位", "单位"},
    {"售价", "单价"},
    {"拼音码", "快捷拼音码"},
    {"五笔码", "快捷五笔码"},
    {"单位数量", "单位数量"},
    {"折扣", "折扣(%)"},
    {"进价", "进价"},
    {"含税单价", "含税单价"},
    {"库存", "库存"},
    {"库存下限", "库存下限"},
    {"库存上限", "库存上限"},
    {"产地", "产地"},
};

// Text of a number column for its field. Null or invalid gives an empty box. A value that converts
// to double is written in the C locale in shortest form, so 12.50 becomes "12.5" and 3.0 becomes
// "3". Anything else is shown as its own text.
QString numberText(const QVariant& v)
{
    // Checked before the conversion, so a NULL column shows an empty box.
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QLocale::c().toString(d, 'g', QLocale::FloatingPointShortest) : v.toString();
}

} // namespace

// The order matters: the widgets must exist before rights, the read-only state and the empty
// display are applied to them.
TSpForm::TSpForm(Session& session, QWidget* parent) : QDialog(parent), m_session(session), m_materials(session.db())
{
    setObjectName(QStringLiteral("TSpForm"));
    setWindowTitle(QStringLiteral("材料资料----导入Excel资料格式请参考标准导入格式或者请看帮助"));
    // applyRights, setEditing and showMaterial all use the widgets created here.
    buildControls();
    applyRights();
    setEditing(false);
    showMaterial(std::nullopt);
}

TSpForm::~TSpForm() = default;

void TSpForm::buildControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("bhEdit"));
    QFont big = m_code->font();
    big.setPixelSize(21);
    big.setBold(true);
    m_code->setFont(big);
    auto* codeLabel = new QLabel(QStringLiteral("编号/条码 输入："), this);
    codeLabel->setBuddy(m_code);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchEdit"));
    auto* searchLabel = new QLabel(QStringLiteral("智能查找材料："), this);
    searchLabel->setBuddy(m_search);
    top->addWidget(codeLabel);
    top->addWidget(m_code, 2);
    top->addSpacing(20);
    top->addWidget(searchLabel);
    top->addWidget(m_search, 3);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    m_grid = new DataGrid(m_session.dialogs(), this);
    m_grid->setObjectName(QStringLiteral("spGrid"));
    m_grid->setAccessibleName(QStringLiteral("材料资料"));
    m_grid->setToolTip(QStringLiteral("从送货清单表格打开，才可以用鼠标双击选择商品！"));
    m_grid->setReadOnly(true);
    m_grid->setFooterVisible(false);
    QList<GridColumn> cols;
    // 售价 becomes a number column 80 wide and the rest text columns 110 wide. 单位 is narrowed to 60,
    // 商品编号 and 规格型号 are widened to 150 and 名称 to 200. All are read-only and unsortable.
    for (const materialslist::ShownColumn& c : materialslist::shownColumns()) {
        GridColumn g = c.field == QStringLiteral("售价") ? GridColumn::number(c.field, c.title, 80)
                                                         : GridColumn::text(c.field, c.title, 110);
        g.readOnly = true;
        g.sortable = false;
        if (c.field == QStringLiteral("单位"))
            g.width = 60;
        if (c.field == QStringLiteral("商品编号") || c.field == QStringLiteral("规格型号"))
            g.width = 150;
        if (c.field == QStringLiteral("名称"))
            g.width = 200;
        cols << g;
    }
    // The picking column is appended last and stays hidden until openInMode shows it for "jhxz".
    const materialslist::ShownColumn picking = materialslist::pickingColumn();
    GridColumn pinyin = GridColumn::text(picking.field, picking.title, 110);
    pinyin.readOnly = true;
    pinyin.sortable = false;
    cols << pinyin;
    m_grid->setColumns(cols);
    m_grid->setColumnVisible(picking.field, false);
    // Rows are counted in the background, so rowCount may not be final yet. exportList finishes
    // the count before it uses it.
    m_model = new LazyQueryModel(m_session.db(), this);
    materialslist::setUp(*m_model);
    m_model->setBackgroundCount(true);
    m_grid->setModel(m_model);
    middle->addWidget(m_grid, 1);

    auto* side = new QVBoxLayout;
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("spImage"));
    m_picture->setAccessibleName(QStringLiteral("商品图标"));
    // showPicture scales the image to this size less 4 pixels each way, leaving room for the box
    // frame.
    m_picture->setFixedSize(200, 170);
    m_picture->setFrameShape(QFrame::Box);
    m_picture->setAlignment(Qt::AlignCenter);
    side->addWidget(m_picture);
    auto* picButtons = new QHBoxLayout;
    m_choosePicture = new QPushButton(QStringLiteral("商品图片"), this);
    m_choosePicture->setObjectName(QStringLiteral("pictureButton"));
    m_clearPicture = new QPushButton(QStringLiteral("删除图片"), this);
    m_clearPicture->setObjectName(QStringLiteral("clearPictureButton"));
    // Enter in a box never presses a button of the window.
    m_choosePicture->setAutoDefault(false);
    m_clearPicture->setAutoDefault(false);
    picButtons->addWidget(m_choosePicture);
    picButtons->addWidget(m_clearPicture);
    side->addLayout(picButtons);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("bzMemo"));
    auto* noteLabel = new QLabel(QStringLiteral("材料\n说明："), this);
    noteLabel->setBuddy(m_note);
    auto* noteRow = new QHBoxLayout;
    noteRow->addWidget(noteLabel, 0, Qt::AlignTop);
    noteRow->addWidget(m_note);
    side->addLayout(noteRow, 1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);

    auto* fieldsBox = new QGroupBox(this);
    fieldsBox->setObjectName(QStringLiteral("fieldsBox"));
    auto* fields = new QGridLayout(fieldsBox);
    // Four fields per row. Entry i goes to row i/4, with its label at column (i%4)*2 and its
    // editor next to it. For example 售价 (i = 5) sits in row 1, label column 2, editor column 3,
    // and the 16 entries fill four rows.
    int i = 0;
    for (const auto& [column, title] : kFields) {
        auto* edit = new QLineEdit(fieldsBox);
        const QString c = QString::fromUtf8(column);
        edit->setObjectName(QStringLiteral("field_") + c);
        auto* label = new QLabel(QString::fromUtf8(title) + QStringLiteral("："), fieldsBox);
        label->setBuddy(edit);
        fields->addWidget(label, i / 4, (i % 4) * 2);
        fields->addWidget(edit, i / 4, (i % 4) * 2 + 1);
        // Keyed by the sp column. showMaterial, collectFields and field() look editors up by these
        // keys.
        m_fields.insert(c, edit);
        // textEdited fires only on typing, not on setText, so showMaterial filling the boxes never
        // marks them dirty.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
        ++i;
    }
    layout->addWidget(fieldsBox);

    auto* buttons = new QHBoxLayout;
    // Every command button is kept from being the default, so Enter in a box presses none of them.
    auto button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_add = button(QStringLiteral("&A增加"), "addButton");
    m_edit = button(QStringLiteral("&E修改"), "editButton");
    m_save = button(QStringLiteral("&S保存"), "saveButton");
    m_delete = button(QStringLiteral("&D删除"), "deleteButton");
    m_import = button(QStringLiteral("&I导入材料"), "importButton");
    m_export = button(QStringLiteral("&I导出Excel"), "exportButton");
    m_labels = button(QStringLiteral("&B打印条码"), "labelsButton");
    buttons->addStretch();
    m_close = button(QStringLiteral("&X关闭"), "closeButton");
    layout->addLayout(buttons);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    // Shown only while setBusy(true) is in force.
    m_progress->hide();
    layout->addWidget(m_progress);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("提示："), status));
    status->addWidget(new QLabel(QStringLiteral("从选择送货商品打开，才可以双击鼠标选择商品！"), status), 1);
    layout->addWidget(status);
    layout->setContentsMargins(6, 6, 6, 0);

    // The quick add runs when the box is left; Enter leaves it.
    connect(m_code, &QLineEdit::returnPressed, this, [this] { m_search->setFocus(); });
    // quickAdd empties the box, so a further editingFinished for the same entry finds it empty and
    // does nothing.
    connect(m_code, &QLineEdit::editingFinished, this, &TSpForm::quickAdd);
    connect(m_search, &QLineEdit::textChanged, this, &TSpForm::search);
    connect(m_grid, &DataGrid::currentRowChanged, this, &TSpForm::onCurrentRowChanged);
    connect(m_grid, &DataGrid::rowDoubleClicked, this, [this](int) { chooseSelected(); });
    // The keyboard's way to choose: Ctrl+Enter in the list (Enter alone moves
    // to the next column).
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // WidgetWithChildrenShortcut keeps the shortcut active only while focus is in the grid or
        // a child of it.
        auto* choose = new QShortcut(keys, m_grid, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(choose, &QShortcut::activated, this, &TSpForm::chooseSelected);
    }
    connect(m_model, &LazyQueryModel::fetchFailed, this, [this](const QString& e) { m_session.dialogs().error(e); });
    // textChanged also fires for setPlainText. The m_loading test stops showMaterial from marking
    // its own fill as a change, and with no material shown there is nothing to hold one.
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading && m_current)
            m_dirty = true;
    });
    connect(m_add, &QPushButton::clicked, this, &TSpForm::addMaterial);
    connect(m_edit, &QPushButton::clicked, this, &TSpForm::editMaterial);
    connect(m_save, &QPushButton::clicked, this, &TSpForm::save);
    connect(m_delete, &QPushButton::clicked, this, &TSpForm::deleteMaterial);
    connect(m_import, &QPushButton::clicked, this, &TSpForm::importMaterials);
    connect(m_export, &QPushButton::clicked, this, &TSpForm::exportList);
    connect(m_choosePicture, &QPushButton::clicked, this, &TSpForm::choosePicture);
    connect(m_clearPicture, &QPushButton::clicked, this, &TSpForm::clearPicture);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_labels, &QPushButton::clicked, this, [this] {
        // Pending changes are written first, so the labels window gets the material as stored.
        // Nothing opens without an opener or after a failed write.
        if (!m_openLabels || !writePending())
            return;
        if (const auto m = selected())
            m_openLabels(*m);
    });
    resize(1100, 640);
}

bool TSpForm::isAdmin() const
{
    // Asked on every call, so each check follows the user logged in at that moment.
    return m_session.user().isAdmin();
}

void TSpForm::applyRights()
{
    const bool admin = isAdmin();
    // Only admins get the editing and import buttons. The code box and the note are made read-only
    // for everyone else.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_add, m_edit, m_save, m_delete, m_import, m_choosePicture, m_clearPicture})
        w->setEnabled(admin);
    m_code->setReadOnly(!admin);
    m_note->setReadOnly(!admin);
    // The labels button depends on an opener being set, not on the user's rights.
    m_labels->setEnabled(bool(m_openLabels));
}

void TSpForm::setChooser(const QString& mode, std::function<bool(const Material&)> choose)
{
    // QHash::insert replaces any chooser already given for the same mode.
    m_choosers.insert(mode, std::move(choose));
}

int TSpForm::openInMode(const QString& mode)
{
    // The mode stays set after the window closes, until the next openInMode or setMode.
    m_mode = mode;
    // Picking for a stock-in document shows the shortcut code as well.
    m_grid->setColumnVisible(materialslist::pickingColumn().field, mode == QStringLiteral("jhxz"));
    return exec();
}

void TSpForm::setLabelsOpener(std::function<void(const Material&)> open)
{
    m_openLabels = std::move(open);
    m_labels->setEnabled(bool(m_openLabels));
}

void TSpForm::showEvent(QShowEvent* event)
{
    // Rights follow the user logged in now; the list is read again on
    // every opening with its current search.
    applyRights();
    // reload keeps the material that was shown when the list still contains it.
    reload();
    QDialog::showEvent(event);
}

void TSpForm::done(int result)
{
    // What was typed into the note, the picture or the fields is written
    // before the window goes.
    if (!writePending())
        return;
    // Reached only after the write succeeded; a failed write returns before this and keeps the
    // window open, so the bad field can be corrected.
    setEditing(false);
    QDialog::done(result);
}

void TSpForm::search()
{
    // Written first because the new query replaces the rows, including the row of the shown
    // material.
    if (!writePending())
        return;
    reportingErrors(m_session.dialogs(),
                    [&] { m_model->setQuery(materialslist::query(m_session.db().dialect(), m_search->text())); });
    // The first row becomes current after a search; an empty result clears the controls.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentCell(0);
    else
        showMaterial(std::nullopt);
}

void TSpForm::reload()
{
    // A new, unsaved material has id 0 and is not looked for again.
    const qint64 keep = m_current ? m_current->id : 0;
    // An empty FROM means no query was set yet, as on the first showing. In that case search()
    // builds one from the search text; otherwise the same query is refreshed.
    if (m_model->query().from.isEmpty()) {
        search();
    } else {
        reportingErrors(m_session.dialogs(), [&] { m_model->refresh(); });
    }
    // When the kept material is gone or there was none, the first row is chosen, or the controls
    // are cleared for an empty list.
    if (keep == 0 || !selectMaterial(keep)) {
        if (m_model->rowCount() > 0)
            m_grid->setCurrentCell(0);
        else
            showMaterial(std::nullopt);
    }
}

bool TSpForm::selectMaterial(qint64 id)
{
    // The result is empty on a database error, which is already reported, and -1 when the list
    // lacks the id; both give false.
    const auto row = reportingErrors(m_session.dialogs(), [&] { return m_model->findRow(id); });
    if (!row || *row < 0)
        return false;
    // The column the user was in is kept.
    m_grid->setCurrentCell(*row, m_grid->currentField());
    // The same row may have stayed current: show the material as stored.
    if (!m_current || m_current->id != id)
        onCurrentRowChanged(*row);
    return true;
}

std::optional<Material> TSpForm::selected() const
{
    if (!m_current)
        return std::nullopt;
    Material m = *m_current;
    m.note = m_note->toPlainText();
    return m;
}

void TSpForm::onCurrentRowChanged(int row)
{
    // Set while showMaterial fills the controls, so changes of row caused by filling are ignored.
    if (m_loading)
        return;
    // An out-of-range row, such as -1 for no current row, gives id 0 and leads to empty controls
    // below.
    const qint64 id =
        row >= 0 && row < m_model->rowCount() ? m_model->value(row, Materials::orderColumn()).toLongLong() : 0;
    // An unsaved material has id 0, so it never counts as already shown. This return keeps pending
    // edits of the same material from being reloaded over.
    if (m_current && m_current->id == id && id != 0)
        return;
    // Moving to another material writes what is pending on this one.
    if (m_dirty && !writePending(/*reload list afterwards*/))
        return;
    if (m_editing)
        setEditing(false);
    if (id == 0) {
        showMaterial(std::nullopt);
        return;
    }
    // The outer optional is empty after a reported error, the inner one when no row has the id.
    // Either way the controls are cleared.
    const auto m = reportingErrors(m_session.dialogs(), [&] { return m_materials.load(id); });
    showMaterial(m ? *m : std::nullopt);
}

void TSpForm::showMaterial(const std::optional<Material>& m)
{
    // The flag stays set until every control is filled, so the note's textChanged and row changes
    // during the fill are not taken as edits.
    m_loading = true;
    m_current = m;
    m_dirty = false;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QVariant v = m ? m->value(it.key()) : QVariant();
        // Number columns go through numberText; other columns show their text as is.
        it.value()->setText(Materials::isNumberColumn(it.key()) ? numberText(v) : v.toString());
    }
    m_note->setPlainText(m ? m->note : QString());
    showPicture();
    m_loading = false;
    // A new material with id 0 can also be deleted; deleteMaterial then only discards it.
    m_delete->setEnabled(isAdmin() && m_current);
}

void TSpForm::showPicture()
{
    QPixmap pix;
    // Bytes that fail to decode show an empty box rather than an error.
    if (m_current && !m_current->picture.isEmpty() && pix.loadFromData(m_current->picture))
        m_picture->setPixmap(
            pix.scaled(m_picture->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_picture->clear();
}

void TSpForm::setEditing(bool editing)
{
    m_editing = editing;
    // Only the field editors follow editing; the note and picture stay editable by admins in any
    // case.
    for (QLineEdit* e : std::as_const(m_fields))
        e->setReadOnly(!editing);
}

bool TSpForm::collectFields(Material* m, QString* error) const
{
    // Outside editing the field values in m are left as they are, and only the note is taken. The
    // picture is already held in m_current.
    if (m_editing) {
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
            const QString text = it.value()->text().trimmed();
            // An empty box is passed on as empty text, even for a number column.
            QVariant v = text;
            if (Materials::isNumberColumn(it.key()) && !text.isEmpty()) {
                bool ok = false;
                // Parsed in the C locale: "12.5" is accepted and "12,5" is refused.
                const double d = QLocale::c().toDouble(text, &ok);
                if (!ok) {
                    *error = QStringLiteral("“%1”不是数字：%2").arg(it.value()->accessibleName(), text);
                    for (const auto& [column, title] : kFields)
                        if (it.key() == QString::fromUtf8(column))
                            *error = QStringLiteral("“%1”不是数字：%2").arg(QString::fromUtf8(title), text);
                    return false;
                }
                v = d;
            }
            m->setValue(it.key(), v);
        }
    }
    m->note = m_note->toPlainText();
    return true;
}

bool TSpForm::writePending()
{
    // Overtaken counts as success: the material was shown again as stored, and the caller may go
    // on.
    return write() != Write::Failed;
}

TSpForm::Write TSpForm::write()
{
    if (!m_current || !m_dirty)
        return Write::Done;
    // Works on a copy, so a refused field leaves m_current and its pending note and picture as
    // they were.
    Material m = *m_current;
    QString error;
    if (!collectFields(&m, &error)) {
        m_session.dialogs().message(kInfo, error, DialogService::Icon::Exclamation);
        return Write::Failed;
    }
    // Each insert and save records the user's name and the session clock's time.
    const ChangeAuthor by{m_session.user().name, m_session.clock().now()};
    // Taken now, because setEditing(false) below clears m_editing.
    const bool fieldsChanged = m_editing;
    bool stale = false;
    const bool ok = reportingErrors(m_session.dialogs(), [&] {
        try {
            // Id 0 marks a material added with "&A增加", which is inserted and gets its new id here.
            if (m.id == 0)
                m.id = m_materials.insert(m, by);
            else
                m_materials.save(m, by);
        } catch (const StaleRowError&) {
            stale = true;
            // Rethrown so reportingErrors still reports the conflict and ok ends up false.
            throw;
        }
    });
    if (stale) {
        // Another workstation changed or deleted the material: it is shown as stored now.
        const qint64 id = m.id;
        setEditing(false);
        // If reloading fails too, the controls are cleared.
        showMaterial(reportingErrors(m_session.dialogs(), [&] { return m_materials.load(id); }).value_or(std::nullopt));
        return Write::Overtaken;
    }
    if (!ok)
        return Write::Failed;
    // As stored, with its new version.
    if (const auto stored = reportingErrors(m_session.dialogs(), [&] { return m_materials.load(m.id); });
        stored && *stored)
        m = **stored;
    // If the reload failed, the copy as written is kept instead.
    m_current = m;
    m_dirty = false;
    setEditing(false);
    // Reset after every stored change; deleting and importing do the same.
    m_session.pickLists().reset();
    if (fieldsChanged) {
        // The list shows the new values once the current change of row is over.
        const qint64 id = m.id;
        // The id is captured by value because m ends with this call.
        QTimer::singleShot(0, this, [this, id] {
            reportingErrors(m_session.dialogs(), [&] { m_model->refresh(); });
            selectMaterial(id);
        });
    }
    return Write::Done;
}

void TSpForm::quickAdd()
{
    const QString code = m_code->text();
    // Nothing happens for an empty box or a user without the 管理 right.
    if (code.isEmpty() || !isAdmin())
        return;
    if (!writePending())
        return;
    const ChangeAuthor by{m_session.user().name, m_session.clock().now()};
    // The outer optional is empty after a reported error. The inner one is empty when the code
    // already exists, otherwise it holds the new id.
    const auto added = reportingErrors(m_session.dialogs(), [&] { return m_materials.addByCode(code, by); });
    if (added && !*added)
        m_session.dialogs().message(kInfo, QStringLiteral("已存在此商品!"), DialogService::Icon::None);
    // The box is emptied after an add, an existing code or an error alike, ready for the next
    // code.
    m_code->clear();
    m_code->setFocus();
    if (added && *added) {
        reportingErrors(m_session.dialogs(), [&] { m_model->refresh(); });
        selectMaterial(**added);
    }
}

void TSpForm::addMaterial()
{
    if (!isAdmin() || !writePending())
        return;
    // A blank material with id 0 is shown in editing. It is inserted by the next write, either
    // through "&S保存" or when another row is chosen after typing.
    showMaterial(Material{});
    setEditing(true);
    m_fields.value(QStringLiteral("商品编号"))->setFocus();
}

void TSpForm::editMaterial()
{
    if (!isAdmin() || !m_current)
        return;
    setEditing(true);
    m_fields.value(QStringLiteral("商品编号"))->setFocus();
}

bool TSpForm::save()
{
    if (!isAdmin())
        return false;
    // A new material with nothing typed into it is not stored.
    if (m_current && m_current->id == 0 && !m_dirty) {
        setEditing(false);
        reload();
        return true;
    }
    const Write written = write();
    if (written == Write::Failed)
        return false;
    setEditing(false);
    // Only a real write is confirmed. Overtaken returns false without the message, the material
    // having been reshown as stored.
    if (written == Write::Done)
        m_session.dialogs().message(kInfo, QStringLiteral("资料已保存!"), DialogService::Icon::None);
    return written == Write::Done;
}

void TSpForm::deleteMaterial()
{
    if (!isAdmin() || !m_current)
        return;
    if (!m_session.dialogs().question(kInfo, QStringLiteral("您是否真的要删除这笔商品记录吗?")))
        return;
    const qint64 id = m_current->id;
    // An unsaved material (id 0) is not in the database, so nothing is removed and it is only
    // discarded.
    if (id != 0 && !reportingErrors(m_session.dialogs(), [&] { m_materials.remove(id); }))
        return;
    m_session.pickLists().reset();
    // Cleared before the reset, so the pending edits of the deleted material are dropped, not
    // written by the change of row.
    m_dirty = false;
    setEditing(false);
    m_current.reset();
    const int row = m_grid->currentRow();
    reportingErrors(m_session.dialogs(), [&] { m_model->refresh(); });
    if (m_model->rowCount() > 0)
        m_grid->setCurrentCell(qBound(0, row, m_model->rowCount() - 1));
    // Called directly because m_current was reset and the grid's current row may not have changed.
    onCurrentRowChanged(m_grid->currentRow());
}

void TSpForm::choosePicture()
{
    if (!isAdmin() || !m_current)
        return;
    // Editing starts before the file dialog, so it is on even when the dialog is cancelled.
    setEditing(true);
    const QString file = m_session.dialogs().openFile(QStringLiteral("商品图片"), m_session.dataDir(),
                                                      QStringLiteral("图片 (*.bmp *.jpg *.jpeg *.png *.gif *.ico)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // A file that cannot be opened leaves bytes empty, which fails this decode test like a file in
    // another format.
    if (QImage::fromData(bytes).isNull()) {
        m_session.dialogs().message(kInfo, QStringLiteral("无法读取图片文件 %1").arg(file),
                                    DialogService::Icon::Exclamation);
        return;
    }
    // Held only on m_current as a pending change until the next write.
    m_current->picture = bytes;
    m_dirty = true;
    showPicture();
}

void TSpForm::clearPicture()
{
    if (!isAdmin() || !m_current)
        return;
    setEditing(true);
    // Marked as a change only when there was a picture to remove.
    if (!m_current->picture.isEmpty()) {
        m_current->picture.clear();
        m_dirty = true;
    }
    showPicture();
}

void TSpForm::setBusy(bool busy)
{
    m_progress->setVisible(busy);
    // Range 0..0 shows a busy bar until showRowProgress sets the real counts.
    m_progress->setRange(0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_grid, m_code, m_search, m_add, m_edit, m_save, m_delete,
                                                      m_import, m_export, m_labels, m_close})
        w->setEnabled(!busy);
    if (!busy)
        applyRights();
}

void TSpForm::importMaterials()
{
    if (!isAdmin() || !writePending())
        return;
    const QString file = m_session.dialogs().openFile(QStringLiteral("导入材料"), m_session.dataDir(),
                                                      QStringLiteral("Excel 文件 (*.xls *.xlsx)"));
    if (file.isEmpty())
        return;
    setBusy(true);
    const ChangeAuthor by{m_session.user().name, m_session.clock().now()};
    // The progress callback returns true on every step, so the import always runs to its end.
    const auto result = reportingErrors(m_session.dialogs(), [&] {
        return MaterialsImport::run(m_session.db(), file, by, [this](qint64 done, qint64 total) {
            showRowProgress(m_progress, done, total);
            return true;
        });
    });
    setBusy(false);
    // An empty result means an error, which reportingErrors has already reported.
    if (!result)
        return;
    m_session.pickLists().reset();
    // The report is shown with an exclamation icon when the import did not succeed.
    m_session.dialogs().message(kInfo, result->reportText(),
                                result->ok ? DialogService::Icon::Information : DialogService::Icon::Exclamation);
    reload();
}

void TSpForm::exportList()
{
    if (!writePending())
        return;
    setBusy(true);
    spreadsheet::ExportResult r;
    const bool ran = reportingErrors(m_session.dialogs(), [&] {
        // The row count is finished first, so rowCount gives the whole list rather than the rows
        // counted so far.
        if (!m_model->countKnown())
            m_model->finishCount();
        // The export uses the search text, so it covers the same rows as the list.
        r = materialslist::exportList(m_session.db(), m_search->text(), spreadsheet::exportFolder(m_session.dataDir()),
                                      m_model->rowCount(), [this](qint64 done, qint64 total) {
                                          showRowProgress(m_progress, done, total);
                                          return true;
                                      });
    });
    setBusy(false);
    if (!ran)
        return;
    if (r.ok)
        spreadsheet::showExported(m_session.dialogs(), r.file);
    else if (!r.cancelled)
        m_session.dialogs().error(r.error);
}

void TSpForm::chooseSelected()
{
    // An unknown mode yields an empty function, and nothing happens.
    const auto choose = m_choosers.value(m_mode);
    if (!choose || !writePending())
        return;
    const auto m = selected();
    // The window closes only when the chooser accepts the material.
    if (m && choose(*m))
        accept();
}
