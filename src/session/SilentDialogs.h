#pragma once

#include "session/DialogService.h"

#include <cstdio>

// The dialog service of programs without windows (the admin tool, the
// benchmarks): it shows nothing, answers No or Cancel to everything it is
// asked, and writes errors - and, when told to, messages - to standard error.
class SilentDialogs final : public DialogService {
public:
    enum class Messages { Dropped, Printed };

    explicit SilentDialogs(Messages messages = Messages::Dropped) : m_messages(messages) {}

    void message(const QString&, const QString& text, Icon) override
    {
        if (m_messages == Messages::Printed)
            print(text);
    }
    bool question(const QString&, const QString&, Icon) override { return false; }
    Answer questionWithCancel(const QString&, const QString&, Icon) override { return Answer::Cancel; }
    void error(const QString& text) override { print(text); }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    bool openDocument(const QString&) override { return false; }
    bool startProgram(const QStringList&) override { return false; }
    void previewReport(const report::PreparedReport&) override {}
    void previewReport(const std::shared_ptr<report::BackgroundLayout>&) override {}
    bool designReport(const QString&) override { return false; }

private:
    static void print(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

    Messages m_messages;
};
