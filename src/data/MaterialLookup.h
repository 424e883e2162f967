#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class Database;

// The material (row of sp) whose 商品编号 is exactly `code`, by column name;
// the first one in the order of 编号 when several carry it. nullopt when none.
std::optional<QVariantMap> materialByCode(const Database& db, const QString& code);
