#include "core/l10n/LocalizedOrder.hpp"

#include <array>
#include <memory>

#include <unicode/coll.h>
#include <unicode/stringpiece.h>

namespace aidra::LocalizedOrder {
namespace {

// One collator per language and thread: a collator is cheap to keep and not
// meant to be shared between threads.
const icu::Collator* collator(AidraLanguage language) {
    thread_local std::array<std::unique_ptr<icu::Collator>, 3> collators;
    auto& slot = collators[static_cast<AidraLanguage::Value>(language)];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Collator::createInstance(language.locale(), status));
        if (U_FAILURE(status)) {
            slot.reset();
            return nullptr;
        }
        // Letter case ignored, accents counted: equal names keep the order they came in.
        slot->setStrength(icu::Collator::SECONDARY);
        slot->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    return slot.get();
}

}  // namespace

int compare(std::string_view a, std::string_view b, AidraLanguage language) {
    if (const icu::Collator* c = collator(language)) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                       icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace aidra::LocalizedOrder
