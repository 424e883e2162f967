#include "printing/widgets/ReportDesigner.h"

ReportDesigner::ReportDesigner(DialogService& dialogs, QWidget* parent) : QDialog(parent), m_dialogs(dialogs) {}

bool ReportDesigner::openFile(const QString&)
{
    return false;
}
