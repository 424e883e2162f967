/*
 * Turns typed passwords into libsodium password hash strings for storage, and checks typed
 * passwords against stored values. libsodium is set up on first use. Both functions trim the typed
 * text and treat blank text as the empty password, which is stored as empty text. matches refuses
 * any non-empty stored value without the argon2 prefix.
 */
#include "data/Passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace passwords {

namespace {

void ensureSodium()
{
    // The static is set once, on the first call, so a failed initialisation makes every later call
    // throw as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString hashForStorage(const QString& typed)
{
    const QByteArray pw = typed.trimmed().toUtf8();
    if (pw.isEmpty())
        return QStringLiteral("");
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool matches(const QString& stored, const QString& typed)
{
    const QString s = stored.trimmed();
    const QByteArray pw = typed.trimmed().toUtf8();
    // An empty stored value matches only a blank typed password.
    if (s.isEmpty())
        return pw.isEmpty();
    if (!isHash(s))
        return false;
    ensureSodium();
    const QByteArray h = s.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

} // namespace passwords
