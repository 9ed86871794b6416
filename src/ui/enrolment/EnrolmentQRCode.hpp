#pragma once
// The QR code of an enrolment invitation link: the link's UTF-8 bytes at error
// correction level M, black modules on white, 6 pixels per module and no margin of its
// own (the sheet sets it in a white border).
#include <QImage>

#include <string_view>

namespace aidra::ui {

inline constexpr int kQRPixelsPerModule = 6;

// A null image when the code cannot be made (empty or too long a text).
QImage enrolmentQRCode(std::string_view link);

}  // namespace aidra::ui
