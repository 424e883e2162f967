#pragma once

#include <QDialog>
#include <QHash>
#include <QVariantMap>

class DateBox;
class FormLinesGrid;
class QGroupBox;
class QPushButton;
class Session;
class ShownRow;

// "审批单记录查看、修改": the whole header of one issued form and its lines.
// Everybody may look: the fields are read-only, not disabled, so that long
// texts can be scrolled and copied. A 管理 user may correct a form that is
// still 未打印 ("修改 &E") and save it ("保存 &S"), which recomputes 总金额
// and 大写金额 from the lines. Saves rest on the version of the form the
// window shows; when another workstation changed the form, the window reads
// it again.
class TcxxgForm : public QDialog {
    Q_OBJECT
public:
    explicit TcxxgForm(Session& session, QWidget* parent = nullptr);

    // Shows a form (viewing mode). False when it could not be read.
    bool load(const QString& number);
    const QString& number() const { return m_number; }
    // Reads the shown form again (another workstation changed it); an edit
    // started stays started while the form may still be changed.
    void reload();
    ShownRow* shownForm() const { return m_form; }

    // "修改 &E", "保存 &S"
    void startEditing();
    bool save();
    bool isEditing() const { return m_editing; }

    // The header as the controls show it: shd column -> value to store. An
    // error text when a field cannot be stored (a count or a date that is not one).
    QVariantMap headerValues(QString* error) const;

    // The control of a shd column.
    QWidget* control(const QString& column) const { return m_controls.value(column); }
    FormLinesGrid* linesGrid() const { return m_lines; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* saveButton() const { return m_save; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Activated, the window shows another workstation's change of the form,
    // unless something typed here is not written yet (its save is refused
    // with who changed the form and when, and the form is read again then).
    void changeEvent(QEvent* event) override;

private:
    void buildHeader(QGroupBox* box);
    void setViewing();
    void setHeaderReadOnly(bool readOnly);
    QString textOf(const QString& column) const;
    void setTextOf(const QString& column, const QString& text);
    // Every control's text, by shd column.
    QHash<QString, QString> shownTexts() const;
    // Whether a header field differs from what the form held when it was loaded.
    bool headerChanged() const;

    Session& m_session;
    ShownRow* m_form = nullptr;
    QString m_number;
    bool m_editing = false;
    QGroupBox* m_header = nullptr;
    QHash<QString, QWidget*> m_controls;
    QHash<QString, QString> m_loadedTexts;
    bool m_linesWritten = false; // lines were stored since the form was loaded
    DateBox* m_completed = nullptr;
    FormLinesGrid* m_lines = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
};
