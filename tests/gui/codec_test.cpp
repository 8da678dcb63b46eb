// The Windows-1252 conversion at the window boundary, checked against the C library's own
// converter, and the translation of the dialogs' filter texts.
#include <iconv.h>
#include <QTest>

#include "app/gui/window_dialogs.h"
#include "app/plot/text_codec.h"
#include "suites.h"

namespace {

// The character glibc's converter gives for one Windows-1252 byte; -1 when it has none.
int iconv_cp1252(unsigned char byte) {
  // A fresh converter for each byte means no conversion state carries between calls.
  iconv_t converter = iconv_open("UTF-32LE", "WINDOWS-1252");
  if (converter == reinterpret_cast<iconv_t>(-1)) qFatal("no WINDOWS-1252 converter");
  char in[1] = {static_cast<char>(byte)};
  char out[4] = {};
  char* in_ptr = in;
  char* out_ptr = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  // One input byte fills at most one four-byte UTF-32 unit.
  const std::size_t done = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(converter);
  // Bytes the converter cannot map give -1 here, which the caller counts as unassigned.
  if (done == static_cast<std::size_t>(-1)) return -1;
  // Assembled little-endian from the low three bytes. For example, the output bytes AC 20 00 give
  // 0x20AC.
  return static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8 |
         static_cast<unsigned char>(out[2]) << 16;
}

}  // namespace

class TestCodec : public QObject {
  Q_OBJECT

 private slots:
  // Checks all 256 bytes: each decodes to one character matching iconv, and encodes back to the
  // same byte.
  void every_byte_matches_the_c_library_and_round_trips() {
    int unassigned = 0;
    for (int byte = 0; byte < 256; ++byte) {
      const std::string text(1, static_cast<char>(byte));
      const QString decoded = from_cp1252(text);
      QCOMPARE(decoded.size(), 1);
      const int expected = iconv_cp1252(static_cast<unsigned char>(byte));
      if (expected < 0) {
        // The five unassigned codes keep their number as a control character.
        ++unassigned;
        QCOMPARE(decoded.at(0).unicode(), static_cast<char16_t>(byte));
      } else {
        QCOMPARE(static_cast<int>(decoded.at(0).unicode()), expected);
      }
      // The round trip must hold for the unassigned bytes too.
      QCOMPARE(to_cp1252(decoded), text);
    }
    QCOMPARE(unassigned, 5);
  }

  void characters_outside_the_code_page_become_one_question_mark_each() {
    QCOMPARE(to_cp1252(QStringLiteral("a\u4E2Db")), std::string("a?b"));
    // A character beyond the basic plane takes two UTF-16 units but still becomes a single "?".
    QCOMPARE(to_cp1252(QString::fromUcs4(U"x\U0001F30Ay")), std::string("x?y"));
    // Characters with code page slots map to their single bytes, including ones above 0x7F.
    QCOMPARE(to_cp1252(QStringLiteral("\u20AC\u00E4\u0178")), std::string("\x80\xE4\x9F"));
    QVERIFY(from_cp1252("").isEmpty());
  }

  // Label and pattern alternate between "|" marks. "*.*" becomes "*", ";"-separated patterns
  // become space-separated, and a label without patterns is dropped.
  void filter_texts_become_toolkit_filters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("filters");
    QTest::newRow("input") << "*.mrd files|*.mrd|*.tob files|*.tob|all files|*.*"
                           << QStringList{"*.mrd files (*.mrd)", "*.tob files (*.tob)", "all files (*)"};
    QTest::newRow("output") << "*.tob files|*.tob|*.dat files|*.dat|*.mat Matlab v5 data files |*.mat|all files|*.*"
                            << QStringList{"*.tob files (*.tob)", "*.dat files (*.dat)",
                                           "*.mat Matlab v5 data files (*.mat)", "all files (*)"};
    QTest::newRow("several patterns") << "tables|*.tob;*.dat" << QStringList{"tables (*.tob *.dat)"};
    QTest::newRow("label without patterns") << "lonely" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
  }

  void filter_texts_become_toolkit_filters() {
    QFETCH(QString, text);
    QFETCH(QStringList, filters);
    // The text goes through to_cp1252 first because name_filters takes the code-page byte string.
    QCOMPARE(name_filters(to_cp1252(text)), filters);
  }
};

int run_codec_tests(int argc, char** argv) {
  TestCodec tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "codec_test.moc"
