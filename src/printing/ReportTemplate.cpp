/*
 * Looks up objects and bands in a template and converts band and object kinds to and from names,
 * and band kinds to captions. The conversions are linear searches of two fixed tables: a kind
 * missing from its table gives an empty string, and an unknown name gives false. Object lookups
 * ignore case, but kind names must match exactly.
 */
#include "printing/ReportTemplate.h"

namespace report {

namespace {

struct BandName {
    BandKind kind;
    const char* name;
    const char* caption;
};

const BandName kBandNames[] = {
    {BandKind::ReportTitle, "ReportTitle", "报表标题"},
    {BandKind::PageHeader, "PageHeader", "页眉"},
    {BandKind::ColumnHeader, "ColumnHeader", "栏头"},
    {BandKind::GroupHeader, "GroupHeader", "分组头"},
    {BandKind::Data, "Data", "数据"},
    {BandKind::GroupFooter, "GroupFooter", "分组尾"},
    {BandKind::Summary, "Summary", "报表合计"},
    {BandKind::PageFooter, "PageFooter", "页脚"},
};

struct ObjectName {
    ObjectKind kind;
    const char* name;
};

const ObjectName kObjectNames[] = {
    {ObjectKind::Text, "Text"}, {ObjectKind::Picture, "Picture"}, {ObjectKind::Barcode, "Barcode"},
    {ObjectKind::Line, "Line"}, {ObjectKind::Rect, "Rect"},
};

} // namespace

ReportObject* Template::findObject(const QString& name)
{
    // Returns the first object with that name, searching band by band in template order.
    for (Band& b : bands)
        for (ReportObject& o : b.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

const ReportObject* Template::findObject(const QString& name) const
{
    // Reuses the non-const search; the cast only lets it run, and the result is handed back as
    // const.
    return const_cast<Template*>(this)->findObject(name);
}

Band* Template::findBand(BandKind kind)
{
    // Returns the first band of that kind in template order, or null if there is none.
    for (Band& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

QString Template::uniqueObjectName(const QString& prefix) const
{
    // Tries prefix1, prefix2 and so on; with "Text1" and "text2" already taken, the prefix "Text"
    // gives "Text3".
    for (int i = 1;; ++i) {
        const QString n = prefix + QString::number(i);
        if (!findObject(n))
            return n;
    }
}

QString bandKindName(BandKind kind)
{
    for (const BandName& b : kBandNames)
        if (b.kind == kind)
            return QString::fromLatin1(b.name);
    return {};
}

QString bandKindCaption(BandKind kind)
{
    for (const BandName& b : kBandNames)
        if (b.kind == kind)
            return QString::fromUtf8(b.caption);
    return {};
}

bool bandKindFromName(const QString& name, BandKind* kind)
{
    for (const BandName& b : kBandNames) {
        // Case-sensitive match; *kind is left untouched when nothing matches.
        if (name == QLatin1String(b.name)) {
            *kind = b.kind;
            return true;
        }
    }
    return false;
}

QString objectKindName(ObjectKind kind)
{
    for (const ObjectName& o : kObjectNames)
        if (o.kind == kind)
            return QString::fromLatin1(o.name);
    return {};
}

bool objectKindFromName(const QString& name, ObjectKind* kind)
{
    for (const ObjectName& o : kObjectNames) {
        if (name == QLatin1String(o.name)) {
            *kind = o.kind;
            return true;
        }
    }
    return false;
}

} // namespace report
