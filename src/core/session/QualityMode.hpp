#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace aidra {

// The viewer's choice of streaming quality.
enum class QualityMode { automatic, economy, balanced, detail };

namespace qualityMode {

inline constexpr std::array<QualityMode, 4> allCases{QualityMode::automatic, QualityMode::economy,
                                                     QualityMode::balanced, QualityMode::detail};

// "auto", "economy", "balanced", "detail".
std::string_view rawValue(QualityMode mode);
std::optional<QualityMode> fromRawValue(std::string_view word);

// The mode's name for people, in the language of the process.
std::string label(QualityMode mode);

}  // namespace qualityMode
}  // namespace aidra
