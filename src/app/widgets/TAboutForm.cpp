/*
 * Builds the "关于" dialog with a bold title, a wrapped description, the application version as text
 * that can be selected for copying, and a confirm button that accepts the dialog. All parts are
 * laid out top to bottom.
 */
#include "app/widgets/TAboutForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("关于"));
    auto* title = new QLabel(QStringLiteral("澄砚出版印刷管理软件 V1.8 专业版"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    auto* text = new QLabel(QStringLiteral("出版、印刷、制图、名片制作、复印的审批单、送货单、工程单管理。\n"
                                           "数据保存在数据文件夹的 trfp.mdb 中，每次关闭程序时自动备份到“数据备份”；"
                                           "数据放在数据库服务器上时，每天只在第一次关闭程序时备份。"),
                            this);
    text->setWordWrap(true);
    // Version, schema version and source revision, as --version prints them.
    auto* versionText = new QLabel(QCoreApplication::applicationVersion(), this);
    versionText->setObjectName(QStringLiteral("versionLabel"));
    // The version text can be selected with the mouse, so it can be copied into a report.
    versionText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* ok = new QPushButton(QStringLiteral("确定 &T"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addSpacing(12);
    layout->addWidget(versionText);
    layout->addSpacing(12);
    // The confirm button sits at the right instead of stretching across the dialog.
    layout->addWidget(ok, 0, Qt::AlignRight);
    // The minimum width keeps the wrapped description from folding into a narrow column.
    setMinimumWidth(420);
}
