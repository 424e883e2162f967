#pragma once

#include "printing/PreparedReport.h"

#include <QDialog>

#include <memory>

class DialogService;
class QTimer;
namespace report {
class BackgroundLayout;
}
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
    // A report still being laid out: its first page now, the others once the
    // layout has finished; printing and export wait for it.
    ReportPreview(std::shared_ptr<report::BackgroundLayout> layout, DialogService& dialogs, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Whether every page is there.
    bool complete() const { return !m_layout; }

    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }
    void showPage(int index);
    // Writes the report to a PDF file; false after an error message.
    bool exportPdf(const QString& file);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // Takes the whole report once the layout is done; false after its error.
    bool takeWhole(bool waitForIt);
    void print();
    void exportPdfAsked();
    void editOffsets();
    void zoomChosen();
    void render();

    report::PreparedReport m_pages;
    DialogService& m_dialogs;
    std::shared_ptr<report::BackgroundLayout> m_layout; // null once complete
    QTimer* m_poll = nullptr;
    int m_page = 0;
    double m_zoom = 1.0;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
    ZoomBox* m_zoomBox = nullptr;
};
