/*
 * Keeps the company's first CompanyTable row cached in m_row and loads it only when first needed.
 * Reads go through row(), which calls ensureLoaded(). Every setter first calls edit(), so changes
 * wait in m_row with m_editing set until save() writes them or reload() or forget() drops them.
 */
#include "session/CompanyRecord.h"

#include <QBuffer>
#include <QPainter>

void CompanyRecord::reload()
{
    m_row = CompanyTable(m_db).first().value_or(CompanyRow());
    m_loaded = true;
    m_editing = false;
}

void CompanyRecord::forget()
{
    m_loaded = false;
    m_editing = false;
    m_row = CompanyRow();
}

void CompanyRecord::ensureLoaded() const
{
    if (m_loaded)
        return;
    // An empty table gives a default CompanyRow, and it still counts as loaded.
    m_row = CompanyTable(m_db).first().value_or(CompanyRow());
    m_loaded = true;
}

const CompanyRow& CompanyRecord::row() const
{
    ensureLoaded();
    return m_row;
}

QImage CompanyRecord::logo() const
{
    QImage picture;
    if (!row().logo.isEmpty())
        picture.loadFromData(row().logo);
    return picture;
}

void CompanyRecord::edit()
{
    ensureLoaded();
    m_editing = true;
}

void CompanyRecord::setText(const QString& column, const QString& value)
{
    edit();
    m_row.texts.insert(column, value);
}

void CompanyRecord::setClearAfterPrint(bool clear)
{
    edit();
    m_row.clearAfterPrint = clear;
}

void CompanyRecord::setLogo(const QImage& picture)
{
    edit();
    m_row.logo.clear();
    if (picture.isNull())
        return;
    // The QBuffer writes straight into m_row.logo, so the saved BMP bytes replace the cleared
    // logo.
    QBuffer buffer(&m_row.logo);
    buffer.open(QIODevice::WriteOnly);
    // A bitmap holds no alpha channel worth keeping: flatten onto white.
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, picture);
    }
    flat.save(&buffer, "BMP");
}

void CompanyRecord::save()
{
    ensureLoaded();
    // The table saves a copy, and only its id is taken back. If save throws, m_row and m_editing
    // stay as they were.
    CompanyRow written = m_row;
    CompanyTable(m_db).save(written);
    m_row.id = written.id;
    m_editing = false;
}

void CompanyRecord::addNew()
{
    m_row = CompanyRow();
    m_loaded = true;
    m_editing = true;
}

void CompanyRecord::removeCurrent()
{
    ensureLoaded();
    // A record added but never saved has no usable id, so nothing is deleted. Reloading still
    // drops the unsaved record.
    if (m_row.id.isValid() && !m_row.id.isNull())
        CompanyTable(m_db).remove(m_row.id);
    reload();
}
