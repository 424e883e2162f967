/*
 * Benchmark code that would stop to ask the user goes on unattended, because each overridden
 * dialog call here returns a fixed answer at once.
 */
#pragma once

// A dialog service for benchmarks: answers nothing, shows nothing, prints errors.

#include "app/DialogService.h"

#include <cstdio>

class SilentDialogs final : public DialogService {
public:
    void message(const QString&, const QString&, Icon) override {}
    // Any confirmation asked of the user is declined, so code that proceeds only on a yes takes
    // its refusing path.
    bool question(const QString&, const QString&, Icon) override { return false; }
    void error(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    // An empty optional here, unlike an empty string, reads as no input given.
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return {}; }
    // The empty path stands for no folder chosen.
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    bool openDocument(const QString&) override { return false; }
    bool startProgram(const QStringList&) override { return false; }
    void previewReport(const report::PreparedReport&) override {}
    bool designReport(const QString&) override { return false; }
};
