#pragma once

#include "data/Database.h"
#include "data/RowVersions.h"

#include <QByteArray>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One material of the price list (a row of sp). Texts are empty and numbers
// invalid where the column holds nothing. The order lines and the stock-in
// lines copy their values from here.
struct Material {
    qint64 id = 0;          // 编号 (0: not stored yet)
    QString code;           // 商品编号
    QString category;       // 类别
    QString name;           // 名称
    QString size;           // 规格型号
    QString unit;           // 单位
    QVariant price;         // 售价
    QString pinyin;         // 拼音码
    QString wubi;           // 五笔码
    QVariant perUnit;       // 单位数量
    QVariant discount;      // 折扣
    QVariant purchasePrice; // 进价
    QVariant taxedPrice;    // 含税单价
    QVariant stock;         // 库存
    QVariant stockLow;      // 库存下限
    QVariant stockHigh;     // 库存上限
    QString origin;         // 产地
    QByteArray picture;     // 商品图标
    QString note;           // 备注
    qint64 version = 0;     // 版本, as read

    // The value of a column of sp by its name (编号 and 版本 included).
    QVariant value(const QString& column) const;
    // Every column of sp by its name, as a row read from the table.
    QVariantMap values() const;
    // Sets a column of sp by its name; false for a column the material does not hold.
    bool setValue(const QString& column, const QVariant& value);
};

// The condition of the materials list's search and its parameters.
struct MaterialSearch {
    QString where; // without WHERE
    SqlParams params;
};

// The SQL of the materials price list (sp).
class Materials {
public:
    explicit Materials(const Database& db) : m_db(db) {}

    static QString table() { return QStringLiteral("sp"); }
    // The list's order and key.
    static QString orderColumn() { return QStringLiteral("编号"); }
    // The columns a material holds besides 编号 and 版本, in the table's order.
    static const QStringList& columns();
    // Of those, the ones holding numbers.
    static bool isNumberColumn(const QString& column);

    // The search of "智能查找材料：": every material whose code, name,
    // category, size, unit, pinyin or wubi code contains the text ("%" + text
    // + "%"; a typed % or _ acts as the wildcard it is). An empty text lists
    // every material with a value in one of those columns.
    static MaterialSearch search(const Dialect& dialect, const QString& text);

    // Whether the text occurs anywhere in a material's code, name, pinyin or
    // wubi code (the quick add refuses such a code).
    bool codeOccurs(const QString& code) const;
    // The quick add: a material holding only the code, unless the code occurs
    // (codeOccurs); the check and the insert in one transaction. The new id,
    // or nothing when refused. Throws DbError.
    std::optional<qint64> addByCode(const QString& code, const ChangeAuthor& by) const;

    // The material of a row id; nothing when it is gone. Throws DbError.
    std::optional<Material> load(qint64 id) const;
    // The materials whose code equals `code`, in list order. Throws DbError.
    QList<Material> byCode(const QString& code) const;

    // A new material with every column; returns its id. Throws DbError.
    qint64 insert(const Material& m, const ChangeAuthor& by) const;
    // Writes every column of a stored material that rests on version
    // m.version; returns the new version. Throws DbError (StaleRowError when
    // another workstation changed or deleted it meanwhile).
    qint64 save(const Material& m, const ChangeAuthor& by) const;
    void remove(qint64 id) const;

    // The rows of the list for a search (编号 and the given columns, in the
    // list's order), read forward once: for exports of any length.
    QSqlQuery listRows(const MaterialSearch& search, const QStringList& columns) const;

    // Writing many materials at once (the import), inside a transaction the
    // caller holds; its statements are prepared once.
    class Upsert {
    public:
        enum class Outcome { Added, Updated, Refused };
        Upsert(const Database& db, ChangeAuthor by);
        // A non-empty 商品编号 naming exactly one material updates it (the
        // given columns only); a new or empty code adds one; a code naming
        // several refuses the row. Throws DbError.
        Outcome apply(const QVariantMap& values);

    private:
        const Database& m_db;
        ChangeAuthor m_by;
        QString m_time;
        QSqlQuery m_find;
        QSqlQuery m_insert;
        QHash<QString, QSqlQuery> m_updates; // by the columns they set
    };

private:
    const Database& m_db;
};
