#pragma once

#include "data/Materials.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <optional>

class DataGrid;
class LazyQueryModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class Session;

// "材料资料": the materials price list. A lazy list of the materials (searched
// on every change of "智能查找材料："), the selected material's fields, its
// note and picture, the quick add of a code, import and export.
//
// The list is read-only; "&A增加" and "&E修改" put the fields below it into
// editing and "&S保存" writes them. Changes of the note and the picture stay
// pending on the selected material until "&S保存" or until another material
// is selected. Editing, deleting and importing are for the 管理 right only.
//
// The window is created once and reused: its search, its list and its
// selection mode survive closing. Selection commands of other windows open
// it in a mode ("xz", "jhxz", "xg") and give a chooser for that mode; a
// double click in a mode with a chooser hands the selected material to it and
// closes the window when the chooser accepts it.
class TSpForm : public QDialog {
    Q_OBJECT
public:
    explicit TSpForm(Session& session, QWidget* parent = nullptr);
    ~TSpForm() override;

    // ---- selection modes
    const QString& mode() const { return m_mode; }
    void setMode(const QString& mode) { m_mode = mode; }
    // What a double click does in `mode`: `choose` copies the material where
    // the opener wants it (asking its own questions) and returns true when
    // the window may close.
    void setChooser(const QString& mode, std::function<bool(const Material&)> choose);
    // Sets the mode and shows the window modally.
    int openInMode(const QString& mode);

    // "&B打印条码" opens the labels window through this, with the selected material.
    void setLabelsOpener(std::function<void(const Material&)> open);

    // ---- the list
    DataGrid* grid() const { return m_grid; }
    LazyQueryModel* model() const { return m_model; }
    // Runs the search of "智能查找材料：" for its text.
    void search();
    // Reads the list again with its current search.
    void reload();
    // The material of the current row as stored, with the pending note and
    // picture; nothing when no row is current.
    std::optional<Material> selected() const;
    // Makes the row of a material current; false when the list does not show it.
    bool selectMaterial(qint64 id);

    // ---- commands
    void quickAdd();        // the code box was left
    void addMaterial();     // "&A增加"
    void editMaterial();    // "&E修改"
    bool save();            // "&S保存"
    void deleteMaterial();  // "&D删除"
    void choosePicture();   // "商品图片"
    void clearPicture();    // "删除图片"
    void importMaterials(); // "&I导入材料"
    void exportList();      // "&I导出Excel"
    void chooseSelected();  // a double click on the list

    bool isEditing() const { return m_editing; }
    // Whether the selected material has changes not written yet.
    bool hasPending() const { return m_dirty; }
    // Writes the pending changes of the selected material; false when that failed.
    bool writePending();

    // The field editor of a column of sp.
    QLineEdit* field(const QString& column) const { return m_fields.value(column); }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    enum class Write {
        Done,
        Overtaken, // another workstation changed the material: not written, shown as stored
        Failed,
    };
    Write write();
    void buildControls();
    void applyRights();
    void setEditing(bool editing);
    void showMaterial(const std::optional<Material>& m);
    void onCurrentRowChanged(int row);
    // The material with the fields' values; false with a message when a
    // number field holds no number.
    bool collectFields(Material* m, QString* error) const;
    void showPicture();
    void setBusy(bool busy);
    bool isAdmin() const;

    Session& m_session;
    Materials m_materials;
    QString m_mode;
    QHash<QString, std::function<bool(const Material&)>> m_choosers;
    std::function<void(const Material&)> m_openLabels;

    QLineEdit* m_code = nullptr;   // quick add
    QLineEdit* m_search = nullptr; // 智能查找材料
    DataGrid* m_grid = nullptr;
    LazyQueryModel* m_model = nullptr;
    QLabel* m_picture = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QHash<QString, QLineEdit*> m_fields;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_labels = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_choosePicture = nullptr;
    QPushButton* m_clearPicture = nullptr;
    QProgressBar* m_progress = nullptr;

    // The selected material as shown (the pending note and picture included).
    std::optional<Material> m_current;
    bool m_dirty = false;   // note, picture or fields changed since shown
    bool m_editing = false; // "&A增加" or "&E修改" in force
    bool m_loading = false; // the controls are being filled
};
