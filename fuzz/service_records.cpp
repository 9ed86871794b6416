// What the console reads from the service: every answer record and its conversion,
// error bodies, dates, the stored session, the service address and the
// relayed-text rules on raw bytes.
// fuzz-link: aidra_console_service
#include <cstdlib>
#include <string>

#include "console/service/APIError.hpp"
#include "console/service/RelayDate.hpp"
#include "core/text/RelayText.hpp"
#include "console/service/ServiceDTOs.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "console/service/SessionTokenStore.hpp"
#include "core/text/UnicodeText.hpp"
#include "console/service/WorkspaceRecords.hpp"

using namespace aidra;

namespace {

// Passes only if the text has at most limit scalars, none that RelayText forbids, and sanitising
// it again changes nothing; for example, a 65-scalar host name with limit 64 aborts.
void checkClean(const std::string& text, std::size_t limit) {
    const std::u32string scalars = unicodeText::decode(text);
    if (scalars.size() > limit) std::abort();
    for (char32_t c : scalars)
        if (RelayText::isForbiddenScalar(c)) std::abort();
    if (RelayText::sanitize(text, limit) != text) std::abort();
}

// readDTO may fail only with a ProtoJSONError that carries a description or an APIError of kind
// malformedResponse that carries a message; any other APIError aborts, and any other exception
// escapes and ends the run.
template <class T, class Use>
void read(const std::string& body, Use use) {
    try {
        use(readDTO<T>(body));
    } catch (const ProtoJSONError& e) {
        if (e.description().empty()) std::abort();
    } catch (const APIError& e) {
        if (e.kind() != APIError::Kind::malformedResponse || e.message().empty()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    // The same body is tried as every answer type, so most of these reads fail, and that is
    // allowed.
    read<HostsDTO>(body, [](const HostsDTO& dto) {
        for (const auto& h : dto.hosts) {
            const auto host = HostSummary::from(h);
            // A summary that from rejects is skipped; an accepted one must have a 36-character id,
            // a non-empty name, at most 12 tags and clean texts within 64, 32 and 24 scalars.
            if (!host) continue;
            if (host->id.size() != 36 || host->name.empty() || host->tags.size() > 12) std::abort();
            checkClean(host->name, 64);
            checkClean(host->platform, 32);
            for (const auto& tag : host->tags) checkClean(tag, 24);
        }
    });
    read<SessionGrantDTO>(body, [](const SessionGrantDTO& dto) {
        const SessionGrant g = SessionGrant::from(dto);
        // A granted ticket is between 16 and 128 bytes inclusive, and the agent key is exactly 32
        // bytes.
        if (g.agentPublicKey.size() != 32 || g.ticket.size() < 16 || g.ticket.size() > 128) std::abort();
    });
    read<EnrolmentDTO>(body, [](const EnrolmentDTO& dto) {
        if (!RelayText::isSixDigitCode(EnrolmentTicket::from(dto).code)) std::abort();
    });
    read<MeDTO>(body, [](const MeDTO& dto) {
        const OperatorAccount a = OperatorAccount::fromMe(dto);
        checkClean(a.email, 254);
        // An empty tenant name must come out absent, never as an empty string.
        if (a.tenantName && a.tenantName->empty()) std::abort();
    });
    // For these answer types only the allowed errors are checked.
    read<LoginDTO>(body, [](const LoginDTO&) {});
    read<WorkspaceAccessListDTO>(body, [](const WorkspaceAccessListDTO& dto) {
        for (const auto& a : dto.access)
            if (auto access = WorkspaceAccess::from(a)) checkClean(access->displayName, 96);
    });
    read<OperatorListDTO>(body, [](const OperatorListDTO&) {});
    read<WorkspacesDTO>(body, [](const WorkspacesDTO&) {});

    // The input's parity sets the last argument, so both of its values get exercised.
    const APIError error = APIError::forResponse(404, body, size % 2 == 0);
    if (error.code()) checkClean(*error.code(), APIError::codeLimit);
    // A parsed date formats back to text that parses to the same date.
    if (const auto date = RelayDate::parse(body)) {
        if (RelayDate::parse(RelayDate::format(*date)) != date) std::abort();
    }
    // Not inside a try, so any exception from decoding the stored session ends the run.
    StoredSession::decode(ByteView(data, size));
    try {
        // A parsed address is its own normal form.
        const ServerEndpoint endpoint = ServerEndpoint::parse(body);
        if (ServerEndpoint::parse(endpoint.baseURL()) != endpoint) std::abort();
    } catch (const ServerEndpoint::ParseError&) {
    }
    // The limit runs from 0 to 79 and comes from the first byte, for example 200 % 80 = 40; empty
    // input gives 0.
    const std::size_t limit = size ? data[0] % 80 : 0;
    checkClean(RelayText::sanitize(body, limit), limit);
    return 0;
}
