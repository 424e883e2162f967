#pragma once

#include "data/CompanyTable.h"

#include <QImage>
#include <QString>

class Database;

// The company record the program works with: the first row of 销货单位 in the
// order of 中文简称, read when the main window is first activated (or on the
// first use, for callers without a main window) and kept for the whole run.
// The company window edits it; printing, numbering and issuing read it,
// changes not saved yet included. Pending changes are written by save() and
// dropped by reload(); they are lost when the program ends.
class CompanyRecord {
public:
    explicit CompanyRecord(const Database& db) : m_db(db) {}

    // Reads the record anew from the table; pending changes are dropped.
    // Throws DbError.
    void reload();
    // Forgets what was read: the next use reads the table again.
    void forget();

    // The record as it stands, pending changes included; an empty record
    // when the table has no row. Reads the table on first use (may throw DbError).
    const CompanyRow& row() const;
    QString text(const QString& column) const { return row().text(column); }
    QImage logo() const;
    bool clearAfterPrint() const { return row().clearAfterPrint; }
    NumberingSettings numbering() const { return row().numbering(); }
    QString defaultFormat() const { return text(QStringLiteral("默认格式")); }

    // Whether there are changes not saved yet (the record is being edited or added).
    bool isEditing() const { return m_editing; }
    // Puts the record into editing without changing a value.
    void edit();
    void setText(const QString& column, const QString& value);
    void setClearAfterPrint(bool clear);
    // Takes any picture and keeps it as a Windows bitmap; a null image removes the logo.
    void setLogo(const QImage& picture);
    void removeLogo() { setLogo(QImage()); }

    // Starts a new, empty record, added to the table at the next save.
    void addNew();
    // Deletes the record from the table at once and reads the record in use anew.
    void removeCurrent();

    // Writes the pending changes (adding the row when the table had none).
    // Throws DbError; the record then stays in editing.
    void save();

private:
    void ensureLoaded() const;

    const Database& m_db;
    mutable bool m_loaded = false;
    mutable CompanyRow m_row;
    bool m_editing = false;
};
