/*
 * Declares the Qt implementation of DialogService: one override for each interface operation and a
 * private static helper that picks the parent window for every dialog. The service holds no state
 * of its own.
 */
#pragma once

#include "session/DialogService.h"

// A forward declaration is enough because parent only returns a pointer.
class QWidget;

// The dialog service of the running program: Qt's message boxes, input and
// file dialogs, with the given titles, icons and texts.
class QtDialogService final : public DialogService {
public:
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
    void previewReport(const std::shared_ptr<report::BackgroundLayout>& layout) override;
    bool designReport(const QString& templateFile) override;

private:
    // Because it is static and reads the current application windows, any instance behaves the
    // same.
    static QWidget* parent();
};
