#pragma once

#include "printing/ReportTemplate.h"

#include <QDialog>

class DialogService;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QGraphicsView;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QUndoStack;
class DesignerObjectItem;
class ZoomBox;

// The modal template designer: the page in millimetres on a graphics scene,
// objects selected, moved and resized on a grid (arrow keys move by one grid
// step, Ctrl+arrow by 0.1 mm, Shift+arrow resizes), a property panel for the
// object, band or page, objects and bands added and deleted, a background
// picture of the paper form, undo and redo, and saving to the template file.
// It opens over the whole available screen and zooms (levels, page width,
// whole page; Ctrl+wheel, Ctrl+plus/minus), showing the whole page at first.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(DialogService& dialogs, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // Opens a template file; a file that does not exist yet starts a new
    // template. False after a message when the file cannot be read.
    bool openFile(const QString& file);
    bool save();
    bool savedOnce() const { return m_saved; }

    const report::Template& templ() const { return m_tpl; }
    QUndoStack* undoStack() const { return m_undo; }
    QGraphicsView* view() const { return m_view; }

    // Selects an object by name (without regard to case); false when there is none.
    bool selectObject(const QString& name);
    // Band and object index of the selection; -1 when none.
    int selectedBand() const { return m_selBand; }
    int selectedObject() const { return m_selObject; }

    // Replaces the template through the undo stack.
    void modify(const QString& text, const std::function<void(report::Template&)>& change);
    // Used by the undo commands.
    void applyTemplate(const report::Template& tpl);

    void nudge(double dx, double dy, double dw, double dh);
    void addObject(report::ObjectKind kind);
    void addBand(report::BandKind kind);
    void deleteSelected();

    // Closes (Esc, the title bar's close box, "关闭"); with unsaved changes
    // asks first whether to save them: Yes saves and closes, No closes,
    // Cancel stays.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* buildObjectPanel();
    QWidget* buildBandPanel();
    QWidget* buildPagePanel();
    void rebuildScene();
    void refreshPanel();
    void sceneSelectionChanged();
    void bandListChanged(int row);
    void dragEnded();
    void objectFieldEdited();
    void bandFieldEdited();
    void pageFieldEdited();
    void chooseBackground();
    // Scales the view to the zoom chosen.
    void applyZoom();
    QVector<double> bandTops() const;
    report::ReportObject* selected();

    DialogService& m_dialogs;
    report::Template m_tpl;
    QString m_file;
    bool m_saved = false;
    bool m_updating = false;
    double m_grid = 1.0;
    int m_selBand = -1;
    int m_selObject = -1;

    QUndoStack* m_undo = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
    QListWidget* m_bandList = nullptr;
    QStackedWidget* m_panels = nullptr;
    QComboBox* m_gridBox = nullptr;
    ZoomBox* m_zoomBox = nullptr;
    QComboBox* m_newBandKind = nullptr;

    // Object panel.
    QLineEdit* m_name = nullptr;
    QLineEdit* m_text = nullptr;
    QDoubleSpinBox* m_x = nullptr;
    QDoubleSpinBox* m_y = nullptr;
    QDoubleSpinBox* m_w = nullptr;
    QDoubleSpinBox* m_h = nullptr;
    QComboBox* m_font = nullptr;
    QDoubleSpinBox* m_fontSize = nullptr;
    QCheckBox* m_bold = nullptr;
    QComboBox* m_align = nullptr;
    QLineEdit* m_format = nullptr;
    QCheckBox* m_visible = nullptr;
    QCheckBox* m_wrap = nullptr;
    QCheckBox* m_frame = nullptr;
    QComboBox* m_barcodeType = nullptr;
    QDoubleSpinBox* m_module = nullptr;

    // Band panel.
    QDoubleSpinBox* m_bandHeight = nullptr;
    QLineEdit* m_dataset = nullptr;
    QSpinBox* m_columns = nullptr;
    QLineEdit* m_group = nullptr;

    // Page panel.
    QDoubleSpinBox* m_paperW = nullptr;
    QDoubleSpinBox* m_paperH = nullptr;
    QComboBox* m_orientation = nullptr;
    QDoubleSpinBox* m_margins[4] = {};
};
