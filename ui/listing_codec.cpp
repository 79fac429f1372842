#include "ui/listing_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>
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

/// The length of the code page 932 character that starts with this byte: two for a lead
/// byte (81-9F, E0-FC), one otherwise (ASCII, half-width katakana A1-DF).
std::size_t CharacterLength(unsigned char lead) {
  return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
}

/// Code page 932 bytes of a text without ASCII characters, with "?" for what code page 932
/// cannot hold. ICU writes FC FC for such a character, an unassigned code that no editor
/// shows as a question mark. FC FC can also appear across the boundary of two real
/// characters (81 FC then FC 40), so the bytes are read character by character from the
/// start and only a character FC FC is replaced. (A fresh encoder per character would also
/// do, but costs a converter per character; and QStringEncoder::resetState closes ICU's
/// converter for good.)
void AppendEncoded(QStringEncoder& encoder, QStringView text, std::string& out) {
  const QByteArray bytes = encoder.encode(text);
  const char* const data = bytes.constData();
  const auto size = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < size;) {
    const std::size_t length =
        std::min(CharacterLength(static_cast<unsigned char>(data[i])), size - i);
    if (length == 2 && data[i] == '\xFC' && data[i + 1] == '\xFC') {
      out += '?';
    } else {
      out.append(data + i, length);
    }
    i += length;
  }
}

bool IsAscii(char16_t c) {
  return c < 0x80;
}

/// Characters that Japanese input methods on Linux type where Windows ones type another:
/// the wave dash where Windows has the full-width tilde, the minus sign where it has the
/// full-width hyphen-minus, and so on. Code page 932 has no code of their own, and Windows'
/// conversion writes them as the code of the character Windows would have typed; so does
/// this one, instead of "?". Reading the bytes back gives Windows' characters, as on Windows.
struct BestFit {
  char16_t character;
  const char* bytes;
};
constexpr BestFit kBestFits[] = {
    {u'\u301C', "\x81\x60"},  // WAVE DASH as FULLWIDTH TILDE
    {u'\u2016', "\x81\x61"},  // DOUBLE VERTICAL LINE as PARALLEL TO
    {u'\u2212', "\x81\x7C"},  // MINUS SIGN as FULLWIDTH HYPHEN-MINUS
    {u'\u00A2', "\x81\x91"},  // CENT SIGN as FULLWIDTH CENT SIGN
    {u'\u00A3', "\x81\x92"},  // POUND SIGN as FULLWIDTH POUND SIGN
    {u'\u00AC', "\x81\xCA"},  // NOT SIGN as FULLWIDTH NOT SIGN
    {u'\u2014', "\x81\x5C"},  // EM DASH as HORIZONTAL BAR
};

const char* BestFitBytes(char16_t c) {
  for (const BestFit& fit : kBestFits) {
    if (fit.character == c) return fit.bytes;
  }
  return nullptr;
}

bool IsLoneSurrogate(QStringView text, qsizetype i) {
  const QChar c = text[i];
  if (c.isHighSurrogate()) return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
  if (c.isLowSurrogate()) return i == 0 || !text[i - 1].isHighSurrogate();
  return false;
}

// ASCII never goes through ICU. Its windows-31j table is IBM's, which swaps the control
// codes 1A, 1C and 7F around (1A reads as U+001C); code page 932 keeps all of 00 to 7F as
// they are. And the listing lines a run appends are nothing but ASCII.
std::string EncodeCodePage932(const QString& text) {
  QStringEncoder encoder(CodePage932Name(), QStringConverter::Flag::Stateless);
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  const QStringView view(text);
  for (qsizetype i = 0; i < view.size();) {
    qsizetype j = i;
    if (IsAscii(view[i].unicode())) {
      while (j < view.size() && IsAscii(view[j].unicode()))
        out += static_cast<char>(view[j++].unicode());
    } else if (IsLoneSurrogate(view, i)) {
      // Not a character at all; a piece ending in one would leave ICU waiting for its pair.
      out += '?';
      ++j;
    } else if (const char* bytes = BestFitBytes(view[i].unicode())) {
      out += bytes;
      ++j;
    } else {
      // A surrogate pair stays in one piece: neither half is ASCII.
      while (j < view.size() && !IsAscii(view[j].unicode()) && !IsLoneSurrogate(view, j) &&
             BestFitBytes(view[j].unicode()) == nullptr) {
        ++j;
      }
      AppendEncoded(encoder, view.sliced(i, j - i), out);
    }
    i = j;
  }
  return out;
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
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t j = i;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
      text += QLatin1StringView(bytes.data() + i, static_cast<qsizetype>(j - i));
    } else {
      // Whole characters only: the second byte of a double-byte character may be ASCII.
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x80) {
        j += std::min(CharacterLength(static_cast<unsigned char>(bytes[j])), bytes.size() - j);
      }
      text += decoder.decode(QByteArrayView(bytes.data() + i, static_cast<qsizetype>(j - i)));
    }
    i = j;
  }
  return text;
}

}  // namespace solar
