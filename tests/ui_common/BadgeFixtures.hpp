/*
 * Builds the sample values the badge tests and badge screenshots draw: a host last seen five
 * minutes before the call, a provider whose name holds markup and an ampersand, and a small logo
 * cut down to the PNG chunks a relay keeps.
 */
#pragma once
// Values the badge tests show.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <string>

#include "console/service/ServiceRecords.hpp"
#include "core/proto/BE.hpp"
#include "core/proto/Base64.hpp"
#include "core/proto/ProviderBrand.hpp"

namespace aidra::testing {

inline HostSummary host(bool online) {
    HostSummary h;
    h.id = "4f0c3c1e-8d2b-4d7e-9d3a-0b1c2d3e4f50";
    h.name = "Mac de l’accueil";
    h.online = online;
    h.lastSeen = std::chrono::system_clock::now() - std::chrono::minutes(5);
    return h;
}

// A logo as the relay may send it: a PNG of the image with only its critical chunks.
inline std::string logoBase64(const QImage& image) {
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    // Keeps the 8-byte PNG signature, then walks the chunks. Each chunk is a 4-byte big-endian
    // length, a 4-byte type, the data and a 4-byte CRC, so it spans length + 12 bytes; for
    // example, IHDR with length 13 copies 25 bytes. Only IHDR, IDAT and IEND are copied.
    const auto* b = reinterpret_cast<const std::uint8_t*>(file.constData());
    Bytes plain(b, b + 8);
    for (std::size_t p = 8; p + 12 <= static_cast<std::size_t>(file.size());) {
        const std::uint32_t length = BE::readU32(ByteView(b, static_cast<std::size_t>(file.size())), p);
        const std::string type(reinterpret_cast<const char*>(b + p + 4), 4);
        if (type == "IHDR" || type == "IDAT" || type == "IEND") plain.insert(plain.end(), b + p, b + p + length + 12);
        p += length + 12;
    }
    return Base64::encode(plain);
}

inline QImage sampleLogo() {
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(QColor(0x1F, 0x6F, 0xB5));
    QPainter painter(&image);
    painter.fillRect(8, 8, 16, 16, Qt::white);
    return image;
}

// The name keeps its markup and ampersand so the tests can check that they show literally. With
// withContact false, both support fields stay empty.
inline ProviderBrand provider(bool withLogo, bool withContact = true) {
    ProviderBrand p;
    p.name = "Atelier <b>Informatique</b> & Fils";
    if (withContact) {
        p.supportEmail = "aide@atelier.example";
        p.supportURL = "https://atelier.example/support";
    }
    if (withLogo) p.logoBase64 = logoBase64(sampleLogo());
    return p;
}

}  // namespace aidra::testing
