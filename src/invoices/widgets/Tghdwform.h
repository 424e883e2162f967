#pragma once

#include "models/RecordTableModel.h"

#include <QDialog>

class DataGrid;
class QProgressBar;
class Session;

// "购货单位": the buyer units that an invoice header takes over. The grid is
// edited in place; a changed row is written when the user moves to another
// row, by "&S保存", or on closing when the user says so.
class Tghdwform : public QDialog {
    Q_OBJECT
public:
    explicit Tghdwform(Session& session, QWidget* parent = nullptr);

    // Reads the buyers again.
    void reload();
    DataGrid* grid() const { return m_grid; }
    RecordTableModel& rows() { return m_rows; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addRow();
    void save();
    void deleteRow();
    void importBuyers();

    Session& m_session;
    RecordTableModel m_rows;
    DataGrid* m_grid = nullptr;
    QProgressBar* m_progress = nullptr;
};
