#pragma once
// The signed update feed ("appcast.xml"): an RSS channel whose items each offer one
// version, with the program for Linux as an enclosure:
//
//   <rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
//     <channel><item>
//       <sparkle:version>0.2.0</sparkle:version>
//       <enclosure url="https://…/aidra-console-0.2.0" length="8123456" type="application/octet-stream"
//                  sparkle:os="linux" sparkle:edSignature="…base64 of 64 bytes…"/>
//     </item></channel>
//   </rss>
//
// The feed comes from the network: it is read with bounds (its size is the caller's,
// at most maxItems items are looked at), and an item that lacks anything or holds
// anything malformed is skipped, never guessed at. Only the signature decides whether a
// program is trusted; the feed only says where to find it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/proto/Bytes.hpp"
#include "ui/update/UpdateVersion.hpp"

namespace aidra::ui {

struct AppcastItem {
    UpdateVersion version;
    std::string programAddress;  // https only
    std::uint64_t length = 0;    // 1 to maxProgramBytes
    Bytes signature;             // 64 bytes
};

class Appcast {
public:
    static constexpr std::string_view sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";
    static constexpr std::size_t maxFeedBytes = 1024 * 1024;
    static constexpr std::size_t maxItems = 256;
    static constexpr std::uint64_t maxProgramBytes = 256ull * 1024 * 1024;

    // None when the text is not a well-formed RSS document; otherwise its usable items
    // for Linux, in feed order.
    static std::optional<std::vector<AppcastItem>> parse(std::string_view xml);

    // The newest item strictly newer than `current`; none when there is none.
    static std::optional<AppcastItem> newest(const std::vector<AppcastItem>& items, const UpdateVersion& current);
};

}  // namespace aidra::ui
