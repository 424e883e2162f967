/*
 * Implements DialogService with Qt widgets. Every message, question and error is a modal
 * QMessageBox, parented to the current modal dialog or active window. Text input and file choices
 * go through the static helpers of QInputDialog and QFileDialog. Documents open through the
 * desktop services and programs start detached. Report preview and design run as modal dialogs
 * that receive this service, so the dialogs they open use the same routing.
 */
#include "app/widgets/QtDialogService.h"

#include "app/ApplicationSetup.h"
#include "printing/widgets/ReportDesigner.h"
#include "printing/widgets/ReportPreview.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

QMessageBox::Icon toQt(DialogService::Icon icon)
{
    switch (icon) {
    case DialogService::Icon::None:
        return QMessageBox::NoIcon;
    case DialogService::Icon::Information:
        return QMessageBox::Information;
    case DialogService::Icon::Exclamation:
        return QMessageBox::Warning;
    case DialogService::Icon::Error:
        return QMessageBox::Critical;
    case DialogService::Icon::Question:
        return QMessageBox::Question;
    }
    // This covers an Icon value outside the listed enumerators.
    return QMessageBox::NoIcon;
}

} // namespace

QWidget* QtDialogService::parent()
{
    // A modal dialog that is open comes first, so boxes stack above it; with no active window at
    // all the result is null and the box is top-level.
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

void QtDialogService::message(const QString& title, const QString& text, Icon icon)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::Ok, parent());
    box.exec();
}

bool QtDialogService::question(const QString& title, const QString& text, Icon icon)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::Yes | QMessageBox::No, parent());
    // No is the default, so Enter on a yes/no question declines.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

DialogService::Answer QtDialogService::questionWithCancel(const QString& title, const QString& text, Icon icon)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent());
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and closing the box give Cancel; any other result also falls to Cancel in the default
    // branch.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

void QtDialogService::error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, application::title(), text, QMessageBox::Ok, parent());
    box.exec();
}

std::optional<QString> QtDialogService::inputText(const QString& title, const QString& label, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent(), title, label, QLineEdit::Normal, initial, &ok);
    // A cancelled dialog gives nullopt, while accepted empty text gives an empty string, so
    // callers can tell the two apart.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtDialogService::chooseFolder(const QString& title, const QString& start)
{
    // Qt returns an empty string when the user cancels; the same holds for openFile and saveFile.
    return QFileDialog::getExistingDirectory(parent(), title, start);
}

QString QtDialogService::openFile(const QString& title, const QString& start, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent(), title, start, filter);
}

QString QtDialogService::saveFile(const QString& title, const QString& start, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent(), title, start, filter);
}

bool QtDialogService::openDocument(const QString& path)
{
    // A missing file returns false without asking the desktop to open it.
    if (!QFileInfo::exists(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDialogService::startProgram(const QStringList& candidates)
{
    for (const QString& program : candidates) {
        const QString exe = QStandardPaths::findExecutable(program);
        // Candidates are tried in order; one that is found but fails to start moves on to the
        // next.
        if (!exe.isEmpty() && QProcess::startDetached(exe, {}))
            return true;
    }
    return false;
}

void QtDialogService::previewReport(const report::PreparedReport& pages)
{
    ReportPreview preview(pages, *this, parent());
    preview.exec();
}

void QtDialogService::previewReport(const std::shared_ptr<report::BackgroundLayout>& layout)
{
    ReportPreview preview(layout, *this, parent());
    preview.exec();
}

bool QtDialogService::designReport(const QString& templateFile)
{
    ReportDesigner designer(*this, parent());
    // A template that fails to open returns false without showing the designer.
    if (!designer.openFile(templateFile))
        return false;
    designer.exec();
    // The result comes from savedOnce after the designer closes, not from exec's result.
    return designer.savedOnce();
}
