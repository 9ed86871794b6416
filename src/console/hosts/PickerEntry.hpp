#pragma once
#include <string>

namespace aidra {

// One choice of a picker: the value it stands for and its label.
struct PickerEntry {
    std::string value;
    std::string label;
    bool operator==(const PickerEntry&) const = default;
};

}  // namespace aidra
