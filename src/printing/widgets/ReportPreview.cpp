/*
 * Shows a prepared report one page at a time as an image in a scroll area, with a toolbar for
 * printing, PDF export, printer offsets, paging and zoom. A preview built from a background layout
 * starts with its first pages, and a 100 ms timer swaps in the whole report once the layout has
 * finished. Anything that needs pages beyond those calls takeWhole(true), which blocks until the
 * layout ends: paging past the end, End, printing and export. Every change of page or zoom ends in
 * render(), which redraws the current page at a resolution worked out from the zoom and the
 * screen's pixel ratio.
 */
#include "printing/widgets/ReportPreview.h"

#include "printing/BackgroundLayout.h"
#include "printing/PrinterOffsets.h"
#include "printing/Renderer.h"
#include "printing/widgets/PageViewTools.h"
#include "session/DialogService.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// Each button gets an object name to find it by and its text as its accessible name; an & in the
// text marks its keyboard mnemonic.
QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setAccessibleName(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Logical pixels per inch at zoom 1.0, used to turn page sizes in millimetres into pixels.
constexpr double kScreenDpi = 96.0;

} // namespace

ReportPreview::ReportPreview(const report::PreparedReport& pages, DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_pages(pages), m_dialogs(dialogs)
{
    build();
}

ReportPreview::ReportPreview(std::shared_ptr<report::BackgroundLayout> layout, DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_pages(layout->firstPages()), m_dialogs(dialogs), m_layout(std::move(layout))
{
    build();
    // A layout that has already finished needs no timer: its whole report is taken at once.
    if (m_layout->finished()) {
        takeWhole(false);
        return;
    }
    // Polling rather than blocking keeps the first pages usable while the rest are laid out;
    // takeWhole stops the timer.
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (m_layout && m_layout->finished())
            takeWhole(false);
    });
    m_poll->start();
}

// Stops a layout still running (the worker ends within one band).
ReportPreview::~ReportPreview() = default;

bool ReportPreview::takeWhole(bool waitForIt)
{
    // No layout means m_pages already holds every page.
    if (!m_layout)
        return true;
    // The timer passes false and leaves an unfinished layout alone; callers that need every page
    // pass true and block below.
    if (!waitForIt && !m_layout->finished())
        return false;
    if (m_poll)
        m_poll->stop();
    const report::PreparedReport* whole = nullptr;
    // wait() blocks only while the layout still runs, so the wait cursor shows only in that case.
    if (!m_layout->finished()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        whole = m_layout->wait();
        QGuiApplication::restoreOverrideCursor();
    } else {
        whole = m_layout->wait();
    }
    // A null report is a failed layout: the error is read before reset() drops the layout, then
    // the message shows and the preview closes, so callers stop when this returns false.
    if (!whole) {
        const QString error = m_layout->error();
        m_layout.reset();
        m_dialogs.message(QStringLiteral("提示信息"), error, DialogService::Icon::Exclamation);
        reject();
        return false;
    }
    // Clearing m_layout makes complete() true and lets render() show the total page count.
    m_pages = *whole;
    m_layout.reset();
    render();
    return true;
}

void ReportPreview::build()
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("打印预览 - %1").arg(m_pages.title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    fillAvailableScreen(*this);

    auto* bar = new QHBoxLayout;
    auto* printButton = toolButton(this, QStringLiteral("printButton"), QStringLiteral("打印 &P"));
    auto* pdfButton = toolButton(this, QStringLiteral("pdfButton"), QStringLiteral("导出PDF &E"));
    auto* offsetButton = toolButton(this, QStringLiteral("offsetButton"), QStringLiteral("打印偏移 &O"));
    auto* first = toolButton(this, QStringLiteral("firstPage"), QStringLiteral("首页"));
    auto* prev = toolButton(this, QStringLiteral("previousPage"), QStringLiteral("上页"));
    auto* next = toolButton(this, QStringLiteral("nextPage"), QStringLiteral("下页"));
    auto* last = toolButton(this, QStringLiteral("lastPage"), QStringLiteral("末页"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    auto* zoomLabel = new QLabel(QStringLiteral("缩放："), this);
    m_zoomBox = new ZoomBox(this);
    zoomLabel->setBuddy(m_zoomBox);
    auto* close = toolButton(this, QStringLiteral("closeButton"), QStringLiteral("关闭 &X"));
    for (QWidget* w : std::initializer_list<QWidget*>{printButton, pdfButton, offsetButton, first, prev, m_pageLabel,
                                                      next, last, zoomLabel, m_zoomBox})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(close);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageArea"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new QLabel;
    m_view->setObjectName(QStringLiteral("pageView"));
    m_view->setAccessibleName(QStringLiteral("页面"));
    m_scroll->setWidget(m_view);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(printButton, &QToolButton::clicked, this, &ReportPreview::print);
    connect(pdfButton, &QToolButton::clicked, this, &ReportPreview::exportPdfAsked);
    connect(offsetButton, &QToolButton::clicked, this, &ReportPreview::editOffsets);
    connect(first, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(prev, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    // The largest int stands for the last page; showPage clamps it.
    connect(last, &QToolButton::clicked, this, [this] { showPage(std::numeric_limits<int>::max()); });
    connect(m_zoomBox, &ZoomBox::zoomChosen, this, &ReportPreview::zoomChosen);
    m_zoomBox->watch(this, m_scroll->viewport());
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    render();
}

void ReportPreview::showPage(int index)
{
    // An index past the pages held so far waits for the whole layout, so Next on the last of the
    // first pages reaches the rest.
    if (index >= m_pages.pageCount() && !takeWhole(true))
        return;
    if (m_pages.pages.isEmpty())
        return;
    // Clamping makes the ends harmless: Previous on page 0 passes -1 and stays on 0; End passes
    // the largest int and lands on index 11 of a 12-page report.
    m_page = std::clamp(index, 0, m_pages.pageCount() - 1);
    render();
}

void ReportPreview::zoomChosen()
{
    QSizeF page;
    if (!m_pages.pages.isEmpty()) {
        // Sizes are in hundredths of a millimetre: an A4 width of 21000 gives 21000 / 100 / 25.4 *
        // 96 ≈ 794 px, plus the 20 px border ≈ 814 px. An empty report leaves the size empty.
        const report::PreparedPage& p = m_pages.pages[m_page];
        // Pixels at 100%, with a small border around the page.
        page = QSizeF(p.width, p.height) / 100.0 / 25.4 * kScreenDpi + QSizeF(20, 20);
    }
    // The width the page may take: a page wider than tall still scrolls down.
    QSizeF view = m_scroll->maximumViewportSize();
    // The vertical scroll bar's width is taken off first, so that a page fitted to the width still
    // fits once that bar appears.
    if (m_zoomBox->fit() == ZoomBox::Fit::PageWidth)
        view.rwidth() -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    m_zoom = m_zoomBox->zoomFor(page, view);
    render();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Only the fitting modes follow the window's size; a fixed zoom level keeps its factor.
    if (m_zoomBox->fit() != ZoomBox::Fit::None)
        zoomChosen();
}

void ReportPreview::render()
{
    // An empty report shows only the label, and m_page never indexes the list.
    if (m_pages.pages.isEmpty()) {
        m_pageLabel->setText(QStringLiteral("没有页面"));
        return;
    }
    // Rendering at physical pixels keeps the page sharp: zoom 1.5 at pixel ratio 2 gives 96 * 1.5
    // * 2 = 288 dpi, and the image's ratio makes the label show it at logical size.
    const double dpi = kScreenDpi * m_zoom * devicePixelRatioF();
    QImage img = report::renderPageImage(m_pages.pages[m_page], dpi);
    img.setDevicePixelRatio(devicePixelRatioF());
    m_view->setPixmap(QPixmap::fromImage(img));
    // Resizing the label to the new pixmap gives the scroll area its new extent.
    m_view->resize(m_view->sizeHint());
    // While the layout runs, the total is not known yet.
    if (m_layout)
        m_pageLabel->setText(QStringLiteral("第 %1 页 / 正在排版其余页面…").arg(m_page + 1));
    else
        m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(m_page + 1).arg(m_pages.pageCount()));
}

void ReportPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        showPage(m_page - 1);
        return;
    case Qt::Key_Home:
        showPage(0);
        return;
    case Qt::Key_End:
        showPage(std::numeric_limits<int>::max());
        return;
    default:
        // Other keys go to QDialog, so Esc still closes the preview.
        QDialog::keyPressEvent(event);
    }
}

void ReportPreview::print()
{
    if (!takeWhole(true) || m_pages.pages.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // A full page puts the painter's origin at the paper's corner. The first page's size is set
    // before the dialog, so the dialog shows that paper.
    printer.setFullPage(true);
    printer.setDocName(m_pages.title);
    report::setupPagedDevice(printer, m_pages.pages.first());
    printer.setFromTo(1, m_pages.pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The offset belongs to the printer chosen in the dialog.
    const QPointF offset = PrinterOffsets().offset(printer.printerName());
    int from = 1, to = m_pages.pageCount();
    // A typed range is clipped to the report: 3 to 99 on 10 pages prints 3 to 10.
    if (printer.printRange() == QPrinter::PageRange) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage());
    }
    QPainter painter;
    for (int i = from - 1; i < to; ++i) {
        // Each page's size is set before that page begins, so mixed paper sizes print each on its
        // own.
        report::setupPagedDevice(printer, m_pages.pages[i]);
        // The painter begins on the first page printed and each later page starts with newPage();
        // a printer that will not open stops with a message.
        if (i == from - 1) {
            if (!painter.begin(&printer)) {
                m_dialogs.message(QStringLiteral("提示信息"),
                                  QStringLiteral("无法打印到 %1").arg(printer.printerName()),
                                  DialogService::Icon::Exclamation);
                return;
            }
        } else {
            printer.newPage();
        }
        report::paintPage(painter, m_pages.pages[i], printer.resolution(), offset);
    }
    painter.end();
}

bool ReportPreview::exportPdf(const QString& file)
{
    if (!takeWhole(true))
        return false;
    QString error;
    if (!report::writePdf(m_pages, file, &error)) {
        m_dialogs.message(QStringLiteral("提示信息"), error, DialogService::Icon::Exclamation);
        return false;
    }
    return true;
}

void ReportPreview::exportPdfAsked()
{
    // The trimmed title suggests the name; an empty answer means the dialog was cancelled.
    QString file = m_dialogs.saveFile(QStringLiteral("导出PDF"), m_pages.title.trimmed() + QStringLiteral(".pdf"),
                                      QStringLiteral("PDF 文件 (*.pdf)"));
    if (file.isEmpty())
        return;
    // The check ignores case, so a name ending in .PDF is kept as typed.
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    exportPdf(file);
}

void ReportPreview::editOffsets()
{
    // The load lambda holds references to locals; that is fine because the dialog runs and ends
    // within this function.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("打印偏移"));
    auto* form = new QFormLayout(&dialog);
    auto* printerBox = new QComboBox(&dialog);
    printerBox->setObjectName(QStringLiteral("offsetPrinter"));
    printerBox->addItems(QPrinterInfo::availablePrinterNames());
    const QString def = QPrinterInfo::defaultPrinterName();
    if (!def.isEmpty())
        printerBox->setCurrentText(def);
    auto* x = new QDoubleSpinBox(&dialog);
    auto* y = new QDoubleSpinBox(&dialog);
    for (QDoubleSpinBox* s : {x, y}) {
        s->setRange(-50, 50);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        s->setSuffix(QStringLiteral(" mm"));
    }
    x->setObjectName(QStringLiteral("offsetX"));
    y->setObjectName(QStringLiteral("offsetY"));
    form->addRow(QStringLiteral("打印机："), printerBox);
    form->addRow(QStringLiteral("向右偏移："), x);
    form->addRow(QStringLiteral("向下偏移："), y);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    PrinterOffsets offsets;
    // Connected to the printer box, so switching printers shows the new printer's stored values
    // and drops edits that were not saved.
    auto load = [&] {
        const QPointF o = offsets.offset(printerBox->currentText());
        x->setValue(o.x());
        y->setValue(o.y());
    };
    load();
    connect(printerBox, &QComboBox::currentTextChanged, &dialog, load);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // With no printer there is nothing to set, so a message shows instead of the dialog.
    if (printerBox->count() == 0) {
        m_dialogs.message(QStringLiteral("提示信息"), QStringLiteral("没有可用的打印机"),
                          DialogService::Icon::Exclamation);
        return;
    }
    // Only the printer shown when OK is pressed gets the values saved.
    if (dialog.exec() == QDialog::Accepted)
        offsets.setOffset(printerBox->currentText(), QPointF(x->value(), y->value()));
}
