/*
 * Turns a link into a grayscale QImage of its QR code: libqrencode encodes the link's bytes, then
 * each module becomes a square block of kQRPixelsPerModule pixels, black where the module's low
 * bit is set and white elsewhere.
 */
#include "ui/enrolment/EnrolmentQRCode.hpp"

#include <qrencode.h>

#include <memory>

namespace aidra::ui {

QImage enrolmentQRCode(std::string_view link) {
    // Empty text, or more than 2048 bytes, gives a null image before any encoding is tried.
    if (link.empty() || link.size() > 2048) return {};
    // Byte mode over the exact bytes: the link is never upper-cased or re-encoded.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(link.size()), reinterpret_cast<const unsigned char*>(link.data()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) return {};
    const int modules = code->width;
    QImage image(modules * kQRPixelsPerModule, modules * kQRPixelsPerModule, QImage::Format_Grayscale8);
    if (image.isNull()) return {};
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        // Integer division maps a pixel to its module: with 6 pixels per module, pixel row 13
        // reads module row 2, and pixel column 5 reads module column 0.
        const unsigned char* row = code->data + (y / kQRPixelsPerModule) * modules;
        for (int x = 0; x < image.width(); ++x) line[x] = (row[x / kQRPixelsPerModule] & 1) ? 0 : 255;
    }
    return image;
}

}  // namespace aidra::ui
