#include "ui/listing_codec.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "measure/measurement_listing.h"

namespace solar {
namespace {

struct EncodeCase {
  const char* why;
  const char16_t* text;  // as the memo holds it
  std::string bytes;
};

const EncodeCase kEncodeCases[] = {
    {"the header line is exactly its 28 bytes, then CR LF", u"電圧値（V）　　　　電流（A）\n",
     std::string(kListingHeader) + "\r\n"},
    {"a listing line is plain ASCII", u"-0.2     -0.005", "-0.2     -0.005"},
    {"each line break becomes CR LF", u"a\nb\n\n", "a\r\nb\r\n\r\n"},
    {"the full-width tilde and parallel take code page 932's own codes", u"～∥",
     "\x81\x60\x81\x61"},
    {"a NEC extension character is held", u"①", "\x87\x40"},
    {"a half-width katakana is one byte", u"ｱ", "\xB1"},
    {"control characters keep their ASCII codes", u"\x1A\x1C\x7F\x1B", "\x1A\x1C\x7F\x1B"},
    {"a Latin accent it cannot hold is a question mark", u"café", "caf?"},
    {"so is a character outside the BMP, once", u"a😀b", "a?b"},
    {"and the yen sign, which has no code of its own here", u"¥5", "?5"},
    {"a lone surrogate is a question mark", u"x\xD800y", "x?y"},
    {"wherever it stands", u"\xDC00\xD800\xDC00\xD800\x3000\xD800", "???\x81\x40?"},
    {"the bytes FC FC across two real characters (81 FC, FC 40) are not a replacement", u"◯髜é",
     "\x81\xFC\xFC\x40?"},
    {"a text that needs nothing replaced keeps its double-byte characters around one that "
     "does",
     u"測定é測定", "\x91\xAA\x92\xE8?\x91\xAA\x92\xE8"},
};

TEST(ListingCodec, EncodesCodePage932WithQuestionMarksAndCrLf) {
  for (const EncodeCase& c : kEncodeCases) {
    EXPECT_EQ(EncodeListingText(QString::fromUtf16(c.text)), c.bytes) << c.why;
  }
}

// Linux input methods type these where Windows ones type code page 932 characters; Windows'
// own conversion (WideCharToMultiByte, code page 932) writes each as that character's code.
struct BestFitCase {
  const char* why;
  char16_t character;
  std::string bytes;
};

const BestFitCase kBestFitCases[] = {
    {"the wave dash is the full-width tilde", u'\u301C', "\x81\x60"},
    {"the double vertical line is parallel-to", u'\u2016', "\x81\x61"},
    {"the minus sign is the full-width hyphen-minus", u'\u2212', "\x81\x7C"},
    {"the cent sign is the full-width cent sign", u'\u00A2', "\x81\x91"},
    {"the pound sign is the full-width pound sign", u'\u00A3', "\x81\x92"},
    {"the not sign is the full-width not sign", u'\u00AC', "\x81\xCA"},
    {"the em dash is the horizontal bar", u'\u2014', "\x81\x5C"},
};

TEST(ListingCodec, WritesWhatLinuxInputMethodsTypeAsWindowsDoes) {
  for (const BestFitCase& c : kBestFitCases) {
    const QString alone(QChar(c.character));
    EXPECT_EQ(EncodeListingText(alone), c.bytes) << c.why;
    // Among ASCII, other double-byte characters and ones with no code at all.
    EXPECT_EQ(EncodeListingText(QString::fromUtf16(u"a測") + alone + QChar(u'é') + alone + u'\n'),
              "a\x91\xAA" + c.bytes + "?" + c.bytes + "\r\n")
        << c.why;
  }
  // Read back, the bytes are Windows' characters, as Windows reads them.
  EXPECT_EQ(DecodeListingText("\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA\x81\x5C"),
            QString::fromUtf16(u"\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2\u2015"));
}

// The memo and the file must agree byte for byte: what the program itself put into the
// listing has to come back unchanged through the memo.
TEST(ListingCodec, TheListingComesBackThroughTheMemoUnchanged) {
  const std::string listing = std::string(kListingHeader) +
                              "\r\n-0.2     -0.00500299942048955\r\n"
                              "1.59594559789866E-16     -0.004999\r\n"
                              "\x81\x60\x87\x40\xB1\r\n";
  QString memo = DecodeListingText(listing);
  memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // as the memo holds lines
  EXPECT_EQ(EncodeListingText(memo), listing);
  EXPECT_TRUE(memo.startsWith(QStringLiteral("電圧値（V）　　　　電流（A）\n")));
}

// Code page 932's bytes below 80 are ASCII, control codes, backslash and tilde included.
TEST(ListingCodec, DecodesEveryAsciiByteAsItself) {
  std::string bytes;
  QString expected;
  for (int b = 0; b < 0x80; ++b) {
    bytes += static_cast<char>(b);
    expected += QChar(b);
  }
  EXPECT_EQ(DecodeListingText(bytes), expected);
  // A double-byte character whose second byte is ASCII ("\x81\x40", "\x81\x7E") stays one.
  EXPECT_EQ(DecodeListingText("a\x81\x40\x81\x7E\xB1" + bytes + "\x81\x60"),
            QString::fromUtf16(u"a\u3000\u00D7\uFF71") + expected + QChar(0xFF5E));
}

}  // namespace
}  // namespace solar
