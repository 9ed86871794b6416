/*
 * Builds update-feed XML for the update tests and signs programs with a fresh key pair. feedOf
 * wraps each FeedEntry in an item that carries its version and an enclosure made by enclosureOf.
 * Signer makes entries whose length is the program's byte count and whose signature covers the
 * version and the program together. Field values go into the XML verbatim with no escaping, so a
 * test can put malformed values there.
 */
#pragma once
// Test support: update feeds and signed programs.
#include <string>
#include <vector>

#include "core/crypto/Ed25519.hpp"
#include "core/proto/Base64.hpp"
#include "ui/update/UpdateSignature.hpp"

namespace aidra::ui::testing {

// One feed item. length stays a string so that tests can write values such as "-5" or "12kB",
// which the parser has to refuse.
struct FeedEntry {
    std::string version;
    std::string url;
    std::string length;
    std::string signature;  // base64
    std::string os = "linux";
};

// Concatenates the fields into the enclosure attributes unchecked; an empty signature gives an
// empty attribute.
inline std::string enclosureOf(const FeedEntry& e) {
    return "<enclosure url=\"" + e.url + "\" length=\"" + e.length +
           "\" type=\"application/octet-stream\" sparkle:os=\"" + e.os + "\" sparkle:edSignature=\"" + e.signature +
           "\"/>";
}

inline std::string feedOf(const std::vector<FeedEntry>& entries) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
        "<channel><title>Ostrel Aidra Console</title>\n";
    for (const auto& e : entries) {
        xml += "<item><title>Version " + e.version + "</title><sparkle:version>" + e.version + "</sparkle:version>" +
               enclosureOf(e) + "</item>\n";
    }
    return xml + "</channel></rss>\n";
}

// A signing key pair and programs signed with it.
struct Signer {
    // Each Signer generates its own private key, so a second Signer stands for a key that the
    // updater was not built with.
    SecretBytes privateKey = Ed25519::generatePrivateKey();
    Bytes publicKey = Ed25519::publicKey(privateKey.view());

    std::string signature(const std::string& version, const std::string& program) const {
        return Base64::encode(UpdateSignature::sign(privateKey.view(), version, program));
    }
    // The length is the program's size in bytes: a 4117-byte program gives "4117".
    FeedEntry entry(const std::string& version, const std::string& program, const std::string& url) const {
        return {version, url, std::to_string(program.size()), signature(version, program)};
    }
};

}  // namespace aidra::ui::testing
