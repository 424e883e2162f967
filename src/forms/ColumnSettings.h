#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <vector>

class Database;

// Which line columns the two line grids show: the one-row table setlm.
class ColumnSettings {
public:
    struct Setting {
        QString column;  // setlm column = the grid field it governs
        QString caption; // check box caption
    };
    // The 17 settings, in the order they are applied.
    static const std::vector<Setting>& settings();

    explicit ColumnSettings(const Database& db) : m_db(db) {}

    // column -> shown. An empty table reads as the default choice (and gets its row on write).
    QMap<QString, bool> read() const;
    void write(const QMap<QString, bool>& shown) const;

    // Applies a choice to a grid: for each setting in order, setVisible(field, shown).
    // The grid skips fields it does not have (and returns false for them).
    static void apply(const QMap<QString, bool>& shown, const std::function<bool(const QString&, bool)>& setVisible);

    // The columns shown when nothing was chosen.
    static QMap<QString, bool> defaults();

private:
    const Database& m_db;
};
