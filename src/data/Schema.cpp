#include "data/Schema.h"

#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/Money.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

const ColumnDef* TableDef::column(const QString& n) const
{
    for (const ColumnDef& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

namespace schema {

namespace {

using T = ColumnType;

ColumnDef text(const char* name, int size = 0)
{
    return {QString::fromUtf8(name), T::Text, size};
}
ColumnDef col(const char* name, T type)
{
    return {QString::fromUtf8(name), type, 0};
}

// The header fields of a working order, which an issued form copies.
std::vector<ColumnDef> orderHeaderColumns()
{
    std::vector<ColumnDef> c;
    for (const char* n : {"审批单号", "项目编号", "工程编号", "工程阶段", "专业分类", "出版批次", "出版性质"})
        c.push_back(text(n, 50));
    c.push_back(text("工程名称", 200));
    c.push_back(text("委托单位", 100));
    c.push_back(text("部门", 100));
    for (const char* n : {"开单人员", "原因单", "校审单", "计算书", "出版号", "发货方式", "快递单号", "资料领用人",
                          "项目经理", "经办人", "接单人", "装订要求", "证书要求", "封面颜色", "内封要求"})
        c.push_back(text(n));
    c.push_back(text("备注", 200));
    for (const char* n : {"对外份数", "设计份数", "归档份数"})
        c.push_back(col(n, T::Long));
    for (const char* n : {"初稿", "分批", "最终", "新出", "修改", "追回", "翻印"})
        c.push_back(col(n, T::YesNo));
    c.push_back(col("完成日期", T::DateTime));
    return c;
}

// The columns of a line after its key (working order lines and form lines).
std::vector<ColumnDef> lineColumns()
{
    return {
        col("psid", T::Long),       text("客户名称", 250),   text("类型", 50),
        text("制作方式", 50),       text("规格型号", 50),    text("单双面", 50),
        col("份数", T::Long),       text("商品编号", 50),    text("名称", 100),
        text("类别", 50),           text("产地", 50),        text("单位", 50),
        col("单位数量", T::Double), col("数量", T::Double),  col("售价", T::Double),
        col("折扣", T::Double),     col("散数", T::Double),  col("散数单价", T::Currency),
        text("散数单位", 50),       col("税率", T::Double),  col("含税单价", T::Double),
        col("税额", T::Currency),   col("金额", T::Double),  text("条码", 50),
        text("采购单号", 50),       text("备注", 200),       text("其它1", 50),
        text("其它2", 50),          col("其它3", T::Double),
    };
}

// Who changed a row that several workstations edit together, and when: its
// version moves on with every save, so that a save resting on an older
// version is refused (data/RowVersions).
std::vector<ColumnDef> versionColumns()
{
    return {{QStringLiteral("版本"), T::Long, 0, 3},
            {QStringLiteral("修改人员"), T::Text, 0, 3},
            {QStringLiteral("修改时间"), T::Text, 50, 3}};
}

template <typename... Parts>
std::vector<ColumnDef> join(Parts&&... parts)
{
    std::vector<ColumnDef> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

std::vector<TableDef> buildTables()
{
    std::vector<TableDef> t;
    t.push_back({QStringLiteral("cust"), join(std::vector<ColumnDef>{col("psid", T::AutoNumber),
                                                                     col("fatherId", T::Long), text("客户名称", 250)},
                                              orderHeaderColumns(), versionColumns())});
    t.push_back({QStringLiteral("cust_sp"), join(std::vector<ColumnDef>{col("id", T::AutoNumber)}, lineColumns())});
    t.push_back(
        {QStringLiteral("shd"),
         join(std::vector<ColumnDef>{text("送货单号", 50), text("客户名称", 250), text("日期", 50),
                                     col("日期2", T::Date)},
              orderHeaderColumns(),
              std::vector<ColumnDef>{col("总金额", T::Currency), text("大写金额"), text("状态", 50), text("录入人员"),
                                     text("录入时间"), text("签回人员"), text("签回时间"), text("送货车牌"),
                                     text("业务员"), text("收款方式"), col("是否收款", T::YesNo)},
              versionColumns())});
    t.push_back({QStringLiteral("shdsp"),
                 join(std::vector<ColumnDef>{col("id", T::Long), text("送货单号", 50)}, lineColumns())});
    t.push_back(
        {QStringLiteral("sp"),
         {col("编号", T::AutoNumber), text("商品编号"), text("类别"), text("名称"), text("规格型号"), text("单位"),
          col("售价", T::Number), col("进价", T::Number), col("折扣", T::Number), col("含税单价", T::Number),
          col("单位数量", T::Number), col("库存", T::Number), col("库存下限", T::Number), col("库存上限", T::Number),
          text("产地"), text("拼音码"), text("五笔码"), col("商品图标", T::Picture), col("备注", T::Memo)}});
    t.back().columns = join(t.back().columns, versionColumns());
    t.push_back({QStringLiteral("djno"),
                 {text("送货单日期"), col("送货单号", T::Long), text("进仓单日期"), col("进仓单号", T::Long)}});
    // uid is our key for a row: names may repeat.
    t.push_back(
        {QStringLiteral("usertable"),
         {col("uid", T::AutoNumber), text("用户"), text("密码"), text("权限"), text("职务"), col("提示", T::YesNo)}});
    t.push_back(
        {QStringLiteral("销货单位"),
         {col("dwid", T::AutoNumber), text("中文名称"),     text("英文名称"),          text("中文简称"),
          text("公司地址"),           text("公司电话"),     text("公司传真"),          text("公司网址"),
          text("公司邮箱"),           text("手机"),         text("经营范围"),          col("公司图标", T::Picture),
          text("月天格式"),           text("自定格式"),     col("是否删除", T::YesNo), text("默认格式"),
          text("单位名称"),           text("纳税人识别号"), text("地址电话"),          text("开户行及帐号")}});
    t.push_back(
        {QStringLiteral("购货单位"),
         {col("dwid", T::AutoNumber), text("单位名称"), text("纳税人识别号"), text("地址电话"), text("开户行及帐号")}});
    t.push_back({QStringLiteral("bbmc"), {col("编号", T::AutoNumber), text("报表名称")}});
    {
        std::vector<ColumnDef> c;
        for (const char* n : {"商品编号", "名称", "规格型号", "产地", "单位", "数量", "折扣", "售价", "金额", "备注",
                              "类别", "散数", "散数单价", "税率", "含税单价", "税额", "采购单号"})
            c.push_back(col(n, T::YesNo));
        t.push_back({QStringLiteral("setlm"), c});
    }
    t.push_back({QStringLiteral("bktime"), {text("bk_time"), col("bk_path", T::Memo)}});
    t.push_back(
        {QStringLiteral("title"),
         {col("cid", T::AutoNumber), col("发票号码", T::Long), col("开票日期", T::DateTime), text("购货单位名称"),
          text("购货单位银行"), text("购货单位地址"), text("购货纳税人识别号"), text("销货单位名称"),
          text("销货单位银行"), text("销货单位地址"), text("销货纳税人识别号"), col("小写金额", T::Double),
          text("大写金额"), col("是否收款", T::YesNo), text("收款人"), text("备注")}});
    t.push_back({QStringLiteral("detail"),
                 {col("id", T::AutoNumber), col("cid", T::Long), text("货物应税名称", 250), text("规格型号", 50),
                  text("单位", 20), col("数量", T::Double), col("单价", T::Double), col("金额", T::Currency),
                  col("税率", T::Double), col("税额", T::Currency), text("其它1", 50), text("其它2", 50),
                  text("其它3", 50), col("其它4", T::Double), col("其它5", T::Double), col("其它6", T::Double)}});
    // Print positions of the invoice form: one row per printed field.
    for (const char* n : {"fpdz", "fpset1", "fpset2", "fpset3"})
        t.push_back(
            {QString::fromUtf8(n),
             {col("id", T::AutoNumber), text("字段名称", 50), col("左边距", T::Double), col("上边距", T::Double),
              col("宽度", T::Double), col("高度", T::Double), col("是否打印", T::YesNo)}});
    t.push_back({QStringLiteral("purm"),
                 {text("单据编号", 50), col("日期", T::DateTime), text("供应商"), text("仓库名称"), text("工号"),
                  text("状态")}});
    t.push_back(
        {QStringLiteral("purd"),
         {col("ID", T::AutoNumber), text("单据编号", 50), text("商品编号", 50), text("名称", 50), text("单位", 10),
          col("数量", T::Double), col("进价", T::Currency), col("折扣", T::Double), col("金额", T::Double),
          text("规格型号", 50), text("类别", 50), text("产地", 50), text("备注", 100)}});
    t.push_back({QStringLiteral("zp"),
                 {col("编号", T::AutoNumber),
                  text("银行名称"),
                  text("付款行名称"),
                  text("出票人帐号"),
                  text("收款人"),
                  text("用途"),
                  text("币别"),
                  col("金额小写", T::Double),
                  text("金额大写"),
                  text("日期年大"),
                  text("日期月大"),
                  text("日期日大"),
                  text("日期年小"),
                  text("日期月小"),
                  text("日期日小"),
                  text("存根银行"),
                  text("附加信息1"),
                  text("附加信息2"),
                  text("附加信息3"),
                  text("单位主管"),
                  text("会计")}});
    for (const char* n : {"qry1", "qry3"})
        t.push_back({QString::fromUtf8(n), {col("cid", T::Long), text("hcom"), col("tje", T::Number)}});
    // One counter per kind of versioned row that moves on with every change
    // of any row of that kind: a window learns with one read whether its list
    // has to be read again.
    t.push_back({QStringLiteral("rowversion"), {text("表名", 50), col("版本", T::Long)}, 3});
    return t;
}

QString columnSql(const Dialect& d, const ColumnDef& c)
{
    if (c.type == T::AutoNumber)
        return d.autoNumberColumn(c.name);
    if ((c.type == T::Double || c.type == T::Currency) && money::isCentsColumn(c.name))
        return c.name + QLatin1Char(' ') + d.centsColumnType(c.type, c.size);
    QString sql = c.name + QLatin1Char(' ') + d.columnType(c.type, c.size);
    // A version starts at 0 on every row, old or new.
    if (c.name == QStringLiteral("版本"))
        sql += QStringLiteral(" NOT NULL DEFAULT 0");
    return sql;
}

// The table as the given schema version has it.
QString createTableSql(const Dialect& d, const TableDef& t, int version)
{
    QStringList cols;
    for (const ColumnDef& c : t.columns)
        if (c.since <= version)
            cols << columnSql(d, c);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QStringLiteral(", ")));
}

// Version 1: every table, the indexes the screens and reports search by, the
// classification view and the seed rows of a new database.
void createVersion1(const Database& db)
{
    const Dialect& d = db.dialect();
    for (const TableDef& t : tables())
        if (t.since == 1)
            db.execRaw(createTableSql(d, t, 1));

    const char* indexes[] = {
        "CREATE INDEX cust_father ON cust (fatherId)",
        "CREATE INDEX cust_name ON cust (客户名称)",
        "CREATE INDEX cust_sp_name ON cust_sp (客户名称, id)",
        "CREATE INDEX cust_sp_psid ON cust_sp (psid)",
        // One number, one form: two workstations can never store the same number.
        "CREATE UNIQUE INDEX shd_number ON shd (送货单号)",
        "CREATE INDEX shd_date2 ON shd (日期2)",
        "CREATE INDEX shdsp_number ON shdsp (送货单号, id)",
        "CREATE INDEX sp_layers ON sp (类别, 名称, 规格型号)",
        "CREATE INDEX sp_code ON sp (商品编号)",
        "CREATE INDEX detail_cid ON detail (cid)",
        "CREATE INDEX purd_number ON purd (单据编号)",
        "CREATE INDEX purm_number ON purm (单据编号)",
    };
    for (const char* sql : indexes)
        db.execRaw(QString::fromUtf8(sql));
    // The newest forms first, in the order of the records lists.
    const QString newestFirst =
        d.sortTerm(QStringLiteral("日期"), true) + QStringLiteral(", ") + d.sortTerm(QStringLiteral("送货单号"), true);
    db.execRaw(QStringLiteral("CREATE INDEX shd_list ON shd (%1)").arg(newestFirst));
    db.execRaw(QStringLiteral("CREATE INDEX shd_name ON shd (客户名称, %1)").arg(newestFirst));

    // Source rows of the classification statistics: the issued form lines with
    // their form's date, so that a period can be applied.
    db.execRaw(QStringLiteral(
        "CREATE VIEW fltjb AS SELECT shdsp.制作方式 AS 制作方式, shdsp.规格型号 AS 规格型号, shdsp.数量 AS 数量, "
        "shd.日期2 AS 日期2, shd.送货单号 AS 送货单号, shd.客户名称 AS 客户名称 "
        "FROM shdsp INNER JOIN shd ON shd.送货单号 = shdsp.送货单号"));

    // Seed rows.
    db.exec(QStringLiteral("INSERT INTO usertable (用户, 密码, 权限, 职务, 提示) VALUES (:u, NULL, :r, :j, :t)"),
            {{QStringLiteral(":u"), QStringLiteral("管理")},
             {QStringLiteral(":r"), QStringLiteral("管理")},
             {QStringLiteral(":j"), QStringLiteral("管理员")},
             {QStringLiteral(":t"), d.toSqlBool(false)}});
    db.exec(QStringLiteral("INSERT INTO usertable (用户, 密码, 权限, 职务, 提示) VALUES (:u, NULL, :r, :j, :t)"),
            {{QStringLiteral(":u"), QStringLiteral("开单")},
             {QStringLiteral(":r"), QStringLiteral("操作")},
             {QStringLiteral(":j"), QStringLiteral("开单员")},
             {QStringLiteral(":t"), d.toSqlBool(false)}});
    db.exec(QStringLiteral("INSERT INTO 销货单位 (中文名称, 中文简称, 月天格式, 自定格式, 是否删除, 默认格式) "
                           "VALUES (:n, :s, :m, :z, :del, :f)"),
            {{QStringLiteral(":n"), QStringLiteral("本公司")},
             {QStringLiteral(":s"), QStringLiteral("本公司")},
             {QStringLiteral(":m"), QStringLiteral("每月从1开始")},
             {QStringLiteral(":z"), QString()},
             {QStringLiteral(":del"), d.toSqlBool(true)},
             {QStringLiteral(":f"), QStringLiteral("送货单")}});
    for (const char* name : {"送货单", "出版工程单"})
        db.exec(QStringLiteral("INSERT INTO bbmc (报表名称) VALUES (:n)"),
                {{QStringLiteral(":n"), QString::fromUtf8(name)}});
    // The line columns shown by default.
    {
        QStringList cols;
        QStringList values;
        const QStringList shown = defaultShownLineColumns();
        for (const ColumnDef& c : table(QStringLiteral("setlm"))->columns) {
            cols << c.name;
            values << d.boolLiteral(shown.contains(c.name));
        }
        db.execRaw(QStringLiteral("INSERT INTO setlm (%1) VALUES (%2)")
                       .arg(cols.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
    }
}

// Version 2: the records tab's pick lists read the distinct values of five
// columns of a table that grows to a million forms; an index gives each list
// without sorting the table.
void createVersion2(const Database& db)
{
    const char* indexes[] = {
        "CREATE INDEX shd_pick_project ON shd (工程名称)", "CREATE INDEX shd_pick_client ON shd (委托单位)",
        "CREATE INDEX shd_pick_state ON shd (状态)",       "CREATE INDEX shd_pick_signer ON shd (签回人员)",
        "CREATE INDEX shd_pick_issuer ON shd (开单人员)",
    };
    for (const char* sql : indexes)
        db.execRaw(QString::fromUtf8(sql));
}

// Version 3: a version with who and when on the rows several workstations
// edit together (the order header of a node, which stands for its lines too;
// an issued form; a material), and the counter of form changes.
void createVersion3(const Database& db)
{
    // What a database already has is kept: a copy of a newer database whose
    // version record was cut back still has the columns.
    const Dialect& d = db.dialect();
    for (const TableDef& t : tables()) {
        if (t.since == 3) {
            if (!db.hasTable(t.name))
                db.execRaw(createTableSql(d, t, 3));
            continue;
        }
        const QSqlRecord have = db.connection().record(t.name);
        for (const ColumnDef& c : t.columns)
            if (c.since == 3 && have.indexOf(c.name) < 0)
                db.execRaw(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.name, columnSql(d, c)));
    }
    db.execRaw(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS rowversion_table ON rowversion (表名)"));
    const SqlParams forms{{QStringLiteral(":t"), QStringLiteral("shd")}};
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM rowversion WHERE 表名 = :t"), forms).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO rowversion (表名, 版本) VALUES (:t, 0)"), forms);
}

// Version 4: the substring index of the records search and the kept lists of
// the records tab's pick lists (data/FormTextIndex). The forms a database
// already has are indexed in batches, each committed with how far it came,
// before the version is recorded: a build that was stopped goes on at the
// next start.
void buildSearchIndex(const Database& db, int version, const MigrationProgress& progress)
{
    formtextindex::startBuild(db);
    formtextindex::finishBuild(db, [&](const formtextindex::BuildProgress& p) {
        if (progress)
            progress(version, p.done, p.total);
    });
}

void buildVersion4(const Database& db, const MigrationProgress& progress)
{
    buildSearchIndex(db, 4, progress);
}

void createVersion4(const Database&) {}

// Version 5: the number's index in the order the search lists its forms, the
// newest number first. SQLite reads an index both ways whatever its order;
// a server puts NULLs last in that order only when the index does, and would
// otherwise sort every form found before it shows the first screen.
void createVersion5(const Database& db)
{
    db.execRaw(QStringLiteral("DROP INDEX IF EXISTS shd_number"));
    // One number, one form: two workstations can never store the same number.
    db.execRaw(QStringLiteral("CREATE UNIQUE INDEX shd_number ON shd (%1)")
                   .arg(db.dialect().sortTerm(QStringLiteral("送货单号"), true)));
}

// Version 6: the search index as bitmaps of 64 forms per piece instead of a
// row per piece and form, about a tenth of the size. It is built anew as
// version 4 built it.
void buildVersion6(const Database& db, const MigrationProgress& progress)
{
    buildSearchIndex(db, 6, progress);
}

void createVersion6(const Database&) {}

struct Migration {
    int version;
    std::function<void(const Database&)> apply;
    // Work of its own transactions before the version's transaction.
    std::function<void(const Database&, const MigrationProgress&)> prepare = {};
};

const std::vector<Migration>& migrations()
{
    static const std::vector<Migration> list = {
        {1, createVersion1}, {2, createVersion2},
        {3, createVersion3}, {4, createVersion4, buildVersion4},
        {5, createVersion5}, {6, createVersion6, buildVersion6},
    };
    return list;
}

} // namespace

QStringList defaultShownLineColumns()
{
    return {QStringLiteral("商品编号"), QStringLiteral("规格型号"), QStringLiteral("单位"), QStringLiteral("数量"),
            QStringLiteral("售价"),     QStringLiteral("金额"),     QStringLiteral("备注")};
}

int currentVersion()
{
    return migrations().back().version;
}

const std::vector<TableDef>& tables()
{
    static const std::vector<TableDef> t = buildTables();
    return t;
}

const TableDef* table(const QString& name)
{
    for (const TableDef& t : tables())
        if (t.name == name)
            return &t;
    return nullptr;
}

int storedVersion(const Database& db)
{
    if (!db.hasTable(QStringLiteral("schema_version")))
        return 0;
    const QVariant v = db.scalar(QStringLiteral("SELECT MAX(version) FROM schema_version"));
    return v.isNull() ? 0 : v.toInt();
}

void migrate(const Database& db, const MigrationProgress& progress)
{
    const int have = storedVersion(db);
    if (have == 0) {
        // A database without our version record is only taken when it is empty:
        // tables of another program are never mixed with ours.
        QStringList others = db.connection().tables(QSql::Tables) + db.connection().tables(QSql::Views);
        others.removeIf([](const QString& t) {
            return t.compare(QLatin1String("schema_version"), Qt::CaseInsensitive) == 0 ||
                   t.startsWith(QLatin1String("sqlite_"));
        });
        if (!others.isEmpty())
            throw DbError(QStringLiteral("数据库中已有其它数据表（%1），不是一个空数据库")
                              .arg(others.join(QStringLiteral("、"))));
    }
    if (!db.hasTable(QStringLiteral("schema_version")))
        db.execRaw(
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL, applied TEXT)"));
    if (have > currentVersion())
        throw DbError(
            QStringLiteral("数据库版本 %1 比本程序所知的版本 %2 新，请使用新版程序。").arg(have).arg(currentVersion()));
    for (const Migration& m : migrations()) {
        if (m.version <= have)
            continue;
        if (m.prepare)
            m.prepare(db, progress);
        Transaction tx(db);
        m.apply(db);
        db.exec(QStringLiteral("INSERT INTO schema_version (version, applied) VALUES (:v, :a)"),
                {{QStringLiteral(":v"), m.version},
                 {QStringLiteral(":a"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
        tx.commit();
    }
}

QStringList check(const Database& db)
{
    QStringList problems;
    if (db.dialect().name() == QLatin1String("sqlite")) {
        try {
            QSqlQuery q = db.exec(QStringLiteral("PRAGMA integrity_check"));
            while (q.next()) {
                const QString line = q.value(0).toString();
                if (line != QLatin1String("ok"))
                    problems << QStringLiteral("完整性检查：%1").arg(line);
            }
        } catch (const DbError& e) {
            problems << QStringLiteral("完整性检查失败：%1").arg(e.text());
            return problems;
        }
    }
    int version = 0;
    try {
        version = storedVersion(db);
    } catch (const DbError& e) {
        problems << QStringLiteral("无法读取数据库版本：%1").arg(e.text());
        return problems;
    }
    if (version == 0)
        problems << QStringLiteral("不是本程序的数据库（缺少版本记录）");
    else if (version > currentVersion())
        problems << QStringLiteral("数据库版本 %1 比本程序所知的版本 %2 新").arg(version).arg(currentVersion());

    const QSqlDatabase c = db.connection();
    for (const TableDef& t : tables()) {
        const QSqlRecord rec = c.record(t.name);
        if (rec.isEmpty()) {
            problems << QStringLiteral("缺少数据表 %1").arg(t.name);
            continue;
        }
        for (const ColumnDef& col : t.columns)
            if (rec.indexOf(col.name) < 0)
                problems << QStringLiteral("数据表 %1 缺少栏目 %2").arg(t.name, col.name);
    }
    if (version >= 4) {
        // Versions 4 and 5 kept a row per piece and form in shd_gram; a
        // database of those versions may also have the bitmaps already.
        QStringList index{QStringLiteral("shd_gram_total"), QStringLiteral("shd_pick")};
        if (version >= 6 || c.record(QStringLiteral("shd_gram")).isEmpty())
            index << QStringLiteral("shd_gram_form") << QStringLiteral("shd_gram_bits")
                  << QStringLiteral("shd_gram_byte") << QStringLiteral("shd_gram_bit");
        else
            index << QStringLiteral("shd_gram");
        for (const QString& t : index)
            if (c.record(t).isEmpty())
                problems << QStringLiteral("缺少数据表 %1").arg(t);
    }
    const QSqlRecord view = c.record(QStringLiteral("fltjb"));
    for (const char* n : {"制作方式", "规格型号", "数量", "日期2"})
        if (view.indexOf(QString::fromUtf8(n)) < 0)
            problems << QStringLiteral("分类统计来源 fltjb 缺少栏目 %1").arg(QString::fromUtf8(n));
    return problems;
}

} // namespace schema
