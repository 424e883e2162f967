/*
 * Builds one check box per entry of ColumnSettings::settings(), named by and keyed on that entry's
 * column, and keeps them in m_boxes. reload() fills the boxes from the stored choice and runs once
 * from the constructor. confirm() collects the ticks through choice() and writes them through
 * ColumnSettings. Only after a successful write does it emit settingsApplied and show the saved
 * message. Read and write errors are shown through reportingErrors and leave the boxes as they
 * are.
 */
#include "forms/widgets/Tsetlm_Form.h"

#include "data/Database.h"
#include "forms/ColumnSettings.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tsetlm_Form::Tsetlm_Form(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tsetlm_Form"));
    setWindowTitle(QStringLiteral("设置送货清单表格显示栏目"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("说明：不需要显示的栏目，取消选择，按确定即可。"), this);
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(note);

    auto* grid = new QGridLayout;
    int i = 0;
    for (const ColumnSettings::Setting& s : ColumnSettings::settings()) {
        auto* box = new QCheckBox(s.caption, this);
        box->setObjectName(s.column);
        // Three boxes per row in settings order: the seventh setting (i = 6) lands in row 2,
        // column 0.
        grid->addWidget(box, i / 3, i % 3);
        m_boxes.insert(s.column, box);
        ++i;
    }
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定 &T"), this);
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_close = new QPushButton(QStringLiteral("关闭 &X"), this);
    m_close->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &Tsetlm_Form::confirm);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    reload();
}

void Tsetlm_Form::reload()
{
    const std::optional<QMap<QString, bool>> shown =
        reportingErrors(m_session.dialogs(), [&] { return ColumnSettings(m_session.db()).read(); });
    // On a failed read the error has already been shown and the boxes keep their current ticks.
    if (!shown)
        return;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setChecked(shown->value(it.key()));
}

QMap<QString, bool> Tsetlm_Form::choice() const
{
    QMap<QString, bool> shown;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        shown.insert(it.key(), it.value()->isChecked());
    return shown;
}

void Tsetlm_Form::confirm()
{
    const QMap<QString, bool> shown = choice();
    // When the write fails there is no signal and no message, so the owner's grids keep the
    // columns they show.
    if (!reportingErrors(m_session.dialogs(), [&] { ColumnSettings(m_session.db()).write(shown); }))
        return;
    // The signal carries the same map that was just written.
    Q_EMIT settingsApplied(shown);
    m_session.dialogs().message(QStringLiteral("信息"), QStringLiteral("设置已经保存！"), DialogService::Icon::None);
}
