#include "ui/listing_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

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

/// Code page 932 bytes with "?" for what it cannot hold. ICU's own substitute would be
/// FC FC, an unassigned code that no editor shows as a question mark, so a text with such
/// characters is encoded again one character at a time.
std::string EncodeCodePage932(const QString& text) {
  QStringEncoder encoder(CodePage932Name(), QStringConverter::Flag::Stateless);
  const QByteArray whole = encoder.encode(text);
  if (!encoder.hasError()) return ToBytes(whole);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(whole.size()));
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length =
        text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2
                                                                                               : 1;
    encoder.resetState();
    const QByteArray one = encoder.encode(QStringView(text).sliced(i, length));
    if (encoder.hasError()) {
      bytes += '?';
    } else {
      bytes.append(one.constData(), static_cast<std::size_t>(one.size()));
    }
    i += length;
  }
  return bytes;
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
