/*
 * Holds a template and its data, lets a caller change named objects of the template before layout,
 * and hands both to the layout routines. Dataset and variable names are stored in lower case, so
 * lookups ignore case; objects are looked up through the template's findObject. Loading replaces
 * the template only after the file has been read successfully.
 */
#include "printing/Report.h"

#include "printing/BackgroundLayout.h"

#include "printing/TemplateFile.h"

namespace report {

bool Report::load(const QString& file, QString* error)
{
    Template tpl;
    // On failure the current template and file name stay as they were.
    if (!loadTemplate(file, &tpl, error))
        return false;
    setTemplate(std::move(tpl), file);
    return true;
}

void Report::setTemplate(Template tpl, const QString& file)
{
    m_tpl = std::move(tpl);
    m_file = file;
}

bool Report::setText(const QString& objectName, const QString& text)
{
    ReportObject* o = m_tpl.findObject(objectName);
    if (!o)
        return false;
    o->text = text;
    // Marking the text literal means brackets in it are printed as they stand and are not
    // evaluated.
    o->literal = true;
    return true;
}

bool Report::setPicture(const QString& objectName, const QImage& picture)
{
    ReportObject* o = m_tpl.findObject(objectName);
    // Refused for objects that are not pictures, even when the name matches.
    if (!o || o->kind != ObjectKind::Picture)
        return false;
    o->picture = picture;
    return true;
}

bool Report::hideObject(const QString& objectName)
{
    ReportObject* o = m_tpl.findObject(objectName);
    if (!o)
        return false;
    o->visible = false;
    return true;
}

void Report::setDataSet(const QString& name, DataSet rows)
{
    // A dataset with a name already present replaces the old one.
    m_data.datasets.insert(name.toLower(), std::move(rows));
}

DataSet* Report::dataSet(const QString& name)
{
    auto it = m_data.datasets.find(name.toLower());
    return it == m_data.datasets.end() ? nullptr : &*it;
}

void Report::setVariable(const QString& name, const QVariant& value)
{
    m_data.variables.insert(name.toLower(), value);
}

PreparedReport Report::prepare() const
{
    return layoutReport(m_tpl, m_data);
}

std::optional<PreparedReport> Report::prepare(QString* error) const
{
    try {
        return layoutReport(m_tpl, m_data);
    } catch (const ReportError& e) {
        if (error)
            *error = e.text();
        return std::nullopt;
    }
}

std::shared_ptr<BackgroundLayout> Report::prepareInBackground(QString* error) const
{
    try {
        return BackgroundLayout::start(m_tpl, m_data);
    } catch (const ReportError& e) {
        if (error)
            *error = e.text();
        return nullptr;
    }
}

} // namespace report
