#include "console/model/HostOrder.hpp"

#include <algorithm>

#include <unicode/unistr.h>

namespace aidra {

namespace {

std::unique_ptr<icu::Collator> makeCollator(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) return nullptr;
    // Secondary strength: base letters and accents count, letter case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status)) return nullptr;
    return collator;
}

}  // namespace

LocalizedOrder::LocalizedOrder(const icu::Locale& locale) : collator_(makeCollator(locale)) {}

LocalizedOrder::~LocalizedOrder() = default;

int LocalizedOrder::compare(std::string_view a, std::string_view b) const {
    if (collator_) {
        UErrorCode status = U_ZERO_ERROR;
        const auto ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
        const auto ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
        const UCollationResult result = collator_->compare(ua, ub, status);
        if (U_SUCCESS(status)) return result;
    }
    return a.compare(b);
}

void sortHostsForDisplay(std::vector<HostSummary>& hosts, const LocalizedOrder& order) {
    std::stable_sort(hosts.begin(), hosts.end(), [&](const HostSummary& a, const HostSummary& b) {
        if (a.online != b.online) return a.online;
        return order.compare(a.name, b.name) < 0;
    });
}

}  // namespace aidra
