/*
 * Runs the "打印条码" dialog: a count box, a note, and print, design and close buttons. printLabels
 * parses the count with masterdata::parseLabelCount. If the count is refused, it shows the reason
 * and returns focus to the box; otherwise it prepares pages from the label template for m_material
 * and opens them in a preview. designLabels opens the same template in the report designer. The
 * template path comes from the session's data files.
 */
#include "masterdata/widgets/TtmForm.h"

#include "session/DialogService.h"
#include "session/Session.h"
#include "ui/CommandButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TtmForm::TtmForm(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TtmForm"));
    setWindowTitle(QStringLiteral("打印条码"));

    m_count = new QLineEdit(this);
    m_count->setObjectName(QStringLiteral("labelCount"));
    auto* countLabel = new QLabel(QStringLiteral("打印条码数量："), this);
    countLabel->setBuddy(m_count);
    // Each \r is replaced by \n, so the text breaks into lines, with \r\r giving an empty line
    // between.
    auto* note = new QLabel(
        QStringLiteral("   先选择要打印的商品，每页最多打印 60 个条码,\r\r 根据需要输入 1~60 数字打印条码。\r\r   ")
            .replace(QLatin1Char('\r'), QLatin1Char('\n')),
        this);
    note->setObjectName(QStringLiteral("note"));

    auto* print = commandButton(this, QStringLiteral("printButton"), QStringLiteral("打印条码&P"));
    auto* design = commandButton(this, QStringLiteral("designButton"), QStringLiteral("条码设置&S"));
    auto* close = commandButton(this, QStringLiteral("closeButton"), QStringLiteral("关闭 Esc"));

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countLabel);
    countRow->addWidget(m_count, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(design);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(countRow);
    layout->addWidget(note);
    layout->addLayout(buttons);

    connect(print, &QPushButton::clicked, this, &TtmForm::printLabels);
    connect(design, &QPushButton::clicked, this, &TtmForm::designLabels);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString TtmForm::templateFile() const
{
    // Resolved on each call, so printing and designing both use the current data folder.
    return m_session.dataFile(masterdata::labelTemplateName());
}

void TtmForm::printLabels()
{
    const masterdata::LabelCount count = masterdata::parseLabelCount(m_count->text());
    // A non-empty refusal means the count was rejected. The whole text is selected, so typing
    // replaces it.
    if (!count.refusal.isEmpty()) {
        m_session.dialogs().message(QStringLiteral("信息"), count.refusal, DialogService::Icon::None);
        m_count->setFocus();
        m_count->selectAll();
        return;
    }
    QString error;
    // Gives no pages on failure, with the reason written into error.
    const auto pages = masterdata::prepareLabels(templateFile(), m_material, count.cells, &error);
    if (!pages) {
        m_session.dialogs().message(QStringLiteral("提示信息"), error, DialogService::Icon::Exclamation);
        return;
    }
    m_session.dialogs().previewReport(*pages);
}

void TtmForm::designLabels()
{
    m_session.dialogs().designReport(templateFile());
}
