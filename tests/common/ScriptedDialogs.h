#pragma once

#include "printing/PreparedReport.h"
#include "session/DialogService.h"

#include <QList>
#include <QQueue>
#include <QString>

// A dialog service for tests: records every dialog that was asked for and
// answers from queues that the test fills beforehand. Unscripted questions
// answer No, unscripted Yes/No/Cancel questions Cancel, input boxes and file
// dialogs cancel.
class ScriptedDialogs final : public DialogService {
public:
    struct Shown {
        QString kind; // "message", "question", "choice" (Yes/No/Cancel), "error", "input", "folder", "open", "save",
                      // "document", "program", "preview", "design"
        QString title;
        QString text; // the file filter of an "open" dialog
        Icon icon = Icon::None;
    };

    QList<Shown> shown;
    QQueue<bool> answers;
    QQueue<Answer> choices;
    QQueue<std::optional<QString>> inputs;
    QQueue<QString> paths;
    bool documentsOpen = false;
    bool programsStart = false;
    // Every report previewed, in order, with its prepared pages.
    QList<report::PreparedReport> previews;
    // Template files the designer was opened on; designSaves is what it returns.
    QStringList designed;
    bool designSaves = false;

    void message(const QString& title, const QString& text, Icon icon) override;
    bool question(const QString& title, const QString& text, Icon icon) override;
    Answer questionWithCancel(const QString& title, const QString& text, Icon icon) override;
    void error(const QString& text) override;
    std::optional<QString> inputText(const QString& title, const QString& label, const QString& initial) override;
    QString chooseFolder(const QString& title, const QString& start) override;
    QString openFile(const QString& title, const QString& start, const QString& filter) override;
    QString saveFile(const QString& title, const QString& start, const QString& filter) override;
    bool openDocument(const QString& path) override;
    bool startProgram(const QStringList& candidates) override;
    void previewReport(const report::PreparedReport& pages) override;
    // Waits for the whole report and records it; a layout error is recorded
    // as the message the preview shows.
    void previewReport(const std::shared_ptr<report::BackgroundLayout>& layout) override;
    bool designReport(const QString& templateFile) override;

    // The texts shown, in order (messages, questions of both kinds and errors).
    QStringList texts() const;
    const Shown* last() const { return shown.isEmpty() ? nullptr : &shown.last(); }
    void clear() { shown.clear(); }
};
