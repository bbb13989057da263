/*
 * Checks the INI text model without touching the disk: a document is parsed from a string, changed
 * with WriteString, and compared byte for byte with the expected output of Serialize. The write
 * tests cover where a line goes and which bytes must survive; the read tests cover name lookup,
 * the length limit and the conversion to integers. Each row of a table starts from a freshly
 * parsed document, so no row depends on another.
 */
#include "platform/profile/ini_document.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace beepline::profile {
namespace {

// One WriteString call on before must give exactly after, line ends included. These two are
// std::string so that they can hold NUL bytes.
struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

TEST(IniDocumentWrite, EditsInPlaceAndKeepsEverythingElse) {
  // The lookup ignores blanks around a key, but the line keeps all its text up to '=', so "  x =
  // 1" becomes "  x =5". The value "1\nEvil=2" is cut at its line break and only 1 is stored. The
  // NUL row gives its length because a plain literal would end at the first NUL; 14 is 13 bytes of
  // text plus the literal's terminator, so one more NUL follows the last line end.
  const WriteCase cases[] = {
      {"new file gets LF lines", "", "BarSet", "ToolBar", "1", "[BarSet]\nToolBar=1\n"},
      {"replace in place", "[A]\nx=1\ny=2\n", "A", "x", "9", "[A]\nx=9\ny=2\n"},
      {"names compare without case", "[setting]\nCOMMPORT=1\n", "Setting", "CommPort", "2",
       "[setting]\nCOMMPORT=2\n"},
      {"new key goes to the end of its section, before the blank line", "[A]\nx=1\n\n[B]\nz=3\n",
       "A", "y", "2", "[A]\nx=1\ny=2\n\n[B]\nz=3\n"},
      {"new section at the end after a blank line", "[A]\nx=1\n", "B", "k", "v",
       "[A]\nx=1\n\n[B]\nk=v\n"},
      {"empty value keeps the key", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
      {"CRLF file stays CRLF", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"CRLF file gets CRLF sections", "[A]\r\nx=1\r\n", "B", "y", "2",
       "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"no final line end", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
      {"unknown lines and comments kept", "; note\n[A]\nodd line\nx=1\n[Z]\nq=w\n", "A", "x", "2",
       "; note\n[A]\nodd line\nx=2\n[Z]\nq=w\n"},
      {"blanks around the key are the key", "[A]\n  x = 1\n", "A", "x", "5", "[A]\n  x =5\n"},
      {"a line break cannot split the line", "", "A", "x", "1\nEvil=2", "[A]\nx=1\n"},
      {"first of duplicate sections is the one written", "[A]\nx=1\n[A]\nx=2\n", "A", "x", "3",
       "[A]\nx=3\n[A]\nx=2\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "2", "\xEF\xBB\xBF[A]\nx=2\n"},
      {"NUL bytes are ordinary bytes", std::string("[A]\nn=\0\0\nx=1\n", 14), "A", "x", "2",
       std::string("[A]\nn=\0\0\nx=2\n", 14)},
      {"CR-only file: value replaced in place", "[A]\rx=1\r[B]\rz=3\r", "A", "x", "9",
       "[A]\rx=9\r[B]\rz=3\r"},
      {"CR-only file stays CR-only", "[A]\rx=1\r", "A", "y", "2", "[A]\rx=1\ry=2\r"},
      {"CR-only file gets CR-only sections", "[A]\rx=1\r", "B", "y", "2", "[A]\rx=1\r\r[B]\ry=2\r"},
      {"CR-only file: a section is not appended again", "[A]\rx=1\r\r[B]\ry=1\r", "B", "y", "2",
       "[A]\rx=1\r\r[B]\ry=2\r"},
      {"mixed line ends each kept", "[A]\r\nx=1\ry=1\nz=1", "A", "y", "2", "[A]\r\nx=1\ry=2\nz=1"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    IniDocument doc = IniDocument::Parse(c.before);
    doc.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(doc.Serialize(), c.after);
  }
}

// Reads after writes find what the writes left, through the same lookups as
// reads of a parsed file: new keys, new sections, replaced values, and the
// first of duplicate sections and keys.
TEST(IniDocumentWrite, ReadsAfterWritesSeeTheWrites) {
  struct Step {
    const char* section;
    const char* key;
    const char* value;
  };
  struct Case {
    const char* name;
    std::string before;
    std::vector<Step> writes;
    std::vector<Step> reads;  // value: what the read gives ("-" when missing)
    std::string after;
  };
  // In the second row, b/K2 lands in [B] because section names ignore case, and A/y goes above the
  // blank line although [B] already follows it. In the third, A/y is not in the first [A], so it
  // is added there and the y=4 of the later [a] is left alone. In the last, odd has no '=' and so
  // is no key: the write adds odd=2 below it.
  const Case cases[] = {
      {"a key before any section is in no section",
       "x=1\n[A]\ny=2\n",
       {{"A", "x", "3"}},
       {{"A", "x", "3"}, {"A", "y", "2"}},
       "x=1\n[A]\ny=2\nx=3\n"},
      {"new sections and keys are found at once",
       "[A]\nx=1\n",
       {{"B", "k", "v"}, {"b", "K2", "w"}, {"A", "y", "2"}, {"B", "k", "v2"}},
       {{"B", "k", "v2"}, {"B", "k2", "w"}, {"A", "y", "2"}, {"A", "x", "1"}},
       "[A]\nx=1\ny=2\n\n[B]\nk=v2\nK2=w\n"},
      {"duplicates: the first section and its first key",
       "[A]\nx=1\nx=2\n[a]\nx=3\ny=4\n",
       {{"A", "x", "5"}, {"A", "y", "6"}},
       {{"A", "x", "5"}, {"A", "y", "6"}},
       "[A]\nx=5\nx=2\ny=6\n[a]\nx=3\ny=4\n"},
      {"a value of a line that is not a key line",
       "[A]\n=1\nodd\n",
       {{"A", "odd", "2"}},
       {{"A", "odd", "2"}, {"A", "", "-"}},
       "[A]\n=1\nodd\nodd=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniDocument doc = IniDocument::ParseOwned(c.before);
    for (const Step& w : c.writes) doc.WriteString(w.section, w.key, w.value);
    for (const Step& r : c.reads) {
      SCOPED_TRACE(std::string(r.section) + "/" + r.key);
      // The default "-" marks a missing key, so no row can use it as a real value.
      EXPECT_EQ(doc.ReadString(r.section, r.key, "-"), r.value);
    }
    EXPECT_EQ(doc.Serialize(), c.after);
    // Written out piece by piece, the same bytes.
    std::string pieces;
    doc.ForEachPiece([&pieces](std::string_view p) { pieces += p; });
    EXPECT_EQ(pieces, c.after);
  }
}

TEST(IniDocumentRead, FindsValuesByCaseInsensitiveNames) {
  const IniDocument doc = IniDocument::Parse(
      "top=0\n[Setting]\r\nCommPort=2\r\nExtCommand=AT&F \r\n[BellIni]\nTeleMsgFreeWord=*2*2\n");
  EXPECT_EQ(doc.ReadInt("setting", "commport", 7), 2);
  EXPECT_EQ(doc.ReadString("SETTING", "extcommand", "x"), "AT&F ");
  EXPECT_EQ(doc.ReadString("BellIni", "TeleMsgFreeWord", ""), "*2*2");
  EXPECT_EQ(doc.ReadString("BellIni", "Missing", "dflt"), "dflt");
  EXPECT_EQ(doc.ReadString("Nowhere", "top", "dflt"), "dflt");  // keys before any section
  EXPECT_EQ(doc.ReadInt("BellIni", "CommPort", 7), 7);          // a key of another section
}

TEST(IniDocumentRead, CutsLongStringsAfterByte259) {
  const std::string value(300, 'x');
  const IniDocument doc = IniDocument::Parse("[A]\nk=" + value + "\n");
  EXPECT_EQ(doc.ReadString("A", "k", ""), value.substr(0, 259));
}

struct IntCase {
  const char* text;
  int expected;
};

TEST(IniDocumentRead, ReadsOnlyDecimalNumbersAsIntegers) {
  // Text that is no whole decimal number gives 0, not the default 99, which is kept for a missing
  // key. The range is that of 16 bits: 32768 gives 0 and is neither clamped to 32767 nor wrapped
  // to -32768.
  const IntCase cases[] = {
      {"18", 18},   {"-3", -3},  {" 42 ", 42},     {"+7", 7},          {"", 0},      {"abc", 0},
      {"12abc", 0}, {"0x10", 0}, {"32767", 32767}, {"-32768", -32768}, {"32768", 0}, {"1.5", 0},
      {"+-5", 0},   {"-+5", 0},  {"++5", 0},       {"--5", 0},         {"+", 0},     {"- 5", 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    const IniDocument doc = IniDocument::Parse(std::string("[A]\nk=") + c.text + "\n");
    EXPECT_EQ(doc.ReadInt("A", "k", 99), c.expected);
  }
  EXPECT_EQ(IniDocument::Parse("[A]\n").ReadInt("A", "k", 99), 99);
}

TEST(IniDocumentRead, SurvivesGarbage) {
  std::string garbage;
  // 131 is odd, so 256 steps in a row yield each byte value once, NUL, CR, LF, '[' and '=' among
  // them; the 4096 bytes hold 16 such rounds and are the same each time.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131 + 7) % 256);
  // The first line end closes the garbage's last line, so that [A] begins a line of its own.
  garbage += "\n[A]\nk=1\n" + std::string(100 * 1024, 'z') + "\n";
  IniDocument doc = IniDocument::Parse(garbage);
  EXPECT_EQ(doc.ReadInt("A", "k", 5), 1);
  doc.WriteString("A", "k", "2");
  const std::string out = doc.Serialize();
  EXPECT_EQ(out.substr(0, 4096), garbage.substr(0, 4096));
  EXPECT_EQ(IniDocument::Parse(out).ReadInt("A", "k", 5), 2);
}

}  // namespace
}  // namespace beepline::profile
