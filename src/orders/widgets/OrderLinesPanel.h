#pragma once

#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DataGrid;
class PriceList;
class QLineEdit;
class RecordTableModel;
class Session;
class ShownRow;

// The lines of the selected node's working order: the grid with the layered
// choice from the price list, the line arithmetic, the footer sums and, under
// the grid, the total in Chinese capitals (jedx).
class OrderLinesPanel : public QWidget {
    Q_OBJECT
public:
    explicit OrderLinesPanel(Session& session, QWidget* parent = nullptr);
    ~OrderLinesPanel() override;

    // Shows the lines of a node (psid 0: none).
    void load(int psid, const QString& nodeName);
    // Re-reads the lines of the node shown.
    void reload();

    // The version of the order the lines rest on. By default the panel's own,
    // which load() reads; the main window shares the header panel's, which
    // the header reads with its row.
    ShownRow* shownOrder() const { return m_order; }
    void setShownOrder(ShownRow* order);
    // Whether a line is typed into and not written yet.
    bool hasPendingEdits() const;

    int psid() const { return m_psid; }
    const QString& nodeName() const { return m_nodeName; }
    DataGrid* grid() const { return m_grid; }
    RecordTableModel* model() const { return m_model; }
    QLineEdit* jedx() const { return m_jedx; }

    // The footer total of 金额 over all lines.
    double totalAmount() const;
    // Writes a pending line; false when the database refused it (the user was told).
    bool postPending();

    // The types offered in the first column (read once at start-up).
    void setTypes(const QStringList& types);
    // Shows or hides line columns by the column settings (column -> shown).
    void applyColumnSettings(const QMap<QString, bool>& shown);

    // Opens the materials window in a mode: "xz" to choose the item of the
    // current line (chooseItem), "xg" to look at the list. Set by the window
    // that owns the materials window.
    void setMaterialsOpener(std::function<void(const QString& mode)> open) { m_openMaterials = std::move(open); }
    void openMaterials(const QString& mode);
    // An item chosen from the materials window (a row of sp) goes into the
    // current line, or a new one when there is none. When the node already
    // has a line with the item the user is asked first; false when the user
    // said No or nothing could be written.
    bool chooseItem(const QVariantMap& item);
    // Opens the materials window to choose among the items that a code in
    // the lookup box matched. The item chosen is added as the lookup adds
    // one (a new line, or its line counts one more), never written over the
    // current line. True when an item was added.
    bool chooseItemForLookup(const QString& typed);

    // The pop-up menu's commands.
    void addLine();
    void deleteLine();
    void editLine();
    void deleteAll();

Q_SIGNALS:
    // The grid received the focus (the header is saved then).
    void entered();

private:
    // A line appended by moving below the last one (written when typed into).
    bool appendLine();
    void buildColumns();
    void onValueChanged(int row, const QString& field);
    void updateCapitals();
    // Applies computed values of a row back to the model.
    void applyRow(int row, const QVariantMap& values);
    QVariantMap rowValues(int row) const;
    void postRow(RecordTableModel& model, int row);

    Session& m_session;
    std::unique_ptr<PriceList> m_prices;
    int m_psid = 0;
    QString m_nodeName;
    DataGrid* m_grid = nullptr;
    RecordTableModel* m_model = nullptr;
    QLineEdit* m_jedx = nullptr;
    bool m_applying = false;
    ShownRow* m_order = nullptr;
    ShownRow* m_ownOrder = nullptr;
    std::function<void(const QString&)> m_openMaterials;
    // While the materials window is open for the lookup box: what was typed,
    // and whether an item was added.
    std::optional<QString> m_lookupTyped;
    bool m_lookupAdded = false;
};
