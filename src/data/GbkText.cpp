/*
 * Converts text between Unicode and GBK bytes with iconv, and measures or cuts text by its GBK
 * length. Encoder walks a string one character at a time, keeping surrogate pairs together. It
 * hands each character's GBK bytes to a callback that can stop the walk. encode, byteLength and
 * cutToBytes are three such callbacks over a fresh Encoder, while decode runs one iconv pass of
 * its own.
 */
#include "data/GbkText.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace gbk {

namespace {

// Encodes one character (one or two UTF-16 units) to GBK; returns its bytes or
// "?" when GBK has no code for it.
QByteArray encodeChar(iconv_t cd, const QString& ch)
{
    QByteArray in = ch.toUtf8();
    char out[8];
    char* inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // Resets the converter's state before each character, since the same descriptor serves every
    // character of a walk.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return QByteArrayLiteral("?");
    return QByteArray(out, static_cast<int>(sizeof out - outLeft));
}

class Encoder {
public:
    Encoder() : m_cd(iconv_open("GBK", "UTF-8")) {}
    ~Encoder()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Calls f(bytesOfChar, charAsQString) for every character of the text.
    template <typename F>
    void forEachChar(const QString& text, F f) const
    {
        for (int i = 0; i < text.size();) {
            // A high surrogate takes its low partner with it; one standing last in the text is
            // passed on alone.
            const int len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            const QString ch = text.mid(i, len);
            QByteArray bytes;
            // ASCII is its own GBK byte and does not go through iconv.
            if (ch.size() == 1 && ch[0].unicode() < 0x80)
                bytes = QByteArray(1, static_cast<char>(ch[0].unicode()));
            else if (m_cd == reinterpret_cast<iconv_t>(-1))
                bytes = QByteArrayLiteral("??");
            else
                bytes = encodeChar(m_cd, ch);
            if (!f(bytes, ch))
                return;
            i += len;
        }
    }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray encode(const QString& text)
{
    Encoder enc;
    QByteArray out;
    enc.forEachChar(text, [&](const QByteArray& b, const QString&) {
        out += b;
        return true;
    });
    return out;
}

QString decode(const QByteArray& bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    QByteArray in = bytes;
    // A two-byte GBK character becomes three UTF-8 bytes, so twice the input length holds any text
    // that is all GBK.
    QByteArray out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // Skip a byte that is not GBK and mark it.
                ++inPtr;
                --inLeft;
                if (outLeft >= 3) {
                    memcpy(outPtr, "\xEF\xBF\xBD", 3);
                    outPtr += 3;
                    outLeft -= 3;
                }
                continue;
            }
            // Any other failure, such as the output filling up, ends the conversion with what was
            // converted so far.
            break;
        }
    }
    iconv_close(cd);
    out.truncate(static_cast<int>(outPtr - out.data()));
    return QString::fromUtf8(out);
}

int byteLength(const QString& text)
{
    Encoder enc;
    int n = 0;
    enc.forEachChar(text, [&](const QByteArray& b, const QString&) {
        n += b.size();
        return true;
    });
    return n;
}

QString cutToBytes(const QString& text, int maxBytes)
{
    Encoder enc;
    int n = 0;
    QString out;
    // Stops at the first character that would pass the limit: cutting "a中b" to 2 bytes keeps "a",
    // since 中 would bring 1 to 3.
    enc.forEachChar(text, [&](const QByteArray& b, const QString& ch) {
        if (n + b.size() > maxBytes)
            return false;
        n += b.size();
        out += ch;
        return true;
    });
    return out;
}

} // namespace gbk
