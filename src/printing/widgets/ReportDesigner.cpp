/*
 * A dialog that edits a report template: bands stacked down a page, each holding positioned
 * objects, with the page drawn to scale in a graphics scene and a side panel of properties for the
 * page, the selected band or the selected object. The template in m_tpl is the one source the
 * scene, band list and panels are rebuilt from, by rebuildScene and refreshPanel. Every change,
 * whether from a panel field, a toolbar action, a key nudge or a mouse drag, builds a new template
 * and pushes a SnapshotCommand. QUndoStack::push runs redo at once, which calls applyTemplate and
 * rebuilds everything. m_updating is held while widgets are filled from the template, so their
 * change signals are not taken as edits. The selection is kept as band and object indices, which
 * applyTemplate clamps after each swap.
 */
#include "printing/widgets/ReportDesigner.h"

#include "printing/TemplateFile.h"
#include "printing/widgets/DesignerItems.h"
#include "printing/widgets/PageViewTools.h"
#include "session/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace report;

namespace {

// Scene coordinates are millimetres. At 96 pixels per inch one mm is about 3.78 pixels, the factor
// applyZoom uses to turn mm into screen pixels at 100%.
constexpr double kPxPerMm = 96.0 / 25.4;

// Every edit swaps the whole template: simple, and templates are small.
class SnapshotCommand : public QUndoCommand {
public:
    // Keeps full copies of the template before and after an edit, and undo and redo each hand one
    // copy to applyTemplate. Because QUndoStack::push calls redo immediately, pushing a command is
    // what applies an edit.
    SnapshotCommand(ReportDesigner* designer, Template before, Template after, const QString& text)
        : QUndoCommand(text), m_designer(designer), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void undo() override { m_designer->applyTemplate(m_before); }
    void redo() override { m_designer->applyTemplate(m_after); }

private:
    // Not owned. The destructor clears the undo stack, so no command outlives the window it points
    // to.
    ReportDesigner* m_designer;
    Template m_before;
    Template m_after;
};

// A millimetre field with two decimals and half-mm steps. Keyboard tracking is off, so
// valueChanged fires only when typing is finished: typing 12.5 gives one edit and one undo step
// rather than one per keystroke.
QDoubleSpinBox* mmBox(QWidget* parent, const QString& name, double min = -1000, double max = 2000)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setDecimals(2);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    s->setKeyboardTracking(false);
    return s;
}

QLineEdit* lineEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

// The label is made the field's buddy, so its mnemonic moves focus to the field.
void addRow(QFormLayout* form, const QString& caption, QWidget* field)
{
    auto* label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    form->addRow(label, field);
}

// Background colour of a band by kind. Page header and footer share one colour, and kinds not
// listed fall to the default.
QColor bandTint(BandKind kind)
{
    switch (kind) {
    case BandKind::Data:
        return QColor(235, 245, 255);
    case BandKind::PageHeader:
    case BandKind::PageFooter:
        return QColor(245, 245, 235);
    case BandKind::ColumnHeader:
        return QColor(240, 250, 240);
    default:
        return QColor(250, 245, 240);
    }
}

// The stem handed to uniqueObjectName for a new object's name. The trailing return covers values
// outside the listed kinds.
QString objectPrefix(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("Memo");
    case ObjectKind::Picture:
        return QStringLiteral("Picture");
    case ObjectKind::Barcode:
        return QStringLiteral("Barcode");
    case ObjectKind::Line:
        return QStringLiteral("Line");
    case ObjectKind::Rect:
        return QStringLiteral("Shape");
    }
    return QStringLiteral("Object");
}

} // namespace

// The undo stack must exist before buildUi, because buildUi creates the undo and redo actions from
// it.
ReportDesigner::ReportDesigner(DialogService& dialogs, QWidget* parent) : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    fillAvailableScreen(*this);
    m_undo = new QUndoStack(this);
    buildUi();
}

ReportDesigner::~ReportDesigner()
{
    // Commands refer to this window; drop them before the scene goes.
    m_undo->clear();
    // The scene outlives the template it shows (it is a child deleted later):
    // its items must not report selection changes into a half-destroyed window.
    disconnect(m_scene, nullptr, this, nullptr);
    delete m_scene;
    m_scene = nullptr;
}

// Lays out a toolbar over a splitter that holds the page view and a scrolling side column with the
// band list and the property panels. The editing actions end in modify, addObject, addBand or
// deleteSelected, all of which push undo commands.
void ReportDesigner::buildUi()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("designerBar"));
    // Adds a named toolbar action wired to slot and returns it, so a caller can attach a shortcut.
    auto addAction = [&](const QString& name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addAction(QStringLiteral("saveAction"), QStringLiteral("保存"), [this] {
        save();
    })->setShortcut(QKeySequence::Save);
    QAction* undo = m_undo->createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcut(QKeySequence::Redo);
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();
    addAction(QStringLiteral("addText"), QStringLiteral("文本"), [this] { addObject(ObjectKind::Text); });
    addAction(QStringLiteral("addPicture"), QStringLiteral("图片"), [this] { addObject(ObjectKind::Picture); });
    addAction(QStringLiteral("addBarcode"), QStringLiteral("条码"), [this] { addObject(ObjectKind::Barcode); });
    addAction(QStringLiteral("addLine"), QStringLiteral("直线"), [this] { addObject(ObjectKind::Line); });
    addAction(QStringLiteral("addRect"), QStringLiteral("矩形"), [this] { addObject(ObjectKind::Rect); });
    bar->addSeparator();
    m_newBandKind = new QComboBox(bar);
    m_newBandKind->setObjectName(QStringLiteral("newBandKind"));
    m_newBandKind->setAccessibleName(QStringLiteral("区域类型"));
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::ColumnHeader, BandKind::GroupHeader,
                       BandKind::Data, BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter})
        m_newBandKind->addItem(bandKindCaption(k), static_cast<int>(k));
    // Index 4 is the Data entry in the list above, the default kind for 加区域.
    m_newBandKind->setCurrentIndex(4);
    bar->addWidget(m_newBandKind);
    addAction(QStringLiteral("addBand"), QStringLiteral("加区域"),
              [this] { addBand(static_cast<BandKind>(m_newBandKind->currentData().toInt())); });
    addAction(QStringLiteral("deleteAction"), QStringLiteral("删除"), [this] { deleteSelected(); });
    bar->addSeparator();
    addAction(QStringLiteral("backgroundAction"), QStringLiteral("背景图片"), [this] { chooseBackground(); });
    // This goes through modify, so clearing when there is no background pushes nothing.
    addAction(QStringLiteral("clearBackground"), QStringLiteral("清除背景"),
              [this] { modify(QStringLiteral("清除背景"), [](Template& t) { t.background = QImage(); }); });
    auto* gridLabel = new QLabel(QStringLiteral(" 网格："), bar);
    m_gridBox = new QComboBox(bar);
    m_gridBox->setObjectName(QStringLiteral("gridBox"));
    gridLabel->setBuddy(m_gridBox);
    for (double g : {0.5, 1.0, 2.0, 2.5, 5.0})
        m_gridBox->addItem(QStringLiteral("%1 mm").arg(g), g);
    m_gridBox->setCurrentIndex(1);
    bar->addWidget(gridLabel);
    bar->addWidget(m_gridBox);
    // A new grid rebuilds the scene, so each object item is created again with the new snap step.
    connect(m_gridBox, &QComboBox::currentIndexChanged, this, [this] {
        m_grid = m_gridBox->currentData().toDouble();
        rebuildScene();
    });
    auto* zoomLabel = new QLabel(QStringLiteral(" 缩放："), bar);
    m_zoomBox = new ZoomBox(bar);
    // The window opens with the whole page fitted. applyZoom recomputes the zoom on zoomChosen and
    // on viewport resizes.
    m_zoomBox->chooseFit(ZoomBox::Fit::WholePage);
    zoomLabel->setBuddy(m_zoomBox);
    bar->addWidget(zoomLabel);
    bar->addWidget(m_zoomBox);
    connect(m_zoomBox, &ZoomBox::zoomChosen, this, &ReportDesigner::applyZoom);
    bar->addSeparator();
    addAction(QStringLiteral("closeAction"), QStringLiteral("关闭"), [this] { reject(); });

    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, this);
    m_view->setObjectName(QStringLiteral("designerView"));
    m_view->setAccessibleName(QStringLiteral("报表页面"));
    m_view->setBackgroundBrush(QColor(128, 128, 128));
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    // Key presses arrive at the view or its viewport, and resizes at the viewport; eventFilter
    // handles both.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_zoomBox->watch(this, m_view->viewport());
    // Clicking items or selecting them with the rubber band updates m_selBand, m_selObject and the
    // panel.
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &ReportDesigner::sceneSelectionChanged);

    m_bandList = new QListWidget(this);
    m_bandList->setObjectName(QStringLiteral("bandList"));
    m_bandList->setAccessibleName(QStringLiteral("区域"));
    // Row 0 is the page, and row n is band n-1.
    connect(m_bandList, &QListWidget::currentRowChanged, this, &ReportDesigner::bandListChanged);

    // refreshPanel relies on this stack order: 0 page, 1 band, 2 object.
    m_panels = new QStackedWidget(this);
    m_panels->addWidget(buildPagePanel());
    m_panels->addWidget(buildBandPanel());
    m_panels->addWidget(buildObjectPanel());

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(new QLabel(QStringLiteral("区域："), side));
    sideLayout->addWidget(m_bandList, 1);
    sideLayout->addWidget(m_panels, 2);

    // The property panel scrolls where the screen is too low for all of it.
    auto* sideScroll = new QScrollArea(this);
    sideScroll->setObjectName(QStringLiteral("propertyArea"));
    sideScroll->setWidget(side);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wide enough for the panel plus a vertical scrollbar, so the form never needs horizontal
    // scrolling when it scrolls vertically.
    sideScroll->setMinimumWidth(side->sizeHint().width() + sideScroll->verticalScrollBar()->sizeHint().width());

    auto* split = new QSplitter(this);
    split->addWidget(m_view);
    split->addWidget(sideScroll);
    split->setStretchFactor(0, 1);
    // The initial split of the width. The stretch factor gives any extra width to the page view.
    split->setSizes({880, 320});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
}

// Every field feeds objectFieldEdited, which writes all fields back at once. Text fields report on
// editingFinished, so a text edit is taken when focus leaves the field or Enter is pressed, not on
// each keystroke.
QWidget* ReportDesigner::buildObjectPanel()
{
    auto* w = new QWidget(this);
    auto* form = new QFormLayout(w);
    m_name = lineEdit(w, QStringLiteral("propName"));
    m_text = lineEdit(w, QStringLiteral("propText"));
    m_x = mmBox(w, QStringLiteral("propX"));
    m_y = mmBox(w, QStringLiteral("propY"));
    // Sizes may be zero (a line has height 0) but not negative. Positions may be negative, down to
    // -1000 mm.
    m_w = mmBox(w, QStringLiteral("propWidth"), 0);
    m_h = mmBox(w, QStringLiteral("propHeight"), 0);
    m_font = new QComboBox(w);
    m_font->setObjectName(QStringLiteral("propFont"));
    m_font->setEditable(true);
    m_font->addItems({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("WenQuanYi Zen Hei Mono")});
    m_fontSize = new QDoubleSpinBox(w);
    m_fontSize->setObjectName(QStringLiteral("propFontSize"));
    m_fontSize->setRange(1, 200);
    m_fontSize->setDecimals(1);
    m_fontSize->setKeyboardTracking(false);
    m_bold = checkBox(w, QStringLiteral("propBold"), QStringLiteral("粗体"));
    m_align = new QComboBox(w);
    m_align->setObjectName(QStringLiteral("propAlign"));
    // The item order must match the HAlign values, because refreshPanel and objectFieldEdited cast
    // between the index and the enum.
    m_align->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    m_format = lineEdit(w, QStringLiteral("propFormat"));
    m_format->setPlaceholderText(QStringLiteral("如 #,##0.00 或 yyyy年MM月dd日"));
    m_visible = checkBox(w, QStringLiteral("propVisible"), QStringLiteral("打印"));
    m_wrap = checkBox(w, QStringLiteral("propWrap"), QStringLiteral("自动换行"));
    m_frame = checkBox(w, QStringLiteral("propFrame"), QStringLiteral("边框"));
    m_barcodeType = new QComboBox(w);
    m_barcodeType->setObjectName(QStringLiteral("propBarcodeType"));
    m_barcodeType->addItems({QStringLiteral("Code 128"), QStringLiteral("EAN-13")});
    // The module width ranges from 0.05 to 5 mm, in 0.01 mm steps with three decimals.
    m_module = mmBox(w, QStringLiteral("propModule"), 0.05, 5);
    m_module->setDecimals(3);
    m_module->setSingleStep(0.01);
    addRow(form, QStringLiteral("名称："), m_name);
    addRow(form, QStringLiteral("内容："), m_text);
    addRow(form, QStringLiteral("左："), m_x);
    addRow(form, QStringLiteral("上："), m_y);
    addRow(form, QStringLiteral("宽："), m_w);
    addRow(form, QStringLiteral("高："), m_h);
    addRow(form, QStringLiteral("字体："), m_font);
    addRow(form, QStringLiteral("字号："), m_fontSize);
    addRow(form, QStringLiteral("对齐："), m_align);
    addRow(form, QStringLiteral("格式："), m_format);
    addRow(form, QStringLiteral("条码类型："), m_barcodeType);
    addRow(form, QStringLiteral("模块宽度："), m_module);
    form->addRow(m_bold);
    form->addRow(m_wrap);
    form->addRow(m_frame);
    form->addRow(m_visible);
    for (QLineEdit* e : {m_name, m_text, m_format})
        connect(e, &QLineEdit::editingFinished, this, &ReportDesigner::objectFieldEdited);
    for (QDoubleSpinBox* s : {m_x, m_y, m_w, m_h, m_fontSize, m_module})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::objectFieldEdited);
    for (QCheckBox* c : {m_bold, m_visible, m_wrap, m_frame})
        connect(c, &QCheckBox::toggled, this, &ReportDesigner::objectFieldEdited);
    for (QComboBox* c : {m_align, m_barcodeType})
        connect(c, &QComboBox::currentIndexChanged, this, &ReportDesigner::objectFieldEdited);
    connect(m_font, &QComboBox::currentTextChanged, this, &ReportDesigner::objectFieldEdited);
    return w;
}

// Fields for the selected band. Height, column count, dataset and grouping expression each go to
// bandFieldEdited.
QWidget* ReportDesigner::buildBandPanel()
{
    auto* w = new QWidget(this);
    auto* form = new QFormLayout(w);
    m_bandHeight = mmBox(w, QStringLiteral("bandHeight"), 0);
    m_dataset = lineEdit(w, QStringLiteral("bandDataset"));
    m_columns = new QSpinBox(w);
    m_columns->setObjectName(QStringLiteral("bandColumns"));
    // A band has from 1 to 20 columns.
    m_columns->setRange(1, 20);
    m_columns->setKeyboardTracking(false);
    m_group = lineEdit(w, QStringLiteral("bandGroup"));
    addRow(form, QStringLiteral("高度："), m_bandHeight);
    addRow(form, QStringLiteral("数据集："), m_dataset);
    addRow(form, QStringLiteral("分栏数："), m_columns);
    addRow(form, QStringLiteral("分组条件："), m_group);
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::bandFieldEdited);
    connect(m_columns, &QSpinBox::valueChanged, this, &ReportDesigner::bandFieldEdited);
    connect(m_dataset, &QLineEdit::editingFinished, this, &ReportDesigner::bandFieldEdited);
    connect(m_group, &QLineEdit::editingFinished, this, &ReportDesigner::bandFieldEdited);
    return w;
}

// Paper width and height have a 10 mm floor, and margins run from 0 to 500 mm.
QWidget* ReportDesigner::buildPagePanel()
{
    auto* w = new QWidget(this);
    auto* form = new QFormLayout(w);
    m_paperW = mmBox(w, QStringLiteral("paperWidth"), 10);
    m_paperH = mmBox(w, QStringLiteral("paperHeight"), 10);
    m_orientation = new QComboBox(w);
    m_orientation->setObjectName(QStringLiteral("orientation"));
    m_orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    addRow(form, QStringLiteral("纸宽："), m_paperW);
    addRow(form, QStringLiteral("纸高："), m_paperH);
    addRow(form, QStringLiteral("方向："), m_orientation);
    // The order left, top, right, bottom is shared with refreshPanel and pageFieldEdited, which
    // index m_margins the same way.
    const QString names[4] = {QStringLiteral("marginLeft"), QStringLiteral("marginTop"), QStringLiteral("marginRight"),
                              QStringLiteral("marginBottom")};
    const QString captions[4] = {QStringLiteral("左边距："), QStringLiteral("上边距："), QStringLiteral("右边距："),
                                 QStringLiteral("下边距：")};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = mmBox(w, names[i], 0, 500);
        addRow(form, captions[i], m_margins[i]);
        connect(m_margins[i], &QDoubleSpinBox::valueChanged, this, &ReportDesigner::pageFieldEdited);
    }
    connect(m_paperW, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::pageFieldEdited);
    connect(m_paperH, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::pageFieldEdited);
    connect(m_orientation, &QComboBox::currentIndexChanged, this, &ReportDesigner::pageFieldEdited);
    return w;
}

// Loads file, or starts a new template when the file does not exist yet. On a load error it shows
// the message and returns false, leaving the current template, file and undo history untouched.
bool ReportDesigner::openFile(const QString& file)
{
    Template tpl;
    if (QFileInfo::exists(file)) {
        QString error;
        if (!loadTemplate(file, &tpl, &error)) {
            m_dialogs.message(QStringLiteral("提示信息"), error, DialogService::Icon::Exclamation);
            return false;
        }
    } else {
        // A new format starts as an empty A4 page with a title and a data band.
        Band title;
        title.kind = BandKind::ReportTitle;
        title.height = 20;
        Band data;
        data.kind = BandKind::Data;
        // New data bands get the dataset name sdbst, both here and in addBand.
        data.dataset = QStringLiteral("sdbst");
        data.height = 7;
        tpl.bands << title << data;
        tpl.title = QFileInfo(file).completeBaseName();
    }
    m_file = file;
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(QFileInfo(file).fileName()));
    // The history is cleared and the selection reset before applying, so the loaded template is
    // the base state. setClean afterwards makes it count as unmodified.
    m_undo->clear();
    m_selBand = m_selObject = -1;
    applyTemplate(tpl);
    m_undo->setClean();
    return true;
}

// Writes m_tpl to m_file. Success marks the undo stack clean, so reject stops asking, and sets
// m_saved. On failure the error is shown and neither flag changes.
bool ReportDesigner::save()
{
    QString error;
    if (!saveTemplate(m_tpl, m_file, &error)) {
        m_dialogs.message(QStringLiteral("提示信息"), error, DialogService::Icon::Exclamation);
        return false;
    }
    m_undo->setClean();
    m_saved = true;
    return true;
}

// Asks before closing only when the undo stack is off its clean state. Yes saves, and the dialog
// stays open if saving fails; No discards the changes; Cancel keeps editing. Undoing back to the
// last save counts as clean again, so no question is asked then.
void ReportDesigner::reject()
{
    if (!m_undo->isClean()) {
        switch (
            m_dialogs.questionWithCancel(QStringLiteral("提示信息"), QStringLiteral("报表格式已修改，是否保存？"))) {
        case DialogService::Answer::Yes:
            if (!save())
                return;
            break;
        case DialogService::Answer::No:
            break;
        case DialogService::Answer::Cancel:
            return;
        }
    }
    QDialog::reject();
}

// Example: an A4 page 210 mm wide has a scene 230 mm wide, about 869 px at 100%. If zoomFor picks
// 0.75, the scale is about 2.83 px per mm.
void ReportDesigner::applyZoom()
{
    // Pixels at 100%: the scene shows the page with a border of 10 mm.
    const QSizeF scene = m_scene->sceneRect().size() * kPxPerMm;
    QSizeF view = m_view->maximumViewportSize();
    if (m_zoomBox->fit() == ZoomBox::Fit::PageWidth)
        view.rwidth() -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    // zoomFor works in pixels at 100%, so its factor is multiplied by px per mm to map scene mm to
    // screen pixels. Two pixels are held back in each dimension.
    const double scale = kPxPerMm * m_zoomBox->zoomFor(scene, view - QSizeF(2, 2));
    m_view->setTransform(QTransform::fromScale(scale, scale));
}

// Applies change to a copy and pushes the copy as one undo step named text. If the serialized
// forms are equal, as when a field is left without a change, nothing is pushed. The push runs
// redo, which installs the copy through applyTemplate.
void ReportDesigner::modify(const QString& text, const std::function<void(Template&)>& change)
{
    Template after = m_tpl;
    change(after);
    if (serializeTemplate(after) == serializeTemplate(m_tpl))
        return;
    m_undo->push(new SnapshotCommand(this, m_tpl, std::move(after), text));
}

// Called on open, undo and redo. The indices are checked against the new template: a band index
// past the end clears both indices, and an object index past its band's end clears only the
// object. For example, undoing an added object leaves its band selected.
void ReportDesigner::applyTemplate(const Template& tpl)
{
    m_tpl = tpl;
    if (m_selBand >= m_tpl.bands.size())
        m_selBand = m_selObject = -1;
    if (m_selBand >= 0 && m_selObject >= m_tpl.bands[m_selBand].objects.size())
        m_selObject = -1;
    rebuildScene();
}

// The top of each band in page mm, in the order of m_tpl.bands. Bands stack down from the top
// margin, while a page footer is pinned to the bottom margin and does not push later bands down.
// Example: a 297 mm page with 10 mm margins, a 20 mm title, a 7 mm data band and an 8 mm footer
// gives tops of 10, 30 and 279.
QVector<double> ReportDesigner::bandTops() const
{
    QVector<double> tops;
    double y = m_tpl.page.marginTop;
    for (const Band& b : m_tpl.bands) {
        if (b.kind == BandKind::PageFooter) {
            tops << m_tpl.page.height() - m_tpl.page.marginBottom - b.height;
        } else {
            tops << y;
            y += b.height;
        }
    }
    return tops;
}

// Discards and redraws every item from m_tpl, then refills the band list and the panel. m_updating
// is held while the scene is cleared and the list row is set, so the selection and row signals
// these cause are not taken as user choices.
void ReportDesigner::rebuildScene()
{
    m_updating = true;
    m_scene->clear();
    const PageSetup& page = m_tpl.page;
    m_scene->addRect(QRectF(0, 0, page.width(), page.height()), QPen(Qt::black, 0), Qt::white);
    if (!m_tpl.background.isNull()) {
        auto* bg = m_scene->addPixmap(QPixmap::fromImage(m_tpl.background));
        bg->setTransformationMode(Qt::SmoothTransformation);
        // Scaled so the image spans the page width in mm: a scan 2480 px wide on a 210 mm page
        // gets a scale of about 0.085.
        bg->setScale(page.width() / m_tpl.background.width());
        bg->setOpacity(m_tpl.backgroundOpacity);
        // Z order: page 0, scan 1, margin frame and bands 2, and the selected band 3, so its solid
        // outline is drawn over its neighbours.
        bg->setZValue(1);
    }
    m_scene
        ->addRect(QRectF(page.marginLeft, page.marginTop, page.printableWidth(),
                         page.height() - page.marginTop - page.marginBottom),
                  QPen(QColor(180, 180, 180), 0, Qt::DashLine))
        ->setZValue(2);
    const QVector<double> tops = bandTops();
    for (int b = 0; b < m_tpl.bands.size(); ++b) {
        const Band& band = m_tpl.bands[b];
        QColor tint = bandTint(band.kind);
        // Over a scan the bands turn translucent, so the form below shows through.
        tint.setAlpha(m_tpl.background.isNull() ? 255 : 90);
        auto* area = m_scene->addRect(QRectF(page.marginLeft, tops[b], page.printableWidth(), band.height),
                                      QPen(QColor(120, 120, 200), 0, Qt::DashLine), tint);
        // A band is highlighted only when it is selected without an object.
        area->setZValue(b == m_selBand && m_selObject < 0 ? 3 : 2);
        if (b == m_selBand && m_selObject < 0)
            area->setPen(QPen(QColor(0, 120, 215), 0));
        auto* caption = m_scene->addSimpleText(
            bandKindCaption(band.kind) + (band.dataset.isEmpty() ? QString() : QStringLiteral(": ") + band.dataset));
        caption->setBrush(QColor(90, 90, 160));
        // Scene units are mm, so the caption is scaled down to a quarter and placed 2 mm in from
        // the page's left edge.
        caption->setScale(0.25);
        caption->setPos(2, tops[b]);
        caption->setZValue(2);
        const QPointF origin(page.marginLeft, tops[b]);
        for (int o = 0; o < band.objects.size(); ++o) {
            // Each item gets its band and object index and its band's origin, so geometryInBand
            // can report band-relative mm. The callback runs when a drag ends. It is queued
            // because dragEnded may push a command whose redo rebuilds the scene, and that clear
            // deletes this item; the queue keeps the item alive until its mouse handler has
            // returned.
            auto* item = new DesignerObjectItem(b, o, band.objects[o], origin, m_grid, [this] {
                // After the mouse event has finished with the item.
                QTimer::singleShot(0, this, &ReportDesigner::dragEnded);
            });
            m_scene->addItem(item);
            // This selection happens while m_updating is set, so sceneSelectionChanged does not
            // overwrite the stored indices.
            if (b == m_selBand && o == m_selObject)
                item->setSelected(true);
        }
    }
    // Leaves 10 mm of grey around the page. It is set before applyZoom, which takes its size from
    // the scene rect.
    m_scene->setSceneRect(QRectF(-10, -10, page.width() + 20, page.height() + 20));
    applyZoom();
    // The band list: the page first, then the bands in order.
    m_bandList->clear();
    m_bandList->addItem(QStringLiteral("页面 %1 x %2 mm").arg(page.width()).arg(page.height()));
    for (const Band& band : m_tpl.bands)
        m_bandList->addItem(bandKindCaption(band.kind) +
                            (band.dataset.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(band.dataset)));
    // The row is one more than the band index because row 0 is the page, so an index of -1 selects
    // the page row.
    m_bandList->setCurrentRow(m_selBand + 1);
    m_updating = false;
    // Called after m_updating is cleared, because refreshPanel sets and clears it itself.
    refreshPanel();
}

// An object is selected only when exactly one object item is selected, and that also selects its
// band. No selection, or several items from a rubber band, keep the band and drop the object. The
// band list row is moved under m_updating, so bandListChanged does not rebuild the scene in the
// middle of a selection change.
void ReportDesigner::sceneSelectionChanged()
{
    if (m_updating)
        return;
    const QList<QGraphicsItem*> items = m_scene->selectedItems();
    auto* item = items.size() == 1 ? dynamic_cast<DesignerObjectItem*>(items.first()) : nullptr;
    if (item) {
        m_selBand = item->band();
        m_selObject = item->index();
    } else {
        m_selObject = -1;
    }
    m_updating = true;
    m_bandList->setCurrentRow(m_selBand + 1);
    m_updating = false;
    refreshPanel();
}

// Row 0 selects the page (m_selBand -1) and row n selects band n-1. Choosing a row drops any
// object selection, and the rebuild moves the band highlight.
void ReportDesigner::bandListChanged(int row)
{
    if (m_updating)
        return;
    m_selBand = row - 1;
    m_selObject = -1;
    rebuildScene();
}

// Selects the first object, in band then object order, whose name matches while ignoring case.
// Returns false and keeps the current selection when no name matches.
bool ReportDesigner::selectObject(const QString& name)
{
    for (int b = 0; b < m_tpl.bands.size(); ++b) {
        for (int o = 0; o < m_tpl.bands[b].objects.size(); ++o) {
            if (m_tpl.bands[b].objects[o].name.compare(name, Qt::CaseInsensitive) == 0) {
                m_selBand = b;
                m_selObject = o;
                rebuildScene();
                return true;
            }
        }
    }
    return false;
}

// The pointer goes into m_tpl, so it is valid only until the next applyTemplate replaces the
// template.
ReportObject* ReportDesigner::selected()
{
    if (m_selBand < 0 || m_selObject < 0)
        return nullptr;
    return &m_tpl.bands[m_selBand].objects[m_selObject];
}

// Fills the panel for the selection: the object if there is one, else the band, else the page.
// m_updating is held so that each setValue, setText and setChecked does not call the matching
// field handler and push an edit.
void ReportDesigner::refreshPanel()
{
    m_updating = true;
    if (const ReportObject* o = selected()) {
        m_panels->setCurrentIndex(2);
        m_name->setText(o->name);
        m_text->setText(o->text);
        m_x->setValue(o->x);
        m_y->setValue(o->y);
        m_w->setValue(o->width);
        m_h->setValue(o->height);
        m_font->setCurrentText(o->font.family);
        m_fontSize->setValue(o->font.pointSize);
        m_bold->setChecked(o->font.bold);
        // The alignment box's index is the HAlign value.
        m_align->setCurrentIndex(static_cast<int>(o->hAlign));
        m_format->setText(o->format);
        m_visible->setChecked(o->visible);
        m_wrap->setChecked(o->wordWrap);
        m_frame->setChecked(o->hasFrame());
        // Only Ean13 maps to index 1; every other type shows as Code 128.
        m_barcodeType->setCurrentIndex(o->barcodeType == BarcodeType::Ean13 ? 1 : 0);
        m_module->setValue(o->moduleWidth);
        const bool barcode = o->kind == ObjectKind::Barcode;
        // The barcode fields stay filled but are disabled for other kinds of object.
        m_barcodeType->setEnabled(barcode);
        m_module->setEnabled(barcode);
    } else if (m_selBand >= 0) {
        m_panels->setCurrentIndex(1);
        const Band& b = m_tpl.bands[m_selBand];
        m_bandHeight->setValue(b.height);
        m_dataset->setText(b.dataset);
        m_columns->setValue(b.columns);
        m_group->setText(b.groupExpression);
    } else {
        m_panels->setCurrentIndex(0);
        const PageSetup& p = m_tpl.page;
        m_paperW->setValue(p.paperWidth);
        m_paperH->setValue(p.paperHeight);
        m_orientation->setCurrentIndex(p.orientation == Orientation::Landscape ? 1 : 0);
        const double margins[4] = {p.marginLeft, p.marginTop, p.marginRight, p.marginBottom};
        for (int i = 0; i < 4; ++i)
            m_margins[i]->setValue(margins[i]);
    }
    m_updating = false;
}

// Runs after a mouse drag. It reads the geometry of every object item and pushes a single 移动
// command holding all the changes, so moving several selected objects undoes in one step. The
// changed flag replaces the comparison that modify would do.
void ReportDesigner::dragEnded()
{
    // Positions and sizes of every object that the drag changed, in one step.
    Template after = m_tpl;
    bool changed = false;
    for (QGraphicsItem* gi : m_scene->items()) {
        auto* item = dynamic_cast<DesignerObjectItem*>(gi);
        if (!item)
            continue;
        ReportObject& o = after.bands[item->band()].objects[item->index()];
        const QRectF g = item->geometryInBand();
        // Adding 1 to both sides lets qFuzzyCompare work near zero, where it would otherwise treat
        // 0 and a tiny value as unequal.
        if (!qFuzzyCompare(1 + g.x(), 1 + o.x) || !qFuzzyCompare(1 + g.y(), 1 + o.y) ||
            !qFuzzyCompare(1 + g.width(), 1 + o.width) || !qFuzzyCompare(1 + g.height(), 1 + o.height)) {
            o.x = g.x();
            o.y = g.y();
            o.width = g.width();
            o.height = g.height();
            changed = true;
        }
    }
    if (changed)
        m_undo->push(new SnapshotCommand(this, m_tpl, after, QStringLiteral("移动")));
}

// Moves or resizes the selected object by deltas in mm, through modify. The undo text is 改变大小 when
// a size delta is given, and 移动 otherwise.
void ReportDesigner::nudge(double dx, double dy, double dw, double dh)
{
    if (!selected())
        return;
    const int b = m_selBand, i = m_selObject;
    modify(dw != 0 || dh != 0 ? QStringLiteral("改变大小") : QStringLiteral("移动"), [=](Template& t) {
        ReportObject& o = t.bands[b].objects[i];
        // Rounds to 0.001 mm so that repeated 0.1 mm steps do not build up binary fractions: ten
        // steps give 1.0 rather than 0.9999999999999999.
        auto round = [](double v) { return std::round(v * 1000) / 1000; };
        o.x = round(o.x + dx);
        o.y = round(o.y + dy);
        // The size is clamped at zero: a 0.5 mm wide object narrowed by 1 mm becomes 0.
        o.width = std::max(0.0, round(o.width + dw));
        o.height = std::max(0.0, round(o.height + dh));
    });
}

// Any field change writes every panel field back to the selected object in one edit, and modify
// drops the edit when nothing differs.
void ReportDesigner::objectFieldEdited()
{
    if (m_updating || !selected())
        return;
    const int b = m_selBand, i = m_selObject;
    const QString name = m_name->text().trimmed();
    modify(QStringLiteral("修改属性"), [&](Template& t) {
        ReportObject& o = t.bands[b].objects[i];
        // An empty or blank name field keeps the old name.
        if (!name.isEmpty())
            o.name = name;
        o.text = m_text->text();
        o.x = m_x->value();
        o.y = m_y->value();
        o.width = m_w->value();
        o.height = m_h->value();
        o.font.family = m_font->currentText();
        o.font.pointSize = m_fontSize->value();
        o.font.bold = m_bold->isChecked();
        o.hAlign = static_cast<HAlign>(m_align->currentIndex());
        o.format = m_format->text();
        o.visible = m_visible->isChecked();
        o.wordWrap = m_wrap->isChecked();
        // Growing follows wrapping; there is no separate field for it.
        o.canGrow = o.wordWrap;
        // The frame is rewritten only when the checkbox disagrees with hasFrame, so a frame the
        // object already has is left as it is.
        if (m_frame->isChecked() != o.hasFrame())
            o.setFrame(m_frame->isChecked());
        o.barcodeType = m_barcodeType->currentIndex() == 1 ? BarcodeType::Ean13 : BarcodeType::Code128;
        o.moduleWidth = m_module->value();
    });
}

// Writes all band fields back to the selected band in one edit. The dataset and group texts are
// trimmed.
void ReportDesigner::bandFieldEdited()
{
    if (m_updating || m_selBand < 0)
        return;
    const int b = m_selBand;
    modify(QStringLiteral("修改区域"), [&](Template& t) {
        Band& band = t.bands[b];
        band.height = m_bandHeight->value();
        band.dataset = m_dataset->text().trimmed();
        band.columns = m_columns->value();
        band.groupExpression = m_group->text().trimmed();
    });
}

// Writes the page panel back into t.page in one edit. Index 1 of the orientation box means
// landscape.
void ReportDesigner::pageFieldEdited()
{
    if (m_updating)
        return;
    modify(QStringLiteral("页面设置"), [&](Template& t) {
        t.page.paperWidth = m_paperW->value();
        t.page.paperHeight = m_paperH->value();
        t.page.orientation = m_orientation->currentIndex() == 1 ? Orientation::Landscape : Orientation::Portrait;
        t.page.marginLeft = m_margins[0]->value();
        t.page.marginTop = m_margins[1]->value();
        t.page.marginRight = m_margins[2]->value();
        t.page.marginBottom = m_margins[3]->value();
    });
}

// Adds a default object of kind to the selected band, or to the first band when the page is
// selected, and selects it. When there are no bands, a report title band is added first as its own
// undo step.
void ReportDesigner::addObject(ObjectKind kind)
{
    if (m_tpl.bands.isEmpty())
        addBand(BandKind::ReportTitle);
    const int b = m_selBand >= 0 ? m_selBand : 0;
    ReportObject o;
    o.kind = kind;
    o.name = m_tpl.uniqueObjectName(objectPrefix(kind));
    switch (kind) {
    case ObjectKind::Text:
        o.text = QStringLiteral("文本");
        break;
    case ObjectKind::Picture:
        o.width = 20;
        o.height = 15;
        break;
    case ObjectKind::Barcode:
        o.width = 40;
        o.height = 15;
        o.text = QStringLiteral("123456");
        break;
    case ObjectKind::Line:
        o.width = 40;
        o.height = 0;
        break;
    case ObjectKind::Rect:
        o.width = 30;
        o.height = 10;
        break;
    }
    // The height is capped at the band's height: a 15 mm picture added to a 7 mm data band gets 7
    // mm. A Text object keeps ReportObject's default size.
    o.height = std::min(o.height, std::max(0.0, m_tpl.bands[b].height));
    // The object count before the push is the new object's index.
    const int index = static_cast<int>(m_tpl.bands[b].objects.size());
    modify(QStringLiteral("添加对象"), [&](Template& t) { t.bands[b].objects << o; });
    // The push has already rebuilt the scene with the old selection. Setting the selection now and
    // rebuilding again selects the new object.
    m_selBand = b;
    m_selObject = index;
    rebuildScene();
}

// Inserts a band of kind, 7 mm high for data and 10 mm otherwise, and selects it.
void ReportDesigner::addBand(BandKind kind)
{
    Band band;
    band.kind = kind;
    band.height = kind == BandKind::Data ? 7 : 10;
    if (kind == BandKind::Data)
        band.dataset = QStringLiteral("sdbst");
    // After the last band that comes no later in the printed order.
    int at = 0;
    // The position is one past the last band whose kind is not later than kind in BandKind order.
    // Bands thus stay grouped in that order, and a new band joins the end of its own kind; with no
    // bands it goes first.
    for (int i = 0; i < m_tpl.bands.size(); ++i)
        if (static_cast<int>(m_tpl.bands[i].kind) <= static_cast<int>(kind))
            at = i + 1;
    modify(QStringLiteral("添加区域"), [&](Template& t) { t.bands.insert(at, band); });
    m_selBand = at;
    m_selObject = -1;
    rebuildScene();
}

// Deletes the selected object without asking, or the selected band, asking only when the band
// still holds objects. Afterwards no object is selected, and deleting a band also clears the band
// selection so that the page panel shows.
void ReportDesigner::deleteSelected()
{
    const int b = m_selBand, o = m_selObject;
    if (b < 0)
        return;
    if (o >= 0) {
        modify(QStringLiteral("删除对象"), [&](Template& t) { t.bands[b].objects.removeAt(o); });
    } else {
        if (!m_tpl.bands[b].objects.isEmpty() &&
            !m_dialogs.question(QStringLiteral("提示信息"), QStringLiteral("删除这个区域和其中的所有对象吗？")))
            return;
        modify(QStringLiteral("删除区域"), [&](Template& t) { t.bands.removeAt(b); });
        m_selBand = -1;
    }
    m_selObject = -1;
    rebuildScene();
}

// An empty path means the dialog was cancelled. The image goes into the template through modify,
// so it replaces any earlier background and can be undone.
void ReportDesigner::chooseBackground()
{
    const QString file = m_dialogs.openFile(QStringLiteral("选择纸质表单的扫描图片"), QString(),
                                            QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty())
        return;
    QImage img(file);
    if (img.isNull()) {
        m_dialogs.message(QStringLiteral("提示信息"), QStringLiteral("无法读取图片 %1").arg(QFileInfo(file).fileName()),
                          DialogService::Icon::Exclamation);
        return;
    }
    modify(QStringLiteral("背景图片"), [&](Template& t) { t.background = img; });
}

// Handles viewport resizes and key presses on the view and viewport; every other event goes on to
// QDialog.
bool ReportDesigner::eventFilter(QObject* watched, QEvent* event)
{
    // A page fitted to the view stays fitted when the view changes size.
    if (event->type() == QEvent::Resize && watched == m_view->viewport() && m_zoomBox->fit() != ZoomBox::Fit::None)
        QTimer::singleShot(0, this, &ReportDesigner::applyZoom);
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl gives a fine step of 0.1 mm, otherwise the step is the grid, and Shift turns the step
    // into a size change. Example: with a 2.5 mm grid, Shift+Left narrows by 2.5 mm and Ctrl+Down
    // moves down 0.1 mm.
    const bool fine = key->modifiers() & Qt::ControlModifier;
    const bool resize = key->modifiers() & Qt::ShiftModifier;
    const double step = fine ? 0.1 : m_grid;
    double dx = 0, dy = 0;
    switch (key->key()) {
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    case Qt::Key_Down:
        dy = step;
        break;
    case Qt::Key_Delete:
        deleteSelected();
        // Delete removes the selection through deleteSelected, and the key is consumed either way.
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
    if (resize)
        nudge(0, 0, dx, dy);
    else
        nudge(dx, dy, 0, 0);
    // Arrow keys are consumed even when nothing is selected, so they never scroll the view.
    return true;
}
