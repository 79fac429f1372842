#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace solar {

/// The memo's text as listing bytes: code page 932, each line break as CR LF, and "?" for
/// every character that code page 932 cannot hold (a lone surrogate included). The seven
/// characters that Linux input methods type where Windows ones type a code page 932
/// character (〜 ‖ − ¢ £ ¬ —) take that character's code, as Windows' conversion gives.
std::string EncodeListingText(const QString& text);

/// Listing bytes (code page 932) as text for the memo. CR LF stays; the memo takes it as
/// one line break.
QString DecodeListingText(std::string_view bytes);

}  // namespace solar
