/*
 * Sorts a transport error by rethrowing it. Boost and standard system errors count as network
 * failures, and other exceptions keep their text without that mark. A null or non-standard error
 * gets a fixed French text.
 */
#include "core/channel/ChannelFault.hpp"

#include <system_error>

#include <boost/system/system_error.hpp>

namespace aidra {

TransportFailure TransportFailure::of(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return {e.what(), true};
    } catch (const std::system_error& e) {
        return {e.what(), true};
    } catch (const std::exception& e) {
        return {e.what(), false};
    } catch (...) {
    }
    return {"erreur sans description", false};
}

}  // namespace aidra
