#pragma once

#include <QByteArray>
#include <QString>

// The program counts and cuts text lengths in bytes of the GBK code page
// (two bytes for a Chinese character, one for ASCII).
namespace gbk {

QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

// Length of the text in GBK bytes. Characters GBK cannot hold count as one byte
// (they would be written as '?').
int byteLength(const QString& text);

// The longest prefix of the text that fits into maxBytes GBK bytes, never
// splitting a character.
QString cutToBytes(const QString& text, int maxBytes);

} // namespace gbk
