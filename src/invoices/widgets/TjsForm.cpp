/*
 * A dialog that converts a price including tax into the price without it, or back, through
 * invoices::calculate. Two radio buttons choose the direction, and each direction has its own
 * input box and read-only output box. Switching to a direction clears the other direction's boxes,
 * so only the chosen pair holds text. The OK button runs compute, which reads the chosen input and
 * writes the result into the output box of the same pair. When the calculation fails, compute
 * shows the error through DialogService instead.
 */
#include "invoices/widgets/TjsForm.h"

#include "invoices/InvoiceMath.h"
#include "session/DialogService.h"
#include "ui/CommandButton.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TjsForm::TjsForm(DialogService& dialogs, QWidget* parent) : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TjsForm"));
    setWindowTitle(QStringLiteral("价税计算"));

    // Output boxes are read-only but their text can still be selected, which is what the hint
    // under the buttons relies on.
    const auto box = [this](const QString& name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(readOnly);
        return e;
    };
    m_included = new QRadioButton(QStringLiteral("含税价(金额) --> 不含税价(金额)"), this);
    m_included->setObjectName(QStringLiteral("RadioButton1"));
    m_excluded = new QRadioButton(QStringLiteral("不含税价(金额) --> 含税价(金额)"), this);
    m_excluded->setObjectName(QStringLiteral("RadioButton2"));
    m_includedIn = box(QStringLiteral("Edit1"), false);
    m_excludedOut = box(QStringLiteral("Edit2"), true);
    m_excludedIn = box(QStringLiteral("Edit3"), false);
    m_includedOut = box(QStringLiteral("Edit4"), true);

    auto* grid = new QGridLayout;
    // The caption goes right-aligned into column 1 and the box into column 2. Column 0 stays empty
    // under each radio button, so the rows appear indented beneath their option.
    const auto addRow = [&](int row, const QString& caption, QLineEdit* edit) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 1, Qt::AlignRight);
        grid->addWidget(edit, row, 2);
    };
    grid->addWidget(m_included, 0, 0, 1, 3);
    addRow(1, QStringLiteral("含税价："), m_includedIn);
    addRow(2, QStringLiteral("不含税价："), m_excludedOut);
    grid->addWidget(m_excluded, 3, 0, 1, 3);
    addRow(4, QStringLiteral("不含税价："), m_excludedIn);
    addRow(5, QStringLiteral("含税价："), m_includedOut);
    grid->setColumnMinimumWidth(0, 24);
    grid->setColumnStretch(2, 1);

    auto* ok = commandButton(this, QStringLiteral("BitBtn1"), QStringLiteral("&T 确定"));
    auto* close = commandButton(this, QStringLiteral("BitBtn2"), QStringLiteral("&X 关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* hint = new QLabel(QStringLiteral("提示： 计算结果可以用鼠标复制粘贴"), this);
    hint->setObjectName(QStringLiteral("hint"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(hint);

    // The first option is checked before the toggled handlers are connected, so nothing is cleared
    // while the dialog is set up.
    m_included->setChecked(true);
    // A switch emits toggled on both buttons, one turning off and one on. The early return makes
    // only the newly checked option clear the other option's boxes.
    connect(m_included, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_excludedIn->clear();
        m_includedOut->clear();
    });
    connect(m_excluded, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_includedIn->clear();
        m_excludedOut->clear();
    });
    connect(ok, &QPushButton::clicked, this, &TjsForm::compute);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TjsForm::compute()
{
    // The checked button picks both the direction and the box the text is read from.
    const bool included = m_included->isChecked();
    const invoices::CalculatorResult r =
        invoices::calculate(included ? invoices::CalculatorDirection::IncludedToExcluded
                                     : invoices::CalculatorDirection::ExcludedToIncluded,
                            included ? m_includedIn->text() : m_excludedIn->text());
    // On failure the output box keeps whatever it showed before.
    if (!r.ok) {
        m_dialogs.message(QStringLiteral("信息"), r.error, DialogService::Icon::Exclamation);
        return;
    }
    (included ? m_excludedOut : m_includedOut)->setText(r.text);
}
