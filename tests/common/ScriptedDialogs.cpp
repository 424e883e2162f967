/*
 * Records each dialog request as a Shown entry in call order and answers it from the queue the
 * test filled. When that queue is empty it falls back to No, Cancel, no input or an empty path,
 * and the fixed flags decide opening documents, starting programs and saving the designer.
 */
#include "common/ScriptedDialogs.h"

#include "printing/BackgroundLayout.h"

void ScriptedDialogs::message(const QString& title, const QString& text, Icon icon)
{
    shown.append({QStringLiteral("message"), title, text, icon});
}

bool ScriptedDialogs::question(const QString& title, const QString& text, Icon icon)
{
    shown.append({QStringLiteral("question"), title, text, icon});
    // Each question takes the next answer off the front, so answers must be queued in the order
    // the questions will come; an empty queue answers false.
    return answers.isEmpty() ? false : answers.dequeue();
}

DialogService::Answer ScriptedDialogs::questionWithCancel(const QString& title, const QString& text, Icon icon)
{
    shown.append({QStringLiteral("choice"), title, text, icon});
    // An empty choices queue answers Cancel, never Yes or No.
    return choices.isEmpty() ? Answer::Cancel : choices.dequeue();
}

void ScriptedDialogs::error(const QString& text)
{
    shown.append({QStringLiteral("error"), QString(), text, Icon::Error});
}

std::optional<QString> ScriptedDialogs::inputText(const QString& title, const QString& label, const QString& initial)
{
    shown.append({QStringLiteral("input"), title, label, Icon::None});
    // A queued std::nullopt scripts a cancelled box just as an empty queue does; the initial text
    // is not recorded.
    return inputs.isEmpty() ? std::nullopt : inputs.dequeue();
}

QString ScriptedDialogs::chooseFolder(const QString& title, const QString&)
{
    shown.append({QStringLiteral("folder"), title, QString(), Icon::None});
    // The folder, open and save dialogs all draw from the one paths queue, so a test that expects
    // several of them queues their paths in that mixed order.
    return paths.isEmpty() ? QString() : paths.dequeue();
}

QString ScriptedDialogs::openFile(const QString& title, const QString&, const QString& filter)
{
    shown.append({QStringLiteral("open"), title, filter, Icon::None});
    return paths.isEmpty() ? QString() : paths.dequeue();
}

QString ScriptedDialogs::saveFile(const QString& title, const QString&, const QString&)
{
    shown.append({QStringLiteral("save"), title, QString(), Icon::None});
    return paths.isEmpty() ? QString() : paths.dequeue();
}

bool ScriptedDialogs::openDocument(const QString& path)
{
    shown.append({QStringLiteral("document"), QString(), path, Icon::None});
    return documentsOpen;
}

bool ScriptedDialogs::startProgram(const QStringList& candidates)
{
    shown.append({QStringLiteral("program"), QString(), candidates.join(QLatin1Char(' ')), Icon::None});
    return programsStart;
}

void ScriptedDialogs::previewReport(const report::PreparedReport& pages)
{
    shown.append({QStringLiteral("preview"), pages.title, QString(), Icon::None});
    previews.append(pages);
}

void ScriptedDialogs::previewReport(const std::shared_ptr<report::BackgroundLayout>& layout)
{
    // wait() blocks until the layout is done. A null result means the layout failed, and the error
    // is recorded as a "message" entry, so it appears in texts() and nothing is added to previews.
    if (const report::PreparedReport* whole = layout->wait())
        previewReport(*whole);
    else
        message(QStringLiteral("提示信息"), layout->error(), Icon::Exclamation);
}

bool ScriptedDialogs::designReport(const QString& templateFile)
{
    shown.append({QStringLiteral("design"), QString(), templateFile, Icon::None});
    designed.append(templateFile);
    return designSaves;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    // Input, file, document, program, preview and design entries are left out, since their text
    // field holds a label, filter or path rather than shown text.
    for (const Shown& s : shown)
        if (s.kind == QLatin1String("message") || s.kind == QLatin1String("question") ||
            s.kind == QLatin1String("choice") || s.kind == QLatin1String("error"))
            out << s.text;
    return out;
}
