#pragma once

#include "forms/FormPrinting.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;
class Session;

// "选择送货单打印格式": the print formats of bbmc, a format name box filled
// with the company's default format, adding and deleting formats, printing
// the form on the chosen format and opening the chosen format in the
// designer. The caller hands it the form to print.
class TSprnForm : public QDialog {
    Q_OBJECT
public:
    TSprnForm(Session& session, FormPrintData form, QWidget* parent = nullptr);

    void reloadFormats();

private:
    void addFormat();
    void deleteFormat();
    void printFormat();
    void designFormat();
    bool formatChosen();

    Session& m_session;
    FormPrintData m_form;
    FormPrinter m_printer;
    QLineEdit* m_formatName = nullptr;
    QListWidget* m_formatList = nullptr;
    QLineEdit* m_newFormat = nullptr;
};
