#pragma once
// The texts of the enrolment sheet's code panel, in the interface language.
#include <string>
#include <string_view>

#include "console/service/ServiceRecords.hpp"

namespace aidra::ui {

// "123 456": the first three characters, one space, the last three.
std::string codeDisplay(std::string_view code);
// "Code : 1 2 3 4 5 6", read out digit by digit.
std::string codeAccessibleName(std::string_view code);
// "Valable {0} minutes, une seule fois." (whole minutes, rounded down), or with the expiry
// instant "Valable jusqu’à {0}, une seule fois." with its hour and minute on a 24-hour
// clock in the process time zone.
std::string validityText(const EnrolmentTicket& ticket);

}  // namespace aidra::ui
