/*
 * Cheque text and the zp register. Helpers turn an amount and a currency into the digit-box and
 * stub strings, and a date into the form's capital and figure parts. Static tables fix the
 * layouts, the register's columns and the column that feeds each memo. fill and prepare load a
 * layout's template from the data folder and write those values into it. ChequeRegister reads,
 * saves and deletes zp rows as maps keyed by column name, and computes 金额大写 on save.
 */
#include "cheques/Cheques.h"

#include "data/Money.h"
#include "printing/PreparedReport.h"
#include "printing/Report.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace cheques {

namespace {

const QString kDigits = u"零壹贰叁肆伍陆柒捌玖"_s;

// An amount counts only when its trimmed text parses as a number: null, invalid, empty or "abc"
// all give false, and " 12.5 " gives true.
bool hasAmount(const QVariant& amount)
{
    if (!amount.isValid() || amount.isNull())
        return false;
    bool ok = false;
    amount.toString().trimmed().toDouble(&ok);
    return ok;
}

// Rounds through money::roundCents and always prints two decimals, e.g. 1234.5 → 1234.50.
QString twoDecimals(const QVariant& amount)
{
    return QString::number(money::roundCents(amount.toString().trimmed().toDouble()), 'f', 2);
}

} // namespace

QString smallNumberCaps(int n)
{
    // n must stay within 0 … 99 so both indexes fall inside kDigits; e.g. 7 → 柒, 10 → 壹拾, 23 →
    // 贰拾叁.
    if (n < 10)
        return kDigits.at(n);
    QString out = kDigits.at(n / 10) + u"拾"_s;
    if (n % 10)
        out += kDigits.at(n % 10);
    return out;
}

ChequeDate chequeDate(const QDate& date)
{
    ChequeDate d;
    // Padded to four figures, each written as its capital digit with no units: 2010 → 贰零壹零.
    const QString year = QString::number(date.year()).rightJustified(4, u'0');
    for (const QChar c : year)
        d.yearCaps += kDigits.at(c.digitValue());
    const int m = date.month();
    const int day = date.day();
    // Months 1, 2 and 10 get a leading 零 (零壹, 零贰, 零壹拾); 3 … 9 stay bare, and 11 and 12 become 壹拾壹
    // and 壹拾贰.
    d.monthCaps = (m <= 2 || m == 10 ? u"零"_s : QString()) + smallNumberCaps(m);
    // Days below 10 and the days 10, 20 and 30 get a leading 零: 9 → 零玖, 20 → 零贰拾, 15 → 壹拾伍.
    d.dayCaps = (day < 10 || day % 10 == 0 ? u"零"_s : QString()) + smallNumberCaps(day);
    d.year = year;
    d.month = QString::number(m).rightJustified(2, u'0');
    d.day = QString::number(day).rightJustified(2, u'0');
    return d;
}

const QStringList& currencies()
{
    static const QStringList list = {u"人民币"_s, u"美元"_s, u"港币"_s, u"欧元"_s};
    return list;
}

QString currencySign(const QString& currency)
{
    static const QStringList signs = {u"￥"_s, u"USD"_s, u"HKD"_s, u"EUR"_s};
    // signs runs parallel to currencies(), so the same index gives the sign; unknown text gives -1
    // and an empty sign.
    const int i = static_cast<int>(currencies().indexOf(currency));
    return i < 0 ? QString() : signs.at(i);
}

QString digitFigures(const QVariant& amount)
{
    if (!hasAmount(amount))
        return {};
    QString figures = twoDecimals(amount);
    // Dropping the point leaves the cents as the last two figures: 1234.50 → 123450.
    figures.remove(u'.');
    return figures.left(15);
}

QString digitBoxAmount(const QVariant& amount, const QString& currency)
{
    const QString sign = currencySign(currency);
    if (!hasAmount(amount) || sign.isEmpty())
        return {};
    return sign + digitFigures(amount);
}

QString stubAmount(const QVariant& amount, const QString& currency)
{
    const QString sign = currencySign(currency);
    if (!hasAmount(amount) || sign.isEmpty())
        return {};
    return sign + twoDecimals(amount);
}

const QList<Layout>& layouts()
{
    static const QList<Layout> list = {
        {u"支票打印(横打)"_s, u"横打"_s, u"gsxjhd"_s, true},
        {u"支票打印(纵打)"_s, u"纵打"_s, u"gsxjzd"_s, true},
        {u"无存根支票打印(横打)"_s, u"无存根横打"_s, u"wcgzphd"_s, false},
        {u"无存根支票打印(纵打)"_s, u"无存根纵打"_s, u"wcgzpzd"_s, false},
    };
    return list;
}

const Layout* layoutByKey(const QString& key)
{
    // Accepts either the key or the template's file name, so gsxjhd and gsxjhd.fr3 find the same
    // layout.
    for (const Layout& l : layouts())
        if (l.key == key || l.templateName() == key)
            return &l;
    return nullptr;
}

bool modeFillsStub(const QString& mode)
{
    return mode != u"无存根横打"_s && mode != u"无存根纵打"_s;
}

const QStringList& registerColumns()
{
    static const QStringList list = {u"银行名称"_s,   u"日期年大"_s,  u"日期月大"_s, u"日期日大"_s, u"付款行名称"_s,
                                     u"出票人帐号"_s, u"金额大写"_s,  u"金额小写"_s, u"存根银行"_s, u"附加信息1"_s,
                                     u"附加信息2"_s,  u"附加信息3"_s, u"日期年小"_s, u"日期月小"_s, u"日期日小"_s,
                                     u"收款人"_s,     u"用途"_s,      u"单位主管"_s, u"会计"_s,     u"币别"_s};
    return list;
}

const QList<QPair<QString, QString>>& bodyMemos()
{
    static const QList<QPair<QString, QString>> list = {
        {u"yxmc"_s, u"银行名称"_s}, {u"yyd"_s, u"日期年大"_s},   {u"mmd"_s, u"日期月大"_s},
        {u"ddd"_s, u"日期日大"_s},  {u"fkh"_s, u"付款行名称"_s}, {u"cprzh"_s, u"出票人帐号"_s},
        {u"skr"_s, u"收款人"_s},    {u"jedx"_s, u"金额大写"_s},  {u"yt"_s, u"用途"_s}};
    return list;
}

const QList<QPair<QString, QString>>& stubMemos()
{
    static const QList<QPair<QString, QString>> list = {
        {u"cgyx"_s, u"存根银行"_s},   {u"fjxx1"_s, u"附加信息1"_s}, {u"fjxx2"_s, u"附加信息2"_s},
        {u"fjxx3"_s, u"附加信息3"_s}, {u"yyx"_s, u"日期年小"_s},    {u"mmx"_s, u"日期月小"_s},
        {u"ddx"_s, u"日期日小"_s},    {u"cskr"_s, u"收款人"_s},     {u"cyt"_s, u"用途"_s},
        {u"zg"_s, u"单位主管"_s},     {u"hj"_s, u"会计"_s}};
    return list;
}

void fill(report::Report& report, const QVariantMap& row, const QString& mm, bool stub)
{
    // Report::setText writes only into a memo that is there.
    for (const auto& [memo, column] : bodyMemos())
        report.setText(memo, row.value(column).toString());
    const QVariant amount = row.value(u"金额小写"_s);
    const QString currency = row.value(u"币别"_s).toString();
    // jexx and cje are computed from 金额小写 and 币别 rather than taken from a column; mm comes from
    // the caller's box.
    report.setText(u"jexx"_s, digitBoxAmount(amount, currency));
    report.setText(u"mm"_s, mm);
    if (!stub)
        return;
    for (const auto& [memo, column] : stubMemos())
        report.setText(memo, row.value(column).toString());
    report.setText(u"cje"_s, stubAmount(amount, currency));
}

std::optional<report::PreparedReport> prepare(const QString& dataDir, const Layout& layout, const QVariantMap& row,
                                              const QString& mm, bool stub, QString* error)
{
    report::Report report;
    if (!report.load(datafolder::templateFile(dataDir, layout.templateName()), error))
        return std::nullopt;
    fill(report, row, mm, stub);
    return report.prepare(error);
}

QList<QVariantMap> ChequeRegister::rows() const
{
    QList<QVariantMap> out;
    // Column names come only from registerColumns(), so 编号 is value 0 and column i is value i + 1.
    QSqlQuery q = m_db.exec(u"SELECT 编号, %1 FROM zp ORDER BY 编号"_s.arg(registerColumns().join(u", "_s)));
    while (q.next()) {
        QVariantMap r;
        r.insert(u"编号"_s, q.value(0));
        for (int i = 0; i < registerColumns().size(); ++i) {
            const QVariant v = q.value(i + 1);
            // NULL is stored as an invalid QVariant, which hasAmount treats as no amount.
            r.insert(registerColumns().at(i), v.isNull() ? QVariant() : v);
        }
        out << r;
    }
    return out;
}

std::optional<QVariantMap> ChequeRegister::row(qint64 id) const
{
    for (const QVariantMap& r : rows())
        if (r.value(u"编号"_s).toLongLong() == id)
            return r;
    return std::nullopt;
}

qint64 ChequeRegister::save(const QVariantMap& row) const
{
    SqlParams params;
    QStringList names;
    for (int i = 0; i < registerColumns().size(); ++i) {
        const QString& c = registerColumns().at(i);
        QVariant v = row.value(c);
        // 金额小写 is stored as the dialect's number, or as a typed null double when there is no
        // amount. 金额大写 ignores the row's own value and is rebuilt from 金额小写 with AmountInCapitals,
        // null when there is no amount. Every other column goes in as text or as a typed null
        // string.
        if (c == u"金额小写"_s)
            v = hasAmount(v) ? QVariant(m_db.dialect().toSqlNumber(v.toString().trimmed().toDouble()))
                             : QVariant(QMetaType(QMetaType::Double));
        else if (c == u"金额大写"_s)
            v = hasAmount(row.value(u"金额小写"_s))
                    ? QVariant(AmountInCapitals(row.value(u"金额小写"_s).toString().trimmed().toDouble()))
                    : QVariant(QMetaType(QMetaType::QString));
        else if (!v.isValid() || v.isNull())
            v = QVariant(QMetaType(QMetaType::QString));
        else
            v = v.toString();
        // Column i binds as :ci (:c0 … :c19), and both the UPDATE and the INSERT use these names.
        names << u":c%1"_s.arg(i);
        params.emplace_back(names.last(), v);
    }
    const qint64 id = row.value(u"编号"_s).toLongLong();
    // A row with no 编号, or with 0 or less, is inserted; a row with a positive 编号 is updated in
    // place and that 编号 is returned.
    if (id > 0) {
        QStringList sets;
        for (int i = 0; i < registerColumns().size(); ++i)
            sets << registerColumns().at(i) + u" = "_s + names.at(i);
        params.emplace_back(u":id"_s, id);
        m_db.exec(u"UPDATE zp SET %1 WHERE 编号 = :id"_s.arg(sets.join(u", "_s)), params);
        return id;
    }
    QSqlQuery q = m_db.exec(
        u"INSERT INTO zp (%1) VALUES (%2)"_s.arg(registerColumns().join(u", "_s), names.join(u", "_s)), params);
    const QVariant newId = q.lastInsertId();
    // When the driver reports no usable insert id, the largest 编号 in zp is taken as the new row's.
    if (newId.isValid() && newId.toLongLong() > 0)
        return newId.toLongLong();
    return m_db.scalar(u"SELECT MAX(编号) FROM zp"_s).toLongLong();
}

void ChequeRegister::remove(qint64 id) const
{
    m_db.exec(u"DELETE FROM zp WHERE 编号 = :id"_s, {{u":id"_s, id}});
}

} // namespace cheques
