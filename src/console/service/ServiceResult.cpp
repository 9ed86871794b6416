/*
 * Builds ServiceFailure, the error side of ServiceResult, sorting a caught exception once by
 * rethrowing it.
 */
#include "console/service/ServiceResult.hpp"

#include <stdexcept>

namespace aidra {

ServiceFailure::ServiceFailure(std::optional<APIError> api, std::string message, std::exception_ptr exception)
    : api_(std::move(api)), message_(std::move(message)), exception_(std::move(exception)) {}

ServiceFailure::ServiceFailure(APIError error)
    : ServiceFailure(error, error.message(), std::make_exception_ptr(error)) {}

// Rethrows only to sort by type. An APIError keeps itself and its message, another std::exception
// gives what(), and anything else, or an empty pointer, falls through to the fixed description.
ServiceFailure ServiceFailure::from(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const APIError& e) {
        return ServiceFailure(e, e.message(), error);
    } catch (const std::exception& e) {
        return ServiceFailure(std::nullopt, e.what(), error);
    } catch (...) {
    }
    constexpr const char* kNoDescription = "erreur sans description";
    // An empty pointer is replaced by a runtime_error carrying the same text, so exception() can
    // always be rethrown.
    return ServiceFailure(std::nullopt, kNoDescription,
                          error ? error : std::make_exception_ptr(std::runtime_error(kNoDescription)));
}

}  // namespace aidra
