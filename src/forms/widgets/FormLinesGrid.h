#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class DataGrid;
class PriceList;
class QAction;
class RecordTableModel;
class Session;
class ShownRow;

// The lines of one issued form in a data grid, as the records tab and the
// record window show them: read-only until the pop-up menu's "增加" or
// "修改" unlocks them on a form that is still 未打印; edits run the price
// lookup and the line arithmetic and are written when the row is posted. A
// line started by "增加" is stored only once something is typed into it.
// Every write rests on the version of the form the grid shows.
class FormLinesGrid : public QWidget {
    Q_OBJECT
public:
    enum class Place {
        RecordsTab,   // footer caption under 单位
        RecordWindow, // the columns of the working lines grid, caption under 规格
    };

    FormLinesGrid(Session& session, Place place, QWidget* parent = nullptr);
    ~FormLinesGrid() override;

    // Shows the lines of a form (an empty number empties the grid).
    void load(const QString& number);
    void reload() { load(m_number); }
    const QString& number() const { return m_number; }

    // The version of the form the lines rest on. By default the grid's own,
    // which load() reads and which reloads and locks the grid when another
    // workstation changed the form; a window that shows the form's header
    // shares its own and reloads the grid itself.
    ShownRow* shownForm() const { return m_form; }
    void setShownForm(ShownRow* form);

    DataGrid* grid() const { return m_grid; }
    RecordTableModel* model() const { return m_model; }

    // Locked: read-only. Unlocking happens through the pop-up menu (or the
    // record window's "修改 &E").
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

    // The pop-up items.
    void addLine();
    void modifyLine();
    void deleteLine();
    QAction* addAction() const { return m_add; }
    QAction* modifyAction() const { return m_modify; }
    QAction* deleteAction() const { return m_delete; }

    // Writes every pending line; false (after showing the error) when the database refused.
    bool post();
    bool hasPending() const;

    // The display column settings (fields the grid does not have are skipped).
    void applyColumnSettings(const QMap<QString, bool>& shown);

Q_SIGNALS:
    // Lines were added, changed or deleted in the database.
    void linesChanged();

private:
    void setUpColumns();
    void onValueChanged(int row, const QString& field);
    void dropUntouchedNewLines();

    Session& m_session;
    Place m_place;
    QString m_number;
    bool m_locked = true;
    bool m_applying = false;
    bool m_dropping = false;
    DataGrid* m_grid = nullptr;
    RecordTableModel* m_model = nullptr;
    PriceList* m_prices = nullptr;
    QAction* m_add = nullptr;
    QAction* m_modify = nullptr;
    QAction* m_delete = nullptr;
    ShownRow* m_form = nullptr;
    ShownRow* m_ownForm = nullptr;
};
