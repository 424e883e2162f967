#pragma once

#include "printing/ReportTemplate.h"

#include <QByteArray>
#include <QString>

// Template files: UTF-8 XML with decimal millimetres. Pictures (the logo, the
// background of a paper form) are kept inside the file as base64 PNG.
namespace report {

// Reads a template file. On failure returns false and puts a message that
// names the file and the problem into *error; *out is left untouched.
bool loadTemplate(const QString& file, Template* out, QString* error);
bool parseTemplate(const QByteArray& xml, Template* out, QString* error);

// Writes the template (atomically: a failed save leaves the old file).
bool saveTemplate(const Template& tpl, const QString& file, QString* error);
QByteArray serializeTemplate(const Template& tpl);

} // namespace report
