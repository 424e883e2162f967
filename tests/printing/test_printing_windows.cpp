#include "common/FormsFixture.h"

#include "forms/FormPrinting.h"
#include "printing/Renderer.h"
#include "printing/TemplateFile.h"
#include "printing/widgets/ReportDesigner.h"
#include "printing/widgets/ReportPreview.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using namespace Qt::StringLiterals;

class TestPrintingWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        auto* view = preview.findChild<QLabel*>(u"pageView"_s);
        QVERIFY(label && view);
        QCOMPARE(label->text(), QStringLiteral("第 1 页 / 共 %1 页").arg(pages->pageCount()));
        const int width100 = view->pixmap().width();
        // A5 landscape at 96 dpi: 210 mm wide.
        QVERIFY(qAbs(width100 - qRound(210 / 25.4 * 96 * preview.devicePixelRatioF())) <= 1);

        preview.findChild<QToolButton*>(u"nextPage"_s)->click();
        QCOMPARE(preview.currentPage(), 1);
        preview.findChild<QToolButton*>(u"lastPage"_s)->click();
        QCOMPARE(preview.currentPage(), pages->pageCount() - 1);
        preview.findChild<QToolButton*>(u"nextPage"_s)->click(); // stays on the last page
        QCOMPARE(preview.currentPage(), pages->pageCount() - 1);
        QTest::keyClick(&preview, Qt::Key_Home);
        QCOMPARE(preview.currentPage(), 0);

        auto* zoom = preview.findChild<QComboBox*>(u"zoomBox"_s);
        zoom->setCurrentIndex(zoom->findText(u"200%"_s));
        QVERIFY(qAbs(view->pixmap().width() - 2 * width100) <= 2);

        // Export asks for a file through the dialog service and writes a PDF there.
        const QString pdf = env.dir() + u"/导出"_s;
        env.dialogs().paths.enqueue(pdf);
        preview.findChild<QToolButton*>(u"pdfButton"_s)->click();
        QFile f(pdf + u".pdf"_s);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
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
        QVERIFY(designer.selectObject(u"SHDNO"_s));
        QGraphicsView* view = designer.findChild<QGraphicsView*>(u"designerView"_s);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->x, x0 + 2);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->y, y0 + 1);
        // The property panel follows.
        QCOMPARE(designer.findChild<QDoubleSpinBox*>(u"propX"_s)->value(), x0 + 2);

        designer.findChild<QAction*>(u"undoAction"_s)->trigger();
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->y, y0);
        designer.findChild<QAction*>(u"undoAction"_s)->trigger();
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->x, x0 + 1);
        designer.findChild<QAction*>(u"redoAction"_s)->trigger();
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->x, x0 + 2);
        // Shift+arrow resizes; Ctrl+arrow moves by a tenth of a millimetre.
        const double w0 = designer.templ().findObject(u"shdno"_s)->width;
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->width, w0 - 1);
        designer.undoStack()->undo();
        QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->x, x0 + 1.9);

        // A property typed into the panel is one more undo step.
        auto* size = designer.findChild<QDoubleSpinBox*>(u"propFontSize"_s);
        size->setValue(14);
        QCOMPARE(designer.templ().findObject(u"shdno"_s)->font.pointSize, 14.0);

        designer.findChild<QAction*>(u"saveAction"_s)->trigger();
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
        QCOMPARE(p->rect.x(), report::toHmm(8 + x0 + 1.9 + 0.5)); // margin + x + text inset
        designer.close();
    }

    void designerAddsAndDeletesObjectsAndBands()
    {
        TestEnv env;
        const QString file = env.dir() + u"/新格式.fr3"_s;
        ReportDesigner designer(env.dialogs());
        QVERIFY(designer.openFile(file)); // a new template
        const int bands = designer.templ().bands.size();
        designer.findChild<QComboBox*>(u"newBandKind"_s)->setCurrentIndex(7); // page footer
        designer.findChild<QAction*>(u"addBand"_s)->trigger();
        QCOMPARE(designer.templ().bands.size(), bands + 1);
        QCOMPARE(designer.templ().bands.last().kind, report::BandKind::PageFooter);
        designer.findChild<QAction*>(u"addBarcode"_s)->trigger();
        QCOMPARE(designer.templ().bands.last().objects.size(), 1);
        QCOMPARE(designer.templ().bands.last().objects[0].kind, report::ObjectKind::Barcode);
        designer.findChild<QAction*>(u"deleteAction"_s)->trigger();
        QVERIFY(designer.templ().bands.last().objects.isEmpty());
        designer.findChild<QAction*>(u"deleteAction"_s)->trigger(); // the empty band now
        QCOMPARE(designer.templ().bands.size(), bands);
        // Undo brings all of it back, step by step.
        designer.undoStack()->undo();
        designer.undoStack()->undo();
        QCOMPARE(designer.templ().bands.last().objects.size(), 1);
        // Closing with changes asks; No leaves the file unwritten.
        env.dialogs().answers.enqueue(false);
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
        QVERIFY(!designer.openFile(file));
        QVERIFY(env.dialogs().last()->text.contains(QStringLiteral("坏.fr3")));
    }
};

QTEST_MAIN(TestPrintingWindows)
#include "test_printing_windows.moc"
