#include "ui/listing_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace solar {
namespace {

// ICU's name for Windows code page 932 (Shift_JIS with the NEC and IBM extensions and
// Microsoft's mappings, for example 81 60 to U+FF5E). Qt without ICU knows only plain
// Shift_JIS.
const char* CodePage932Name() {
  static const char* const name =
      QStringEncoder("windows-31j").isValid() ? "windows-31j" : "Shift_JIS";
  return name;
}

std::string ToBytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

/// The length of the code page 932 character that starts with this byte: two for a lead
/// byte (81-9F, E0-FC), one otherwise (ASCII, half-width katakana A1-DF).
std::size_t CharacterLength(unsigned char lead) {
  return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
}

/// Code page 932 bytes with "?" for what it cannot hold. ICU writes FC FC for such a
/// character, an unassigned code that no editor shows as a question mark. FC FC can also
/// appear across the boundary of two real characters (81 FC then FC 40), so the bytes are
/// read character by character from the start and only a character FC FC is replaced. (A
/// fresh encoder per character would also do, but costs a converter per character; and
/// QStringEncoder::resetState closes ICU's converter for good.)
std::string EncodeCodePage932(const QString& text) {
  QStringEncoder encoder(CodePage932Name(), QStringConverter::Flag::Stateless);
  const std::string bytes = ToBytes(encoder.encode(text));
  if (!encoder.hasError()) return bytes;

  std::string replaced;
  replaced.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length =
        std::min(CharacterLength(static_cast<unsigned char>(bytes[i])), bytes.size() - i);
    if (length == 2 && bytes.compare(i, 2, "\xFC\xFC") == 0) {
      replaced += '?';
    } else {
      replaced.append(bytes, i, length);
    }
    i += length;
  }
  return replaced;
}

}  // namespace

std::string EncodeListingText(const QString& text) {
  const std::string encoded = EncodeCodePage932(text);
  // 0A is never the second byte of a double-byte character in code page 932 (those are
  // 40 and above), so every 0A is a line break of its own.
  std::string bytes;
  bytes.reserve(encoded.size() + encoded.size() / 16);
  for (const char c : encoded) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

QString DecodeListingText(std::string_view bytes) {
  QStringDecoder decoder(CodePage932Name(), QStringConverter::Flag::Stateless);
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace solar
