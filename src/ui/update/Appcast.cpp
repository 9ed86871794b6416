/*
 * Turns the feed text into the list of usable Linux items and picks the newest one that is newer
 * than the running version. parse walks the XML tokens once and counts element depth. A RawItem
 * gathers one channel item's strings as they appear. At the item's end, usable turns it into an
 * AppcastItem or drops it, using lengthOf and isHTTPSAddress for single fields.
 */
#include "ui/update/Appcast.hpp"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <charconv>

#include "core/proto/Base64.hpp"
#include "core/text/AddressComponents.hpp"

namespace aidra::ui {

namespace {

// The item's strings as found, not yet checked. enclosures records that one enclosure was read, so
// that a second one can spoil the item.
struct RawItem {
    std::optional<std::string> elementVersion;
    std::optional<std::string> enclosureVersion;
    std::optional<std::string> url, length, os, signature;
    bool enclosures = false;
};

std::string utf8(QStringView text) { return text.toString().toStdString(); }

// Accepts at most 12 digits and nothing else. "8123456" gives 8123456, while "0", "-5", "12 " or
// any value above maxProgramBytes give none. The digit bound keeps the value far inside the uint64
// range before the size check.
std::optional<std::uint64_t> lengthOf(const std::string& text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value == 0 || value > Appcast::maxProgramBytes) return std::nullopt;
    return value;
}

bool isHTTPSAddress(const std::string& address) {
    const auto parts = AddressComponents::split(address);
    return parts && parts->scheme == "https" && parts->host && !parts->host->empty() && !parts->user && !parts->password;
}

// An absent os compares unequal to "linux", so it is rejected too. The enclosure's version
// attribute wins over the item's version element, and the signature must decode to exactly 64
// bytes.
std::optional<AppcastItem> usable(const RawItem& raw) {
    if (raw.os != "linux" || !raw.url || !raw.length || !raw.signature) return std::nullopt;
    const auto& versionText = raw.enclosureVersion ? raw.enclosureVersion : raw.elementVersion;
    if (!versionText) return std::nullopt;
    auto version = UpdateVersion::parse(*versionText);
    auto length = lengthOf(*raw.length);
    auto signature = Base64::decode(*raw.signature);
    if (!version || !length || !signature || signature->size() != 64 || !isHTTPSAddress(*raw.url)) return std::nullopt;
    return AppcastItem{std::move(*version), *raw.url, *length, std::move(*signature)};
}

}  // namespace

std::optional<std::vector<AppcastItem>> Appcast::parse(std::string_view xml) {
    if (xml.size() > maxFeedBytes) return std::nullopt;
    const QString sparkle = QString::fromUtf8(sparkleNamespace.data(), static_cast<qsizetype>(sparkleNamespace.size()));
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));

    std::vector<AppcastItem> items;
    std::size_t seen = 0;
    std::optional<RawItem> item;
    int depth = 0;
    int itemDepth = 0;
    bool rss = false;
    bool inChannel = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD) return std::nullopt;  // no declared entities, ever
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // The root must be a plain rss element; any other root makes the whole text unusable.
            if (depth == 1) {
                if (reader.name() != QLatin1String("rss") || !reader.namespaceUri().isEmpty()) return std::nullopt;
                rss = true;
                continue;
            }
            const bool plain = reader.namespaceUri().isEmpty();
            // Set again at each child of the root, so items count only under a plain channel and
            // not under its siblings.
            if (depth == 2) inChannel = plain && reader.name() == QLatin1String("channel");
            // Only items directly inside a channel open, and never while another item is open. The
            // 257th item ends the reading.
            if (plain && reader.name() == QLatin1String("item") && depth == 3 && inChannel && !item) {
                if (++seen > maxItems) break;
                item.emplace();
                itemDepth = depth;
            } else if (item && depth == itemDepth + 1) {
                if (reader.namespaceUri() == sparkle && reader.name() == QLatin1String("version")) {
                    // readElementText consumes the end tag, hence the manual decrement. A child
                    // element inside the version is an error and rejects the whole feed.
                    const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                    --depth;
                    if (reader.hasError()) return std::nullopt;
                    item->elementVersion = text.trimmed().toStdString();
                } else if (plain && reader.name() == QLatin1String("enclosure")) {
                    // One program per item: a second enclosure makes the item unusable.
                    if (item->enclosures) {
                        item->os.reset();
                        continue;
                    }
                    item->enclosures = true;
                    const auto attributes = reader.attributes();
                    auto take = [&](const QString& ns, const char* name) -> std::optional<std::string> {
                        if (!attributes.hasAttribute(ns, QLatin1String(name))) return std::nullopt;
                        return utf8(attributes.value(ns, QLatin1String(name)));
                    };
                    item->url = take(QString(), "url");
                    item->length = take(QString(), "length");
                    item->os = take(sparkle, "os");
                    item->signature = take(sparkle, "edSignature");
                    item->enclosureVersion = take(sparkle, "version");
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The item's own end tag: the item is judged here, and the next item may then open.
            if (item && depth == itemDepth) {
                if (auto usableItem = usable(*item)) items.push_back(std::move(*usableItem));
                item.reset();
            }
            --depth;
        }
    }
    // A parse error rejects the feed, except after the break at maxItems. There the unread rest is
    // not judged and the items gathered so far are returned.
    if (reader.hasError() && seen <= maxItems) return std::nullopt;
    if (!rss) return std::nullopt;
    return items;
}

// Only strictly newer items count, and among equal versions the first in feed order stays.
// Example: current 0.2.0 with items 0.1.0, 0.3.0 and 0.2.5 gives 0.3.0.
std::optional<AppcastItem> Appcast::newest(const std::vector<AppcastItem>& items, const UpdateVersion& current) {
    const AppcastItem* best = nullptr;
    for (const auto& item : items) {
        if (!(item.version > current)) continue;
        if (!best || item.version > best->version) best = &item;
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace aidra::ui
