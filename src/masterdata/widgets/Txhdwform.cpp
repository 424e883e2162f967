/*
 * Builds the 公司资料 dialog and binds each editor to the session's company record. Every value the
 * user types, clicks or chooses is written into the record at once through its setters, and
 * showRecord() copies the record back into every widget. The line edits are kept in m_boxes by
 * column name, which is also their object name and the key they read and write. showEvent fills
 * the report-name list the first time and then shows the record. The logo, add, delete and import
 * commands each change the record or the database and then redisplay, and done() offers to save a
 * record still in editing before the dialog closes.
 */
#include "masterdata/widgets/Txhdwform.h"

#include "masterdata/SellerImport.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/CommandButton.h"
#include "ui/RowProgress.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kInfo = QStringLiteral("信息");

// The items of the numbering group: the chosen item's text is what 月天格式 holds.
const QStringList& numberingItems()
{
    // The order matters: an item's index is its button id in m_numbering, so the idClicked handler
    // and showRecord's indexOf both map between text and button through this one list.
    static const QStringList items{QStringLiteral("每月从1开始"), QStringLiteral("每天从1开始"),
                                   QStringLiteral("自定格式")};
    return items;
}

// Fixed size of the logo label; showLogo scales the picture into the label's contents rect, which
// lies inside this frame.
constexpr QSize kLogoFrame(180, 110);

} // namespace

Txhdwform::Txhdwform(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Txhdwform"));
    setWindowTitle(QStringLiteral("公司资料"));

    auto* fields = new QGridLayout;
    // Adds one labelled line edit for a record column. Each logical column takes two grid columns,
    // the label at col*2 and the box at col*2+1 spanning `span`. For example 公司地址 at (3, 0, 3)
    // puts its label in grid column 0 and its box across columns 1 to 3, so full-width rows line
    // up with the two-per-row pairs.
    const auto addBox = [&](const QString& column, int row, int col, int span) {
        auto* box = new QLineEdit(this);
        box->setObjectName(column);
        auto* label = new QLabel(column + QStringLiteral("："), this);
        label->setBuddy(box);
        fields->addWidget(label, row, col * 2, Qt::AlignRight);
        fields->addWidget(box, row, col * 2 + 1, 1, span);
        m_boxes.insert(column, box);
        // textEdited fires only for user typing, not for the setText calls of showRecord, so
        // showing a record does not write it back into the record.
        connect(box, &QLineEdit::textEdited, this,
                [this, column](const QString& text) { m_session.company().setText(column, text); });
    };
    addBox(QStringLiteral("中文名称"), 0, 0, 3);
    addBox(QStringLiteral("英文名称"), 1, 0, 3);
    addBox(QStringLiteral("中文简称"), 2, 0, 1);
    addBox(QStringLiteral("手机"), 2, 1, 1);
    addBox(QStringLiteral("公司地址"), 3, 0, 3);
    addBox(QStringLiteral("公司电话"), 4, 0, 1);
    addBox(QStringLiteral("公司传真"), 4, 1, 1);
    addBox(QStringLiteral("公司网址"), 5, 0, 1);
    addBox(QStringLiteral("公司邮箱"), 5, 1, 1);
    addBox(QStringLiteral("经营范围"), 6, 0, 3);
    // Only the box columns (1 and 3) stretch; the label columns keep their natural width.
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    // The logo, scaled to fit its frame, with its two buttons beside it.
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("公司图标"));
    m_logo->setAccessibleName(QStringLiteral("公司图标"));
    m_logo->setFixedSize(kLogoFrame);
    m_logo->setFrameShape(QFrame::StyledPanel);
    m_logo->setAlignment(Qt::AlignCenter);
    auto* logoLabel = new QLabel(QStringLiteral("公司图标："), this);
    auto* addLogoButton = commandButton(this, QStringLiteral("BitBtn5"), QStringLiteral("加入图标"));
    auto* removeLogoButton = commandButton(this, QStringLiteral("BitBtn7"), QStringLiteral("删除图标"));
    auto* logoButtons = new QVBoxLayout;
    logoButtons->addStretch();
    logoButtons->addWidget(addLogoButton);
    logoButtons->addWidget(removeLogoButton);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(logoLabel, 0, Qt::AlignTop);
    logoRow->addWidget(m_logo);
    logoRow->addLayout(logoButtons);

    // "送货单号按 月 / 天 开始 ": the chosen item's text is stored.
    auto* group = new QGroupBox(QStringLiteral("送货单号按 月 / 天 开始 "), this);
    group->setObjectName(QStringLiteral("月天格式"));
    m_numbering = new QButtonGroup(this);
    auto* groupLayout = new QHBoxLayout(group);
    // Each button's id is its index in numberingItems().
    for (int i = 0; i < numberingItems().size(); ++i) {
        auto* radio = new QRadioButton(numberingItems().at(i), group);
        radio->setObjectName(QStringLiteral("numbering%1").arg(i));
        m_numbering->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    m_customPrefix = new QLineEdit(group);
    m_customPrefix->setObjectName(QStringLiteral("自定格式"));
    m_customPrefix->setAccessibleName(QStringLiteral("自定格式"));
    groupLayout->addWidget(m_customPrefix, 1);
    // The record stores the item's text, not its id.
    connect(m_numbering, &QButtonGroup::idClicked, this,
            [this](int id) { m_session.company().setText(QStringLiteral("月天格式"), numberingItems().at(id)); });
    connect(m_customPrefix, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_session.company().setText(QStringLiteral("自定格式"), text); });

    m_clearAfterPrint = new QCheckBox(QStringLiteral("打印送货单后是否清空审批单和送货资料"), this);
    m_clearAfterPrint->setObjectName(QStringLiteral("是否删除"));
    // clicked, unlike toggled, does not fire for setChecked in showRecord, so only a user click
    // reaches setClearAfterPrint.
    connect(m_clearAfterPrint, &QCheckBox::clicked, this,
            [this](bool on) { m_session.company().setClearAfterPrint(on); });

    // Hidden: the default print format, chosen from the report names.
    auto* formatLabel = new QLabel(QStringLiteral("默认送货单打印格式："), this);
    formatLabel->setObjectName(QStringLiteral("defaultFormatLabel"));
    m_defaultFormat = new QLineEdit(this);
    m_defaultFormat->setObjectName(QStringLiteral("默认格式"));
    formatLabel->setBuddy(m_defaultFormat);
    m_reportNames = new QComboBox(this);
    m_reportNames->setObjectName(QStringLiteral("reportNames"));
    m_reportNames->setAccessibleName(QStringLiteral("默认送货单打印格式"));
    connect(m_defaultFormat, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_session.company().setText(QStringLiteral("默认格式"), text); });
    // activated fires only on a user choice; the chosen name goes into the record and is mirrored
    // into the hidden line edit.
    connect(m_reportNames, &QComboBox::activated, this, [this](int index) {
        const QString name = m_reportNames->itemText(index);
        m_session.company().setText(QStringLiteral("默认格式"), name);
        m_defaultFormat->setText(name);
    });
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(m_defaultFormat, 1);
    formatRow->addWidget(m_reportNames, 1);
    // These three stay hidden but are still filled by showRecord and still write to the record.
    for (QWidget* w : {static_cast<QWidget*>(formatLabel), static_cast<QWidget*>(m_defaultFormat),
                       static_cast<QWidget*>(m_reportNames)})
        w->setVisible(false);

    // Hidden: the seller details of every row.
    m_sellerList = new QTableWidget(0, 4, this);
    m_sellerList->setObjectName(QStringLiteral("sellerList"));
    m_sellerList->setAccessibleName(QStringLiteral("销货单位"));
    m_sellerList->setHorizontalHeaderLabels({QStringLiteral("单位名称"), QStringLiteral("纳税人识别号"),
                                             QStringLiteral("地址电话"), QStringLiteral("开户行及帐号")});
    // The seller table is display only; it is rebuilt from the database by showSellerList.
    m_sellerList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sellerList->setVisible(false);

    auto* add = commandButton(this, QStringLiteral("BitBtn1"), QStringLiteral("&A增加"));
    auto* save = commandButton(this, QStringLiteral("BitBtn2"), QStringLiteral("&S保存"));
    auto* del = commandButton(this, QStringLiteral("BitBtn3"), QStringLiteral("&D删除"));
    auto* close = commandButton(this, QStringLiteral("BitBtn4"), QStringLiteral("&X关闭"));
    auto* import = commandButton(this, QStringLiteral("BitBtn6"), QStringLiteral("&I导入销货单位"));
    // Only save and close are visible; add, delete and import are still connected below.
    for (QPushButton* hidden : {add, del, import})
        hidden->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {add, save, del, import, close})
        buttons->addWidget(b);

    // The address of m_progress is passed here; importSellers drives that bar afterwards.
    QStatusBar* status = importStatusBar(this, &m_progress);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(logoRow);
    layout->addWidget(group);
    layout->addWidget(m_clearAfterPrint);
    layout->addLayout(formatRow);
    layout->addWidget(m_sellerList);
    layout->addLayout(buttons);
    layout->addWidget(status);
    resize(640, 520);

    connect(addLogoButton, &QPushButton::clicked, this, &Txhdwform::addLogo);
    connect(removeLogoButton, &QPushButton::clicked, this, &Txhdwform::removeLogo);
    connect(add, &QPushButton::clicked, this, &Txhdwform::addRecord);
    connect(save, &QPushButton::clicked, this, &Txhdwform::save);
    connect(del, &QPushButton::clicked, this, &Txhdwform::deleteRecord);
    // QDialog::reject ends in done(), so closing still goes through the save question there.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(import, &QPushButton::clicked, this, &Txhdwform::importSellers);
}

// Runs on every showing, so each showing displays the record as it stands then.
void Txhdwform::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The report names are read once; later showings keep the list.
    if (!m_reportNamesRead) {
        // The flag is set last inside the lambda, so if reading the names fails it stays false and
        // the next showing tries again.
        reportingErrors(m_session.dialogs(), [&] {
            m_reportNames->clear();
            m_reportNames->addItems(CompanyTable(m_session.db()).reportNames());
            m_reportNamesRead = true;
        });
    }
    // Called outside the flag check, so it runs on every showing.
    showRecord();
}

void Txhdwform::showRecord()
{
    // All widgets are filled inside one reportingErrors call, so a failure part way leaves the
    // later widgets as they were.
    reportingErrors(m_session.dialogs(), [&] {
        const CompanyRecord& record = m_session.company();
        // Each box reads the record column with its own name.
        for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
            it.value()->setText(record.text(it.key()));
        const int item = numberingItems().indexOf(record.text(QStringLiteral("月天格式")));
        if (item >= 0) {
            m_numbering->button(item)->setChecked(true);
        } else {
            // A value that is none of the items checks none of them.
            m_numbering->setExclusive(false);
            for (QAbstractButton* b : m_numbering->buttons())
                b->setChecked(false);
            m_numbering->setExclusive(true);
        }
        m_customPrefix->setText(record.text(QStringLiteral("自定格式")));
        m_clearAfterPrint->setChecked(record.clearAfterPrint());
        m_defaultFormat->setText(record.defaultFormat());
        showLogo();
        showSellerList();
    });
}

// A null image clears the label. Otherwise the picture is scaled, keeping its aspect ratio, into
// the label's contents rect: with an inner area of 176×106, a 400×200 picture becomes 176×88.
void Txhdwform::showLogo()
{
    const QImage logo = m_session.company().logo();
    if (logo.isNull()) {
        m_logo->clear();
        return;
    }
    const QSize inner = m_logo->contentsRect().size();
    m_logo->setPixmap(QPixmap::fromImage(logo.scaled(inner, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// setRowCount first sizes the table to the unit list, dropping surplus rows. Each cell then gets a
// new item, which the table owns and which replaces any item already in that cell.
void Txhdwform::showSellerList()
{
    const QList<TaxUnit> units = CompanyTable(m_session.db()).sellerDetails();
    m_sellerList->setRowCount(static_cast<int>(units.size()));
    for (int r = 0; r < units.size(); ++r) {
        const TaxUnit& u = units.at(r);
        const QStringList cells{u.name, u.taxId, u.address, u.bank};
        for (int c = 0; c < cells.size(); ++c)
            m_sellerList->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
}

void Txhdwform::save()
{
    // The confirmation shows only when reportingErrors reports that the save went through.
    if (reportingErrors(m_session.dialogs(), [&] { m_session.company().save(); }))
        m_session.dialogs().message(kInfo, QStringLiteral("资料已经保存!"), DialogService::Icon::None);
}

void Txhdwform::addLogo()
{
    // The record is in editing even when no file is chosen.
    m_session.company().edit();
    const QString file = m_session.dialogs().openFile(QStringLiteral("加入图标"), m_session.dataDir(), QString());
    // An empty name leaves the logo unchanged, with the record still in editing.
    if (file.isEmpty())
        return;
    // QImage reads the picture by its content; a null image means the file could not be read as a
    // picture.
    const QImage picture(file);
    if (picture.isNull()) {
        m_session.dialogs().message(kInfo, QStringLiteral("无法读取这个图片文件!"), DialogService::Icon::Exclamation);
        return;
    }
    m_session.company().setLogo(picture);
    showLogo();
}

void Txhdwform::removeLogo()
{
    m_session.company().removeLogo();
    showLogo();
}

void Txhdwform::addRecord()
{
    // showRecord then displays whatever record the company object holds after addNew.
    m_session.company().addNew();
    showRecord();
}

void Txhdwform::deleteRecord()
{
    // Nothing is removed unless the question is answered yes.
    if (!m_session.dialogs().question(QStringLiteral("提示信息"), QStringLiteral("您是否真的要删除这笔记录吗?"),
                                      DialogService::Icon::Question))
        return;
    reportingErrors(m_session.dialogs(), [&] { m_session.company().removeCurrent(); });
    // Runs even when the removal failed, so the widgets show whatever the record holds afterwards.
    showRecord();
}

void Txhdwform::importSellers()
{
    const bool imported = masterdata::runSellerImport(m_session, [this](qint64 done, qint64 total) {
        // A workbook that declares no row count gives a busy bar.
        showRowProgress(m_progress, done, total);
    });
    // The bar is hidden and reset only after a successful import; after a failure it stays as it
    // was.
    if (imported) {
        m_progress->setVisible(false);
        m_progress->setValue(0);
    }
    // Redisplays in every case, which also rebuilds the seller table from the database.
    showRecord();
}

// Accept and reject both end here, so a record still in editing gets the save question on every
// way of closing. A failed save is reported, and the dialog still closes.
void Txhdwform::done(int result)
{
    CompanyRecord& record = m_session.company();
    if (record.isEditing() && m_session.dialogs().question(kInfo, QStringLiteral("您修改了这笔记录,要保存吗?"),
                                                           DialogService::Icon::Question))
        reportingErrors(m_session.dialogs(), [&] { record.save(); });
    // No leaves the changes pending in the record.
    QDialog::done(result);
}
