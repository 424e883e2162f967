#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace report {
struct PreparedReport;
class BackgroundLayout;
} // namespace report

// Every message box, question, input box and file or folder dialog of the
// program goes through this interface. The program shows Qt dialogs; tests
// install a scripted service that answers and records what was asked.
class DialogService {
public:
    enum class Icon { None, Information, Exclamation, Error, Question };
    enum class Answer { Yes, No, Cancel };

    virtual ~DialogService() = default;

    // A message with an OK button.
    virtual void message(const QString& title, const QString& text, Icon icon) = 0;
    // A Yes/No question; true on Yes.
    virtual bool question(const QString& title, const QString& text, Icon icon = Icon::Question) = 0;
    // A Yes/No/Cancel question, such as whether to save changes before
    // closing: Yes is the default button, Esc answers Cancel.
    virtual Answer questionWithCancel(const QString& title, const QString& text, Icon icon = Icon::Question) = 0;
    // The standard error box for errors raised by the database or the platform.
    virtual void error(const QString& text) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString& title, const QString& label, const QString& initial) = 0;
    // Folder and file dialogs; an empty text when cancelled.
    virtual QString chooseFolder(const QString& title, const QString& start) = 0;
    virtual QString openFile(const QString& title, const QString& start, const QString& filter) = 0;
    virtual QString saveFile(const QString& title, const QString& start, const QString& filter) = 0;
    // Opens a document with the desktop's application for it; false when none could.
    virtual bool openDocument(const QString& path) = 0;
    // Starts a desktop program (calculator); false when none could be started.
    virtual bool startProgram(const QStringList& candidates) = 0;
    // The modal print preview of prepared pages, with zoom, page navigation,
    // printing and export to PDF; returns when the user closes it.
    virtual void previewReport(const report::PreparedReport& pages) = 0;
    // The same for a long report still being laid out: its first page at once,
    // the rest as the layout goes on.
    virtual void previewReport(const std::shared_ptr<report::BackgroundLayout>& layout) = 0;
    // The modal template designer on a template file (a new template when the
    // file does not exist yet); true when the user saved it.
    virtual bool designReport(const QString& templateFile) = 0;
};
