/*
 * Drives the print preview and report designer windows as a user would, through their named child
 * widgets, key clicks and wheel events, and checks page moves, zoom levels, PDF export, fit to the
 * screen, undo and redo, saving and the save question on close. Each test builds its own TestEnv.
 * Its dialog service hands out answers queued beforehand and records what was shown, so a test
 * queues an answer before the action that asks. Stored forms are laid out by FormPrinter, and the
 * designer opens .fr3 files in the env's folder. Several checks turn millimetres into pixels at 96
 * dpi.
 */
#include "common/FormsFixture.h"

#include "forms/FormPrinting.h"
#include "printing/BackgroundLayout.h"
#include "printing/Renderer.h"
#include "printing/TemplateFile.h"
#include "printing/widgets/ReportDesigner.h"
#include "printing/widgets/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// Keys as from the keyboard: to the widget that has the focus.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Goes to whatever widget holds the focus, so callers first give focus to a widget or show and
    // activate a window, as the designer tests do with view->setFocus().
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
}

// Sends one wheel event with Ctrl held. A delta of 120 is one notch, positive for up, and the
// tests below expect one notch to move one zoom level in or out.
void ctrlWheel(QWidget* viewport, int delta)
{
    // The viewport's centre serves as the local position and, mapped, as the global one, so the
    // event seems to come from over the page.
    const QPointF at = QRectF(viewport->rect()).center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the zoom has already changed when this returns and the caller
    // can compare right away.
    QApplication::sendEvent(viewport, &wheel);
}

// The window lies within the screen's available area, and nothing in it asks
// for more room than that.
void verifyFitsTheScreen(QWidget& window)
{
    // Available geometry leaves out panels and task bars, so the whole frame, title bar included,
    // must lie in the part of the screen the user can use.
    const QRect screen = window.screen()->availableGeometry();
    QVERIFY2(screen.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1 %2x%3 on a screen of %4x%5")
                                                                     .arg(window.objectName())
                                                                     .arg(window.frameGeometry().width())
                                                                     .arg(window.frameGeometry().height())
                                                                     .arg(screen.width())
                                                                     .arg(screen.height())));
    // A window can be placed inside the screen and still have a layout whose minimum height is
    // larger than the screen, so that is checked as well.
    QVERIFY(window.minimumSizeHint().height() <= screen.height());
}

// Designer scene units are millimetres. At 96 dpi one millimetre is 96 / 25.4 ≈ 3.78 px, so a zoom
// level L gives a view scale of about 3.78 × L.
const double kPxPerMm = 96 / 25.4;

} // namespace

class TestPrintingWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Thirty stored lines laid out in the 送货单 format must give at least three pages, so that next,
    // last and Home each land on a different page.
    void previewNavigatesZoomsAndExports()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, QStringLiteral("20240500009"), 30);
        FormPrinter printer(env.session());
        QString error;
        const auto pages = printer.prepareStoredForm(QStringLiteral("20240500009"), QStringLiteral("送货单"), &error);
        QVERIFY2(pages, qPrintable(error));
        QVERIFY(pages->pageCount() >= 3);

        ReportPreview preview(*pages, env.dialogs());
        auto* label = preview.findChild<QLabel*>(u"pageLabel"_s);
        // The page is shown as a pixmap on a QLabel, so its size gives the zoom in pixels.
        auto* view = preview.findChild<QLabel*>(u"pageView"_s);
        QVERIFY(label && view);
        QCOMPARE(label->text(), QStringLiteral("第 1 页 / 共 %1 页").arg(pages->pageCount()));
        // Width at 100% in device pixels: 210 × 96 / 25.4 ≈ 793.7, so 794 px at a pixel ratio of 1
        // or 1587 at 2. One pixel either way allows for rounding.
        const int width100 = view->pixmap().width();
        // A5 landscape at 96 dpi: 210 mm wide.
        QVERIFY(qAbs(width100 - qRound(210 / 25.4 * 96 * preview.devicePixelRatioF())) <= 1);

        preview.findChild<QToolButton*>(u"nextPage"_s)->click();
        QCOMPARE(preview.currentPage(), 1);
        preview.findChild<QToolButton*>(u"lastPage"_s)->click();
        QCOMPARE(preview.currentPage(), pages->pageCount() - 1);
        preview.findChild<QToolButton*>(u"nextPage"_s)->click(); // stays on the last page
        QCOMPARE(preview.currentPage(), pages->pageCount() - 1);
        // currentPage() counts from 0, so Home gives 0 and the last page is pageCount() − 1.
        QTest::keyClick(&preview, Qt::Key_Home);
        QCOMPARE(preview.currentPage(), 0);

        auto* zoom = preview.findChild<QComboBox*>(u"zoomBox"_s);
        zoom->setCurrentIndex(zoom->findText(u"200%"_s));
        // At 200% the pixmap width doubles, e.g. 794 to 1588, with two pixels allowed since each
        // width is rounded.
        QVERIFY(qAbs(view->pixmap().width() - 2 * width100) <= 2);

        // Export asks for a file through the dialog service and writes a PDF there.
        const QString pdf = env.dir() + u"/导出"_s;
        // The queued path answers the save dialog. It has no extension, and the file is looked for
        // with .pdf added, so the export is expected to add the suffix itself.
        env.dialogs().paths.enqueue(pdf);
        preview.findChild<QToolButton*>(u"pdfButton"_s)->click();
        QFile f(pdf + u".pdf"_s);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Every PDF file begins with the bytes %PDF-, so the first five bytes show the export
        // wrote a PDF.
        QVERIFY(f.read(5) == "%PDF-");
    }

    // A long report opens on its first page while the rest is laid out; the
    // pages are all there once the layout ends, and End waits for it.
    void previewOfALongReportFillsInBehindItsFirstPage()
    {
        TestEnv env;
        report::Template tpl;
        // The page is 100 × 100 mm and both bands are 10 mm high, so only a few rows fit on a page
        // and 60000 rows need well over 1000 pages.
        tpl.page.paperWidth = tpl.page.paperHeight = 100;
        report::ReportObject header;
        header.name = u"ph"_s;
        header.text = u"[PAGE]/[PAGES]"_s;
        report::Band ph;
        ph.kind = report::BandKind::PageHeader;
        ph.height = 10;
        ph.objects << header;
        // A copy of the header object, and below a copy of the header band, keeps the same size
        // and style, so only the name, text, kind and dataset need setting.
        report::ReportObject value = header;
        value.name = u"v"_s;
        value.text = u"[ds.v]"_s;
        report::Band data = ph;
        data.kind = report::BandKind::Data;
        data.dataset = u"ds"_s;
        data.objects = {value};
        tpl.bands << ph << data;
        report::DataSet rows({u"v"_s});
        for (int i = 0; i < 60000; ++i)
            rows.addRow({i});
        report::ReportData d;
        d.datasets.insert(u"ds"_s, rows);
        // Laying the report out in the foreground first gives the page count that the background
        // layout must reach.
        const int pages = report::layoutReport(tpl, d).pageCount();
        QVERIFY(pages > 1000);

        // The preview is handed a layout that is still running, so right after it is built only
        // the first page is known and the label says the rest is being laid out.
        ReportPreview preview(report::BackgroundLayout::start(tpl, d, 0), env.dialogs());
        auto* label = preview.findChild<QLabel*>(u"pageLabel"_s);
        QVERIFY(!preview.complete());
        QCOMPARE(label->text(), u"第 1 页 / 正在排版其余页面…"_s);
        // Polls while the event loop runs, for up to a minute, so the background layout's results
        // can reach the preview.
        QTRY_VERIFY_WITH_TIMEOUT(preview.complete(), 60000);
        QCOMPARE(label->text(), QStringLiteral("第 1 页 / 共 %1 页").arg(pages));
        QTest::keyClick(&preview, Qt::Key_End);
        QCOMPARE(preview.currentPage(), pages - 1);

        // A second preview is given End before its layout ends. It must wait until the layout is
        // complete and then go to the true last page, not the last one known so far.
        ReportPreview waiting(report::BackgroundLayout::start(tpl, d, 0), env.dialogs());
        QTest::keyClick(&waiting, Qt::Key_End);
        QVERIFY(waiting.complete());
        QCOMPARE(waiting.currentPage(), pages - 1);
    }

    void previewFitsTheScreenAndZoomsByKeysWheelAndFit()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, QStringLiteral("20240500009"), 30);
        QString error;
        const auto pages = FormPrinter(env.session())
                               .prepareStoredForm(QStringLiteral("20240500009"), QStringLiteral("送货单"), &error);
        QVERIFY2(pages, qPrintable(error));
        ReportPreview preview(*pages, env.dialogs());
        preview.show();
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        verifyFitsTheScreen(preview);

        // Starting at 100%, Ctrl+plus and Ctrl+= each go one level up, 1.0 → 1.25 → 1.5, and three
        // Ctrl+minus go 1.5 → 1.25 → 1.0 → 0.75.
        QCOMPARE(preview.zoom(), 1.0);
        key(Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(preview.zoom(), 1.25);
        key(Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(preview.zoom(), 1.5);
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(preview.zoom(), 0.75);
        auto* viewport = preview.findChild<QScrollArea*>(u"pageArea"_s)->viewport();
        // One wheel notch up from 0.75 gives 1.0 and one down gives 0.75 again, the same levels
        // the keys use, and the zoom box follows with 75%.
        ctrlWheel(viewport, 120);
        QCOMPARE(preview.zoom(), 1.0);
        ctrlWheel(viewport, -120);
        QCOMPARE(preview.zoom(), 0.75);
        auto* zoom = preview.findChild<QComboBox*>(u"zoomBox"_s);
        QCOMPARE(zoom->currentText(), QStringLiteral("75%"));

        // The whole page fits the view; the page width fills it.
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("整页")));
        // deviceIndependentSize divides out the pixel ratio, so the pixmap compares with the
        // viewport in the same logical pixels.
        const QSize shown = preview.findChild<QLabel*>(u"pageView"_s)->pixmap().deviceIndependentSize().toSize();
        QVERIFY(shown.width() <= viewport->width() && shown.height() <= viewport->height());
        // The fitted page must come within 30 px of the view on at least one side, so the fit uses
        // the room and is not a small fixed size.
        QVERIFY(shown.width() >= viewport->width() - 30 || shown.height() >= viewport->height() - 30);
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("页宽")));
        const int width = preview.findChild<QLabel*>(u"pageView"_s)->pixmap().deviceIndependentSize().toSize().width();
        // Fit to width may leave at most 40 px beside the page and must never be wider than the
        // viewport.
        QVERIFY(width <= viewport->width() && width >= viewport->width() - 40);
        // From a fit, Ctrl+plus goes on to the next level above it.
        const double fitted = preview.zoom();
        key(Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(preview.zoom() > fitted);
        QVERIFY(zoom->currentText().endsWith(QLatin1Char('%')));
    }

    void designerFitsTheScreenAndShowsTheWholePage_data()
    {
        QTest::addColumn<double>("paperWidth");
        QTest::addColumn<double>("paperHeight");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("A4 portrait") << 210.0 << 297.0 << false;
        QTest::newRow("A5 landscape") << 148.0 << 210.0 << true;
        QTest::newRow("A4 landscape") << 210.0 << 297.0 << true;
    }
    void designerFitsTheScreenAndShowsTheWholePage()
    {
        // The three rows test each page size and orientation, so that the fit holds for tall and
        // wide pages alike.
        QFETCH(double, paperWidth);
        QFETCH(double, paperHeight);
        QFETCH(bool, landscape);
        TestEnv env;
        ReportDesigner designer(env.dialogs());
        QVERIFY(designer.openFile(env.dir() + u"/新格式.fr3"_s));
        // The page settings go through modify(), the path the designer's own edits take, with the
        // lambda changing the template.
        designer.modify(QStringLiteral("页面设置"), [&](report::Template& t) {
            t.page.paperWidth = paperWidth;
            t.page.paperHeight = paperHeight;
            t.page.orientation = landscape ? report::Orientation::Landscape : report::Orientation::Portrait;
        });
        designer.show();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        verifyFitsTheScreen(designer);

        QGraphicsView* view = designer.findChild<QGraphicsView*>(u"designerView"_s);
        // The page rectangle in scene coordinates, built from the template's page width() and
        // height().
        const QRectF page(0, 0, designer.templ().page.width(), designer.templ().page.height());
        auto pageOnScreen = [&] { return view->mapFromScene(page).boundingRect(); };
        // The fit can be applied by events after the window shows, so the check is retried until
        // it holds or times out.
        QTRY_VERIFY(view->viewport()->rect().contains(pageOnScreen()));
        // Not a stamp: the page takes most of the view one way or the other.
        QVERIFY(pageOnScreen().width() > view->viewport()->width() * 0.6 ||
                pageOnScreen().height() > view->viewport()->height() * 0.6);

        // Ctrl+plus steps to a fixed level; Ctrl+wheel back down.
        auto* zoom = designer.findChild<QComboBox*>(u"zoomBox"_s);
        // m11 is the horizontal scale of the view transform, i.e. pixels per millimetre of scene.
        const double fitted = view->transform().m11();
        view->setFocus();
        key(Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(view->transform().m11() > fitted);
        QVERIFY(zoom->currentText().endsWith(QLatin1Char('%')));
        const double level = zoom->currentData().toDouble();
        // After a step to a fixed level L the scale is kPxPerMm × L, e.g. about 3.78 at 100%.
        // QCOMPARE on doubles compares fuzzily, so rounding in the product does not fail it.
        QCOMPARE(view->transform().m11(), kPxPerMm * level);
        ctrlWheel(view->viewport(), -120);
        // One Ctrl+wheel notch down must take the scale below the level Ctrl+plus reached.
        QVERIFY(view->transform().m11() < kPxPerMm * level);

        // The print option of an object is reachable on the property panel.
        designer.findChild<QAction*>(u"addText"_s)->trigger();
        // Adding a text object selects it, so the property panel shows the object's fields,
        // propVisible among them.
        auto* print = designer.findChild<QCheckBox*>(u"propVisible"_s);
        auto* area = designer.findChild<QScrollArea*>(u"propertyArea"_s);
        area->ensureWidgetVisible(print);
        QVERIFY(print->isVisible());
        // isVisible() stays true for a child that is scrolled out of sight, so the box's
        // rectangle, mapped into the viewport, must also lie inside it.
        QVERIFY(area->viewport()->rect().contains(QRect(print->mapTo(area->viewport(), QPoint()), print->size())));
    }

    void designerEscapeAsksToSave_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("open");
        // The answer is stored as an int for the data column. Yes saves and closes, No closes
        // without saving, and Cancel keeps the designer open with the file unchanged.
        QTest::newRow("save") << int(DialogService::Answer::Yes) << true << false;
        QTest::newRow("discard") << int(DialogService::Answer::No) << false << false;
        QTest::newRow("cancel") << int(DialogService::Answer::Cancel) << false << true;
    }
    void designerEscapeAsksToSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(bool, open);
        TestEnv env;
        const QString file = env.dir() + u"/送货单.fr3"_s;
        // The file's bytes before any edit. If it can't be read this is an empty array, and the
        // byte comparison after the save question still works.
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ReportDesigner designer(env.dialogs());
        QVERIFY(designer.openFile(file));
        designer.show();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        QVERIFY(designer.selectObject(u"shdno"_s));
        QGraphicsView* view = designer.findChild<QGraphicsView*>(u"designerView"_s);
        view->setFocus();
        // Moving the selected object one step marks the template as changed, so Escape has
        // something to ask about.
        key(Qt::Key_Right);

        // The answer must be queued before Escape, because the question is asked while the key is
        // being handled.
        env.dialogs().choices.enqueue(static_cast<DialogService::Answer>(answer));
        key(Qt::Key_Escape);
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("choice"));
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("报表格式已修改，是否保存？"));
        QCOMPARE(designer.isVisible(), open);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The bytes on disk differ from before only when the designer saved.
        QCOMPARE(f.readAll() != before, saved);

        // Without changes, Esc closes at once.
        if (open) {
            // Undoing the only move leaves the template as it was opened, so the next Escape
            // closes at once and no second dialog is recorded.
            designer.undoStack()->undo();
            key(Qt::Key_Escape);
            QVERIFY(!designer.isVisible());
            QCOMPARE(env.dialogs().shown.size(), 1);
        }
    }

    void designerMovesWithArrowKeysUndoesAndSaves()
    {
        TestEnv env;
        const QString file = env.dir() + u"/送货单.fr3"_s;
        report::Template before;
        QVERIFY(report::loadTemplate(file, &before, nullptr));
        const double x0 = before.findObject(u"shdno"_s)->x;
        const double y0 = before.findObject(u"shdno"_s)->y;

        ReportDesigner designer(env.dialogs());
        QVERIFY(designer.openFile(file));
        designer.show();
        // Lookup by name ignores case here: SHDNO selects the object named shdno.
        QVERIFY(designer.selectObject(u"SHDNO"_s));
        QGraphicsView* view = designer.findChild<QGraphicsView*>(u"designerView"_s);
        view->setFocus();
        // A plain arrow moves the selected object by 1 mm: two Right give x0 + 2 and one Down
        // gives y0 + 1.
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->x, x0 + 2);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->y, y0 + 1);
        // The property panel follows.
        QCOMPARE(designer.findChild<QDoubleSpinBox*>(u"propX"_s)->value(), x0 + 2);

        // Each key press is its own undo step. The first undo takes back the Down, the second one
        // Right, leaving x0 + 1, and redo puts it back to x0 + 2.
        designer.findChild<QAction*>(u"undoAction"_s)->trigger();
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->y, y0);
        designer.findChild<QAction*>(u"undoAction"_s)->trigger();
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->x, x0 + 1);
        designer.findChild<QAction*>(u"redoAction"_s)->trigger();
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->x, x0 + 2);
        // Shift+arrow resizes; Ctrl+arrow moves by a tenth of a millimetre.
        const double w0 = designer.templ().findObject(u"shdno"_s)->width;
        // Shift+Left makes the object 1 mm narrower and leaves its position as it was.
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->width, w0 - 1);
        designer.undoStack()->undo();
        // With the resize undone, Ctrl+Left moves 0.1 mm left: x0 + 2 − 0.1 = x0 + 1.9.
        QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->x, x0 + 1.9);

        // A property typed into the panel is one more undo step.
        auto* size = designer.findChild<QDoubleSpinBox*>(u"propFontSize"_s);
        // setValue fires the same change signal as typing, so the panel's edit reaches the
        // template as an undo step.
        size->setValue(14);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->font.pointSize, 14.0);

        designer.findChild<QAction*>(u"saveAction"_s)->trigger();
        // The saved file is read back with loadTemplate, so the check covers what reached the disk
        // and not only the designer's memory.
        QVERIFY(designer.savedOnce());
        report::Template after;
        QVERIFY(report::loadTemplate(file, &after, nullptr));
        QCOMPARE(after.findObject(u"shdno"_s)->x, x0 + 1.9);
        QCOMPARE(after.findObject(u"shdno"_s)->font.pointSize, 14.0);

        // The next print shows the move.
        formsfixture::storeSampleForm(env, QStringLiteral("20240500010"), 1);
        FormPrinter printer(env.session());
        QString error;
        const auto pages = printer.prepareStoredForm(QStringLiteral("20240500010"), QStringLiteral("送货单"), &error);
        QVERIFY(pages);
        const report::Primitive* p = pages->pages[0].find(u"shdno"_s);
        QVERIFY(p);
        // Expected x = 8 mm margin + x0 + 1.9 + 0.5 mm inset, passed through report::toHmm. For
        // example, x0 = 20 gives 30.4 before the conversion.
        QCOMPARE(p->rect.x(), report::toHmm(8 + x0 + 1.9 + 0.5)); // margin + x + text inset
        designer.close();
    }

    void designerAddsAndDeletesObjectsAndBands()
    {
        TestEnv env;
        const QString file = env.dir() + u"/新格式.fr3"_s;
        ReportDesigner designer(env.dialogs());
        // No file exists at this path yet, and openFile still succeeds and starts a new template.
        QVERIFY(designer.openFile(file)); // a new template
        const int bands = designer.templ().bands.size();
        // The test relies on index 7 of the band kind box being the page footer, which the next
        // check confirms.
        designer.findChild<QComboBox*>(u"newBandKind"_s)->setCurrentIndex(7); // page footer
        designer.findChild<QAction*>(u"addBand"_s)->trigger();
        QCOMPARE(designer.templ().bands.size(), bands + 1);
        QCOMPARE(designer.templ().bands.last().kind, report::BandKind::PageFooter);
        designer.findChild<QAction*>(u"addBarcode"_s)->trigger();
        QCOMPARE(designer.templ().bands.last().objects.size(), 1);
        QCOMPARE(designer.templ().bands.last().objects[0].kind, report::ObjectKind::Barcode);
        designer.findChild<QAction*>(u"deleteAction"_s)->trigger();
        QVERIFY(designer.templ().bands.last().objects.isEmpty());
        // With its object deleted the empty band is what remains selected, so a second delete
        // removes the band itself and the count returns to where it began.
        designer.findChild<QAction*>(u"deleteAction"_s)->trigger(); // the empty band now
        QCOMPARE(designer.templ().bands.size(), bands);
        // Undo brings all of it back, step by step.
        designer.undoStack()->undo();
        designer.undoStack()->undo();
        QCOMPARE(designer.templ().bands.last().objects.size(), 1);
        // Closing with changes asks; No leaves the file unwritten.
        env.dialogs().choices.enqueue(DialogService::Answer::No);
        // reject() goes through the same close check as Escape, so the queued No is used and the
        // new template is never written.
        designer.reject();
        QVERIFY(!QFile::exists(file));
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("报表格式已修改，是否保存？"));
    }

    void designerRefusesADamagedFile()
    {
        TestEnv env;
        const QString file = env.dir() + u"/坏.fr3"_s;
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a template");
        f.close();
        ReportDesigner designer(env.dialogs());
        // Text that is not a template is refused, and the error message names the file.
        QVERIFY(!designer.openFile(file));
        QVERIFY(env.dialogs().last()->text.contains(QStringLiteral("坏.fr3")));
    }
};

QTEST_MAIN(TestPrintingWindows)
#include "test_printing_windows.moc"
