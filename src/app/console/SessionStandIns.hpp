#pragma once
// The model needs factories of sessions and of enrolment ceremonies. Until the session
// window and the viewer session engine are wired in, nothing on screen opens either:
// these stand-ins end a session at once, as closed by the technician, so that nothing is
// left waiting if one were opened anyway.
#include <memory>

#include "console/enrolment/CeremonySession.hpp"
#include "console/model/RegisteredSession.hpp"

namespace aidra::app {

SessionFactory standInSessionFactory();
std::shared_ptr<CeremonySessionFactory> standInCeremonyFactory();

}  // namespace aidra::app
