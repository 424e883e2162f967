#pragma once

#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

class CalendarButton;
class QComboBox;
class QLineEdit;
class RefusalNotice;
class Session;
class ShownRow;

// The upper panel of the order tab: the header of the selected node's working
// order (its cust row), the next form number and the approval date. Fields are
// saved to the database when the focus leaves them, each save resting on the
// version of the order the panel shows.
class OrderHeaderPanel : public QWidget {
    Q_OBJECT
public:
    explicit OrderHeaderPanel(Session& session, QWidget* parent = nullptr);

    // Shows the row of a node; psid 0 empties the panel.
    void load(int psid);
    int psid() const { return m_psid; }
    // Reads the shown node's row again (another workstation changed it). Typed
    // but unsaved texts stay in the fields the other workstation left as they
    // were, still to be saved; where it changed the field too, its value wins.
    void reload();

    // The version of the order the panel shows; shared with the lines panel
    // (by default the panel's own).
    ShownRow* shownOrder() const { return m_order; }
    void setShownOrder(ShownRow* order);
    // Whether texts were typed that are not saved yet.
    bool hasPendingEdits() const { return m_dirty && m_psid > 0; }

    // Writes the pending edits of the header. False when a number field holds
    // text that is not a number (the user was told and the field has the focus)
    // or the database refused the write.
    bool save();
    // Checks the typed text of the number fields without writing; false as save().
    bool checkTypedValues();

    // The header as the controls show it now (typed but unsaved text
    // included): cust column -> text, number fields as typed.
    QVariantMap values() const;
    QString nodeName() const;

    // The control of a cust column (QLineEdit or QComboBox), for tests.
    QWidget* control(const QString& column) const { return m_controls.value(column); }

    QLineEdit* khmc() const { return m_nodeName; }
    QLineEdit* shdno() const { return m_shdno; }
    QLineEdit* kpdate() const { return m_kpdate; }
    CalendarButton* kp() const { return m_kp; }

    // The approval date written as 2024年03月05日.
    static QString dateText(const QDate& date);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeControl(const struct HeaderField& f);
    QString textOf(const QString& column) const;
    void setTextOf(const QString& column, const QString& text);
    void focusNext(QWidget* from);

    Session& m_session;
    RefusalNotice* m_refusal = nullptr;
    int m_psid = 0;
    bool m_dirty = false;
    ShownRow* m_order = nullptr;
    QHash<QString, QString> m_loadedTexts; // the stored texts of the fields as last read or saved
    QSet<QString> m_edited;                // fields typed into since then
    QLineEdit* m_nodeName = nullptr;
    QLineEdit* m_shdno = nullptr;
    QLineEdit* m_kpdate = nullptr;
    CalendarButton* m_kp = nullptr;
    QHash<QString, QWidget*> m_controls;
    QList<QWidget*> m_enterOrder;
};
