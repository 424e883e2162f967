/*
 * Encodes data as EAN-13 or Code 128 with zint's vector output and converts the dark rectangles
 * into millimetre bar rectangles. Problems are reported in out.error rather than thrown: empty
 * data, a symbol that cannot be created, a wrong EAN length, or an encoding failure.
 */
#include "printing/Barcode.h"

#include <zint.h>

#include <memory>

namespace report {

BarcodeBars encodeBarcode(BarcodeType type, const QString& data, double moduleWidthMm, double barHeightMm)
{
    BarcodeBars out;
    // Empty data is refused before zint is called.
    if (data.isEmpty()) {
        out.error = QStringLiteral("条码内容为空");
        return out;
    }
    // The deleter frees the symbol on every return path.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) {
        out.error = QStringLiteral("条码库不可用");
        return out;
    }
    const bool ean = type == BarcodeType::Ean13;
    // EAN-13 uses zint's EANX symbology; every other type is encoded as Code 128.
    sym->symbology = ean ? BARCODE_EANX : BARCODE_CODE128;
    sym->show_hrt = 0;
    sym->scale = 1;
    // Height in modules; the guard bars of EAN-13 descend below it.
    const double modules = barHeightMm / moduleWidthMm - (ean ? sym->guard_descent : 0);
    // The height never falls below one module.
    sym->height = static_cast<float>(std::max(1.0, modules));
    sym->input_mode = UNICODE_MODE;
    const QByteArray bytes = data.toUtf8();
    // The length is counted in UTF-8 bytes, so only 12 or 13 single-byte characters pass.
    if (ean && (bytes.size() < 12 || bytes.size() > 13)) {
        out.error = QStringLiteral("EAN-13 条码需要 12 或 13 位数字: %1").arg(data);
        return out;
    }
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<int>(bytes.size()), 0);
    if (rc >= ZINT_ERROR || !sym->vector) {
        out.error = QStringLiteral("无法生成条码“%1”: %2").arg(data, QString::fromLatin1(sym->errtxt));
        return out;
    }
    // At scale 1 the vector is in half modules.
    const double unit = moduleWidthMm / 2.0;
    for (const zint_vector_rect* r = sym->vector->rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7)
            continue; // white or coloured fill, not a bar
        out.bars.push_back(QRectF(r->x * unit, r->y * unit, r->width * unit, r->height * unit));
    }
    out.width = sym->vector->width * unit;
    out.height = sym->vector->height * unit;
    // The text is the one zint produced, not the input.
    out.text = QString::fromUtf8(reinterpret_cast<const char*>(sym->text));
    return out;
}

} // namespace report
