#pragma once

#include <QString>
#include <QVariant>

// Passwords are stored as salted argon2id hashes (libsodium's string form,
// parameters inside). Two stored values keep their own meaning:
//   NULL  - the user has no password (login compares no name),
//   ""    - an empty password (login compares the name, then an empty box).
namespace passwords {

// Value to store for a password typed by the user: "" for an empty (or
// all-blank) password, otherwise the hash of the trimmed text.
QString hashForStorage(const QString& typed);

// Whether a typed password matches a stored non-null value. Both sides are
// trimmed; the comparison is exact otherwise.
bool matches(const QString& stored, const QString& typed);

// Whether a stored value is one of our hashes (and not a password in the clear).
bool isHash(const QString& stored);

} // namespace passwords
