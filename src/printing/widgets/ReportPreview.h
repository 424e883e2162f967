#pragma once

#include "printing/PreparedReport.h"

#include <QDialog>

class DialogService;
class QLabel;
class QScrollArea;
class ZoomBox;

// The modal print preview: pages of a prepared report with zoom (levels,
// page width, whole page; Ctrl+wheel, Ctrl+plus/minus) and page navigation,
// over the whole available screen; printing through the printer dialog (full page, no margins,
// the page size in mm, the printer's offsets applied) and export to PDF.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(const report::PreparedReport& pages, DialogService& dialogs, QWidget* parent = nullptr);

    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }
    void showPage(int index);
    // Writes the report to a PDF file; false after an error message.
    bool exportPdf(const QString& file);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void print();
    void exportPdfAsked();
    void editOffsets();
    void zoomChosen();
    void render();

    report::PreparedReport m_pages;
    DialogService& m_dialogs;
    int m_page = 0;
    double m_zoom = 1.0;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
    ZoomBox* m_zoomBox = nullptr;
};
