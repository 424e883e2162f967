/*
 * Lets the user pick a print format by name, keep the stored list of formats, and print or design
 * with the chosen name. The constructor builds the widgets, wires each button to its slot, puts
 * the company's default format in the name box when there is one, and fills the list from
 * PrintFormats. Clicking a list entry only copies its text into the name box. Print and design
 * read that box alone, so a typed name serves as well as a listed one. Adding and deleting go
 * through PrintFormats, rebuild the whole list afterwards, and run inside reportingErrors so
 * failures reach the session's dialogs.
 */
#include "forms/widgets/TSprnForm.h"

#include "data/Database.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/CommandButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The form data is moved in once and printed unchanged by every press of print.
TSprnForm::TSprnForm(Session& session, FormPrintData form, QWidget* parent)
    : QDialog(parent), m_session(session), m_form(std::move(form)), m_printer(session)
{
    setObjectName(QStringLiteral("TSprnForm"));
    setWindowTitle(QStringLiteral("选择送货单打印格式"));

    m_formatName = new QLineEdit(this);
    m_formatName->setObjectName(QStringLiteral("formatName"));
    auto* nameLabel = new QLabel(QStringLiteral("打印格式："), this);
    nameLabel->setBuddy(m_formatName);
    m_formatList = new QListWidget(this);
    m_formatList->setObjectName(QStringLiteral("formatList"));
    m_formatList->setAccessibleName(QStringLiteral("报表格式"));
    m_newFormat = new QLineEdit(this);
    m_newFormat->setObjectName(QStringLiteral("newFormatName"));
    auto* newLabel = new QLabel(QStringLiteral("报表名称："), this);
    newLabel->setBuddy(m_newFormat);

    auto* add = commandButton(this, QStringLiteral("addButton"), QStringLiteral("加入 &T"));
    auto* del = commandButton(this, QStringLiteral("deleteButton"), QStringLiteral("删除 &D"));
    auto* print = commandButton(this, QStringLiteral("printButton"), QStringLiteral("打印 &P"));
    auto* design = commandButton(this, QStringLiteral("designButton"), QStringLiteral("报表设置&S"));
    auto* close = commandButton(this, QStringLiteral("closeButton"), QStringLiteral("关闭 &X"));
    // Changing a template changes every form printed on it: 管理 only.
    design->setEnabled(m_session.user().isAdmin());

    auto* top = new QHBoxLayout;
    top->addWidget(nameLabel);
    top->addWidget(m_formatName, 1);
    auto* entry = new QHBoxLayout;
    entry->addWidget(newLabel);
    entry->addWidget(m_newFormat, 1);
    entry->addWidget(add);
    entry->addWidget(del);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(design);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_formatList, 1);
    layout->addLayout(entry);
    layout->addLayout(buttons);
    resize(420, 380);

    // The list selection itself is never read by print or design; only the text it copies into
    // m_formatName is.
    connect(m_formatList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_formatName->setText(item->text()); });
    connect(add, &QPushButton::clicked, this, &TSprnForm::addFormat);
    connect(del, &QPushButton::clicked, this, &TSprnForm::deleteFormat);
    connect(print, &QPushButton::clicked, this, &TSprnForm::printFormat);
    connect(design, &QPushButton::clicked, this, &TSprnForm::designFormat);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Both the default-format lookup and the list load share one error report, so a failure in the
    // lookup also skips filling the list.
    reportingErrors(m_session.dialogs(), [&] {
        const QString def = m_session.company().defaultFormat();
        if (!def.isEmpty())
            m_formatName->setText(def);
        reloadFormats();
    });
}

void TSprnForm::reloadFormats()
{
    // Each call rebuilds the list from scratch; without the clear, every add or delete would
    // append a second copy of all formats.
    m_formatList->clear();
    for (const PrintFormats::Format& f : PrintFormats(m_session.db()).list()) {
        auto* item = new QListWidgetItem(f.name, m_formatList);
        // The id goes into Qt::UserRole because deletion removes by id, which tells apart two
        // formats that carry the same shown name.
        item->setData(Qt::UserRole, f.id);
    }
}

void TSprnForm::addFormat()
{
    reportingErrors(m_session.dialogs(), [&] {
        PrintFormats(m_session.db()).add(m_newFormat->text());
        reloadFormats();
        // When add fails by throwing, the remaining steps of the lambda are skipped, so the typed
        // name stays in the box for another try.
        m_newFormat->clear();
    });
}

void TSprnForm::deleteFormat()
{
    // With no current item, nothing happens and no question is asked.
    QListWidgetItem* item = m_formatList->currentItem();
    if (!item)
        return;
    if (!m_session.dialogs().question(QStringLiteral("提示信息"), QStringLiteral("您确定要删除这个报表格式吗?")))
        return;
    reportingErrors(m_session.dialogs(), [&] {
        // The id is read from the item before reloadFormats clears the list, which deletes that
        // item; swapping these two steps would read a deleted item.
        PrintFormats(m_session.db()).remove(item->data(Qt::UserRole).toInt());
        reloadFormats();
    });
}

// Checks only that the name box is non-empty, not that the name matches any listed format.
bool TSprnForm::formatChosen()
{
    if (!m_formatName->text().isEmpty())
        return true;
    m_session.dialogs().message(QStringLiteral("信息"), QStringLiteral("请先选择打印报表格式"),
                                DialogService::Icon::Exclamation);
    return false;
}

void TSprnForm::printFormat()
{
    if (formatChosen())
        m_printer.preview(m_form, m_formatName->text());
}

void TSprnForm::designFormat()
{
    if (formatChosen())
        m_printer.design(m_formatName->text());
}
