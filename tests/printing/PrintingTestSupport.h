#pragma once

#include "printing/DataSet.h"
#include "printing/PreparedReport.h"
#include "printing/ReportTemplate.h"

#include <QStringList>

// Small builders for templates and datasets in tests.
namespace testing {

inline report::ReportObject text(const QString& name, const QString& content, double x, double y, double w, double h)
{
    report::ReportObject o;
    o.kind = report::ObjectKind::Text;
    o.name = name;
    o.text = content;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    return o;
}

inline report::Band band(report::BandKind kind, double height, QVector<report::ReportObject> objects,
                         const QString& dataset = QString())
{
    report::Band b;
    b.kind = kind;
    b.height = height;
    b.dataset = dataset;
    b.objects = std::move(objects);
    return b;
}

// A dataset "ds" with columns v (1, 2, 3, ...) and g (the group: A for the first
// groupSize rows, then B, ...).
inline report::DataSet numbers(int rows, int groupSize = 1000)
{
    report::DataSet ds({QStringLiteral("v"), QStringLiteral("g")});
    for (int i = 0; i < rows; ++i)
        ds.addRow({double(i + 1), QString(QChar(u'A' + i / groupSize))});
    return ds;
}

// Texts of the primitives that came from an object, page by page.
inline QStringList textsOf(const report::PreparedPage& page, const QString& name)
{
    QStringList out;
    for (const report::Primitive& p : page.items)
        if (p.kind == report::Primitive::Kind::Text && p.name == name)
            out << p.text;
    return out;
}

} // namespace testing
